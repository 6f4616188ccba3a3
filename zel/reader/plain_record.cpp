// Plain record lines read straight into the cache. The forms taken are the writer's, and only where
// the full parse reads them plainly: each item on one line, "name(.name|[])*:value"; a value is a
// decimal integer of 1 to 9 digits for an integer item, a real std::from_chars reads for a real item,
// a quoted string without escapes for a text item, a structure in braces with one value per member,
// and for an item of one array level a bracketed row of such elements (a row of one closes after a
// blank, as the writer puts it). An item is looked up and its values placed by the same entity trees
// the full parse uses; anything else (comments, units, includes, links, blanks in odd places, numbers
// of another kind or range, fixed sizes, items of the global definitions) makes the record the full
// parse's.
#include "zel/reader/plain_record.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "zel/define/define_cache.h"
#include "zel/define/define_table.h"
#include "zel/define/master_cache_maker.h"
#include "zel/reader/entity_tree.h"
#include "zel/reader/parser_header_attr.h"
#include "zel/reader/zel_lexer.h"
#include "zel/reader/zel_tokens.h"
#include "zel/structure/structure_component.h"
#include "zel/structure/structure_operation.h"
#include "zel/unit/cache_unit_interface.h"
#include "zel/util/number_convert.h"

bool ZELPlainRecord::enabled = true;

namespace {

bool nameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool nameChar(char c) { return nameStart(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
// What may follow a value: another of its row or structure, the end of either, or the line's end.
bool endsValue(char c) { return c == ',' || c == '}' || c == ']' || c == '\n'; }
// The writer's row of one element closes after a blank: "[v ]".
bool blanksThenClose(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  return p < end && *p == ']';
}
bool endsValue(const char* p, const char* end) {
  return endsValue(*p) || ((*p == ' ' || *p == '\t') && blanksThenClose(p, end));
}

// A record slot's values in the full parse's order of stores; a record is counted from 1.
constexpr unsigned kRecordSlot = 1;

class PlainReader {
 public:
  PlainReader(MasterCacheMaker* maker, std::string_view text, bool emptied, std::vector<unsigned>& index)
      : maker_(maker), p_(text.data()), end_(text.data() + text.size()), index_(index), emptied_(emptied) {}

  // False at the first text not taken; started() then tells whether values were stored.
  bool record() {
    if (!take("\\begin{record}{\"")) return false;
    while (p_ < end_ && *p_ != '"') {
      if (*p_ == '\n' || *p_ == '\r' || *p_ == '\0' || *p_ == '\\') return false;
      ++p_;
    }
    if (!take("\"}\n") || !take("\\begin{data}\n")) return false;
    while (!take("\\end{data}\n")) {
      if (!item()) return false;
    }
    return take("\\end{record}");
  }

  bool started() const { return started_; }

 private:
  // The marks are literals: their lengths are known here, so that each compare is a few loads.
  template <std::size_t N>
  bool take(const char (&text)[N]) {
    constexpr std::size_t n = N - 1;
    if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, text, n) != 0) return false;
    p_ += n;
    return true;
  }

  // A name of the path; its words are told from reserved ones at the item's look-up.
  bool name() {
    if (p_ == end_ || !nameStart(*p_)) return false;
    const char* from = p_;
    while (p_ < end_ && nameChar(*p_)) ++p_;
    path_.append(from, p_);
    return true;
  }

  // Whether a word of path_ is reserved: a token of its own in a data section.
  bool reservedWord() const {
    std::string word;
    for (std::size_t at = 0; at < path_.size();) {
      std::size_t stop = at;
      while (stop < path_.size() && nameChar(path_[stop])) ++stop;
      word.assign(path_, at, stop - at);
      int second = 0;
      if (!word.empty() && zel_reserve(word.c_str(), &second) != 0) return true;
      at = stop + 1;
    }
    return false;
  }

  // One line: the item's path, its colon and its value, up to the line's end.
  bool item() {
    path_.clear();
    if (!name()) return false;
    for (;;) {
      if (take("[]")) {
        path_ += "[]";
      } else if (take(".")) {
        path_ += '.';
        if (!name()) return false;
      } else {
        break;
      }
    }
    if (!take(":")) return false;
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
    DzelEntityStructureData* root = lookUp();
    if (root == nullptr) return false;
    maker_->startItem(root->defineId, kRecordSlot, firstGiven());
    started_ = true;
    if (root->levelCount == 0) {
      index_.clear();
      if (!element(root)) return false;
    } else {
      if (!take("[")) return false;
      for (unsigned e = 0;; ++e) {
        index_.assign(1, e);
        if (!element(root)) return false;
        if (take("]")) break;
        if (p_ < end_ && (*p_ == ' ' || *p_ == '\t') && blanksThenClose(p_, end_)) {
          while (*p_ != ']') ++p_;
          ++p_;
          break;
        }
        // Elements of a row of values stand apart by one comma; structures may stand side by side.
        if (take(",")) continue;
        if (root->children.empty() || p_ == end_ || *p_ != '{') return false;
      }
    }
    return take("\n");
  }

  // Whether the item path_ names holds nothing in the record slot yet: the slot was emptied before
  // the read and no line so far named the item, a structure holding it or a member of it.
  bool firstGiven() {
    if (!emptied_ || givenCount_ == given_.size()) return false;
    for (std::size_t i = 0; i < givenCount_; ++i) {
      const std::string& earlier = given_[i];
      const std::string& shorter = earlier.size() <= path_.size() ? earlier : path_;
      const std::string& longer = earlier.size() <= path_.size() ? path_ : earlier;
      if (longer.compare(0, shorter.size(), shorter) == 0 &&
          (longer.size() == shorter.size() || longer[shorter.size()] == '.' || longer[shorter.size()] == '['))
        return false;
    }
    given_[givenCount_++] = path_;
    return true;
  }

  // The tree of the item path_ names; null where the full parse would read the item otherwise (no
  // definition, the global definitions', more than one array level, fixed sizes, a member of an
  // array, a type not read here).
  // The verdict is kept in the item's tree, so that later records find it by one look-up among the
  // kept trees as they stand; the trees are borrowed only to build or tell a new one.
  DzelEntityStructureData* lookUp() {
    DzelEntityStructureData* known = borrowed_ ? roots_.findRoot(path_) : zelStructRoot::keptRoot(maker_, path_);
    if (known != nullptr && known->plainRead >= 0) {
      // The tree's counters are not reset: this reader keeps its index apart, and the full parse
      // resets a tree as it takes it.
      if (known->plainRead == 0) return nullptr;
      roots_.rootEntity = roots_.currentEntity = known;
      return known;
    }
    if (reservedWord()) return nullptr;
    if (!borrowed_) {
      roots_.setObj(maker_, nullptr);
      borrowed_ = true;
    }
    if (roots_.findDefInfo(path_.c_str()) < 1) return nullptr;
    if (roots_.createEntityStructure(path_.c_str()) < 0) return nullptr;
    DzelEntityStructureData* root = roots_.rootEntity;
    if (root == nullptr) return nullptr;
    const bool plain = root->defineId > 0 && root->defGlobalFlag == 0 && root->levelCount <= 1 &&
                       root->totalLevels == root->levelCount && plainTree(*root, root->levelCount);
    root->plainRead = plain ? 1 : 0;
    return plain ? root : nullptr;
  }

  bool plainTree(const DzelEntityStructureData& node, unsigned levels) {
    if (node.totalLevels != levels) return false;
    if (!node.children.empty()) {
      for (const DzelEntityStructureData* child : node.children) {
        if (child->levelCount != 0 || !plainTree(*child, levels)) return false;
      }
      return true;
    }
    switch (static_cast<int>(node.entityType)) {
      case 2: case 3: case 4: case 5: case 6: case 7: case 8: break;
      default: return false;
    }
    DefineTable* def = nullptr;
    if (maker_->defineCache == nullptr || maker_->defineCache->get_def(node.defineId, &def) <= 0 || def == nullptr)
      return false;
    for (const DefineTable* t = def; t != nullptr; t = t->parent) {
      for (unsigned i = 0; i < t->ownLevelCount(); ++i) {
        if (t->getSpecAsizeNumber(i) > 0) return false;
      }
    }
    return true;
  }

  // One element: a structure's members in braces, or one value.
  bool element(const DzelEntityStructureData* node) {
    if (node->children.empty()) return value(*node);
    if (!take("{")) return false;
    for (std::size_t i = 0; i < node->children.size(); ++i) {
      if (i > 0 && take(",")) {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
      }
      if (!element(node->children[i])) return false;
    }
    return take("}");
  }

  bool value(const DzelEntityStructureData& leaf) {
    const int type = static_cast<int>(leaf.entityType);
    if (type == 8) return text(leaf);
    if (type >= 5) {
      double real = 0.0;
      const std::size_t n = zel_plain_real(p_, end_, real);
      if (n == 0 || p_ + n >= end_ || !endsValue(p_ + n, end_) || !UtilNumberConvert::RealItemHolds(type, real)) return false;
      p_ += n;
      CacheUtilCore::StructureCacheComponent* c = component(leaf);
      return c != nullptr ? c->appendData(kRecordSlot, index_, real, true)
                          : maker_->putData(leaf.defineId, index_, real, kRecordSlot);
    }
    const bool minus = take("-");
    const char* from = p_;
    while (p_ < end_ && digit(*p_)) ++p_;
    const std::size_t n = static_cast<std::size_t>(p_ - from);
    // No octal form (a leading 0), and no integer long enough to be read as a real.
    if (n == 0 || n > 9 || (n > 1 && *from == '0') || p_ == end_ || !endsValue(p_, end_)) return false;
    long number = 0;
    for (const char* c = from; c != p_; ++c) number = number * 10 + (*c - '0');
    if (minus) number = -number;
    if (!UtilNumberConvert::IntegerItemHolds(type, number)) return false;
    CacheUtilCore::StructureCacheComponent* c = component(leaf);
    return c != nullptr ? c->appendData(kRecordSlot, index_, static_cast<int>(number), true)
                        : maker_->putData(leaf.defineId, index_, number, kRecordSlot);
  }

  // The component the leaf's values go to: the one found for an earlier record while the store is
  // the same and no section was made or deleted since, else looked up and kept. The item's start
  // put the record slot in hand.
  CacheUtilCore::StructureCacheComponent* component(const DzelEntityStructureData& leaf) {
    const StructureCacheOperation* store = maker_->operation;
    const unsigned long long epoch = CacheUtilCore::StructureCacheComponent::sectionEpoch();
    if (leaf.plainComponent == nullptr || leaf.plainStore != store || leaf.plainEpoch != epoch) {
      leaf.plainComponent = store->component(leaf.defineId);
      leaf.plainStore = store;
      leaf.plainEpoch = epoch;
    }
    return leaf.plainComponent;
  }

  bool text(const DzelEntityStructureData& leaf) {
    if (!take("\"")) return false;
    const char* from = p_;
    while (p_ < end_ && *p_ != '"') {
      if (*p_ == '\\' || *p_ == '\n' || *p_ == '\r' || *p_ == '\0') return false;
      ++p_;
    }
    if (p_ == end_) return false;
    written_.assign(from, p_);
    ++p_;
    if (p_ == end_ || !endsValue(p_, end_)) return false;
    CacheUtilCore::StructureCacheComponent* c = component(leaf);
    return c != nullptr ? c->appendData(kRecordSlot, index_, written_.c_str(), true)
                        : maker_->putData(leaf.defineId, index_, written_.c_str(), kRecordSlot);
  }

  MasterCacheMaker* maker_;
  const char* p_;
  const char* end_;
  zelStructRoot roots_;
  bool borrowed_ = false;  // roots_ holds the kept trees
  std::string path_;
  std::string written_;  // the text value in hand
  // The index of the value in hand.
  std::vector<unsigned>& index_;
  bool started_ = false;
  const bool emptied_;
  // The paths of the items named so far in this record; past the last place every item is told
  // to drop what it holds.
  std::array<std::string, 8> given_;
  std::size_t givenCount_ = 0;
};

}  // namespace

bool ZELPlainRecord::read(MasterCacheMaker* maker, std::string_view text, bool emptied) {
  if (!enabled || maker == nullptr || maker->operation == nullptr) return false;
  bool read = false;
  bool started = false;
  {
    // Kept from record to record, so that a record's read makes no allocation for its index.
    thread_local std::vector<unsigned> index;
    PlainReader reader(maker, text, emptied, index);
    read = reader.record();
    started = reader.started();
  }
  if (!read) {
    // What was stored goes: the full parse reads the record from an empty record slot.
    if (started) maker->clearCache(1, false);
    return false;
  }
  // As the full parse does at its start, for every record it reads.
  zelParserHeader(maker).createHeaderInAttr();
  if (maker->unitInterface != nullptr) maker->unitInterface->parseStartUnit();
  return true;
}
