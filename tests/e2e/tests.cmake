# End-to-end runs of the engine binary on the sample inputs of examples/: each sample against its
# reference standard error and output file, each sample stopped and resumed from its restart file, and
# one sample with AVS output on.
if(TARGET engine)
  add_executable(e2e_run ${CMAKE_SOURCE_DIR}/tests/e2e/e2e_run.cpp)
  target_compile_options(e2e_run PRIVATE ${PROJECT_WARNINGS})
  target_link_libraries(e2e_run PRIVATE zel)
  foreach(sample no_flow chain shear oblique_shear electrolyte user_specify)
    add_test(NAME e2e.${sample}
             COMMAND e2e_run compare $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples ${sample}.zel
                     ${CMAKE_SOURCE_DIR}/tests/e2e/reference)
  endforeach()
  foreach(sample no_flow chain shear oblique_shear electrolyte user_specify)
    add_test(NAME e2e.resume.${sample}
             COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples ${sample}.zel)
  endforeach()
  # A run resumed in place under file-size limits and killed part-way.
  add_test(NAME e2e.durable.no_flow
           COMMAND e2e_run durable $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples no_flow.zel)
  # AVS output on, in both file forms, checked against the run's own output records.
  foreach(form BINARY ASCII)
    add_test(NAME e2e.avs.${form}
             COMMAND e2e_run avs $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples no_flow.zel ${form})
  endforeach()
endif()
