// Lookup options shared by the definition caches and the cache manager: section choice, definition
// filters, flag conditions and the path-match mode; and the family selectors of parent/brother lookups.
#pragma once

// Bit set passed to every lookup. Bits 0x1..0x4 choose a section (read by the cache manager only).
using E_FUNCTION_OPTION = unsigned int;

constexpr E_FUNCTION_OPTION FOPT_ANY_DEF = 0x08;        // no type filter
constexpr E_FUNCTION_OPTION FOPT_VALUE_DEF = 0x10;      // value holders only
constexpr E_FUNCTION_OPTION FOPT_CLASS_TYPE = 0x20;     // user structure types only
constexpr E_FUNCTION_OPTION FOPT_CLASS_FLAG = 0x40;     // class flag set
constexpr E_FUNCTION_OPTION FOPT_NO_CLASS_FLAG = 0x80;  // class flag clear
constexpr E_FUNCTION_OPTION FOPT_GLOBAL_FLAG = 0x100;   // global flag set
constexpr E_FUNCTION_OPTION FOPT_NO_GLOBAL_FLAG = 0x200;
constexpr E_FUNCTION_OPTION FOPT_MATCH_DEFAULT = 0x4000;   // the table's default match (exact)
constexpr E_FUNCTION_OPTION FOPT_MATCH_EXACT = 0x8000;
constexpr E_FUNCTION_OPTION FOPT_MATCH_NOBRACKET = 0x10000;  // blanks and brackets ignored
constexpr E_FUNCTION_OPTION FOPT_MATCH_TRAILING = 0x20000;   // trailing bracket pairs ignored
constexpr E_FUNCTION_OPTION FOPT_MATCH_MASK = 0x3c000;

// Which relative of a definition a family lookup asks for.
using E_DEFINE_FAMILY_OPTION = int;

constexpr E_DEFINE_FAMILY_OPTION DFAM_PARENT = 1;         // parent / all ancestors
constexpr E_DEFINE_FAMILY_OPTION DFAM_TOP = 2;            // top-level ancestor (itself at top level)
constexpr E_DEFINE_FAMILY_OPTION DFAM_ARRAY_PARENT = 3;   // nearest ancestor with own array levels
constexpr E_DEFINE_FAMILY_OPTION DFAM_ARRAY_SELF = 4;     // the same, itself included
constexpr E_DEFINE_FAMILY_OPTION DFAM_SELF_AND_UP = 5;    // itself and all ancestors
constexpr E_DEFINE_FAMILY_OPTION DFAM_VALUE_BROTHERS = 10;
constexpr E_DEFINE_FAMILY_OPTION DFAM_SCALAR_BROTHERS = 11;
constexpr E_DEFINE_FAMILY_OPTION DFAM_SELF_SCALAR_BROTHERS = 12;
