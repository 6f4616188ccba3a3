// Reader of the binary form: the block-key search that tolerates a stream off by up to two bytes,
// the header and name-table reads, and record blocks read into a slot of the structure cache or
// skipped. Every count and length taken from the file is checked against the bytes that remain
// before it is used, so a damaged file fails cleanly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "zel/binary/binary_common.h"
#include "zel/binary/binary_info.h"

namespace CacheUtilCore {
class AbstractCacheArraySize;
class CacheSection;
class StructureCacheComponent;
}  // namespace CacheUtilCore

namespace binaryio {

// The row lengths the definitions fix for the own levels of items, by the item's path (0 for a level
// they leave open); items of no fixed level are left out.
using DefinedRows = std::unordered_map<std::string, std::vector<unsigned>>;

struct SeriesPair {
  unsigned first = 0;
  unsigned second = 0;
};

// The warnings of binary reads go to the standard error stream at once or, while `held`, into
// `text`: a caller that may still refuse the file holds them, prints them when it uses the file and
// drops them when it refuses it, whose one line then says what is wrong.
struct BinaryReadWarnings {
  static inline bool held = false;
  static inline std::string text;
};

class BinaryDataRead {
 public:
  // The buffers the values of an array section are gathered in before they are stored.
  struct Runs {
    std::vector<int> integers;
    std::vector<double> reals;
  };

  // How the sections of one binary ID are read: worked out from its entry, its item and the type
  // table once, and kept (by the caller, across readers) while none of the three changes.
  struct SectionPlan {
    enum Way : unsigned char {
      kNone,       // not worked out yet
      kUndeclared, // no entry: the file is damaged
      kSkip,       // no item: the values are passed over
      kRefuse,     // the item's type or shape is not the section's
      kLevels,     // a structure: its levels alone
      kInteger,
      kReal,
      kText
    };
    Way way = kNone;
    unsigned char typeId = 0;
    unsigned char dims = 0;
    bool outermost = false;
    // Numbers of the width this machine gives int or double (kInteger, kReal).
    bool native = false;
    int width = 0;
    CacheUtilCore::StructureCacheComponent* item = nullptr;
    unsigned long entries = 0;
    unsigned long names = 0;
    unsigned long types = 0;
  };

  BinaryDataRead(std::FILE* f, BinaryDataInfo* info, BinaryNameManager* names,
                 CacheUtilCore::StructureCacheComponent* root);

  // Key index 0 to 4; -1 when no key is found or it is incomplete; 99 at end of file.
  static int searchKey(std::FILE* f, int* shift);
  static const char* getKey(int i) { return binaryio::getKey(i); }

  // Header and name table.
  bool readVersion();
  bool checkBinaryByte();
  bool readEndian();
  bool readInfo(BinaryDataInfo* info);
  bool checkBits(const unsigned char* bytes);
  bool readNameID(bool searchKey);

  // The stream's length when the caller knows it (a block read into memory): no look at the stream.
  void knowSize(long long bytes) { size_ = bytes; }
  // The row lengths the definitions fix, by item path (BinaryDataManager::setDefinedRows), for the
  // framing check.
  void knowDefinedRows(const DefinedRows* rows) { definedRows_ = rows; }
  // Gathers runs in the caller's buffers, kept across readers (one reader a record read).
  void useRuns(Runs& runs) { runs_ = &runs; }
  // Keeps the section plans in the caller's list, indexed by binary ID, across readers.
  void usePlans(std::vector<SectionPlan>& plans) { plans_ = &plans; }

  // Texts point into the reader's buffers until the next read; the result is the text length,
  // -1 when a length cannot be read.
  int readBinarySTRINGL8(const char** text, std::FILE* f);
  int readBinarySTRINGL16(const char** text, std::FILE* f);
  long long readBinarySTRINGNL(const char** text, std::FILE* f);

  // Record blocks; at end of file the size is 0 and the result true.
  bool readStep(int& kind, std::string& label, long long& size, int* shift);
  bool skipStep(int& kind, std::string& label, long long& size, int* shift);
  bool readSeries(int& kind, std::string& label, long long& size);
  // A record or common-part block held whole in memory that begins with its key: as readStep,
  // decoded in place without a stream. False with nothing read (held false) when the bytes do not
  // begin with a block key; the stream read, which finds a shifted key, is then the way.
  bool readHeldStep(const unsigned char* bytes, std::size_t n, int& kind, std::string& label, long long& size,
                    bool& held);
  // Reads one block as skipStep passes over it, its data walked for its framing alone: every
  // section's binary ID known to the name table, its levels and counts within the data, its
  // present markers 0 or 1, and the sections ending where the data length says. window is the
  // caller's buffer for the data's bytes, kept across blocks. ahead: the next aheadBytes bytes of
  // the stream where the caller holds them, so that a plain header among them is read past in one
  // piece.
  bool checkStep(int& kind, std::string& label, long long& size, int* shift, std::vector<unsigned char>& window,
                 const unsigned char* ahead = nullptr, std::size_t aheadBytes = 0);
  // A block with a plain header (see plainStepHeader) held whole in bytes (n of them), checked as
  // checkStep checks it, with kind, label and size taken as it takes them. False, with no verdict,
  // when the bytes hold no such block whole or its check fails: checkStep on the stream then says
  // what the block is.
  bool checkHeldStep(const unsigned char* bytes, std::size_t n, int& kind, std::string& label, long long& size);
  // Whether the last checkStep found all the bytes its block's length gives in the stream.
  bool wholeBlock() const { return whole_; }
  // The header of a block at the start of bytes (n of them) as this library writes it: its key in
  // place, a label shorter than 255 bytes, no scrambling and no series list. Its length in bytes,
  // with kind, label and the data length taken; 0 for any other header (the stream read takes it).
  std::size_t plainStepHeader(const unsigned char* bytes, std::size_t n, int& kind, std::string& label,
                              std::uint64_t& length) const;
  bool readStepHeader(int& kind, std::string& label, long long& n, int* shift, std::vector<SeriesPair>* list);
  bool readSeriesInfo(long long& n, std::vector<SeriesPair>& list);
  bool skipSeriesInfo(long long& n);
  bool readStepData(int kind, long long& size);
  bool skipStepData(long long& size);

  void setErrorMessage(int number, const char* detail);
  void setErrorMessage(int number, int detail);
  const std::string& errorMessage() const { return error_; }

  BinaryInterface io;

 private:
  // True when count items of unit bytes can still follow in the stream.
  bool fits(std::uint64_t count, std::uint64_t unit);
  // One block: header, then its data read into the cache (values) or passed over.
  bool block(int& kind, std::string& label, long long& size, int* shift, bool series, bool values);
  // The sections of the block's data read by readStepData, decoded from frame_ at at_.
  bool readSections(int kind);
  void makePlan(int id, SectionPlan& plan) const;
  bool readSection(const SectionPlan& plan, int slot, bool marker);
  // readSection of a native plan's section in a file of this machine's byte order without null
  // marks: the numbers taken as they stand.
  bool readNative(const SectionPlan& plan, int slot);
  bool skipSection(unsigned char typeId, unsigned char dims);
  bool readValue(const SectionPlan& plan, CacheUtilCore::CacheSection* section, bool marker);
  bool skipValue(unsigned char typeId);
  bool readLevels(CacheUtilCore::CacheSection* section, unsigned dims);
  // The row length a level's definition fixes; 0 when it fixes none.
  static unsigned definedRowLength(const CacheUtilCore::AbstractCacheArraySize* level);
  // The next n bytes of the data, nullptr (nothing taken) when fewer remain.
  const unsigned char* take(std::size_t n);
  bool takeU32(unsigned& v);
  // True when count items of unit bytes remain in the data.
  bool takeFits(std::uint64_t count, std::uint64_t unit) const;
  // A STRINGNL of the data, unscrambled in a keyed file; as readBinarySTRINGNL.
  long long takeSTRINGNL(const char** text);
  // The window's bytes from `from` to `held` are the data's first ones, read already.
  bool checkSections(std::uint64_t length, std::vector<unsigned char>& window, std::size_t from = 0,
                     std::size_t held = 0);
  // The walk of checkSections over the data's bytes, fetched by the cursor.
  template <class Cursor>
  bool checkFrame(Cursor& data);
  // The row lengths the definitions fix for the dims levels of the section of binary ID id, null
  // when they fix none.
  const std::vector<unsigned>* definedRowLengths(int id, unsigned dims) const;
  template <class T>
  bool readNumbers(CacheUtilCore::CacheSection* section, unsigned count, int width, bool marker);

  // The stream's length (a regular file's size, looked at once per reader: a block is read
  // without a look at the file for each value), -1 when it has none, -2 before the look.
  long long streamSize();
  // The bytes after the stream's position, -1 when not known.
  long long remaining();
  long long size_ = -2;
  bool whole_ = false;
  const DefinedRows* definedRows_ = nullptr;
  std::FILE* f_;
  BinaryDataInfo* info_;
  BinaryNameManager* names_;
  CacheUtilCore::StructureCacheComponent* root_;
  template <class T>
  std::vector<T>& runOf() {
    if constexpr (std::is_same_v<T, int>) {
      return runs_->integers;
    } else {
      return runs_->reals;
    }
  }
  Runs ownRuns_;
  Runs* runs_ = &ownRuns_;
  std::vector<SectionPlan>* plans_ = nullptr;
  std::vector<unsigned char> frame_;
  const unsigned char* at_ = nullptr;
  const unsigned char* end_ = nullptr;
  std::string small_;
  std::string text_;
  std::string error_;
};

}  // namespace binaryio
