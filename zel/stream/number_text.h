// Number and string texts of the text-form writers: reals exact at the precision of their type, quoted
// strings, and the small integer conversions of the writer.
#pragma once
#include <ostream>

// The text of a real of type 5 or 6 (single, float: rounded to float) or 7 (double) into buffer
// (32 bytes suffice): the shortest text that reads back as the same value, with a decimal point or
// an exponent; "inf", "-inf", "nan", "-nan" for the non-finite values. Any other type leaves the
// buffer unchanged. Returns the buffer.
char* fzel_precision_double(int type, double x, char* buffer);
// The same text; returns its end (where the terminating NUL is), buffer for another type.
char* fzel_precision_double_end(int type, double x, char* buffer);
char* fzel_precision_float(int type, float x, char* buffer);
// Writes text in double quotes, putting a backslash before every double quote, apostrophe and
// backslash; every other byte (line breaks, tabs, bytes above 127) is written as it is. The reader
// takes the character after such a backslash alone, so every text reads back byte for byte.
// Returns the number of backslashes inserted. Null writes "".
int fzel_wrt_string_quote(std::ostream& out, const char* text);
// Whether a record label can be written in a record head and read back: the head's quotes admit
// no escapes, so a label holding a double quote, a line break or a carriage return, or ending in a
// backslash, cannot.
bool fzel_label_writable(const char* label);
// Writes a pointer value so that the reader takes it back unchanged: a dotted name path with
// subscripts in angle brackets (<a.b[2]>); an empty or null value, or a text that is no such path,
// as a quoted string (angle brackets must enclose at least one name).
void fzel_wrt_pointer(std::ostream& out, const char* text);
// Blanks and tabs, one optional sign, decimal digits; computed in 32 bits.
int fzel_atoll(const char* text);
// Decimal text of value into buffer (12 bytes suffice); returns buffer.
char* fzel_lltoa(int value, char* buffer);
