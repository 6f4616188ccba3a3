// Text-form value writer: the values of one record, or of the common part, of an open data file as
// ZEL text. CacheDataController decides what is written (a tree of write nodes per top-level item,
// built from the definitions and the value sections), CacheOutputFormat how it looks (brackets,
// separators, blanks, line breaks, value texts), and ZEL_WRITE_CLASS runs them over a stream.
#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zel/define/function_option.h"
#include "zel/structure/section_tool.h"

class DefineCache;
class DefineTable;
class DataAttrSet;
class DataAttrContent;
class FileStreamManager;
class StructureCacheOperation;
namespace CacheUtilCore {
class CacheSection;
}

// One node of the write tree.
struct CacheOutputData {
  int sequenceCount = 0;
  std::vector<unsigned> index;
  DefineTable* classEntry = nullptr;
  DefineTable* def = nullptr;
  CacheOutputData* parent = nullptr;
  CacheUtilCore::CacheSection* section = nullptr;
  unsigned short hasData = 0;
  unsigned short ownLevels = 0;
  int deepest = 0;
  // Row sizes met while the index steps through the section during one write.
  CacheUtilCore::SectionTool::RowSizes rows;
  // Array levels still below the current index: own levels not yet entered plus the deepest below.
  int selfReverseArrayLevel() const;
};

// A tree node that owns its data and its children.
template <class T>
class UtilContainerPtree {
 public:
  explicit UtilContainerPtree(T value, UtilContainerPtree* up = nullptr) : data(value), parent(up) {}
  UtilContainerPtree(const UtilContainerPtree&) = delete;
  UtilContainerPtree& operator=(const UtilContainerPtree&) = delete;
  ~UtilContainerPtree() {
    for (UtilContainerPtree* child : children) delete child;
    delete data;
  }
  static void kill(std::vector<UtilContainerPtree*>& nodes) {
    for (UtilContainerPtree* node : nodes) delete node;
    nodes.clear();
  }
  T data;
  UtilContainerPtree* parent;
  std::vector<UtilContainerPtree*> children;
};
using OutputTree = UtilContainerPtree<CacheOutputData*>;

class CacheOutputFormat {
 public:
  explicit CacheOutputFormat(std::ostream* stream = nullptr) : stream_(stream) {}
  virtual ~CacheOutputFormat() = default;
  virtual void setStream(std::ostream* stream) { stream_ = stream; }
  virtual std::ostream* getStream() { return stream_; }
  virtual bool outNAME(CacheOutputData* node);
  virtual bool outDATA(CacheOutputData* node, unsigned first, unsigned stored, unsigned positions, int separator);
  virtual bool outDefaultData(DefineTable* def);
  // Count elements of a row of structure elements whose members are scalars, member c's value of
  // element i at position firsts[c] + i: what outLCBRA, outDATA of each member and outRCBRA write
  // for each element, in one piece where the elements are written inline.
  bool outScalarRow(CacheOutputData* node, const std::vector<OutputTree*>& members,
                    const std::vector<unsigned>& firsts, unsigned count);
  virtual bool outLCBRA(CacheOutputData* node, bool flag);
  virtual bool outRCBRA(CacheOutputData* node, bool flag);
  virtual bool outLABRA(CacheOutputData* node, bool flag);
  virtual bool outRABRA(CacheOutputData* node, bool flag);
  virtual bool outCOMMA();
  virtual bool outSPACE(int k);
  virtual int getIndent(CacheOutputData* node, int kind, bool flag);
  virtual bool isNewRow(CacheOutputData* node, int kind);
  virtual void compress() { mode_ = 2; }
  virtual void newLine(bool write);
  virtual int getNewLineValue() { return newlines_; }
  // Header attribute block of the merge, on a C stream.
  virtual bool outHeaderDefATTR(std::vector<DataAttrContent*>& entries, std::FILE* file, int newline);
  virtual bool outATTR(DataAttrSet* set, std::FILE* file, int newline, bool withHeaderLines);
  virtual bool outAttrDef(DataAttrSet* set, std::FILE* file, int newline);
  // One line "path:value" of the value at flat position of the node's section.
  bool outPathValue(CacheOutputData* node, const std::string& path, unsigned position);

 protected:
  // Writes the value at flat position of the node's section.
  void outValue(CacheOutputData* node, unsigned position);
  // The text of the real value at flat position of the node's section into out (32 chars); returns
  // its end.
  char* realText(CacheOutputData* node, unsigned position, char* out);
  void outIndent(CacheOutputData* node, int kind);
  bool open(CacheOutputData* node, char bracket, int kind, bool flag);
  bool close(CacheOutputData* node, char bracket, int kind);
  void fileLine(std::FILE* file, const char* text);
  // The writer's many small pieces go to the stream's buffer without the stream's sentry; a piece
  // the buffer refuses marks the stream bad, as the stream's own output does, and nothing more goes
  // to a bad stream's buffer (a file buffer whose write failed may have no room left to take it).
  void emit(char c) {
    std::streambuf* buffer = stream_->rdbuf();
    if (!stream_->good() || buffer == nullptr || buffer->sputc(c) == std::char_traits<char>::eof()) {
      stream_->setstate(std::ios_base::badbit);
    }
  }
  void emit(const char* text, std::size_t n) {
    std::streambuf* buffer = stream_->rdbuf();
    if (!stream_->good() || buffer == nullptr ||
        buffer->sputn(text, static_cast<std::streamsize>(n)) != static_cast<std::streamsize>(n)) {
      stream_->setstate(std::ios_base::badbit);
    }
  }

  short mode_ = 1;
  short inlineDepth_ = 0;
  int newlines_ = 0;
  std::ostream* stream_;
  char number_[64] = {};
  bool afterName_ = false;
  std::string rowText_;  // outScalarRow's text, kept between rows
  std::vector<std::vector<double>> rowValues_;  // outScalarRow's members' values, kept between rows
};

class CacheDataController {
 public:
  CacheDataController() { initialize(); }
  CacheDataController(unsigned n, FileStreamManager* fsm, DefineCache* defs, StructureCacheOperation* sco,
                      const char* path, E_FUNCTION_OPTION option);
  CacheDataController(const CacheDataController&) = delete;
  CacheDataController& operator=(const CacheDataController&) = delete;
  virtual ~CacheDataController();
  virtual bool setObjects(unsigned n, FileStreamManager* fsm, DefineCache* defs, StructureCacheOperation* sco,
                          const char* path, E_FUNCTION_OPTION option);
  virtual bool createFormat(std::ostream* stream);
  virtual void setFormat(CacheOutputFormat* format);
  virtual bool outNewline(int k);
  virtual bool head();
  virtual bool tail();
  virtual bool link(const char* file);
  virtual bool write();
  virtual bool status() { return status_ != 0; }
  virtual bool command();
  virtual void command_option(bool on) { command_ = on ? 1 : 0; }
  virtual int getLineNumber();
  virtual void plusLineNumber() { ++lines_; }
  virtual void setLabel(const char* label) { label_ = label; }
  virtual void setHeaderTailRecordLine(bool on) { frame_ = on ? (frame_ | 1) : (frame_ & ~1); }
  virtual bool getHeaderTailRecordLine() { return (frame_ & 1) != 0; }
  virtual void setHeaderTailDataLine(bool on) { frame_ = on ? (frame_ | 2) : (frame_ & ~2); }
  virtual bool getHeaderTailDataLine() { return (frame_ & 2) != 0; }
  virtual void initialize();
  virtual bool ready(unsigned n, FileStreamManager* fsm, DefineCache* defs, StructureCacheOperation* sco,
                     const char* path);
  virtual bool createFamily(const char* path);
  virtual bool createChild(int level, OutputTree* parent, std::vector<DefineTable*>& defs, OutputTree** root);
  virtual bool compareDefineArray(DefineTable* def);
  virtual DefineTable* getAncestorDef(int i);
  virtual bool output(OutputTree* tree);
  virtual bool outputChild(OutputTree* tree, int level, int separator);
  // A structure family with a member that holds no value is written one value a line by its path,
  // so that what was never given stays so (it reads as before, from the common part or as none).
  bool outputByPaths(OutputTree* tree);
  // A structure outside arrays that the common part, or the record written, was given emptied ("s:{}")
  // and still holds no value is written so again: left out, it would read as an item not given at all
  // (in a record, as the common part's).
  bool outputEmptied(OutputTree* tree);
  // A structure the part written (the record, or the common part) was given emptied that stores no
  // value since: its members' arrays the braces left empty are no values of its own.
  bool emptiedWhole(OutputTree* tree) const;
  // Whether the part written (the record, or the common part) gave the element of an array of
  // structures that tree writes, which holds no value, as emptied structures within it ("{{} {}}")
  // rather than "{}": so it is written again.
  bool emptiedWithin(const OutputTree* tree) const;
  // Whether the part written was given the structure emptied ("s:{}").
  bool givenEmptied(const CacheOutputData* d) const;

  CacheOutputFormat* format() { return format_; }
  std::vector<OutputTree*>& families() { return families_; }
  // Writes only the top-level items keep takes (by their definition); when it takes none, write()
  // writes nothing at all. Set before setObjects, it also leaves the other items' trees unbuilt.
  void keepFamilies(std::function<bool(const DefineTable*)> keep) { keep_ = std::move(keep); }
  // Whether write() writes any item: one kept that holds a value or was read emptied.
  bool writesAny() const;

 protected:
  // Called before the elements of a structure array level are written.
  virtual bool beforeStructureArray(CacheOutputData*, unsigned) { return true; }
  void text(const char* t);
  void destroyFamilies();
  bool buildTree(DefineTable* root, unsigned selector, OutputTree** out);
  int outputScalarRow(OutputTree* tree, unsigned positions);

  unsigned char frame_ = 3;
  unsigned char status_ = 0;
  unsigned char command_ = 0;
  unsigned record_ = 0;
  const char* label_ = nullptr;
  std::vector<DefineTable*> chain_;
  std::vector<OutputTree*> families_;
  CacheOutputFormat* format_ = nullptr;
  unsigned selector_ = 0;
  E_FUNCTION_OPTION option_ = 2;
  int lines_ = 0;
  // The emptied entries of the part written, and the paths of the elements they lie within (emptiedWithin).
  mutable std::unordered_set<std::string> emptiedAt_;
  mutable std::unordered_set<std::string> emptiedAround_;
  FileStreamManager* fsm_ = nullptr;
  DefineCache* defs_ = nullptr;
  StructureCacheOperation* sco_ = nullptr;
  std::string defaultLabel_;
  std::vector<unsigned> rowFirsts_;  // outputScalarRow's first position per member
  // Whether the record holds any value of an array of structures, by the array's cache component,
  // for the tree being built (createChild).
  std::vector<std::pair<const void*, bool>> recordHolds_;
  std::function<bool(const DefineTable*)> keep_;
};

class CacheManager;

class ZEL_WRITE_CLASS {
 public:
  ZEL_WRITE_CLASS(FileStreamManager* fsm, DefineCache* defs, StructureCacheOperation* sco)
      : fsm_(fsm), defs_(defs), sco_(sco) {}
  // Bound to the manager's file stream, definitions and structure cache.
  explicit ZEL_WRITE_CLASS(CacheManager* manager);
  void setStream(std::ostream* stream) { stream_ = stream; }
  std::ostream* getStream() { return stream_; }
  void pushStream(std::ostream* stream) {
    saved_ = stream_;
    stream_ = stream;
  }
  void popStream() { stream_ = saved_; }
  // The top-level items the writes take (CacheDataController::keepFamilies); all when not set.
  void keepFamilies(std::function<bool(const DefineTable*)> keep) { keep_ = std::move(keep); }
  // Whether a write of record n takes any top-level item (all when keepFamilies was not set).
  bool writesAny(unsigned n);
  bool outData(unsigned n, const char* path, int* lines, const char* label);
  bool outDataNoRec(unsigned n, const char* path, int* lines);
  bool outDataFormat(unsigned n, const char* path, CacheOutputFormat* format, E_FUNCTION_OPTION option);
  bool outDataFormat(unsigned n, const char* path, CacheDataController* controller, CacheOutputFormat* format,
                     E_FUNCTION_OPTION option);

 private:
  bool run(unsigned n, const char* path, int* lines, const char* label, bool recordLines);
  std::ostream* stream_ = nullptr;
  std::ostream* saved_ = nullptr;
  FileStreamManager* fsm_;
  DefineCache* defs_;
  StructureCacheOperation* sco_;
  std::function<bool(const DefineTable*)> keep_;
};
