// Header, unit and definition section writers.
#include "zel/stream/define_output.h"

#include "zel/stream/number_text.h"

#include <cstring>

#include "zel/define/data_attr.h"
#include "zel/define/define_cache.h"
#include "zel/unit/cache_unit_interface.h"
#include "zel/util/data_types.h"

namespace {
// Writes the header, unit and definition sections of a ZEL text file to the stream that each
// writer holds. The header and unit writers fetch their entries in one go and write nothing when
// there are none, except for a header in negative mode. The definition writer walks the definition
// cache level by level, calling itself for the members of a brace structure. Its begin_def and
// end_def share the caller's open variable, so that neighbouring definitions of one kind end up in
// one section.
const char* const kDefaultHeaderKeys[] = {"EngineType", "EngineVersion", "IOType", "ProjectName", "Comment",
                                          "Action"};

// A definition of a \begin{global_def} section carries its second flag.
bool isGlobal(const DefineTable* def) { return def->flagCount > 1 && def->flags[1] != 0; }

const char* textOf(const char* text) { return text != nullptr ? text : ""; }
}  // namespace

// ---- header ----

void CacheHeaderWriter::begin_header() { *out_ << "\\begin{header}\n"; }
void CacheHeaderWriter::end_header() { *out_ << "\\end{header}\n"; }

bool CacheHeaderWriter::write(int mode) {
  if (out_ == nullptr || attrs_ == nullptr) return false;
  DataAttrSet* set = attrs_->dataset("header", ATTR_HOLD_ONE);
  std::vector<DataAttrContent*>& entries = set->get();
  // With no entries only a negative mode goes on, and it writes the default keys with empty
  // values.
  if (mode >= 0 && entries.empty()) return true;
  if (mode > 10) return true;
  if (mode == 10 && set->sizeOfContent() == 0) return true;
  const bool valuedOnly = mode == 10;

  auto defPart = [&]() {
    *out_ << "\\begin{def}\n";
    if (entries.empty()) {
      for (const char* key : kDefaultHeaderKeys) *out_ << key << ":string\n";
    }
    for (DataAttrContent* e : entries) {
      // The data part makes the same test: both must skip the same entries, or a key would be
      // declared without a value.
      if (valuedOnly && !e->isContent()) continue;
      *out_ << textOf(e->key()) << ":string\n";
    }
    *out_ << "\\end{def}\n";
  };
  auto dataPart = [&]() {
    *out_ << "\\begin{data}\n";
    if (entries.empty()) {
      for (const char* key : kDefaultHeaderKeys) *out_ << key << ":\"\"\n";
    }
    for (DataAttrContent* e : entries) {
      if (valuedOnly && !e->isContent()) continue;
      // Quoted as every string value is, so that a quote inside the value reads back.
      *out_ << textOf(e->key()) << ':';
      fzel_wrt_string_quote(*out_, textOf(e->get()));
      *out_ << '\n';
    }
    *out_ << "\\end{data}\n";
  };

  if (mode <= 0 || mode == 10) {
    begin_header();
    defPart();
    dataPart();
    end_header();
  } else if (mode == 1) {
    defPart();
  } else if (mode == 2) {
    dataPart();
  } else {
    begin_header();
    end_header();
  }
  return true;
}

// ---- units ----

void CacheUnitWriter::begin_unit() { *out_ << "\\begin{unit}\n"; }
void CacheUnitWriter::end_unit() { *out_ << "\\end{unit}\n"; }

bool CacheUnitWriter::write() {
  if (out_ == nullptr || attrs_ == nullptr) return false;
  std::vector<CacheUnitContent> rows;
  if (funit_utl_get_definitions(attrs_, rows) <= 0 || rows.empty()) return true;
  begin_unit();
  for (const CacheUnitContent& row : rows) {
    *out_ << row.name;
    // A row with neither factor nor definition is the bare name; name a, factor 2 and definition b
    // give a=2b.
    if (!row.factor.empty() || !row.definition.empty()) *out_ << '=';
    *out_ << row.factor << row.definition << '\n';
  }
  end_unit();
  return true;
}

// ---- definitions ----

void CacheDefineWriter::begin_def(DefineTable* def, int& open) {
  const int kind = isGlobal(def) ? GLOBAL : LOCAL;
  // For local, local, global, the second call writes nothing, and the third ends the def section
  // before it begins a global_def one.
  if (kind == open) return;
  if (open != NONE) end_def(nullptr, open);
  *out_ << (kind == GLOBAL ? "\\begin{global_def}\n" : "\\begin{def}\n");
  open = kind;
}

void CacheDefineWriter::end_def(DefineTable*, int& open) {
  // Nothing is written for NONE, so write can call this after an empty list.
  if (open == GLOBAL) *out_ << "\\end{global_def}\n";
  if (open == LOCAL) *out_ << "\\end{def}\n";
  open = NONE;
}

bool CacheDefineWriter::write(const char* path) {
  if (defs_ == nullptr || out_ == nullptr) return false;
  std::vector<DefineTable*> list;
  const int count = defs_->get_child(path != nullptr ? path : "", list, FOPT_ANY_DEF);
  // A given path without children is a failure, while a null path with no definitions succeeds and
  // writes nothing.
  if (path != nullptr && count == 0) return false;
  int open = NONE;
  DefineTable* classEntry = nullptr;
  for (DefineTable* def : list) {
    // A user type entry gets no line of its own: it is held for a structure right after it, which
    // takes its type name, unit and help. The next definition of another type clears it, so it
    // can't reach a later structure.
    if (def->type == E_TYPE_USER) {
      classEntry = def;
      continue;
    }
    begin_def(def, open);
    const bool ok = write(def->type == E_TYPE_STRUCT ? classEntry : nullptr, def);
    classEntry = nullptr;
    if (!ok) return false;
  }
  end_def(nullptr, open);
  return true;
}

bool CacheDefineWriter::write(DefineTable* classEntry, DefineTable* def) {
  if (def == nullptr || out_ == nullptr) return false;
  indentation(def, 0);
  outName(def);
  // With a class entry the structure is one line naming the class, and its members are not
  // written; only without one does it get a brace body.
  const bool braces = classEntry == nullptr && def->type == E_TYPE_STRUCT;
  if (classEntry != nullptr) {
    *out_ << textOf(classEntry->typeName);
    outUnit(classEntry);
    outHelp(classEntry);
  } else if (braces) {
    outLCBRA();
  } else {
    outType(def);
    outUnit(def);
    outHelp(def);
  }
  *out_ << '\n';
  if (!braces) return true;
  // Each level needs its own list, as the recursive call below fills another while this one is
  // still being walked.
  std::vector<DefineTable*> children;
  defs_->get_child(def->path, children, FOPT_ANY_DEF);
  DefineTable* memberClass = nullptr;
  for (DefineTable* child : children) {
    if (child->type == E_TYPE_USER) {
      memberClass = child;
      continue;
    }
    const bool ok = write(child->type == E_TYPE_STRUCT ? memberClass : nullptr, child);
    memberClass = nullptr;
    if (!ok) return false;
  }
  indentation(def, 0);
  outRCBRA();
  outUnit(def);
  outHelp(def);
  *out_ << '\n';
  return true;
}

int CacheDefineWriter::getIndent(DefineTable* def) { return def != nullptr ? 2 * def->structLevel : 0; }

void CacheDefineWriter::indentation(DefineTable* def, int extra) {
  const int blanks = extra + getIndent(def);
  for (int i = 0; i < blanks; ++i) out_->put(' ');
}

void CacheDefineWriter::outName(DefineTable* def) {
  if (def->structLevel == 0 && def->flagCount >= 1 && def->flags[0] != 0) *out_ << "class ";
  // Only the part at the definition's own level is written, as the enclosing braces show the rest;
  // without parts the whole path is used.
  const char* name = def->parts != nullptr ? def->parts[def->structLevel].name : def->path;
  *out_ << textOf(name) << ':';
}

bool CacheDefineWriter::outType(DefineTable* def) {
  if (!fcmgr_entity_datatype(def->type)) return false;
  // The pointer type is declared "<*>" in a definition section; its bare name would not read back.
  const char* name = textOf(def->typeName);
  if (def->type == E_TYPE_ANY && std::strcmp(name, "*") == 0) name = "<*>";
  *out_ << name;
  if (def->type == E_TYPE_SELECT) outSELECT(def);
  return true;
}

bool CacheDefineWriter::outSELECT(DefineTable* def) {
  if (attrs_ == nullptr) return false;
  std::vector<DataAttrContent*> entries;
  attrs_->getContent("select", def->path, entries);
  if (entries.empty()) return false;
  *out_ << '{';
  // Shared by both loops, so that commas also separate the choices of different entries: a and b
  // in one and c in the next give {"a","b","c"}. A null choice leaves no stray comma.
  bool first = true;
  for (DataAttrContent* e : entries) {
    for (int i = 0; i < e->strSize(); ++i) {
      const char* choice = e->strGet(i);
      if (choice == nullptr) continue;
      if (!first) *out_ << ',';
      *out_ << '"' << choice << '"';
      first = false;
    }
  }
  *out_ << '}';
  return true;
}

void CacheDefineWriter::outLCBRA() { out_->put('{'); }
void CacheDefineWriter::outRCBRA() { out_->put('}'); }

void CacheDefineWriter::outUnit(DefineTable* def) {
  if (def->defUnits.empty()) return;
  out_->put(' ');
  for (const char* unit : def->defUnits) *out_ << '[' << textOf(unit) << ']';
}

void CacheDefineWriter::outHelp(DefineTable* def) {
  if (def->help.empty()) return;
  out_->put(' ');
  for (std::size_t i = 0; i < def->help.size(); ++i) {
    if (i > 0) {
      // Each further help text gets its own line, two blanks deeper than the definition; the
      // caller ends the last line.
      out_->put('\n');
      indentation(def, 2);
    }
    *out_ << '"' << textOf(def->help[i]) << '"';
  }
}
