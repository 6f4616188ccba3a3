// Primitives of the binary form: fixed-width numbers in the file's byte order, the three string
// encodings (STRINGL8, STRINGL16, STRINGNL), skip and copy helpers, the 8-byte signature and the
// block keys, and the letter-and-digit substitution that scrambles the texts of keyed files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace binaryio {

// Scrambler state of a keyed file: both fields hold the shift, only the first is used.
struct crypt_zel {
  int shift = 0;
  int spare = 0;
};

// Substitution of one byte; bytes that are not ASCII letters or digits pass unchanged.
unsigned char scrambleByte(unsigned char c, int shift);
unsigned char unscrambleByte(unsigned char c, int shift);
// Whole texts, for key words and tests.
std::string scrambleText(const std::string& text, int shift);
std::string unscrambleText(const std::string& text, int shift);

// Writes (reads) count items of size bytes, substituting each byte when a state is given; the
// result is the number of complete items transferred.
std::size_t fwrite2(const char* data, std::size_t size, std::size_t count, std::FILE* stream, crypt_zel* crypt);
std::size_t fread2(char* data, std::size_t size, std::size_t count, std::FILE* stream, crypt_zel* crypt);

// One block reader's or writer's view of the stream: byte order and, for STRINGNL texts, the
// scrambler. Nothing here positions the stream except the skippers.
class BinaryInterface {
 public:
  BinaryInterface() = default;
  explicit BinaryInterface(bool swapBytes) : swap(swapBytes) {}
  BinaryInterface(const BinaryInterface&) = delete;
  BinaryInterface& operator=(const BinaryInterface&) = delete;
  ~BinaryInterface() { delete crypt_; }

  // Nothing for a code of 0 or less; otherwise shift = code mod 62, in a new or the existing state.
  void setupCrypt(int code);
  crypt_zel* getCrypt() const { return crypt_; }

  bool writeUCHAR(unsigned char v, std::FILE* f);
  bool writeINT16(short v, std::FILE* f);
  bool writeUINT16(unsigned short v, std::FILE* f);
  bool writeINT32(int v, std::FILE* f);
  bool writeUINT32(unsigned v, std::FILE* f);
  bool writeINT64(std::int64_t v, std::FILE* f);
  bool writeUINT64(std::uint64_t v, std::FILE* f);
  bool writeREAL32(float v, std::FILE* f);
  bool writeREAL64(double v, std::FILE* f);
  bool writeUCHARARRAY(unsigned n, const unsigned char* bytes, std::FILE* f);
  bool writeSTRINGL8(const char* text, std::FILE* f);
  bool writeSTRINGL16(const char* text, std::FILE* f);
  // The object's scrambler.
  bool writeSTRINGNL(const char* text, std::FILE* f) { return writeSTRINGNL(text, f, crypt_); }
  static bool writeSTRINGNL(const char* text, std::FILE* f, crypt_zel* crypt);
  static bool writeSTRINGNL(unsigned length, const char* text, std::FILE* f, crypt_zel* crypt);
  // Without scrambling.
  static bool writePlainSTRINGNL(const char* text, std::FILE* f) { return writeSTRINGNL(text, f, nullptr); }

  bool readUCHAR(unsigned char& v, std::FILE* f);
  bool readINT16(short& v, std::FILE* f);
  bool readUINT16(unsigned short& v, std::FILE* f);
  bool readINT32(int& v, std::FILE* f);
  bool readUINT32(unsigned& v, std::FILE* f);
  bool readINT64(std::int64_t& v, std::FILE* f);
  bool readUINT64(std::uint64_t& v, std::FILE* f);
  bool readREAL32(float& v, std::FILE* f);
  bool readREAL64(double& v, std::FILE* f);
  bool readUCHARARRAY(unsigned n, unsigned char* bytes, std::FILE* f);
  // Length 0 leaves *text as it was; otherwise *text (array-new'd, freed with delete[]) is replaced.
  bool readSTRINGL8(char** text, std::FILE* f);
  // The stored bytes, not unscrambled.
  bool readSTRINGNL(std::string& text, std::FILE* f);

  bool skipUCHAR(std::FILE* f) { return skip(f, 1); }
  bool skipINT16(std::FILE* f) { return skip(f, 2); }
  bool skipUINT16(std::FILE* f) { return skip(f, 2); }
  bool skipINT32(std::FILE* f) { return skip(f, 4); }
  bool skipUINT32(std::FILE* f) { return skip(f, 4); }
  bool skipINT64(std::FILE* f) { return skip(f, 8); }
  bool skipUINT64(std::FILE* f) { return skip(f, 8); }
  bool skipREAL32(std::FILE* f) { return skip(f, 4); }
  bool skipREAL64(std::FILE* f) { return skip(f, 8); }

  bool swap = false;

 private:
  bool put(const void* v, std::size_t n, std::FILE* f);
  bool get(void* v, std::size_t n, std::FILE* f);
  static bool skip(std::FILE* f, long n);

  crypt_zel* crypt_ = nullptr;
};

// Encoded sizes.
unsigned lengthBinarySTRINGL8(const char* text);
unsigned lengthBinarySTRINGL16(const char* text);
unsigned lengthBinarySTRINGL16(unsigned n);
unsigned lengthBinarySTRINGNL(const char* text);
unsigned lengthBinarySTRINGNL(unsigned n);

// Seeks past a STRINGNL; its text length, or (unsigned)-1 when a read or seek fails.
unsigned skipBinarySTRINGNL(std::FILE* f);
// Copies a STRINGNL as stored, chunk by chunk; the text length through count when given.
bool copyBinarySTRINGNL(std::FILE* out, std::FILE* in, unsigned* count);

char* IntegerToString(std::int64_t value, char* out);
void debugINT64(std::int64_t value);

// Signature: 00 0D 0A 00 FF FF FF FF; byte 6 carries the key bits in a keyed file.
extern const unsigned char binary_checker[8];
void copyBinaryChecker(unsigned char* out);
const unsigned char* getBinaryChecker();
// 0 for null, 1 when equal, else 8 + the first differing position.
int checkBinaryChecker(const unsigned char* bytes);
bool checkBinaryBit(unsigned char bits);

// Block keys: 0 "DATA", 1 "NPIF", 2 "COMN", 3 "STEP", 4 "BGND".
inline constexpr int BINARY_KEY_COUNT = 5;
extern const char* const BINARY_FILE_KEYWORD[BINARY_KEY_COUNT];
const char* getKey(int i);

// Bytes left between the stream's position and its end; -1 when unknown (not a regular file).
long long remainingBytes(std::FILE* f);

}  // namespace binaryio
