// Fast record index of a text-form data file: a Boyer-Moore search for a byte pattern that reads the file in
// two alternating 1024-byte blocks, a tracker that follows comments and quoted strings while the search
// skips ahead (so matches inside them are passed over) and counts lines, and a probe that reads the text
// after a match to tell which section keyword it is, take a record's label and look for a link line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zel/util/recycle_string.h"

struct UGZ_FILE {
  std::FILE* file = nullptr;
  UGZ_FILE() = default;
  explicit UGZ_FILE(std::FILE* f) : file(f) {}
  ~UGZ_FILE();
  UGZ_FILE(const UGZ_FILE&) = delete;
  UGZ_FILE& operator=(const UGZ_FILE&) = delete;
};

// A search pattern with its bad-character shift table.
struct DBMPattern {
  int shift[256] = {};
  char* text = nullptr;  // owned
  int length = 0;
  std::int64_t position = -1;  // last match, -1 when the last search found nothing

  DBMPattern() = default;
  // Copies the pattern and builds the shift table.
  explicit DBMPattern(const char* pattern);
  ~DBMPattern();
  DBMPattern(const DBMPattern&) = delete;
  DBMPattern& operator=(const DBMPattern&) = delete;
};

struct BMWork {
  char block[2][1024];
  bool backed = false;   // the backward comparison stepped into the other block
  int index = 0;         // current block, 0 or 1
  char* current = nullptr;
  int bytes = 0;         // bytes in the current block
  int advanced = 0;      // blocks advanced since the start
  int last = 0;          // pattern length - 1
  int position = 0;      // within the current block
};

class BMComment {
 public:
  virtual ~BMComment() = default;
  virtual void reset() {}
  virtual bool inComment() { return false; }
  virtual void afterMovePosition(BMWork&) {}
};

// Follows "...", '...', # and // line comments and /* */ comments over the bytes the search moves past.
class ZelBMComment : public BMComment {
 public:
  void reset() override;
  bool inComment() override { return state > 0; }
  void afterMovePosition(BMWork& work) override;
  std::int64_t getLineNumber() const { return lines; }

 private:
  void feed(char byte);

  int state = 0;  // 0 text, 1 "...", 2 '...', 3 after #, 4 after //, 5 /* */
  int blockCount = 0;
  int processed = 0;
  std::int64_t lines = 0;
  char previous = 0;
  char current = 0;
  bool havePrevious = false;
  bool escaped = false;  // inside a string, the byte after a backslash is taken as it is
};

class BMSearch {
 public:
  explicit BMSearch(BMComment* tracker = nullptr) : tracker_(tracker) {}
  ~BMSearch() { delete tracker_; }
  BMSearch(const BMSearch&) = delete;
  BMSearch& operator=(const BMSearch&) = delete;

  // Searches from byte `start` (-1: one past the pattern's last match); true with the match stored in the
  // pattern, false with -1 stored there.
  bool BMMatch(UGZ_FILE* file, DBMPattern& pattern, long start);
  BMComment* tracker() { return tracker_; }

 private:
  bool readBlock(UGZ_FILE* file);
  void told();

  BMComment* tracker_;
  BMWork work_;
};

// Probe of the text after a "\begin" match.
class ZelBMRecord {
 public:
  ZelBMRecord() : label(32), recordFile(32) {}
  // Seeks to `position`, reads a chunk and probes it: 0 a record without label block, 1 a record with a
  // label, -1 anything else (binaryFound set for the binary keyword).
  int searchRecord(UGZ_FILE* file, long position);
  // Keyword kind: 0 none, 1 record, 2 record with label, 4 def, 5 global_def, 6 header, 10 binary.
  int searchKeyword(UGZ_FILE* file);
  // 22 when a link line follows the record head, 0 when not, -1 when nothing could be read.
  int searchLink(UGZ_FILE* file, long position);
  // Reads the next chunk (at most 9 per probe); the bytes read.
  int readFile(UGZ_FILE* file);
  const char* getKeyLabel() { return label.get(); }
  const char* getRecFile() { return recordFile.get(); }

  bool binaryFound = false;
  bool endOfChunks = false;
  bool isSection = false;
  bool linkFound = false;
  int scanOffset = 0;
  int keywordKind = 0;
  int chunkBytes = 0;
  int chunksRead = 0;
  char chunk[255] = {};

 private:
  // Next byte of the probe, reading further chunks as needed; -1 when none is left.
  int next(UGZ_FILE* file, int& i);
  int skipBlanks(UGZ_FILE* file, int& i);
  bool matchWord(UGZ_FILE* file, int& i, const char* word);
  // Appends the bytes up to the closing quote; false when the text runs out first.
  bool readQuoted(UGZ_FILE* file, int& i, int quote, recycle_string& out);
  int consumed_ = 0;  // bytes of earlier chunks before the current one, for the scan offset
  recycle_string label;
  recycle_string recordFile;
};
