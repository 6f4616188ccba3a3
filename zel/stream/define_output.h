// Writers of the definition side of an open data file as ZEL text: the header section from the
// attribute set "header", the user unit section from the set of units, and the definition
// sections ("\begin{def}" and "\begin{global_def}") from the definition cache.
#pragma once
#include <ostream>
#include <vector>

class DataAttrCache;
class DefineCache;
class DefineTable;

class CacheHeaderWriter {
 public:
  CacheHeaderWriter() = default;
  CacheHeaderWriter(std::ostream* out, DataAttrCache* attrs) : out_(out), attrs_(attrs) {}
  virtual ~CacheHeaderWriter() = default;
  virtual void setWriter(std::ostream* out, DataAttrCache* attrs) {
    out_ = out;
    attrs_ = attrs;
  }
  // Mode: negative or 0 the whole section, 1 the def part, 2 the data part, 3-9 the bare frame,
  // 10 the whole section restricted to entries with a value (nothing when none has one).
  virtual bool write(int mode);
  virtual void begin_header();
  virtual void end_header();

 private:
  std::ostream* out_ = nullptr;
  DataAttrCache* attrs_ = nullptr;
};

class CacheUnitWriter {
 public:
  CacheUnitWriter() = default;
  CacheUnitWriter(std::ostream* out, DataAttrCache* attrs) : out_(out), attrs_(attrs) {}
  virtual ~CacheUnitWriter() = default;
  virtual void setWriter(std::ostream* out, DataAttrCache* attrs) {
    out_ = out;
    attrs_ = attrs;
  }
  virtual bool write();
  virtual void begin_unit();
  virtual void end_unit();

 private:
  std::ostream* out_ = nullptr;
  DataAttrCache* attrs_ = nullptr;
};

class CacheDefineWriter {
 public:
  // Kinds of an open definition section.
  enum OpenKind { NONE = 0, LOCAL = 1, GLOBAL = 2 };

  CacheDefineWriter() = default;
  CacheDefineWriter(std::ostream* out, DefineCache* defs, DataAttrCache* attrs)
      : out_(out), defs_(defs), attrs_(attrs) {}
  virtual ~CacheDefineWriter() = default;
  virtual void setWriter(std::ostream* out, DefineCache* defs, DataAttrCache* attrs) {
    out_ = out;
    defs_ = defs;
    attrs_ = attrs;
  }
  // The children of path (the top-level definitions for null) with their descendants.
  virtual bool write(const char* path);
  virtual bool write(DefineTable* classEntry, DefineTable* def);
  virtual void begin_def(DefineTable* def, int& open);
  virtual void end_def(DefineTable* def, int& open);
  virtual void indentation(DefineTable* def, int extra);
  virtual int getIndent(DefineTable* def);
  virtual void outName(DefineTable* def);
  virtual bool outType(DefineTable* def);
  virtual bool outSELECT(DefineTable* def);
  virtual void outLCBRA();
  virtual void outRCBRA();
  virtual void outUnit(DefineTable* def);
  virtual void outHelp(DefineTable* def);

 private:
  std::ostream* out_ = nullptr;
  DefineCache* defs_ = nullptr;
  DataAttrCache* attrs_ = nullptr;
  std::vector<DefineTable*> children_;
};
