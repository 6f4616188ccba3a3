# End-to-end runs of the engine binary on the sample inputs of examples/: each sample against its
# reference standard error and output file, each sample (and a few variants) stopped and resumed from
# its restart file, an old restart file resumed, bad numbers refused, the signs of the shear
# summaries, runs under file-size limits, one sample with AVS output on, and command lines that name
# the run's files wrongly.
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
  # Resumes that need more of the saved state: oscillatory shear (the momentum density of the
  # inertia stress), an oblique grid remapped before and after the resume (strain 0.075 a step,
  # steps 0 to 40, resumed at 20), thermal noise (the random generator) and grid spacings other
  # than 1.
  set(shear constitutive_eq.Shear_Navier_Stokes)
  set(oblique constitutive_eq.Shear_Navier_Stokes_Lees_Edwards)
  add_test(NAME e2e.resume.oscillatory_shear
           COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples shear.zel
                   "${shear}.External_field.type=\"AC\"" ${shear}.External_field.AC.Shear_rate=0.05
                   ${shear}.External_field.AC.Frequency=0.5)
  add_test(NAME e2e.resume.oblique_remap
           COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples oblique_shear.zel
                   ${oblique}.External_field.DC.Shear_rate=1.5 output.GTS=20)
  add_test(NAME e2e.resume.oblique_dx
           COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples oblique_shear.zel
                   ${oblique}.DX=2.0)
  add_test(NAME e2e.resume.thermal_noise
           COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples oblique_shear.zel ${oblique}.kBT=0.001)
  add_test(NAME e2e.resume.shear_dx
           COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples shear.zel ${shear}.DX=0.5)
  # Thermal kicks just under the line of the particles' thermal speed, and under the lower line of
  # heavy spheres.
  add_test(NAME e2e.resume.thermal_speed
           COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples no_flow.zel
                   constitutive_eq.Navier_Stokes.kBT=2.5e3)
  add_test(NAME e2e.resume.thermal_speed_heavy
           COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples no_flow.zel
                   constitutive_eq.Navier_Stokes.kBT=3300 object_type.spherical_particle.Particle_spec[0].Particle_number=8
                   object_type.spherical_particle.Particle_spec[0].MASS_RATIO=8.0)
  # Angular kicks just under the line of the particles' spin speed.
  add_test(NAME e2e.resume.thermal_spin
           COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples no_flow.zel
                   constitutive_eq.Navier_Stokes.kBT=1.0 constitutive_eq.Navier_Stokes.alpha_o=9e3)
  # A thick interface just under the line of the particles' spin (on two spheres and on the beads of a
  # chain), and a thicker one without rotation.
  add_test(NAME e2e.resume.thick_interface
           COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples no_flow.zel A_XI=4.1)
  add_test(NAME e2e.resume.thick_interface_chain
           COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples chain.zel A_XI=4.08)
  add_test(NAME e2e.resume.thick_interface_no_rotation
           COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples no_flow.zel A_XI=6.0
                   "switch.ROTATION=\"OFF\"")
  # A light species of no particles beside the sample's spheres, on an interface the light one's spin
  # and mass would not allow: only species that hold particles are judged.
  add_test(NAME e2e.resume.empty_light_species
           COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples no_flow.zel A_XI=4.0
                   object_type.spherical_particle.Particle_spec[1].Particle_number=0
                   object_type.spherical_particle.Particle_spec[1].MASS_RATIO=0.5
                   object_type.spherical_particle.Particle_spec[1].Surface_charge=0.0)
  # A run of no snapshots (its restart at step 0 holds the strain of its one step) extended.
  foreach(sample shear oblique_shear)
    add_test(NAME e2e.resume.from_step_0.${sample}
             COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples ${sample}.zel output.Num_snap=1)
  endforeach()
  # Two snapshots past the restart step: a kill in the last record leaves one whole record to cut.
  add_test(NAME e2e.resume.four_snapshots
           COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples user_specify.zel output.Num_snap=4)
  # A user list with entries past the particles, kept through the resume as a straight run keeps it.
  add_test(NAME e2e.resume.kept_list
           COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples user_specify.zel
                   "switch.INIT_distribution.user_specify.Particles[]=[{{2.0 8.0 8.0}{0.1 0.0 0.0}} {{5.84 8.0 8.0}{0.0 -0.2 0.0}} {{9.68 8.0 8.0}{0.0 0.0 0.3}} {{13.52 8.0 8.0}{-0.1 0.1 0.0}} {{1.5 2.5 3.5}{0.25 -0.5 0.125}} {{4.0 4.0 4.0}{1e-3 2e-3 3e-3}}]")
  # A resume places nothing: 54 spheres placed on a body-centred lattice resume from a restart file
  # whose placement was edited to a face-centred lattice that could not hold them, or to a user
  # list that it does not have.
  foreach(placement FCC user_specify)
    add_test(NAME e2e.resume.placement_edited.${placement}
             COMMAND e2e_run resume $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples no_flow.zel
                     "object_type.spherical_particle.Particle_spec[0].Particle_number=54"
                     "restart:switch.INIT_distribution.type=\"${placement}\"")
  endforeach()
  add_test(NAME e2e.resume.old_restart_file
           COMMAND e2e_run resume_old $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples
                   ${CMAKE_SOURCE_DIR}/tests/e2e/reference)
  add_test(NAME e2e.bad_numbers COMMAND e2e_run bad_numbers $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples)
  # Restart files edited as allowed: the edited values used, every parameter kept for the next resume.
  add_test(NAME e2e.restart_edits COMMAND e2e_run restart_edits $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples)
  add_test(NAME e2e.memory COMMAND e2e_run memory $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples)
  add_test(NAME e2e.signs COMMAND e2e_run signs $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples)
  # The oscillatory-shear stress of a fluid alone over a table of time steps and viscosities.
  add_test(NAME e2e.oscillatory_viscosity
           COMMAND e2e_run oscillatory_viscosity $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples)
  # A run resumed in place under file-size limits and killed part-way.
  add_test(NAME e2e.durable.no_flow
           COMMAND e2e_run durable $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples no_flow.zel)
  # A run resumed among the scratch entries of killed runs, and one resumed past its last step.
  add_test(NAME e2e.leftovers.no_flow
           COMMAND e2e_run leftovers $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples no_flow.zel)
  # Command lines that name the run's files wrongly are refused before anything is written.
  add_test(NAME e2e.files COMMAND e2e_run files $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples)
  # Definitions that give the engine's items other types, in each file the engine reads them from.
  add_test(NAME e2e.definition_types COMMAND e2e_run definition_types $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples)
  # A restart whose saved row is lengthened by a million values, resumed under an address-space
  # limit: refused naming the row, with the memory the file's values take.
  add_test(NAME e2e.long_saved_row COMMAND e2e_run long_saved_row $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples)
  add_test(NAME e2e.long_tables COMMAND e2e_run long_tables $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples)
  add_test(NAME e2e.unused_tables COMMAND e2e_run unused_tables $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples)
  # A restart file of another user's in a folder with the sticky bit (the superuser's file, a run of
  # nobody's; skipped otherwise).
  add_test(NAME e2e.sticky_folder COMMAND e2e_run sticky_folder $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples)
  set_tests_properties(e2e.sticky_folder PROPERTIES SKIP_RETURN_CODE 77)
  # Files written and resumed through symbolic links, an AVS write stopped by a file-size limit, and
  # refused runs that leave the AVS files of the run before them alone.
  foreach(mode links avs_write_fails avs_refused)
    add_test(NAME e2e.${mode} COMMAND e2e_run ${mode} $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples)
  endforeach()
  # File-size limits with SIGXFSZ at its default, kills right after a snapshot, a resumed run killed
  # and resumed again until it ends, runs whose particles run away after they wrote records (new, and
  # resumed from an edited restart file), resumes given another run's output or their own damaged
  # by one bit, and a hard link of a live run's fresh output.
  foreach(mode size_limit snapshot_kill resume_kills diverged outputs damaged_outputs live_hard_link)
    add_test(NAME e2e.${mode} COMMAND e2e_run ${mode} $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples)
  endforeach()
  # Runs started with standard streams closed, fresh, resumed and killed.
  add_test(NAME e2e.closed_streams COMMAND e2e_run closed_streams $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples)
  # Failed reads, seeks, opens, stats, locks and syncs of a resume's files, made by strace (skipped where strace is missing or may not trace).
  add_test(NAME e2e.failed_calls COMMAND e2e_run failed_calls $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples out.zel)
  # The same for the seeks and reads of a binary output, whose records are appended in place.
  add_test(NAME e2e.failed_calls.binary
           COMMAND e2e_run failed_calls $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples out.zlb)
  # The opens, reads, writes, closes, seeks and stats of a resume's AVS files.
  add_test(NAME e2e.failed_calls.avs
           COMMAND e2e_run failed_calls $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples out.zel avs)
  set_tests_properties(e2e.failed_calls e2e.failed_calls.binary e2e.failed_calls.avs PROPERTIES SKIP_RETURN_CODE 77)
  # Allocations that fail while the restart file is saved (a preloaded malloc that fails once; not
  # under a sanitizer, whose allocator comes first).
  if(NOT SANITIZE)
    add_library(e2e_fail_alloc MODULE ${CMAKE_SOURCE_DIR}/tests/e2e/fail_alloc.cpp)
    target_link_libraries(e2e_fail_alloc PRIVATE ${CMAKE_DL_LIBS})
    add_test(NAME e2e.failed_allocations
             COMMAND e2e_run failed_allocations $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples
                     $<TARGET_FILE:e2e_fail_alloc>)
    # The same while the input file is read at the start.
    add_test(NAME e2e.failed_start_allocations
             COMMAND e2e_run failed_start_allocations $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples
                     $<TARGET_FILE:e2e_fail_alloc>)
  endif()
  # AVS output on, in both file forms, checked against the run's own output records.
  foreach(form BINARY ASCII)
    add_test(NAME e2e.avs.${form}
             COMMAND e2e_run avs $<TARGET_FILE:engine> ${CMAKE_SOURCE_DIR}/examples no_flow.zel ${form})
  endforeach()
endif()
