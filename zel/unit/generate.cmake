# Scanners and grammars of the unit expression language and of unit-system files.
set(ZEL_UNIT_GENERATED ${GENERATED_DIR}/zel/unit)
file(MAKE_DIRECTORY ${ZEL_UNIT_GENERATED})

FLEX_TARGET(zel_unit_interp_lexer ${CMAKE_CURRENT_LIST_DIR}/interp_lexer.l ${ZEL_UNIT_GENERATED}/interp_lexer.cpp)
BISON_TARGET(zel_unit_interp_grammar ${CMAKE_CURRENT_LIST_DIR}/interp_grammar.y ${ZEL_UNIT_GENERATED}/interp_grammar.cpp)

set(ZEL_UNIT_GENERATED_SOURCES ${FLEX_zel_unit_interp_lexer_OUTPUTS} ${BISON_zel_unit_interp_grammar_OUTPUTS})
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/usys_lexer.l)
  FLEX_TARGET(zel_unit_usys_lexer ${CMAKE_CURRENT_LIST_DIR}/usys_lexer.l ${ZEL_UNIT_GENERATED}/usys_lexer.cpp)
  BISON_TARGET(zel_unit_usys_grammar ${CMAKE_CURRENT_LIST_DIR}/usys_grammar.y ${ZEL_UNIT_GENERATED}/usys_grammar.cpp)
  list(APPEND ZEL_UNIT_GENERATED_SOURCES ${FLEX_zel_unit_usys_lexer_OUTPUTS} ${BISON_zel_unit_usys_grammar_OUTPUTS})
endif()

target_sources(zel PRIVATE ${ZEL_UNIT_GENERATED_SOURCES})
# Generated code is not held to our warning set.
set_source_files_properties(${ZEL_UNIT_GENERATED_SOURCES} PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare")
