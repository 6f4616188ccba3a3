# Scanner of the thin copy.
set(ZEL_BINARY_GENERATED ${GENERATED_DIR}/zel/binary)
file(MAKE_DIRECTORY ${ZEL_BINARY_GENERATED})
FLEX_TARGET(zel_binary_thincopy_lexer ${CMAKE_CURRENT_LIST_DIR}/thincopy_lexer.l
            ${ZEL_BINARY_GENERATED}/thincopy_lexer.cpp)
target_sources(zel PRIVATE ${FLEX_zel_binary_thincopy_lexer_OUTPUTS})
# Generated code is not held to our warning set.
set_source_files_properties(${FLEX_zel_binary_thincopy_lexer_OUTPUTS} PROPERTIES
                            COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare")
