// The shortest decimal text of a finite double that reads back as the same double, laid out as
// std::to_chars(first, last, value) lays it out (fixed or exponent form, whichever is shorter, fixed
// on a tie), but with ".0" after a text that would read as an integer ("1.0", "-0.0", "1e+15").
#pragma once

namespace UtilNumberConvert {

// Writes the text of a finite value into out (27 chars suffice: sign, 17 digits, point or exponent)
// and terminates it; returns its end (where the NUL is). Non-finite values are the caller's.
char* ShortestFiniteDouble(double value, char* out);

}  // namespace UtilNumberConvert
