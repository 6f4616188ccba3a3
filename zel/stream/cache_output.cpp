// Text-form value writer: write tree, layout rules and value texts.
#include "zel/stream/cache_output.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <typeinfo>

#include "zel/define/data_attr.h"
#include "zel/define/define_cache.h"
#include "zel/manager/cache_manager.h"
#include "zel/section/array_sections.h"
#include "zel/section/cache_section.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/stream/number_text.h"
#include "zel/structure/section_tool.h"
#include "zel/structure/structure_operation.h"

using CacheUtilCore::CacheSection;

namespace {
unsigned short ownLevelsOf(const DefineTable* def) {
  return def->parts != nullptr ? def->parts[def->structLevel].levelCount : 0;
}
unsigned short parentLevelsOf(const DefineTable* def) {
  return def->parts != nullptr ? def->parts[def->structLevel].firstLevel : 0;
}
bool isBraceType(const DefineTable* def) { return def->type == E_TYPE_STRUCT || def->type == E_TYPE_USER; }
// Whether the record holds anything of the outermost array of structures around the item. The
// members of one array share the answer: seen keeps each array's, so that its values are looked
// through once a tree build.
bool recordHoldsItem(StructureCacheOperation* sco, int id, std::vector<std::pair<const void*, bool>>& seen) {
  CacheUtilCore::StructureCacheData* data = sco != nullptr ? sco->getCacheData() : nullptr;
  CacheUtilCore::StructureCacheComponent* item =
      data != nullptr ? StructureCacheOperation::arrayItem(data->getComponent(id)) : nullptr;
  if (item == nullptr) return false;
  for (const auto& [array, holds] : seen) {
    if (array == item) return holds;
  }
  seen.emplace_back(item, StructureCacheOperation::storesAny(item, 1));
  return seen.back().second;
}
}  // namespace

int CacheOutputData::selfReverseArrayLevel() const {
  const int entered = static_cast<int>(index.size()) - static_cast<int>(parentLevelsOf(def));
  int remaining = static_cast<int>(ownLevels) - (entered > 0 ? entered : 0);
  if (remaining < 0) remaining = 0;
  return remaining + deepest;
}

// ---- CacheOutputFormat ----

bool CacheOutputFormat::outNAME(CacheOutputData* node) {
  if (stream_ == nullptr || node == nullptr) return false;
  *stream_ << node->def->path << ':';
  afterName_ = true;
  return true;
}

int CacheOutputFormat::getIndent(CacheOutputData* node, int kind, bool flag) {
  if (flag || node == nullptr) return 0;
  int indent = node->def->structLevel + static_cast<int>(node->index.size());
  if (kind == 2 && !node->index.empty()) --indent;
  return indent;
}

bool CacheOutputFormat::isNewRow(CacheOutputData* node, int kind) {
  if (node == nullptr) return false;
  if (kind == 0) return node->parent != nullptr && node->parent->selfReverseArrayLevel() > 0;
  if (kind == 1 || kind == 2) return node->selfReverseArrayLevel() > 0;
  return false;
}

void CacheOutputFormat::outIndent(CacheOutputData* node, int kind) {
  const bool first = afterName_;
  afterName_ = false;
  if (inlineDepth_ > 0) return;
  outSPACE(getIndent(node, kind, first));
}

bool CacheOutputFormat::open(CacheOutputData* node, char bracket, int kind, bool flag) {
  if (stream_ == nullptr) return false;
  if (flag) afterName_ = true;
  outIndent(node, kind);
  emit(bracket);
  if (isNewRow(node, kind)) {
    newLine(true);
  } else if (kind == 2 || isBraceType(node->def)) {
    ++inlineDepth_;
  }
  return true;
}

bool CacheOutputFormat::close(CacheOutputData* node, char bracket, int kind) {
  if (stream_ == nullptr) return false;
  if (isNewRow(node, kind)) {
    afterName_ = false;
    outSPACE(inlineDepth_ > 0 ? 0 : getIndent(node, kind, false));
    emit(bracket);
    newLine(true);
    return true;
  }
  emit(bracket);
  if (kind == 2 || isBraceType(node->def)) {
    if (inlineDepth_ > 0) --inlineDepth_;
    if (inlineDepth_ == 0) newLine(true);
  }
  return true;
}

bool CacheOutputFormat::outLCBRA(CacheOutputData* node, bool flag) { return open(node, '{', 1, flag); }
bool CacheOutputFormat::outRCBRA(CacheOutputData* node, bool) { return close(node, '}', 1); }
bool CacheOutputFormat::outLABRA(CacheOutputData* node, bool flag) { return open(node, '[', 2, flag); }
bool CacheOutputFormat::outRABRA(CacheOutputData* node, bool) { return close(node, ']', 2); }

bool CacheOutputFormat::outCOMMA() {
  if (stream_ == nullptr) return false;
  emit(',');
  return true;
}

bool CacheOutputFormat::outSPACE(int k) {
  if (stream_ == nullptr) return false;
  static const char kBlanks[] = "                                ";
  for (int left = k; left > 0; left -= static_cast<int>(sizeof kBlanks - 1)) {
    emit(kBlanks, left < static_cast<int>(sizeof kBlanks - 1) ? static_cast<std::size_t>(left) : sizeof kBlanks - 1);
  }
  return true;
}

void CacheOutputFormat::newLine(bool write) {
  if (write && stream_ != nullptr) emit('\n');
  ++newlines_;
}

void CacheOutputFormat::outValue(CacheOutputData* node, unsigned position) {
  CacheSection* section = node->section;
  bool set = false;
  switch (node->def->type) {
    case E_TYPE_SHORT: {
      short v = 0;
      const bool ok = section != nullptr && section->getData(position, v, set);
      *stream_ << ((ok && set) ? static_cast<int>(v) : 0);
      break;
    }
    case E_TYPE_INT:
    case E_TYPE_LONG:
    case E_TYPE_ID:
    case E_TYPE_ID_REF:
    case E_TYPE_ARRAYSIZE: {
      int v = 0;
      const bool ok = section != nullptr && section->getData(position, v, set);
      *stream_ << ((ok && set) ? v : 0);
      break;
    }
    case E_TYPE_SINGLE:
    case E_TYPE_FLOAT:
    case E_TYPE_DOUBLE:
      emit(number_, static_cast<std::size_t>(realText(node, position, number_) - number_));
      break;
    case E_TYPE_STRING:
    case E_TYPE_KEY:
    case E_TYPE_KEY_REF:
    case E_TYPE_SELECT: {
      char* v = nullptr;
      const bool ok = section != nullptr && section->getData(position, &v, set);
      fzel_wrt_string_quote(*stream_, (ok && set) ? v : nullptr);
      break;
    }
    case E_TYPE_ANY: {
      char* v = nullptr;
      const bool ok = section != nullptr && section->getData(position, &v, set);
      fzel_wrt_pointer(*stream_, (ok && set) ? v : nullptr);
      break;
    }
    default:
      break;
  }
}

bool CacheOutputFormat::outPathValue(CacheOutputData* node, const std::string& path, unsigned position) {
  if (stream_ == nullptr) return false;
  emit(path.data(), path.size());
  emit(':');
  afterName_ = false;
  outValue(node, position);
  newLine(true);
  return true;
}

char* CacheOutputFormat::realText(CacheOutputData* node, unsigned position, char* out) {
  double v = 0.0;
  bool set = false;
  const bool ok = node->section != nullptr && node->section->getData(position, v, set);
  return fzel_precision_double_end(node->def->type == E_TYPE_DOUBLE ? 7 : 6, (ok && set) ? v : 0.0, out);
}

bool CacheOutputFormat::outScalarRow(CacheOutputData* node, const std::vector<OutputTree*>& members,
                                     const std::vector<unsigned>& firsts, unsigned count) {
  if (stream_ == nullptr) return false;
  // Inside an inline bracket, an element of real members that break no line is "{v,v,...}" with
  // nothing around it. A derived format, and every other layout, take the calls one by one.
  bool plain = typeid(*this) == typeid(CacheOutputFormat) && inlineDepth_ > 0 && isBraceType(node->def) &&
               !isNewRow(node, 1);
  for (const OutputTree* member : members) {
    CacheOutputData* m = member->data;
    plain = plain && !isNewRow(m, 0) && m->def->structLevel != 0 && m->ownLevels == 0 &&
            (m->def->type == E_TYPE_SINGLE || m->def->type == E_TYPE_FLOAT || m->def->type == E_TYPE_DOUBLE);
  }
  if (!plain) {
    for (unsigned i = 0; i < count; ++i) {
      outLCBRA(node, false);
      for (std::size_t c = 0; c < members.size(); ++c) {
        if (!outDATA(members[c]->data, firsts[c] + i, 1, 1, c + 1 < members.size() ? 2 : 3)) return false;
      }
      outRCBRA(node, false);
    }
    return true;
  }
  afterName_ = false;
  // Pieces stay below the size that a file buffer passes by, to reach the file in its own writes.
  constexpr std::size_t kPiece = 512;
  const std::size_t element = 2 + members.size() * 33;  // braces, and a comma and 32 chars a value
  if (rowText_.size() < kPiece + element) rowText_.resize(kPiece + element);
  // A member whose section keeps doubles and holds the row set throughout is read in one pass;
  // the others value by value.
  if (rowValues_.size() < members.size()) rowValues_.resize(members.size());
  for (std::size_t c = 0; c < members.size(); ++c) {
    std::vector<double>& row = rowValues_[c];
    row.clear();
    auto* doubles = dynamic_cast<CacheUtilCore::CoreTemplateArraySection<double>*>(members[c]->data->section);
    if (doubles != nullptr) doubles->readSetRun(firsts[c], firsts[c] + count, row);
  }
  char* const start = rowText_.data();
  char* p = start;
  for (unsigned i = 0; i < count; ++i) {
    *p++ = '{';
    for (std::size_t c = 0; c < members.size(); ++c) {
      if (c > 0) *p++ = ',';
      const std::vector<double>& row = rowValues_[c];
      CacheOutputData* m = members[c]->data;
      p = row.size() == count ? fzel_precision_double_end(m->def->type == E_TYPE_DOUBLE ? 7 : 6, row[i], p)
                              : realText(m, firsts[c] + i, p);
    }
    *p++ = '}';
    if (static_cast<std::size_t>(p - start) >= kPiece) {
      emit(start, static_cast<std::size_t>(p - start));
      p = start;
    }
  }
  emit(start, static_cast<std::size_t>(p - start));
  return true;
}

bool CacheOutputFormat::outDefaultData(DefineTable* def) {
  if (stream_ == nullptr || def == nullptr) return false;
  switch (def->type) {
    case E_TYPE_SHORT:
    case E_TYPE_INT:
    case E_TYPE_LONG:
    case E_TYPE_ID:
    case E_TYPE_ID_REF:
    case E_TYPE_ARRAYSIZE:
      *stream_ << '0';
      break;
    case E_TYPE_SINGLE:
    case E_TYPE_FLOAT:
    case E_TYPE_DOUBLE:
      *stream_ << "0.0";
      break;
    case E_TYPE_STRING:
    case E_TYPE_KEY:
    case E_TYPE_KEY_REF:
    case E_TYPE_SELECT:
      *stream_ << "\"\"";
      break;
    case E_TYPE_ANY:
      fzel_wrt_pointer(*stream_, nullptr);
      break;
    default:
      break;
  }
  return true;
}

namespace {
// Whether the node's section holds a value at position.
bool holdsValue(const CacheOutputData* node, unsigned position) {
  CacheUtilCore::CoreCacheUnionType value;
  bool set = false;
  return node->section != nullptr && node->section->getData(position, value, set) && set;
}
}  // namespace

// One row: "[" v,v,... "]" for an array node, the single value for a scalar; a leaf ends its line
// when its parent block is broken into lines or it is a top-level item.
bool CacheOutputFormat::outDATA(CacheOutputData* node, unsigned first, unsigned stored, unsigned positions,
                                int separator) {
  if (stream_ == nullptr || node == nullptr) return false;
  const bool array = node->ownLevels > 0;
  const bool parentBroken = isNewRow(node, 0);
  if (positions == 0 && !array) return true;
  if (array) {
    outIndent(node, 2);
    emit('[');
  } else {
    afterName_ = false;
  }
  // A row holds what was stored up to its last value: the places of a fixed size past it are unset,
  // and the row is written as short as it is held (it reads back so).
  if (array) {
    while (stored > 0 && !holdsValue(node, first + stored - 1)) --stored;
    if (stored < positions) positions = stored;
  }
  for (unsigned i = 0; i < positions; ++i) {
    if (parentBroken && !array && inlineDepth_ == 0) outSPACE(getIndent(node, 0, false));
    if (i < stored) {
      outValue(node, first + i);
    } else {
      outDefaultData(node->def);
    }
    if (positions > 1) {
      if (i + 1 < positions) outCOMMA();
    } else if (array) {
      outSPACE(1);
    } else if (separator == 1 || separator == 2) {
      outCOMMA();
    }
  }
  if (array) emit(']');
  if (parentBroken || node->def->structLevel == 0) newLine(true);
  return true;
}

void CacheOutputFormat::fileLine(std::FILE* file, const char* text) {
  std::fputs(text, file);
  std::fputs("\n", file);
  ++newlines_;
}

bool CacheOutputFormat::outHeaderDefATTR(std::vector<DataAttrContent*>& entries, std::FILE* file, int) {
  if (file == nullptr) return false;
  bool any = false;
  for (DataAttrContent* e : entries) {
    if (e->intSize() >= 2 && e->intGet(1) < 1) any = true;
  }
  if (!any) return true;
  fileLine(file, "\\begin{def}");
  for (DataAttrContent* e : entries) {
    if (e->intSize() >= 2 && e->intGet(1) < 1) {
      std::fprintf(file, "%s:%s", e->key() != nullptr ? e->key() : "", "string");
      fileLine(file, "");
    }
  }
  fileLine(file, "\\end{def}");
  return true;
}

bool CacheOutputFormat::outATTR(DataAttrSet* set, std::FILE* file, int newline, bool withHeaderLines) {
  if (set == nullptr || file == nullptr || set->name != "header") return false;
  if (withHeaderLines) fileLine(file, "\\begin{header}");
  outHeaderDefATTR(set->get(), file, newline);
  fileLine(file, "\\begin{data}");
  for (DataAttrContent* e : set->get()) {
    // Quoted as every string value is, so that a quote inside the value reads back.
    std::ostringstream quoted;
    fzel_wrt_string_quote(quoted, e->get() != nullptr ? e->get() : "");
    std::fprintf(file, "%s:%s", e->key() != nullptr ? e->key() : "", quoted.str().c_str());
    fileLine(file, "");
  }
  fileLine(file, "\\end{data}");
  if (withHeaderLines) fileLine(file, "\\end{header}");
  return true;
}

bool CacheOutputFormat::outAttrDef(DataAttrSet* set, std::FILE* file, int) {
  if (set == nullptr || file == nullptr) return false;
  fileLine(file, "\\begin{def}");
  for (const char* key : {"EngineType", "EngineVersion", "IOType", "ProjectName", "Comment", "Action"}) {
    std::fprintf(file, "%s:%s", key, "string");
    fileLine(file, "");
  }
  fileLine(file, "\\end{def}");
  return true;
}

// ---- CacheDataController ----

CacheDataController::CacheDataController(unsigned n, FileStreamManager* fsm, DefineCache* defs,
                                         StructureCacheOperation* sco, const char* path, E_FUNCTION_OPTION option) {
  initialize();
  setObjects(n, fsm, defs, sco, path, option);
}

CacheDataController::~CacheDataController() {
  destroyFamilies();
  delete format_;
}

void CacheDataController::destroyFamilies() { OutputTree::kill(families_); }

void CacheDataController::initialize() {
  frame_ = 3;
  status_ = 0;
  command_ = 0;
  record_ = 0;
  label_ = nullptr;
  chain_.clear();
  destroyFamilies();
  selector_ = 0;
  option_ = 2;
  lines_ = 0;
}

bool CacheDataController::setObjects(unsigned n, FileStreamManager* fsm, DefineCache* defs,
                                     StructureCacheOperation* sco, const char* path, E_FUNCTION_OPTION option) {
  destroyFamilies();
  option_ = option;
  status_ = ready(n, fsm, defs, sco, path) ? 1 : 0;
  return status_ != 0;
}

bool CacheDataController::createFormat(std::ostream* stream) {
  if (stream == nullptr) return false;
  delete format_;
  format_ = new CacheOutputFormat(stream);
  return true;
}

void CacheDataController::setFormat(CacheOutputFormat* format) {
  if (format == format_) return;
  delete format_;
  format_ = format;
}

int CacheDataController::getLineNumber() { return lines_ + (format_ != nullptr ? format_->getNewLineValue() : 0); }

void CacheDataController::text(const char* t) {
  if (format_ != nullptr && format_->getStream() != nullptr) *format_->getStream() << t;
}

bool CacheDataController::outNewline(int k) {
  if (format_ == nullptr) return false;
  for (int i = 0; i < k; ++i) format_->newLine(true);
  return true;
}

bool CacheDataController::command() {
  if (format_ == nullptr || format_->getStream() == nullptr) return false;
  if (command_ == 0) {
    text("\n");
  } else {
    const bool append = fsm_ != nullptr && record_ > fsm_->getRecordCount();
    *format_->getStream() << (append ? "//#append{" : "//#replace{") << record_ << ','
                          << (fsm_ != nullptr ? fsm_->getFile() : "") << "}\n";
  }
  ++lines_;
  return true;
}

bool CacheDataController::head() {
  if ((frame_ & 1) != 0 && record_ != 0) {
    const char* label = label_;
    if (label == nullptr) {
      defaultLabel_ = CacheManager::makeRecordLabel(static_cast<int>(record_) - 1);
      label = defaultLabel_.c_str();
    }
    text("\\begin{record}{\"");
    text(label);
    text("\"}\n");
    ++lines_;
  }
  if ((frame_ & 2) != 0) {
    text("\\begin{data}\n");
    ++lines_;
  }
  return true;
}

bool CacheDataController::tail() {
  if ((frame_ & 2) != 0) {
    text("\\end{data}\n");
    ++lines_;
  }
  if ((frame_ & 1) != 0 && record_ != 0) {
    text("\\end{record}\n");
    ++lines_;
  }
  return true;
}

bool CacheDataController::link(const char* file) {
  if (file == nullptr || format_ == nullptr || format_->getStream() == nullptr) return false;
  text("\\link{\"");
  text(file);
  text("\"}\n");
  ++lines_;
  return true;
}

bool CacheDataController::writesAny() const {
  if (!keep_) return true;
  return std::any_of(families_.begin(), families_.end(), [this](const OutputTree* family) {
    if (!keep_(family->data->def)) return false;
    if (family->data->hasData != 0 || record_ != 0) return true;
    if (fsm_ == nullptr) return false;
    // A structure of the common part read emptied is written so with no value.
    const std::string top = family->data->def->path;
    return std::any_of(fsm_->emptiedStructures.begin(), fsm_->emptiedStructures.end(), [&top](const std::string& path) {
      return path.compare(0, top.size(), top) == 0 && (path.size() == top.size() || path[top.size()] == '.');
    });
  });
}

bool CacheDataController::write() {
  if (format_ == nullptr || format_->getStream() == nullptr) return false;
  const auto kept = [this](const OutputTree* family) { return !keep_ || keep_(family->data->def); };
  if (!writesAny()) return true;
  command();
  head();
  bool result = true;
  for (OutputTree* family : families_) {
    if (!kept(family)) continue;
    if (family->data->hasData == 0 || emptiedWhole(family)) {
      if (!outputEmptied(family)) break;
      continue;
    }
    // A failed write ends the walk.
    result = output(family) && format_->getStream()->good();
    if (!result) break;
  }
  tail();
  return result;
}

bool CacheDataController::ready(unsigned n, FileStreamManager* fsm, DefineCache* defs,
                                StructureCacheOperation* sco, const char* path) {
  fsm_ = fsm;
  defs_ = defs;
  sco_ = sco;
  record_ = n;
  emptiedAt_.clear();
  emptiedAround_.clear();
  recordHolds_.clear();
  bool result = true;
  if (n != 0 && label_ == nullptr && fsm != nullptr) {
    const char* label = nullptr;
    result = fsm->getRecInfoExtend(n, &label);
    if (result) label_ = label;
  }
  if (defs == nullptr) return result;
  if (path != nullptr) return createFamily(path);
  std::vector<DefineTable*> tops;
  defs->get_child("", tops, FOPT_VALUE_DEF);
  // Only the items the write takes get a tree.
  for (DefineTable* top : tops) {
    if (!keep_ || keep_(top)) result = createFamily(top->path);
  }
  return result;
}

DefineTable* CacheDataController::getAncestorDef(int i) {
  return i >= 0 && static_cast<std::size_t>(i) < chain_.size() ? chain_[static_cast<std::size_t>(i)] : nullptr;
}

bool CacheDataController::compareDefineArray(DefineTable* def) {
  chain_.clear();
  if (def->arrayDepth == 0) {
    chain_.push_back(def);
    return true;
  }
  std::vector<DefineTable*> pedigree;
  defs_->get_pedigree(def, pedigree, true, true);
  for (DefineTable* d : pedigree) {
    if (d != nullptr && d->arrayDepth > 0) chain_.push_back(d);
  }
  return !chain_.empty();
}

bool CacheDataController::buildTree(DefineTable* root, unsigned selector, OutputTree** out) {
  selector_ = selector;
  std::vector<DefineTable*> list{root};
  *out = nullptr;
  return createChild(0, nullptr, list, out) && *out != nullptr;
}

bool CacheDataController::createFamily(const char* path) {
  if (defs_ == nullptr || sco_ == nullptr) return false;
  std::vector<DefineTable*> found;
  if (defs_->get_def(path, found, FOPT_VALUE_DEF) == 0 || found.empty()) return false;
  if (!compareDefineArray(found.front())) return false;
  DefineTable* root = chain_.front();
  OutputTree* tree = nullptr;
  const unsigned choice = option_ & 7u;
  if (choice == 1 || choice == 2) {
    if (!buildTree(root, record_, &tree)) return false;
  } else if (choice == 4) {
    if (!buildTree(root, record_, &tree)) return false;
    if (record_ != 0 && tree->data->hasData == 0) {
      delete tree;
      if (!buildTree(root, 0, &tree)) return false;
    }
  } else {
    return false;
  }
  families_.push_back(tree);
  return true;
}

bool CacheDataController::createChild(int level, OutputTree* parent, std::vector<DefineTable*>& defs,
                                      OutputTree** root) {
  DefineTable* classEntry = nullptr;
  for (DefineTable* def : defs) {
    if (def == nullptr) continue;
    if (def->reality == 0) {
      classEntry = def;
      continue;
    }
    auto* data = new CacheOutputData();
    data->def = def;
    data->classEntry = classEntry;
    classEntry = nullptr;
    data->parent = parent != nullptr ? parent->data : nullptr;
    data->ownLevels = ownLevelsOf(def);
    CacheSection* section = nullptr;
    if (!futl_get_asize_value(selector_, def->id, sco_, &section) || section == nullptr) {
      if (parent == nullptr) {
        delete data;
        return false;
      }
    }
    // A member of an array of structures reads from the common part while the record holds no
    // element of that array; such a family is written with the common part's values, which do not
    // make it count as holding record data. Once the record holds an element, its members are the
    // record's, an array of them held empty too. (A structure outside arrays is written by paths
    // instead, see output.)
    bool ownData = true;
    if (selector_ != 0 && parent != nullptr && def->leaf() && parentLevelsOf(def) > 0 && section != nullptr &&
        section->sequenceSize() == 0 && !recordHoldsItem(sco_, def->id, recordHolds_)) {
      CacheSection* common = nullptr;
      if (futl_get_asize_value(0, def->id, sco_, &common) && common != nullptr && common->sequenceSize() != 0) {
        section = common;
        ownData = false;
      }
    }
    data->section = section;
    if (def->arrayDepth > 0) {
      data->index.assign(parentLevelsOf(def) + (data->ownLevels > 0 ? 1u : 0u), 0u);
    }
    auto* node = new OutputTree(data, parent);
    if (parent != nullptr) {
      parent->children.push_back(node);
    } else {
      *root = node;
    }
    if (def->type == E_TYPE_STRUCT) {
      std::vector<DefineTable*> children;
      DefineTable* next = getAncestorDef(level + 1);
      if (next != nullptr) {
        children.push_back(next);
      } else {
        defs_->get_child(def->path, children, FOPT_ANY_DEF);
      }
      createChild(level + 1, node, children, nullptr);
    } else if (def->leaf() && section != nullptr) {
      data->sequenceCount = static_cast<int>(section->sequenceSize());
      if (data->sequenceCount != 0 && ownData) data->hasData = 1;
    }
    // An array the part holds given empty is written so ("[]"): it reads back empty, not as another
    // part's values.
    const CacheUtilCore::ArraySection* array = section != nullptr ? section->asArray() : nullptr;
    if (array != nullptr && array->held() && ownData) data->hasData = 1;
    if (data->parent != nullptr) {
      if (data->hasData != 0) data->parent->hasData = 1;
      const int depth = data->ownLevels + data->deepest;
      if (depth > data->parent->deepest) data->parent->deepest = depth;
    }
  }
  return true;
}

namespace {

// True when a member of the structure family, outside its arrays of structures, holds no value at all.
bool missingMember(const OutputTree* tree) {
  for (const OutputTree* child : tree->children) {
    const CacheOutputData* c = child->data;
    if (child->children.empty()) {
      if (c->def->leaf() && (c->section == nullptr || c->section->sequenceSize() == 0)) return true;
    } else if (c->ownLevels == 0 && missingMember(child)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool CacheDataController::output(OutputTree* tree) {
  if (format_ == nullptr || tree == nullptr) return false;
  // A structure outside any array with a member unset is written member by member under their paths,
  // so that the unset one stays unset: braces would need a value for it. An element of an array of
  // structures has no path of its own in the text form.
  if (!tree->children.empty() && tree->data->def->arrayDepth == 0 &&
      typeid(*format_) == typeid(CacheOutputFormat) && missingMember(tree)) {
    return outputByPaths(tree);
  }
  format_->outNAME(tree->data);
  return outputChild(tree, 0, 0);
}

namespace {

// Whether no item below the tree stores a value (held empty arrays store none).
bool storesNoValue(OutputTree* tree) {
  for (OutputTree* child : tree->children) {
    CacheUtilCore::CacheSection* s = child->data->section;
    if ((s != nullptr && !s->isStructure() && s->sequenceSize() != 0) || !storesNoValue(child)) return false;
  }
  return true;
}

}  // namespace

bool CacheDataController::emptiedWhole(OutputTree* tree) const {
  const CacheOutputData* d = tree->data;
  return givenEmptied(d) && storesNoValue(tree);
}

bool CacheDataController::givenEmptied(const CacheOutputData* d) const {
  // A record's own: its section tells; the common part's: the list the read made.
  if (record_ != 0) return d->section != nullptr && d->section->emptied();
  if (fsm_ == nullptr || d->def->arrayDepth != 0) return false;
  const std::vector<std::string>& emptied = fsm_->emptiedStructures;
  return std::find(emptied.begin(), emptied.end(), d->def->path) != emptied.end();
}

bool CacheDataController::outputEmptied(OutputTree* tree) {
  const CacheOutputData* d = tree->data;
  if (fsm_ == nullptr || (d->hasData != 0 && !emptiedWhole(tree)) || d->def->arrayDepth != 0 || tree->children.empty() ||
      typeid(*format_) != typeid(CacheOutputFormat)) {
    return true;
  }
  if (!givenEmptied(d)) {
    for (OutputTree* child : tree->children) {
      if (child->data->ownLevels == 0 && !outputEmptied(child)) return false;
    }
    return true;
  }
  std::ostream* stream = format_->getStream();
  *stream << d->def->path << ":{}";
  format_->newLine(true);
  return stream->good();
}

bool CacheDataController::emptiedWithin(const OutputTree* tree) const {
  // A record's own: the list its read made; the common part's: the file's.
  const std::vector<std::string>* given = record_ != 0 ? (sco_ != nullptr ? &sco_->recordEmptiedEntries : nullptr)
                                                       : (fsm_ != nullptr ? &fsm_->emptiedEntries : nullptr);
  if (given == nullptr || given->empty()) return false;
  // Plain values unset can not be written but as "{}".
  for (const OutputTree* child : tree->children) {
    if (child->children.empty() && child->data->ownLevels == 0) return false;
  }
  // The element's subscripts, from its first member's place.
  const std::vector<unsigned>& index = tree->children.front()->data->index;
  const std::size_t depth = tree->data->def->arrayDepth;
  if (index.size() < depth) return false;
  std::string path;
  std::size_t k = 0;
  for (const char* p = tree->data->def->path; *p != '\0'; ++p) {
    if (p[0] == '[' && p[1] == ']' && k < depth) {
      path += '[' + std::to_string(index[k++]) + ']';
      ++p;
    } else {
      path += *p;
    }
  }
  // The entries and the structures around them, looked up once a write.
  if (emptiedAround_.empty()) {
    for (const std::string& e : *given) {
      emptiedAt_.insert(e);
      for (std::size_t dot = e.find('.'); dot != std::string::npos; dot = e.find('.', dot + 1))
        emptiedAround_.insert(e.substr(0, dot));
    }
    if (emptiedAround_.empty()) emptiedAround_.insert(std::string());
  }
  return emptiedAt_.count(path) == 0 && emptiedAround_.count(path) != 0;
}

bool CacheDataController::outputByPaths(OutputTree* tree) {
  for (OutputTree* child : tree->children) {
    CacheOutputData* c = child->data;
    if (!child->children.empty() && c->ownLevels == 0) {
      if (c->hasData == 0 || emptiedWhole(child)) {
        if (!outputEmptied(child)) return false;
        continue;
      }
      if (!outputByPaths(child)) return false;
      continue;
    }
    if (c->ownLevels == 0 && (!c->def->leaf() || c->section == nullptr || c->section->sequenceSize() == 0)) continue;
    if (c->ownLevels > 0) {
      if (c->hasData == 0) continue;
      // A member array is written whole under its own path, laid out as an item of its own.
      CacheOutputData* parent = c->parent;
      c->parent = nullptr;
      format_->outNAME(c);
      const int lines = format_->getNewLineValue();
      const bool written = outputChild(child, 0, 0);
      c->parent = parent;
      if (!written) return false;
      // A row of one level ends without its line break, the brackets of more levels with it.
      if (format_->getNewLineValue() == lines) format_->newLine(true);
    } else {
      format_->outPathValue(c, c->def->path, 0);
    }
  }
  return format_->getStream()->good();
}

namespace {

// A member that holds one value per element of the structure arrays above it, in a section whose
// positions follow those arrays' last subscript.
bool scalarMember(const OutputTree* child) {
  const CacheOutputData* c = child->data;
  return child->children.empty() && c->def->leaf() && c->ownLevels == 0 && c->section != nullptr &&
         c->index.size() >= c->def->arrayDepth && !c->index.empty() && c->section->partArrayDimension() == 0 &&
         c->section->fullArrayDimension() > 0;
}

// The position of the member's value at its index with the last entry moved by step; false when
// no value is stored there.
bool storedAt(CacheOutputData* c, unsigned step, unsigned& seq) {
  c->index.back() += step;
  unsigned stored = 0;
  unsigned rowLength = 0;
  unsigned positions = 0;
  const bool ok = CacheUtilCore::SectionTool::getLastSequenceSize(*c->section, c->index, seq, stored, rowLength,
                                                                  &positions);
  c->index.back() -= step;
  return ok && stored == 1 && positions == 1;
}

// True when no member of the structure element the children's indices point at holds a value and a
// scalar member would be written as a default: such an element is written "{}" (the text form of an
// element with every member unset). An element of empty arrays only keeps its "[]"s. Looks only; no
// index moves.
bool elementUnset(const OutputTree* tree, bool& scalar) {
  for (const OutputTree* child : tree->children) {
    CacheOutputData* c = child->data;
    if (c->section == nullptr) continue;
    unsigned first = 0;
    unsigned stored = 0;
    unsigned rowLength = 0;
    unsigned positions = 0;
    if (!CacheUtilCore::SectionTool::getLastSequenceSize(*c->section, c->index, first, stored, rowLength,
                                                         &positions)) {
      return false;
    }
    if (c->ownLevels > 0) {
      // A row of a declared size has its places in an unset element too, none holding a value.
      if (positions != 0 && c->ownLevels > 1) return false;
      for (unsigned i = 0; i < stored && positions != 0; ++i) {
        if (holdsValue(c, first + i)) return false;
      }
    } else if (!child->children.empty()) {
      if (!elementUnset(child, scalar)) return false;
    } else {
      scalar = true;
      for (unsigned i = 0; i < stored; ++i) {
        if (holdsValue(c, first + i)) return false;
      }
    }
  }
  return true;
}

}  // namespace

// A row of structure elements whose members are all scalar values stored for the whole row: each
// member's values lie at consecutive positions, so the row is written without walking every
// member's index to every element. 1 written, 0 failed, -1 (nothing written) not of that kind.
int CacheDataController::outputScalarRow(OutputTree* tree, unsigned positions) {
  if (positions < 2 || tree->children.empty()) return -1;
  std::vector<unsigned>& firsts = rowFirsts_;
  firsts.clear();
  for (OutputTree* child : tree->children) {
    unsigned first = 0;
    unsigned last = 0;
    if (!scalarMember(child) || !storedAt(child->data, 0, first) || !storedAt(child->data, positions - 1, last) ||
        last - first != positions - 1) {
      return -1;
    }
    firsts.push_back(first);
  }
  // An element with every member unset is written "{}", element by element. A member set
  // throughout the row leaves none so.
  bool anySetThroughout = false;
  for (std::size_t c = 0; c < firsts.size() && !anySetThroughout; ++c)
    anySetThroughout = tree->children[c]->data->section->allSet(firsts[c], firsts[c] + positions);
  for (unsigned i = 0; i < positions && !anySetThroughout; ++i) {
    bool any = false;
    for (std::size_t c = 0; c < firsts.size() && !any; ++c) any = holdsValue(tree->children[c]->data, firsts[c] + i);
    if (!any) return -1;
  }
  if (!format_->outScalarRow(tree->data, tree->children, firsts, positions)) return 0;
  // Each member's index steps past the row, as element by element stepping leaves it.
  for (OutputTree* child : tree->children) {
    CacheOutputData* c = child->data;
    c->index.back() += positions - 1;
    CacheUtilCore::SectionTool::advanceLastSequenceIndex(*c->section, c->index, 0, &c->rows);
  }
  return 1;
}

// Walks one node: a row of values for a leaf, braces per element for a structure, and one bracket
// level per array level not yet entered. Separator -1 only advances the index vectors.
bool CacheDataController::outputChild(OutputTree* tree, int level, int separator) {
  CacheOutputData* d = tree->data;
  const bool skip = separator == -1;
  if (d->section == nullptr) return true;
  unsigned first = 0;
  unsigned stored = 0;
  unsigned rowLength = 0;
  unsigned positions = 0;
  if (d->ownLevels == 0 || d->index.size() >= d->def->arrayDepth) {
    if (!CacheUtilCore::SectionTool::getLastSequenceSize(*d->section, d->index, first, stored, rowLength,
                                                         &positions)) {
      return false;
    }
    CacheUtilCore::SectionTool::advanceLastSequenceIndex(*d->section, d->index, rowLength, &d->rows);
    if (d->def->leaf() && !skip) return format_->outDATA(d, first, stored, positions, separator);
    if (positions == 0 || skip) {
      for (OutputTree* child : tree->children) {
        if (!outputChild(child, level + 1, -1)) return false;
      }
      if (skip) return true;
    }
    if (d->ownLevels > 0) {
      if (!beforeStructureArray(d, positions)) return false;
      format_->outLABRA(d, false);
    }
    const int row = outputScalarRow(tree, positions);
    if (row == 0) return false;
    if (row < 0) {
      for (unsigned i = 0; i < positions; ++i) {
        format_->outLCBRA(d, false);
        bool scalar = false;
        if (d->def->arrayDepth > 0 && elementUnset(tree, scalar) && scalar && !emptiedWithin(tree)) {
          for (OutputTree* child : tree->children) {
            if (!outputChild(child, level + 1, -1)) return false;
          }
          format_->outRCBRA(d, false);
          continue;
        }
        for (std::size_t c = 0; c < tree->children.size(); ++c) {
          const int sep = c + 1 < tree->children.size() ? 2 : 3;
          if (!outputChild(tree->children[c], level + 1, sep)) return false;
        }
        format_->outRCBRA(d, false);
      }
    }
    if (d->ownLevels > 0) format_->outRABRA(d, false);
    return true;
  }
  if (!CacheUtilCore::SectionTool::getLastSequenceSize(*d->section, d->index, first, stored, rowLength,
                                                       &positions)) {
    return false;
  }
  if (!skip) format_->outLABRA(d, false);
  d->index.push_back(0);
  bool result = true;
  if (positions == 0) {
    // An empty level writes nothing, but its index still steps past it, to the next element of the
    // levels above, as a row written would: the elements after it are written from their own rows.
    result = outputChild(tree, level, -1);
  }
  for (unsigned i = 0; i < positions && result; ++i) result = outputChild(tree, level, separator);
  d->index.pop_back();
  if (!skip) format_->outRABRA(d, false);
  return result;
}

// ---- ZEL_WRITE_CLASS ----

ZEL_WRITE_CLASS::ZEL_WRITE_CLASS(CacheManager* manager)
    : fsm_(manager->getFileStream()), defs_(manager->getDefineCache()), sco_(manager->getStructureCache()) {}

bool ZEL_WRITE_CLASS::run(unsigned n, const char* path, int* lines, const char* label, bool recordLines) {
  if (stream_ == nullptr) return false;
  CacheDataController controller;
  controller.keepFamilies(keep_);
  if (!controller.setObjects(n, fsm_, defs_, sco_, path, 2)) return false;
  if (label != nullptr) controller.setLabel(label);
  controller.setHeaderTailRecordLine(recordLines);
  controller.createFormat(stream_);
  const bool result = controller.write();
  if (result && lines != nullptr) *lines = controller.getLineNumber();
  return result;
}

bool ZEL_WRITE_CLASS::writesAny(unsigned n) {
  if (!keep_) return true;
  CacheDataController controller;
  controller.keepFamilies(keep_);
  // A controller that is not ready is left to the write, which fails.
  return !controller.setObjects(n, fsm_, defs_, sco_, nullptr, 2) || controller.writesAny();
}

bool ZEL_WRITE_CLASS::outData(unsigned n, const char* path, int* lines, const char* label) {
  return run(n, path, lines, label, true);
}

bool ZEL_WRITE_CLASS::outDataNoRec(unsigned n, const char* path, int* lines) {
  return run(n, path, lines, nullptr, false);
}

bool ZEL_WRITE_CLASS::outDataFormat(unsigned n, const char* path, CacheOutputFormat* format,
                                    E_FUNCTION_OPTION option) {
  CacheDataController controller(n, fsm_, defs_, sco_, path, option);
  controller.setFormat(format);
  if (!controller.status()) return false;
  return controller.write();
}

bool ZEL_WRITE_CLASS::outDataFormat(unsigned n, const char* path, CacheDataController* controller,
                                    CacheOutputFormat* format, E_FUNCTION_OPTION option) {
  if (controller == nullptr) return false;
  controller->setObjects(n, fsm_, defs_, sco_, path, option);
  if (!controller->status()) return false;
  controller->setFormat(format);
  return controller->write();
}
