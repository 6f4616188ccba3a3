// Reader of the binary form: key search, header and name table, record blocks into the cache.
#include "zel/binary/binary_read.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "zel/section/cache_section.h"
#include "zel/structure/number_array_size.h"
#include "zel/structure/structure_component.h"
#include "zel/structure/structure_operation.h"
#include "zel/util/checked_io.h"
#include "zel/util/huge_file.h"

namespace binaryio {

using CacheUtilCore::BaseDataType;
using CacheUtilCore::CacheSection;
using CacheUtilCore::StructureCacheComponent;

namespace {


// A number of width bytes as the file stores it, its bytes reversed when the file's order is not ours.
template <class T>
T decoded(const unsigned char* p, bool swap) {
  // The bytes go through a local array and memcpy because p may point anywhere in a block, not
  // just at an address aligned for T.
  unsigned char b[sizeof(T)];
  if (swap) {
    std::reverse_copy(p, p + sizeof(T), b);
  } else {
    std::memcpy(b, p, sizeof(T));
  }
  T v;
  std::memcpy(&v, b, sizeof(T));
  return v;
}

// One byte is read as unsigned and wider integers as signed: a single byte 0xFF gives 255, two
// such bytes give -1. A width other than 1 or 2 is read as four bytes, so the caller must have
// checked the width, as makePlan does.
int decodeInteger(const unsigned char* p, int width, bool swap) {
  if (width == 1) return p[0];
  if (width == 2) return decoded<short>(p, swap);
  return decoded<int>(p, swap);
}

// A width other than 4 is read as eight bytes; makePlan lets only 4 and 8 through to here.
double decodeReal(const unsigned char* p, int width, bool swap) {
  return width == 4 ? static_cast<double>(decoded<float>(p, swap)) : decoded<double>(p, swap);
}

}  // namespace

BinaryDataRead::BinaryDataRead(std::FILE* f, BinaryDataInfo* info, BinaryNameManager* names,
                               StructureCacheComponent* root)
    : f_(f), info_(info), names_(names), root_(root) {
  // The info may be null; byte order and key then stay as io has them, and the methods that need
  // the info check for it themselves.
  if (info_) {
    io.swap = info_->needEndianSwap();
    if (info_->getKeyCode() > 0) io.setupCrypt(info_->getKeyCode());
  }
}

// Reads a four-byte keyword and returns its index, 99 at the end of the stream, or -1. The first
// two bytes are compared with the byte pairs at places 0, 1 and 2 of each keyword, then the next
// two bytes likewise, so a key displaced by up to two bytes is still found. On a match the stream
// stands just after the keyword.
int BinaryDataRead::searchKey(std::FILE* f, int* shift) {
  if (!f) return -1;
  unsigned char pair[2];
  // Fewer than two bytes left without a read error counts as the end of the data, even when one
  // stray byte was there.
  if (fzel_fread(pair, 2, f) != 2) return std::feof(f) && !fzel_ferror(f) ? 99 : -1;
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < 3; ++k) {
      for (int key = 0; key < BINARY_KEY_COUNT; ++key) {
        const char* word = BINARY_FILE_KEYWORD[key];
        if (pair[0] != static_cast<unsigned char>(word[k]) || pair[1] != static_cast<unsigned char>(word[k + 1]))
          continue;
        // The shift is how many of the keyword's bytes were already passed when the search began.
        // Pair one matching place 1 gives 1; pair two matching place 0 gives -2, as two other
        // bytes stood before the keyword.
        const int s = pass == 0 ? k : k - 2;
        if (s != 0) {
          char line[64];
          std::snprintf(line, sizeof line, "Warning: shifted binary key location %d.\n", s);
          // While warnings are held the line is gathered in the shared text, otherwise it goes to
          // stderr at once.
          if (BinaryReadWarnings::held) {
            BinaryReadWarnings::text += line;
          } else {
            std::fputs(line, stderr);
          }
        }
        if (shift) *shift = s;
        // Place 2 is the keyword's last pair, so nothing of it is left to read. For place 0 two
        // more bytes must match, for place 1 one more.
        if (k == 2) return key;
        const auto rest = static_cast<std::size_t>(2 - k);
        unsigned char tail[2];
        if (fzel_fread(tail, rest, f) != rest) return -1;
        return std::memcmp(tail, word + k + 2, rest) == 0 ? key : -1;
      }
    }
    if (pass == 0 && fzel_fread(pair, 2, f) != 2) return -1;
  }
  return -1;
}

// The size is asked for once: -2 means not asked yet, -1 that it is unknown because the stream is
// null, not a regular file, or fstat failed. readHeldStep sets it to the length of its bytes
// instead.
long long BinaryDataRead::streamSize() {
  if (size_ == -2) {
    struct stat info {};
    size_ = f_ != nullptr && fstat(fileno(f_), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size)
                                                                                    : -1;
  }
  return size_;
}

long long BinaryDataRead::remaining() {
  const long long size = streamSize();
  const long long at = size < 0 ? -1 : ftello(f_);
  if (at < 0) return -1;
  // A position past the end counts as nothing left, not as a negative number.
  return size > at ? size - at : 0;
}

// Tells whether count items of unit bytes can still be in the stream, and is asked before a count
// from the file sizes a buffer or a seek. Dividing the limit avoids the overflow that count * unit
// could have: with 100 bytes left, 25 items of 4 fit and 26 do not.
bool BinaryDataRead::fits(std::uint64_t count, std::uint64_t unit) {
  const long long left = remaining();
  // A stream of unknown length gets a generous fixed bound instead.
  const std::uint64_t limit = left >= 0 ? static_cast<std::uint64_t>(left) : (1ull << 30);
  if (unit == 0) return true;
  return count <= limit / unit;
}

void BinaryDataRead::setErrorMessage(int number, const char* detail) {
  switch (number) {
    case 0: error_ = "Binary data is collapsed"; break;
    case 10: error_ = "Binary data may be collapsed or reading was refused."; break;
    case 20: error_ = std::string(" [") + (detail ? detail : "") + "] undeclared"; break;
    default: error_ = "Unexpected binary read error"; break;
  }
}

// Writes the number as text and passes it on. A literal 0 as detail selects this overload, being
// an exact match for int, and not the pointer one. The text shows up only in message 20.
void BinaryDataRead::setErrorMessage(int number, int detail) {
  char text[32];
  std::snprintf(text, sizeof text, "%d", detail);
  setErrorMessage(number, text);
}

// --- header -----------------------------------------------------------------------------------

bool BinaryDataRead::readVersion() {
  // The ninth byte stays zero, so the eight bytes read form a terminated string for setVersion.
  char text[9] = {0};
  if (!info_ || fzel_fread(text, 8, f_) != 8 || !info_->setVersion(text)) {
    setErrorMessage(10, 0);
    return false;
  }
  return true;
}

// A short read fails without setting a message; only bytes that were read and do not pass the
// check set one.
bool BinaryDataRead::checkBinaryByte() {
  unsigned char bytes[8];
  if (fzel_fread(bytes, 8, f_) != 8) return false;
  if (!checkBits(bytes)) {
    setErrorMessage(0, 0);
    return false;
  }
  return true;
}

bool BinaryDataRead::checkBits(const unsigned char* bytes) { return info_ && info_->checkBits(bytes); }

bool BinaryDataRead::readEndian() {
  unsigned char letter = 0;
  if (!info_ || !io.readUCHAR(letter, f_)) return false;
  if (letter != 'L' && letter != 'B') return false;
  info_->setEndian(static_cast<char>(letter));
  // The order takes effect at once: every multi-byte number read through io or decoded after this
  // letter follows it, so the letter must be read before them.
  io.swap = letter != 'L';
  return true;
}

bool BinaryDataRead::readInfo(BinaryDataInfo* info) {
  if (!info) return false;
  unsigned char count = 0;
  if (!io.readUCHAR(count, f_) || count == 0) return false;
  // The type table is emptied before the entries are read, so a failure further on leaves it
  // partly filled.
  info->clearType();
  for (unsigned i = 0; i < count; ++i) {
    const char* name = nullptr;
    // The name points into small_ and holds only until the next short string is read, so setType
    // is called with it before the loop goes round.
    if (readBinarySTRINGL8(&name, f_) < 0) return false;
    unsigned char id = 0, bytes = 0;
    if (!io.readUCHAR(id, f_) || !io.readUCHAR(bytes, f_)) return false;
    info->setType(name, id, bytes);
  }
  unsigned char options[4];
  if (fzel_fread(options, 4, f_) != 4) return false;
  info->nullMarker = options[0];
  info->reserved = options[1];
  info->messageLength[0] = options[2];
  info->messageLength[1] = options[3];
  // The two message lengths must be stored before these calls, whose messages follow the option
  // bytes in the stream, first 0 and then 1.
  return info->readOptionMessage(0, f_) && info->readOptionMessage(1, f_);
}

bool BinaryDataRead::readNameID(bool search) {
  if (!names_) return false;
  // With search the table's own keyword, index 1, must come next; without it the caller has
  // already read past that keyword.
  if (search && searchKey(f_, nullptr) != 1) return false;
  // The constructor sets up the key only if the info had its code by then; a code set since takes
  // effect here, before the names are read.
  if (info_ && info_->getKeyCode() > 0) io.setupCrypt(info_->getKeyCode());
  unsigned n = 0;
  // Each entry takes at least one byte, so a count above the bytes left cannot be true and is
  // refused before the loop.
  if (!io.readUINT32(n, f_) || !fits(n, 1)) {
    setErrorMessage(10, 0);
    return false;
  }
  // Full names repeat their parents' names: a chain of entries each naming the one before could
  // make them grow with the square of the table, so their total is held to a multiple of the file.
  const long long left = remaining();
  // With 1000 bytes left the budget is 64 * 1000 + 1048576 = 1112576 bytes of full names. The
  // fixed part leaves room for small files, and a stream of unknown length gets 16 MiB plus that
  // part.
  const unsigned long long nameBudget =
      (left < 0 ? (1ull << 24) : 64ull * static_cast<unsigned long long>(left)) + (1u << 20);
  unsigned long long nameBytes = 0;
  names_->tableRead().clear();
  // IDs are positive and each names one entry, and a parent precedes its children: a table that
  // breaks this was damaged, and names would go to other items.
  std::unordered_set<int> read;
  for (unsigned i = 0; i < n; ++i) {
    const char* text = nullptr;
    const long long len = readBinarySTRINGNL(&text, f_);
    if (len < 0) return false;
    // An empty name is an entry of its length byte alone: no ID, parent, type or dimension follows
    // it, so none may be read.
    if (len == 0) continue;
    const std::string part(text, static_cast<std::size_t>(len));
    int id = 0, parent = 0;
    if (!io.readINT32(id, f_) || !io.readINT32(parent, f_)) return false;
    // The parent is looked up before this ID is inserted, so an entry naming itself as parent
    // fails too. A parent of 0 or less marks a name at the top.
    if (id <= 0 || (parent > 0 && read.count(parent) == 0) || !read.insert(id).second) {
      setErrorMessage(10, 0);
      return false;
    }
    std::string full;
    // The parent's stored name is already full, so one step is enough: entry 1 "A" and entry 2 "B"
    // with parent 1 give "A.B".
    if (parent > 0) {
      if (!names_->getBinaryName(parent, full)) return false;
      full += ".";
    }
    full += part;
    nameBytes += full.size();
    if (nameBytes > nameBudget) {
      setErrorMessage(10, 0);
      return false;
    }
    unsigned char type = 0, dims = 0;
    if (!io.readUCHAR(type, f_) || !io.readUCHAR(dims, f_)) return false;
    names_->setBinaryID(id, full.c_str(), parent, type, dims);
    names_->tableRead().push_back(id);
  }
  return true;
}

// --- strings ----------------------------------------------------------------------------------

int BinaryDataRead::readBinarySTRINGL8(const char** text, std::FILE* f) {
  unsigned char n = 0;
  if (!io.readUCHAR(n, f)) return -1;
  small_.assign(n, '\0');
  const std::size_t got = fzel_fread(small_.data(), n, f);
  small_.resize(got);
  if (text) *text = small_.c_str();
  return static_cast<int>(got);
}

// As readBinarySTRINGL8 but with a two-byte length, and kept in text_, which readBinarySTRINGNL
// and takeSTRINGNL overwrite as well.
int BinaryDataRead::readBinarySTRINGL16(const char** text, std::FILE* f) {
  unsigned short n = 0;
  if (!io.readUINT16(n, f)) return -1;
  text_.assign(n, '\0');
  const std::size_t got = fzel_fread(text_.data(), n, f);
  text_.resize(got);
  if (text) *text = text_.c_str();
  return static_cast<int>(got);
}

// Reads a text of any length in chunks of up to 255 bytes, each after its length byte. A full
// chunk means that another follows: 300 bytes are stored as 255 and 45, and exactly 255 as 255 and
// then a chunk of 0. Only the text bytes are passed through the key here.
long long BinaryDataRead::readBinarySTRINGNL(const char** text, std::FILE* f) {
  text_.clear();
  char chunk[255];
  for (;;) {
    unsigned char n = 0;
    if (!io.readUCHAR(n, f)) return -1;
    if (n == 0) break;
    const std::size_t got = fread2(chunk, 1, n, f, io.getCrypt());
    text_.append(chunk, got);
    // A chunk cut by the end of the stream ends the text with what was read; this is not reported
    // as a failure.
    if (got != n || n < 255) break;
  }
  if (text) *text = text_.c_str();
  return static_cast<long long>(text_.size());
}

// --- record blocks ----------------------------------------------------------------------------

bool BinaryDataRead::readStepHeader(int& kind, std::string& label, long long& n, int* shift,
                                    std::vector<SeriesPair>* list) {
  n = 0;
  const int key = searchKey(f_, shift);
  // The end of the stream is a success with n still 0, and kind and label are left as they were.
  if (key == 99) return true;
  if (key != 2 && key != 3) return false;
  kind = key == 2 ? 0 : 1;
  const char* text = nullptr;
  const long long len = readBinarySTRINGNL(&text, f_);
  if (len < 1)
    label.clear();
  else
    label.assign(text, static_cast<std::size_t>(len));
  // The label is copied out of text_ before this, as the pointer is good only until the next text
  // is read.
  if (list ? !readSeriesInfo(n, *list) : !skipSeriesInfo(n)) return false;
  // n becomes the series bytes plus the stored length of the label, the part of the block's size
  // that block adds to the data length.
  n += lengthBinarySTRINGNL(static_cast<unsigned>(label.size()));
  return true;
}

// Decodes a block header that is wholly in memory and returns its length, or 0 when it is not of
// the plain kind: a key in use, another keyword, a label of several chunks, a series list, or too
// few bytes. It moves no position, and length is not compared with n, so the caller must do that.
std::size_t BinaryDataRead::plainStepHeader(const unsigned char* bytes, std::size_t n, int& kind, std::string& label,
                                            std::uint64_t& length) const {
  if (bytes == nullptr || n < 5 || io.getCrypt() != nullptr) return 0;
  const bool common = std::memcmp(bytes, BINARY_FILE_KEYWORD[2], 4) == 0;
  if (!common && std::memcmp(bytes, BINARY_FILE_KEYWORD[3], 4) != 0) return 0;
  // Key, label length and label, series list length, data length.
  const std::size_t text = bytes[4];
  // For a label of 6 bytes the header is 23 bytes long: the series length stands at offset 11 and
  // the data length at 15.
  const std::size_t head = 5 + text + 4 + 8;
  if (text == 255 || n < head || decoded<unsigned>(bytes + 5 + text, io.swap) != 0) return 0;
  kind = common ? 0 : 1;
  label.assign(reinterpret_cast<const char*>(bytes + 5), text);
  length = decoded<std::uint64_t>(bytes + 9 + text, io.swap);
  return head;
}

bool BinaryDataRead::readSeriesInfo(long long& n, std::vector<SeriesPair>& list) {
  list.clear();
  unsigned s = 0;
  if (!io.readUINT32(s, f_)) return false;
  if (s != 0) {
    unsigned more = 0;
    if (!io.readUINT32(more, f_)) return false;
  }
  n = s;
  return true;
}

// Steps over the list by its byte count. The count is checked first because a seek past the end of
// a file can succeed.
bool BinaryDataRead::skipSeriesInfo(long long& n) {
  unsigned s = 0;
  if (!io.readUINT32(s, f_)) return false;
  if (s != 0 && (!fits(s, 1) || UtilHugeFile::seek(f_, static_cast<long long>(s), SEEK_CUR) != 0)) return false;
  n = s;
  return true;
}

// The shared path of readStep, skipStep and readSeries: the header first, then the data either
// decoded into the cache or stepped over. A true result with size 0 means the end of the stream,
// so a loop over blocks must test size as well as the result.
bool BinaryDataRead::block(int& kind, std::string& label, long long& size, int* shift, bool series, bool values) {
  long long n = 0;
  std::vector<SeriesPair> list;
  if (!readStepHeader(kind, label, n, shift, series ? &list : nullptr)) return false;
  if (n == 0) {
    size = 0;
    return true;
  }
  if (!(values ? readStepData(kind, size) : skipStepData(size))) return false;
  // The data length alone is in size so far; the header's part is added only after the data was
  // read or skipped without failure.
  size += n;
  return true;
}

bool BinaryDataRead::readStep(int& kind, std::string& label, long long& size, int* shift) {
  return block(kind, label, size, shift, false, true);
}

bool BinaryDataRead::skipStep(int& kind, std::string& label, long long& size, int* shift) {
  return block(kind, label, size, shift, false, false);
}

bool BinaryDataRead::readSeries(int& kind, std::string& label, long long& size) {
  return block(kind, label, size, nullptr, true, false);
}

// Does for a block in memory what readStep does for the stream. held tells whether the bytes begin
// with a record keyword at all, so a false result with held false differs from a block that
// failed. The sections are decoded in place, so the caller's bytes must stay valid during the
// call.
bool BinaryDataRead::readHeldStep(const unsigned char* bytes, std::size_t n, int& kind, std::string& label,
                                  long long& size, bool& held) {
  size = 0;
  held = n >= 4 && (std::memcmp(bytes, BINARY_FILE_KEYWORD[2], 4) == 0 || std::memcmp(bytes, BINARY_FILE_KEYWORD[3], 4) == 0);
  if (!held) return false;
  kind = bytes[0] == static_cast<unsigned char>(BINARY_FILE_KEYWORD[2][0]) ? 0 : 1;
  // readLevels takes its bound on row ends from streamSize, which returns this length from here
  // on.
  size_ = static_cast<long long>(n);
  at_ = bytes + 4;
  end_ = bytes + n;
  const char* text = nullptr;
  const long long len = takeSTRINGNL(&text);
  if (len < 0) return false;
  label.assign(text, static_cast<std::size_t>(len));
  unsigned series = 0;
  if (!takeU32(series) || (series != 0 && !take(series))) return false;
  const long long head = static_cast<long long>(series) + lengthBinarySTRINGNL(static_cast<unsigned>(label.size()));
  if (head == 0) return true;
  const unsigned char* p = take(8);
  if (!p) return false;
  const std::uint64_t length = decoded<std::uint64_t>(p, io.swap);
  // Checked before end_ is computed from length, which could otherwise point beyond the held
  // bytes.
  if (!takeFits(length, 1)) {
    setErrorMessage(10, 0);
    return false;
  }
  // The end is drawn in to this block's data, so that its sections cannot run on into bytes that
  // follow it.
  end_ = at_ + length;
  if (!readSections(kind)) return false;
  size = static_cast<long long>(length) + head;
  return true;
}

bool BinaryDataRead::readStepData(int kind, long long& size) {
  std::uint64_t length = 0;
  if (!io.readUINT64(length, f_)) return false;
  // The length comes from the file, so it is held against the bytes left before frame_ is sized by
  // it.
  if (!fits(length, 1)) {
    setErrorMessage(10, 0);
    return false;
  }
  size = static_cast<long long>(length);
  // The block's data in one read; its sections are then decoded from memory.
  frame_.resize(static_cast<std::size_t>(length));
  if (length > 0 && fzel_fread(frame_.data(), frame_.size(), f_) != frame_.size()) return false;
  at_ = frame_.data();
  end_ = at_ + frame_.size();
  return readSections(kind);
}

bool BinaryDataRead::skipStepData(long long& size) {
  std::uint64_t length = 0;
  if (!io.readUINT64(length, f_)) return false;
  // A seek beyond the end can succeed, so without the check a cut block would pass as skipped.
  if (!fits(length, 1) || UtilHugeFile::seek(f_, static_cast<long long>(length), SEEK_CUR) != 0) {
    setErrorMessage(10, 0);
    return false;
  }
  size = static_cast<long long>(length);
  return true;
}

// --- sections of a block's data, decoded from memory --------------------------------------------

const unsigned char* BinaryDataRead::take(std::size_t n) {
  if (static_cast<std::size_t>(end_ - at_) < n) return nullptr;
  const unsigned char* p = at_;
  at_ += n;
  return p;
}

bool BinaryDataRead::takeU32(unsigned& v) {
  const unsigned char* p = take(4);
  if (!p) return false;
  v = decoded<unsigned>(p, io.swap);
  return true;
}

// The counterpart of fits for the data in memory, by division for the same reason. Once it holds,
// a take of count * unit bytes cannot fail.
bool BinaryDataRead::takeFits(std::uint64_t count, std::uint64_t unit) const {
  return unit == 0 || count <= static_cast<std::uint64_t>(end_ - at_) / unit;
}

// The in-memory form of readBinarySTRINGNL, with the same chunks and the same use of text_; the
// result must be used or copied before the next text is taken.
long long BinaryDataRead::takeSTRINGNL(const char** text) {
  text_.clear();
  const crypt_zel* crypt = io.getCrypt();
  for (;;) {
    const unsigned char* length = take(1);
    if (!length) return -1;
    const unsigned n = *length;
    if (n == 0) break;
    // A text cut by the end of the data keeps what is there, as a short read of the stream does.
    const std::size_t got = std::min<std::size_t>(n, static_cast<std::size_t>(end_ - at_));
    const unsigned char* chunk = take(got);
    // Only the bytes of the new chunk are unscrambled; going over the earlier ones again would
    // spoil them.
    const std::size_t from = text_.size();
    text_.append(reinterpret_cast<const char*>(chunk), got);
    if (crypt) {
      for (std::size_t i = from; i < text_.size(); ++i)
        text_[i] = static_cast<char>(unscrambleByte(static_cast<unsigned char>(text_[i]), crypt->shift));
    }
    if (got != n || n < 255) break;
  }
  if (text) *text = text_.c_str();
  return static_cast<long long>(text_.size());
}

namespace {
// Binary IDs whose plans are kept; a file's IDs are the items' identities, small in practice.
constexpr std::size_t kPlannedIds = 4096;
}  // namespace

// Decodes the data between at_ and end_: a section count, then for each section its ID and
// contents. Sections have no length of their own, so each must be consumed exactly for the next ID
// to be found. A failure stops at once and leaves the sections before it stored in the cache.
bool BinaryDataRead::readSections(int kind) {
  unsigned count = 0;
  if (!takeU32(count)) return false;
  // Every section has at least its four-byte ID, so 10 sections need 40 bytes or more.
  if (!takeFits(count, 4)) {
    setErrorMessage(10, 0);
    return false;
  }
  const bool marker = info_ != nullptr && info_->nullMarker != 0;
  const bool asStored = !marker && !io.swap;
  // The plans kept hold while the entries, the names and the type table are as they were made at.
  const unsigned long entries = names_ ? names_->entryChanges() : 0;
  const unsigned long nameChanges = names_ ? names_->nameChanges() : 0;
  const unsigned long types = info_ ? info_->typesStamp() : 0;
  SectionPlan local;
  for (unsigned i = 0; i < count; ++i) {
    unsigned word = 0;
    if (!takeU32(word)) return false;
    int id = 0;
    std::memcpy(&id, &word, 4);
    // An ID of 0 or less is a section of the ID word alone, with nothing more to step over.
    if (id <= 0) continue;
    if (!names_ || !info_) {
      setErrorMessage(10, 0);
      return false;
    }
    const auto at = static_cast<std::size_t>(id);
    SectionPlan* plan = &local;
    // Plans are kept by ID when plans_ is given and the ID is below 4096; other IDs use local,
    // which is made anew for each section. The limit also keeps a damaged ID from growing the
    // table without bound.
    if (plans_ != nullptr && at < kPlannedIds) {
      if (plans_->size() <= at) plans_->resize(at + 1);
      // The pointer is taken after the resize, which may move the plans.
      plan = &(*plans_)[at];
    }
    if (plan == &local || plan->way == SectionPlan::kNone || plan->entries != entries || plan->names != nameChanges ||
        plan->types != types) {
      makePlan(id, *plan);
    }
    // Without the ID's type and dimensions the section's length is unknown, so it cannot be
    // skipped and the block fails.
    if (plan->way == SectionPlan::kUndeclared) {
      setErrorMessage(10, 0);
      return false;
    }
    // The direct copy needs both a plan whose width is this machine's and a file without null
    // marks or swapped bytes. A refused plan is not native, so it goes to readSection, which fails
    // it.
    const bool ok = plan->way == SectionPlan::kSkip ? skipSection(plan->typeId, plan->dims)
                    : plan->native && asStored ? readNative(*plan, kind)
                                               : readSection(*plan, kind, marker);
    if (!ok) return false;
  }
  return true;
}

// Settles once per ID what its sections need, from the name table, the cache's item and the type
// table. The three change counts are stored with it, and readSections makes the plan again when
// one of them differs.
void BinaryDataRead::makePlan(int id, SectionPlan& plan) const {
  plan = SectionPlan{};
  plan.entries = names_->entryChanges();
  plan.names = names_->nameChanges();
  plan.types = info_->typesStamp();
  if (!names_->sectionShape(id, plan.typeId, plan.dims)) {
    plan.way = SectionPlan::kUndeclared;
    return;
  }
  plan.item = names_->sectionItem(id, plan.outermost);
  // The name table declares the ID but there is no item for it here: its sections are stepped over
  // by the file's type and dimensions, and the block goes on.
  if (plan.item == nullptr) {
    plan.way = SectionPlan::kSkip;
    return;
  }
  // Refusal holds until a case below replaces it, so every early return after this line makes the
  // section, and with it the block, fail.
  plan.way = SectionPlan::kRefuse;
  const CacheUtilCore::StructureCacheAttribute* a = plan.item->attribute();
  if (a == nullptr) return;
  const BaseDataType type = a->type;
  const bool entity = CacheUtilCore::entityType(type);
  // A structure section in the file carries no values for a value item.
  if (plan.typeId != 0 ? !info_->typeNameMatches(plan.typeId, type) : entity) return;
  // The file's number of size tables must be the item's own, since readLevels fills one level for
  // each.
  if (plan.dims != a->ownArrayDimension) return;
  // An item without values of its own has only its size tables to read.
  if (!entity) {
    plan.way = SectionPlan::kLevels;
    return;
  }
  const int width = plan.typeId != 0 ? info_->getTypeByteFromID(plan.typeId) : info_->getTypeByteFromBase(type);
  if (CacheUtilCore::stringType(type)) {
    plan.way = SectionPlan::kText;
  } else if (binaryIntegerType(type)) {
    // Other widths leave the plan refused, because decodeInteger would read them as four bytes.
    if (width == 1 || width == 2 || width == 4) plan.way = SectionPlan::kInteger;
  } else if (width == 4 || width == 8) {
    plan.way = SectionPlan::kReal;
  }
  // Only four-byte integers and eight-byte reals can be copied straight into int and double;
  // narrower ones have to be converted one by one.
  plan.native = plan.way == SectionPlan::kInteger ? width == sizeof(int)
                : plan.way == SectionPlan::kReal  ? width == sizeof(double)
                                                  : false;
  plan.width = width;
}

// Reads one size table per dimension, a count and then that many row ends. Ends run on from row to
// row: rows of 2, 0 and 3 elements are stored as 2, 2, 5. A failure part way leaves the levels
// already reached resized.
bool BinaryDataRead::readLevels(CacheSection* s, unsigned dims) {
  CacheUtilCore::NumberArraySize* sizes = s->getArraySize();
  CacheUtilCore::AbstractCacheArraySizeVector* levels = sizes ? sizes->getSizeVector() : nullptr;
  if (!levels || levels->size() != dims) return false;
  // Row ends count elements; none can exceed what a file of this size could describe (a floor
  // keeps small files with empty structure arrays readable).
  const long long size = streamSize();
  // A file of 1000 bytes gets the bound 65536, one of 200000 bytes gets 200000, and a stream of
  // unknown size gets 2^30.
  const unsigned long long bound = size < 0 ? (1ull << 30) : std::max<unsigned long long>(size, 1u << 16);
  for (unsigned k = 0; k < dims; ++k) {
    unsigned count = 0;
    if (!takeU32(count) || !takeFits(count, 4)) return false;
    CacheUtilCore::AbstractCacheArraySize* level = levels->at(k);
    level->resize(count);
    const unsigned char* p = take(std::size_t{count} * 4);
    // 0 stands for no fixed length. With a fixed length of 3, ends 3 and 5 pass as rows of 3 and
    // 2, while 3 and 7 fail.
    const unsigned fixed = definedRowLength(level);
    unsigned previous = 0;
    for (unsigned j = 0; j < count; ++j, p += 4) {
      const unsigned v = decoded<unsigned>(p, io.swap);
      // A row longer than the definitions' fixed size holds values no size counts.
      if (v < previous || v > bound || (fixed != 0 && v - previous > fixed)) return false;
      level->at(j) = previous = v;
    }
  }
  return true;
}

unsigned BinaryDataRead::definedRowLength(const CacheUtilCore::AbstractCacheArraySize* level) {
  return level != nullptr && level->hasNumberSize() && !level->resizable() ? level->getNumberSize() : 0;
}

// The block's kind is the slot: 0 the common part, 1 the record. The size tables stand before the
// values in the data, so they are read first, and the array is held only when both were read.
bool BinaryDataRead::readSection(const SectionPlan& plan, int slot, bool marker) {
  CacheSection* s = plan.item->section(static_cast<unsigned>(slot));
  if (!s || plan.way == SectionPlan::kRefuse) return false;
  if (plan.dims != 0 && !readLevels(s, plan.dims)) return false;
  if (plan.way != SectionPlan::kLevels && !readValue(plan, s, marker)) return false;
  // A block holds the arrays it has sections of, as given: empty ones too.
  if (plan.outermost) {
    if (auto* array = s->asArray()) array->hold();
  }
  return true;
}

// The short path for values stored as this machine keeps them. It gives the same result as
// readSection with readValue, but copies an array in one piece.
bool BinaryDataRead::readNative(const SectionPlan& plan, int slot) {
  CacheSection* s = plan.item->section(static_cast<unsigned>(slot));
  if (!s || (plan.dims != 0 && !readLevels(s, plan.dims))) return false;
  const bool real = plan.way == SectionPlan::kReal;
  const std::size_t width = real ? sizeof(double) : sizeof(int);
  unsigned n = 0;
  if (!takeU32(n)) return false;
  bool ok = false;
  // The section's one look at its kind serves the store and the hold below.
  CacheUtilCore::ArraySection* array = s->asArray();
  if (array != nullptr) {
    // The count is checked before the buffer is sized by it and before n * width bytes are taken.
    if (!takeFits(n, width)) {
      setErrorMessage(10, 0);
      return false;
    }
    const unsigned char* p = take(n * width);
    if (n == 0) {
      ok = true;
    } else if (real) {
      std::vector<double>& run = runOf<double>();
      // The shared buffer only grows, so values from an earlier section may lie beyond n; setRun
      // is therefore given n and not the buffer's size. Copying also gives the aligned doubles
      // that p does not promise.
      if (run.size() < n) run.resize(n);
      std::memcpy(run.data(), p, n * width);
      ok = s->setRun(0, run.data(), n);
    } else {
      std::vector<int>& run = runOf<int>();
      if (run.size() < n) run.resize(n);
      std::memcpy(run.data(), p, n * width);
      ok = s->setRun(0, run.data(), n);
    }
  } else if (n == 0) {
    // A count of 0 for a single value means null, whereas for an array it means no elements.
    ok = s->setNull(0u, false);
  } else if (const unsigned char* p = take(width)) {
    ok = real ? s->setData(0u, decoded<double>(p, false), false) : s->setData(0u, decoded<int>(p, false), false);
  }
  // A block holds the arrays it has sections of, as given: empty ones too.
  if (ok && plan.outermost && array != nullptr) array->hold();
  return ok;
}

bool BinaryDataRead::readValue(const SectionPlan& plan, CacheSection* s, bool marker) {
  const int width = plan.width;
  const bool text = plan.way == SectionPlan::kText;
  const bool integer = plan.way == SectionPlan::kInteger;
  // The least space one value takes: a text has at least its length byte, and a number has its
  // width plus one byte when the file marks nulls. Three marked four-byte integers need 15 bytes.
  const unsigned unit = text ? 1u : static_cast<unsigned>(width) + (marker ? 1u : 0u);

  unsigned n = 0;
  if (!takeU32(n)) return false;
  if (s->isArray(-1)) {
    if (!takeFits(n, unit)) {
      setErrorMessage(10, 0);
      return false;
    }
    if (text) {
      for (unsigned i = 0; i < n; ++i) {
        const char* t = nullptr;
        // The text is passed on at once, as the next takeSTRINGNL reuses the memory that t points
        // to.
        if (takeSTRINGNL(&t) < 0 || !s->setData(i, t, true)) return false;
      }
      return true;
    }
    return integer ? readNumbers<int>(s, n, width, marker) : readNumbers<double>(s, n, width, marker);
  }
  if (n == 0) return s->setNull(0u, false);
  if (text) {
    const char* t = nullptr;
    return takeSTRINGNL(&t) >= 0 && s->setData(0u, t, false);
  }
  // One number: its marker (when the file has them), then the value.
  const unsigned char* p = take(unit);
  if (!p) return false;
  // A mark of 0 means null. The value's bytes are in the data all the same and were taken with the
  // mark.
  if (marker && p[0] == 0) return s->setNull(0u, false);
  const unsigned char* number = p + (marker ? 1 : 0);
  return integer ? s->setData(0u, decodeInteger(number, width, io.swap), false)
                 : s->setData(0u, decodeReal(number, width, io.swap), false);
}

// The numbers of an array section, each run of present values between nulls stored in one call.
// The caller has checked that n values of this width are in the data.
template <class T>
bool BinaryDataRead::readNumbers(CacheSection* s, unsigned n, int width, bool marker) {
  const unsigned unit = static_cast<unsigned>(width) + (marker ? 1u : 0u);
  const unsigned char* p = take(std::size_t{n} * unit);
  if (!p) return false;
  // The runs are gathered in a buffer kept across sections.
  std::vector<T>& run = runOf<T>();
  if (run.size() < n) run.resize(n);
  // Values stored as this machine keeps them, without null marks, are copied whole.
  if (!marker && !io.swap && static_cast<unsigned>(width) == sizeof(T)) {
    if (n > 0) std::memcpy(run.data(), p, std::size_t{n} * sizeof(T));
    return n == 0 || s->setRun(0, run.data(), n);
  }
  // With marks, 7, null, 9 becomes a run of one at index 0, a null at 1 and a run of one at 2.
  // Without marks the inner loop takes all n values as one run, swapped or widened as needed.
  for (unsigned i = 0; i < n;) {
    unsigned length = 0;
    for (; i + length < n && !(marker && p[0] == 0); ++length, p += unit) {
      const unsigned char* number = p + (marker ? 1 : 0);
      if constexpr (std::is_same_v<T, int>) {
        run[length] = decodeInteger(number, width, io.swap);
      } else {
        run[length] = decodeReal(number, width, io.swap);
      }
    }
    if (length > 0 && !s->setRun(i, run.data(), length)) return false;
    i += length;
    // The inner loop stopped before n, so p stands at a null's mark; the value bytes behind it are
    // passed over together with the mark.
    if (i < n) {
      if (!s->setNull(i, true)) return false;
      ++i;
      p += unit;
    }
  }
  return true;
}

// Steps over the same bytes that readSection would consume, so that the next section's ID is
// found: first the size tables, then the values.
bool BinaryDataRead::skipSection(unsigned char typeId, unsigned char dims) {
  for (unsigned k = 0; k < dims; ++k) {
    unsigned count = 0;
    if (!takeU32(count) || !takeFits(count, 4)) return false;
    // The result needs no test, as the line before has shown that the bytes are there.
    take(std::size_t{count} * 4);
  }
  return skipValue(typeId);
}

// Type 0 is a structure section, which ends after its size tables and has no value count.
bool BinaryDataRead::skipValue(unsigned char typeId) {
  if (typeId == 0 || !info_) return true;
  unsigned n = 0;
  if (!takeU32(n)) return false;
  const int group = info_->aboutTypeFromID(typeId);
  const int width = info_->getTypeByteFromID(typeId);
  const bool marker = info_->nullMarker != 0;
  // Texts have no common width, so each is followed chunk by chunk until one shorter than 255.
  // Unlike takeSTRINGNL, a text cut by the end of the data fails here.
  if (group == 3) {
    if (!takeFits(n, 1)) return false;
    for (unsigned i = 0; i < n; ++i) {
      for (const unsigned char* chunk = take(1);; chunk = take(1)) {
        if (!chunk || !take(*chunk)) return false;
        if (*chunk < 255) break;
      }
    }
    return true;
  }
  if (group == 1 && width != 1 && width != 2 && width != 4) return false;
  if (group == 2 && width != 4 && width != 8) return false;
  if (group != 1 && group != 2) return true;
  const std::uint64_t unit = static_cast<std::uint64_t>(width) + (marker ? 1 : 0);
  // The check comes first, so the product cannot overflow and the take cannot run short.
  return takeFits(n, unit) && take(static_cast<std::size_t>(unit * n)) != nullptr;
}

}  // namespace binaryio
