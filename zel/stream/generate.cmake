# The line classifier of the whole-file merge and the record search.
set(ZEL_STREAM_GENERATED ${GENERATED_DIR}/zel/stream)
file(MAKE_DIRECTORY ${ZEL_STREAM_GENERATED})
FLEX_TARGET(zel_stream_line_classifier ${CMAKE_CURRENT_LIST_DIR}/line_classifier.l
            ${ZEL_STREAM_GENERATED}/line_classifier.cpp)
target_sources(zel PRIVATE ${FLEX_zel_stream_line_classifier_OUTPUTS})
# Generated code is not held to our warning set.
set_source_files_properties(${FLEX_zel_stream_line_classifier_OUTPUTS} PROPERTIES COMPILE_OPTIONS
                            "-Wno-unused-function;-Wno-sign-compare")
