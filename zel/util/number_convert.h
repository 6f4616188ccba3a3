// Integer and real numbers to decimal text and back, without locale or stream machinery:
// IntToA, PrecisionRealNumber (the shortest text that reads back exactly, at single or double
// precision), AToLong, and NumberConverter, a reusable object that owns the buffers of those
// conversions.
#pragma once

namespace UtilNumberConvert {

// Constant empty text.
extern const char null_string[1];

// Precision rule of PrecisionRealNumber: the value is written as a float or as a double.
enum RealConvertType : int { SinglePrecision = 1, DoublePrecision = 2 };

// Decimal text of value into out (terminated); work (>= 20 chars, may be null) receives the digits in
// reverse order, unterminated. Returns out.
char* IntToA(short value, char* out, char* work);
char* IntToA(unsigned short value, char* out, char* work);
char* IntToA(int value, char* out, char* work);
char* IntToA(unsigned int value, char* out, char* work);
char* IntToA(long value, char* out, char* work);
char* IntToA(unsigned long value, char* out, char* work);

// Real to text: the shortest decimal text that a correctly rounded reading turns back into the same
// float (rule 1, the value rounded to float first) or double (rule 2). The text always holds a
// decimal point or an exponent ("1.0", "1e+20", "-0.0"), so that it never reads as an integer;
// infinities and NaN are "inf", "-inf", "nan" and "-nan". out must hold 32 chars (64 in the
// converter). A rule other than 1 or 2 leaves out unchanged.
char* PrecisionRealNumber(float value, char* out);
char* PrecisionRealNumber(double value, char* out);
char* PrecisionRealNumber(RealConvertType rule, const double& value, char* out);
// The same text; returns its end (where the terminating NUL is), out for another rule.
char* PrecisionRealNumberEnd(RealConvertType rule, double value, char* out);

// The non-finite value that a word of the text form names: "inf", "infinity" or "nan" in any case.
// False for any other word.
bool NonFiniteReal(const char* word, double& value);

// Decimal integer text to long: blanks/tabs, one sign, digits; saturates at the long range.
long AToLong(const char* text);

// Whether an integer item of the data type (short 16 bits; int, long, ID, ID reference and
// arraysize 32 bits) holds the value exactly. True for the other types.
bool IntegerItemHolds(int type, long long value);
// The same for a real: an integer item holds only a whole number of its range.
bool IntegerItemHoldsReal(int type, double value);
// Whether items of the data type hold whole numbers only.
bool IsIntegerItem(int type);
// Whether a decimal text (sign, digits, point, digits, exponent) names a whole number exactly: no
// digit other than 0 stands after the point once the exponent has moved it. 5.0000000000000001
// reads as the double 5 but is no whole number.
bool TextIsWhole(const char* text);
// Whether a single or float item, which holds its value at float precision, holds the real as
// given: not a finite one beyond the float range (it would become infinite), nor a non-zero one
// that would become 0. True for the non-finite values, and for the other types.
bool RealItemHolds(int type, double value);

// A whole text read as one decimal number (blanks and tabs around it allowed): an integer of one
// optional sign and digits into integer (isInteger true), else a real in the standard decimal form
// or a non-finite word (NonFiniteReal, with an optional sign) into real. False for any other text,
// a hexadecimal form, or a real beyond the range of a double (or a non-zero one that reads as 0).
bool ReadWholeNumber(const char* text, bool& isInteger, long long& integer, double& real);

class NumberConverter {
 public:
  static constexpr int kBufferSize = 64;

  NumberConverter() = default;
  ~NumberConverter();
  NumberConverter(const NumberConverter&) = delete;
  NumberConverter& operator=(const NumberConverter&) = delete;

  const char* nullString() const { return null_string; }
  // Keeps a copy of the first n characters of source (none for n <= 0); valid until the next call.
  char* cutString(const char* source, int n);

  int convertInteger(const char* text) const;
  long convertLongInteger(const char* text) const;
  double convertDouble(const char* text) const;

  char* convertString(char value);
  char* convertString(short value);
  char* convertString(unsigned short value);
  char* convertString(int value);
  char* convertString(unsigned int value);
  char* convertString(long value);
  char* convertString(unsigned long value);
  char* convertString(float value);
  char* convertString(double value);
  // The value printed with the caller's printf format (output cut at 63 characters).
  char* convertString(const char* format, float value);
  char* convertString(const char* format, double value);

  char* ownedText = nullptr;       // copy made by cutString (array new)
  char workBuffer[kBufferSize];    // digits in reverse order
  char resultBuffer[kBufferSize];  // text of the last convertString
};

// Holds at most one NumberConverter, created on first use.
class NumberConverterProxy {
 public:
  NumberConverterProxy() = default;
  ~NumberConverterProxy();
  NumberConverterProxy(const NumberConverterProxy&) = delete;
  NumberConverterProxy& operator=(const NumberConverterProxy&) = delete;

  NumberConverter* converter();
  NumberConverter* operator->() { return converter(); }

 private:
  NumberConverter* converter_ = nullptr;
};

}  // namespace UtilNumberConvert
