// Primitives of the binary form and the scrambler of keyed files.
#include "zel/binary/binary_common.h"

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "zel/util/checked_io.h"
#include "zel/util/huge_file.h"

namespace binaryio {

namespace {

// The 62 letters and digits in the order the substitution walks them.
constexpr char kSymbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Must equal the number of characters in kSymbols, since it is the modulus that keeps every
// computed index inside that table.
constexpr int kSymbolCount = 62;

// Gives the index of a byte in kSymbols, or -1 for a byte outside the substitution. The offsets 0,
// 10 and 36 follow the order of that table, so the two must change together: 'A' is 10 and 'a' is
// 36.
int symbolPosition(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 36 + (c - 'a');
  return -1;
}

// The remainder in C++ keeps the sign of the dividend, so 62 is added before the second reduction.
// A shift of -1 becomes 61 and one of 65 becomes 3, which leaves a result in 0..61 for any int.
int normalShift(int shift) { return ((shift % kSymbolCount) + kSymbolCount) % kSymbolCount; }

// Reversal undoes itself, so put and get share it for both directions of the byte order change.
void reverseBytes(void* v, std::size_t n) {
  auto* b = static_cast<unsigned char*>(v);
  std::reverse(b, b + n);
}

}  // namespace

// Moves a symbol forward around the ring of 62. With shift 3, 'A' goes from 10 to 13 and gives
// 'D', while 'z' goes from 61 to 64, wraps to 2 and gives '2'.
unsigned char scrambleByte(unsigned char c, int shift) {
  const int p = symbolPosition(c);
  if (p < 0) return c;
  return static_cast<unsigned char>(kSymbols[(p + normalShift(shift)) % kSymbolCount]);
}

unsigned char unscrambleByte(unsigned char c, int shift) {
  const int p = symbolPosition(c);
  if (p < 0) return c;
  // Adding the symbol count keeps the index from going negative: '2' with shift 3 gives 2 - 3 + 62
  // = 61, which is 'z' again.
  return static_cast<unsigned char>(kSymbols[(p - normalShift(shift) + kSymbolCount) % kSymbolCount]);
}

std::string scrambleText(const std::string& text, int shift) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(scrambleByte(static_cast<unsigned char>(c), shift));
  return out;
}

std::string unscrambleText(const std::string& text, int shift) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(unscrambleByte(static_cast<unsigned char>(c), shift));
  return out;
}

// With a scrambler the bytes go out one at a time, so the caller's data is not modified. A write
// that stops early counts whole items only: 10 bytes done with size 4 return 2.
std::size_t fwrite2(const char* data, std::size_t size, std::size_t count, std::FILE* stream, crypt_zel* crypt) {
  if (!crypt) return std::fwrite(data, size, count, stream);
  const std::size_t total = size * count;
  std::size_t done = 0;
  for (; done < total; ++done) {
    const unsigned char c = scrambleByte(static_cast<unsigned char>(data[done]), crypt->shift);
    if (std::fputc(c, stream) == EOF) break;
  }
  return size ? done / size : 0;
}

std::size_t fread2(char* data, std::size_t size, std::size_t count, std::FILE* stream, crypt_zel* crypt) {
  if (!crypt) return size ? fzel_fread(data, size * count, stream) / size : 0;
  const std::size_t total = size * count;
  std::size_t done = 0;
  for (; done < total; ++done) {
    // Kept as an int so that a stored byte 255 stays distinct from EOF.
    const int c = fzel_fgetc(stream);
    if (c == EOF) break;
    data[done] = static_cast<char>(unscrambleByte(static_cast<unsigned char>(c), crypt->shift));
  }
  return size ? done / size : 0;
}

// --- BinaryInterface ------------------------------------------------------------------------

void BinaryInterface::setupCrypt(int code) {
  // Leaves crypt_ null when no scrambler was set up before, and a null state makes fwrite2 and
  // fread2 transfer the bytes as they are.
  if (code <= 0) return;
  if (!crypt_) crypt_ = new crypt_zel;
  // A code of 75 gives shift 13; a multiple of 62 gives shift 0, which maps each symbol to itself.
  crypt_->shift = crypt_->spare = code % kSymbolCount;
}

// Shared by the fixed-width writers. The value is turned around in a local copy, as v is const; n
// must not exceed the 8 bytes of that buffer.
bool BinaryInterface::put(const void* v, std::size_t n, std::FILE* f) {
  if (!f) return false;
  unsigned char b[8];
  std::memcpy(b, v, n);
  if (swap && n > 1) reverseBytes(b, n);
  return std::fwrite(b, 1, n, f) == n;
}

// Counterpart of put, with the same limit of 8 bytes. The target is assigned only after a complete
// read, so a short read leaves the caller's variable unchanged.
bool BinaryInterface::get(void* v, std::size_t n, std::FILE* f) {
  if (!f) return false;
  unsigned char b[8];
  if (fzel_fread(b, n, f) != n) return false;
  if (swap && n > 1) reverseBytes(b, n);
  std::memcpy(v, b, n);
  return true;
}

bool BinaryInterface::skip(std::FILE* f, long n) { return f && UtilHugeFile::seek(f, n, SEEK_CUR) == 0; }

bool BinaryInterface::writeUCHAR(unsigned char v, std::FILE* f) { return put(&v, 1, f); }
bool BinaryInterface::writeINT16(short v, std::FILE* f) { return put(&v, 2, f); }
bool BinaryInterface::writeUINT16(unsigned short v, std::FILE* f) { return put(&v, 2, f); }
bool BinaryInterface::writeINT32(int v, std::FILE* f) { return put(&v, 4, f); }
bool BinaryInterface::writeUINT32(unsigned v, std::FILE* f) { return put(&v, 4, f); }
bool BinaryInterface::writeINT64(std::int64_t v, std::FILE* f) { return put(&v, 8, f); }
bool BinaryInterface::writeUINT64(std::uint64_t v, std::FILE* f) { return put(&v, 8, f); }
bool BinaryInterface::writeREAL32(float v, std::FILE* f) { return put(&v, 4, f); }
bool BinaryInterface::writeREAL64(double v, std::FILE* f) { return put(&v, 8, f); }

bool BinaryInterface::writeUCHARARRAY(unsigned n, const unsigned char* bytes, std::FILE* f) {
  if (!f) return false;
  if (n == 0) return true;
  return bytes && std::fwrite(bytes, 1, n, f) == n;
}

bool BinaryInterface::writeSTRINGL8(const char* text, std::FILE* f) {
  // The length prefix is a single byte, so a longer text is cut to its first 255 bytes.
  // lengthBinarySTRINGL8 applies the same limit and must stay in step.
  const std::size_t len = text ? std::min<std::size_t>(std::strlen(text), 255) : 0;
  if (!writeUCHAR(static_cast<unsigned char>(len), f)) return false;
  return len == 0 || std::fwrite(text, 1, len, f) == len;
}

bool BinaryInterface::writeSTRINGL16(const char* text, std::FILE* f) {
  const std::size_t len = text ? std::strlen(text) % 65536 : 0;
  if (!writeUINT16(static_cast<unsigned short>(len), f)) return false;
  return len == 0 || std::fwrite(text, 1, len, f) == len;
}

bool BinaryInterface::writeSTRINGNL(const char* text, std::FILE* f, crypt_zel* crypt) {
  return writeSTRINGNL(text ? static_cast<unsigned>(std::strlen(text)) : 0u, text, f, crypt);
}

// Splits the text into chunks with a one-byte length each, where 255 announces that another chunk
// follows. 600 bytes become chunks of 255, 255 and 90. The length bytes are written without
// scrambling, so a text can be skipped or copied without the key.
bool BinaryInterface::writeSTRINGNL(unsigned length, const char* text, std::FILE* f, crypt_zel* crypt) {
  if (!f) return false;
  if (!text) length = 0;
  unsigned at = 0;
  // The difference can't wrap below zero, because at advances by 255 only when at least that many
  // bytes remain.
  while (length - at >= 255) {
    if (std::fputc(255, f) == EOF) return false;
    if (fwrite2(text + at, 1, 255, f, crypt) != 255) return false;
    at += 255;
  }
  const unsigned rest = length - at;
  // Written even when rest is 0: a text of exactly 255 bytes needs the closing 0, or a reader
  // would take the next data for another chunk.
  if (std::fputc(static_cast<int>(rest), f) == EOF) return false;
  return rest == 0 || fwrite2(text + at, 1, rest, f, crypt) == rest;
}

bool BinaryInterface::readUCHAR(unsigned char& v, std::FILE* f) { return get(&v, 1, f); }
bool BinaryInterface::readINT16(short& v, std::FILE* f) { return get(&v, 2, f); }
bool BinaryInterface::readUINT16(unsigned short& v, std::FILE* f) { return get(&v, 2, f); }
bool BinaryInterface::readINT32(int& v, std::FILE* f) { return get(&v, 4, f); }
bool BinaryInterface::readUINT32(unsigned& v, std::FILE* f) { return get(&v, 4, f); }
bool BinaryInterface::readINT64(std::int64_t& v, std::FILE* f) { return get(&v, 8, f); }
bool BinaryInterface::readUINT64(std::uint64_t& v, std::FILE* f) { return get(&v, 8, f); }
bool BinaryInterface::readREAL32(float& v, std::FILE* f) { return get(&v, 4, f); }
bool BinaryInterface::readREAL64(double& v, std::FILE* f) { return get(&v, 8, f); }

bool BinaryInterface::readUCHARARRAY(unsigned n, unsigned char* bytes, std::FILE* f) {
  if (!f) return false;
  if (n == 0) return true;
  return bytes && fzel_fread(bytes, n, f) == n;
}

bool BinaryInterface::readSTRINGL8(char** text, std::FILE* f) {
  unsigned char n = 0;
  if (!readUCHAR(n, f)) return false;
  if (n == 0) return true;
  char buffer[256];
  // The bytes land in the local buffer first, so a short read returns with the old *text still
  // allocated and intact.
  if (fzel_fread(buffer, n, f) != n) return false;
  // A null text still consumes the string, which leaves the stream at the following item.
  if (text) {
    delete[] *text;
    *text = new char[n + 1];
    std::memcpy(*text, buffer, n);
    (*text)[n] = '\0';
  }
  return true;
}

bool BinaryInterface::readSTRINGNL(std::string& text, std::FILE* f) {
  text.clear();
  char buffer[255];
  for (;;) {
    unsigned char n = 0;
    if (!readUCHAR(n, f)) return false;
    if (n == 0) return true;
    const std::size_t got = fzel_fread(buffer, n, f);
    // What arrived is appended before the check, so after a short read the caller holds the
    // partial text along with the false result.
    text.append(buffer, got);
    if (got != n) return false;
    if (n < 255) return true;
  }
}

// --- free helpers -----------------------------------------------------------------------------

unsigned lengthBinarySTRINGL8(const char* text) {
  return text ? static_cast<unsigned>(std::min<std::size_t>(std::strlen(text), 255)) + 1 : 1;
}
unsigned lengthBinarySTRINGL16(const char* text) {
  return lengthBinarySTRINGL16(text ? static_cast<unsigned>(std::strlen(text)) : 0u);
}
unsigned lengthBinarySTRINGL16(unsigned n) { return n + 2; }
unsigned lengthBinarySTRINGNL(const char* text) {
  return lengthBinarySTRINGNL(text ? static_cast<unsigned>(std::strlen(text)) : 0u);
}
// One length byte for each full chunk plus the closing one, matching writeSTRINGNL: 300 gives 302,
// and 510 gives 510 + 2 + 1 = 513.
unsigned lengthBinarySTRINGNL(unsigned n) { return n + n / 255 + 1; }

unsigned skipBinarySTRINGNL(std::FILE* f) {
  if (!f) return static_cast<unsigned>(-1);
  unsigned total = 0;
  for (;;) {
    const int c = fzel_fgetc(f);
    // End of file in place of a length byte ends the text with the total so far; a stream error
    // gives the failure value.
    if (c == EOF) return std::feof(f) && !fzel_ferror(f) ? total : static_cast<unsigned>(-1);
    if (c == 0) return total;
    if (UtilHugeFile::seek(f, static_cast<long>(c), SEEK_CUR) != 0) return static_cast<unsigned>(-1);
    total += static_cast<unsigned>(c);
    if (c < 255) return total;
  }
}

// Length bytes and text are passed on untouched, so a scrambled text stays scrambled with its
// original shift. The count covers text bytes only, without the length bytes, and is not set when
// a chunk fails to copy.
bool copyBinarySTRINGNL(std::FILE* out, std::FILE* in, unsigned* count) {
  if (!out || !in) return false;
  unsigned total = 0;
  char buffer[255];
  for (;;) {
    const int c = fzel_fgetc(in);
    if (c == EOF) {
      if (count) *count = total;
      return std::feof(in) && !fzel_ferror(in);
    }
    if (std::fputc(c, out) == EOF) return false;
    if (c > 0) {
      const auto n = static_cast<std::size_t>(c);
      if (fzel_fread(buffer, n, in) != n || std::fwrite(buffer, 1, n, out) != n) return false;
      total += static_cast<unsigned>(c);
    }
    if (c < 255) break;
  }
  if (count) *count = total;
  return true;
}

// The buffer must hold 24 bytes; the longest value, the smallest 64-bit integer, takes 20
// characters and the terminator.
char* IntegerToString(std::int64_t value, char* out) {
  if (!out) return out;
  std::snprintf(out, 24, "%" PRId64, value);
  return out;
}

void debugINT64(std::int64_t value) {
  char text[24];
  std::printf("%s\n", IntegerToString(value, text));
}

const unsigned char binary_checker[8] = {0x00, 0x0D, 0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

void copyBinaryChecker(unsigned char* out) {
  if (out) std::memcpy(out, binary_checker, 8);
}

const unsigned char* getBinaryChecker() { return binary_checker; }

// Test the result against 1, not for being nonzero: a mismatch is nonzero too, and a first
// difference at byte 6 gives 14.
int checkBinaryChecker(const unsigned char* bytes) {
  if (!bytes) return 0;
  for (int i = 0; i < 8; ++i)
    if (bytes[i] != binary_checker[i]) return 8 + i;
  return 1;
}

bool checkBinaryBit(unsigned char bits) { return bits >= 1 && bits <= 4; }

const char* const BINARY_FILE_KEYWORD[BINARY_KEY_COUNT] = {"DATA", "NPIF", "COMN", "STEP", "BGND"};

const char* getKey(int i) { return i >= 0 && i < BINARY_KEY_COUNT ? BINARY_FILE_KEYWORD[i] : nullptr; }

long long remainingBytes(std::FILE* f) {
  if (!f) return -1;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const long long at = ftello(f);
  if (at < 0) return -1;
  // A position at or beyond the end gives 0, which keeps -1 reserved for an unknown size.
  return st.st_size > at ? static_cast<long long>(st.st_size) - at : 0;
}

}  // namespace binaryio
