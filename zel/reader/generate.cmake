# Scanner and grammar of the ZEL text form.
set(ZEL_READER_GENERATED ${GENERATED_DIR}/zel/reader)
file(MAKE_DIRECTORY ${ZEL_READER_GENERATED})

FLEX_TARGET(zel_reader_lexer ${CMAKE_CURRENT_LIST_DIR}/zel_lexer.l ${ZEL_READER_GENERATED}/zel_lexer.cpp)
set(ZEL_READER_GENERATED_SOURCES ${FLEX_zel_reader_lexer_OUTPUTS})

target_sources(zel PRIVATE ${ZEL_READER_GENERATED_SOURCES})
# Generated code is not held to our warning set.
set_source_files_properties(${ZEL_READER_GENERATED_SOURCES} PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare")

BISON_TARGET(zel_reader_grammar ${CMAKE_CURRENT_LIST_DIR}/zel_grammar.y ${ZEL_READER_GENERATED}/zel_grammar.cpp)
target_sources(zel PRIVATE ${BISON_zel_reader_grammar_OUTPUTS})
set_source_files_properties(${BISON_zel_reader_grammar_OUTPUTS} PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare")
