// Value cursor of a data item: braces descend into structure members, brackets open array levels, each
// scalar value is stored at the index of the cursor and moves it on.
#include "zel/reader/zel_parser_class.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zel/define/master_cache_maker.h"
#include "zel/reader/read_limits.h"
#include "zel/util/number_convert.h"

namespace {

// Why a number token (its text as written) can not be stored in an item of the type as written, or ""
// when it can: integer items take whole numbers of their range only, never a cut, wrapped, saturated
// or rounded one, and single and float items finite reals that stay finite and non-zero at float
// precision.
std::string numberRefusal(int type, int valueClass, const DYYLVAL& value, const char* text) {
  if (valueClass != 1 && valueClass != 10) return "";
  if (value.fault == DYYLVAL::kMalformed) return "is a malformed number";
  if (value.fault == DYYLVAL::kBeyondDouble) return "is beyond the range of a double";
  if (valueClass == 10 && !UtilNumberConvert::RealItemHolds(type, value.real)) return "is beyond the range of a float";
  const bool holds = valueClass == 1 ? UtilNumberConvert::IntegerItemHolds(type, value.integer)
                                     : UtilNumberConvert::IntegerItemHoldsReal(type, value.real);
  // A real that reads as a whole number of the range may still have been written as a fraction.
  const bool rounded = holds && valueClass == 10 && UtilNumberConvert::IsIntegerItem(type) &&
                       !UtilNumberConvert::TextIsWhole(text);
  if (holds && !rounded) return "";
  const char* why = "is out of range";
  if (valueClass == 10 && !std::isfinite(value.real)) why = "is not a finite number";
  else if (rounded || (valueClass == 10 && std::trunc(value.real) != value.real)) why = "is a fraction";
  const char* range = type == E_TYPE_SHORT ? "-32768 to 32767" : "-2147483648 to 2147483647";
  return std::string(why) + ": the item takes whole numbers from " + range;
}

// The item a value goes to, as a data line names it: the definition's path with the cursor's
// subscripts in its bracket pairs ("p[1].v[0]").
std::string valuePath(const DzelEntityStructureData& item) {
  const std::string& path = item.entityName;
  std::string named;
  int level = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path.compare(i, 2, "[]") == 0 && level < item.totalLevels) {
      const int* ref = item.counterRefs[item.totalLevels - 1 - level];
      named += '[';
      named += std::to_string(ref ? *ref : 0);
      named += ']';
      ++level;
      ++i;
    } else {
      named += path[i];
    }
  }
  return named;
}

}  // namespace

namespace {

bool onlyArrayMembers(const DzelEntityStructureData& item) {
  for (const DzelEntityStructureData* member : item.children) {
    if (member->levelCount > 0) continue;
    if (member->children.empty() || !onlyArrayMembers(*member)) return false;
  }
  return !item.children.empty();
}

}  // namespace

void zelParserClass::gramEmptyCurly() {
  noteEmptyCurly();
  gramCurly(false);
}

void zelParserClass::noteEmptyCurly() {
  const DzelEntityStructureData* cur = error_status() == 0 ? structRoot.currentEntity : nullptr;
  const DzelEntityStructureData* structure = cur != nullptr ? cur->parent : nullptr;
  if (structure != nullptr && !inHeader && maker != nullptr && lexer != nullptr) {
    maker->noteEmptiedStructure(valuePath(*structure), static_cast<unsigned>(lexer->recordNumber() + 1),
                                structure->totalLevels > 0);
  }
}

void zelParserClass::noteBareWord() {
  const DzelEntityStructureData* cur = structRoot.currentEntity;
  if (cur == nullptr || inHeader || structRoot.disregardData || maker == nullptr || lexer == nullptr) return;
  maker->noteBareWord(valuePath(*cur) + ":" + chainText, static_cast<unsigned>(lexer->recordNumber() + 1));
}

void zelParserClass::applyReadLimits(DzelEntityStructureData& node, DzelEntityStructureData* owner) {
  node.limitOwner = owner;
  node.limits = nullptr;
  node.valuesUnread = false;
  node.characters = 0;
  const bool inRecord = lexer != nullptr && lexer->recordNumber() >= 0;
  for (const ZelReadLimit& limit : fzel_read_limits()) {
    if (!inRecord && limit.characters != 0 && limit.path == node.entityName) node.characters = limit.characters;
    if (inRecord || node.levelCount == 0 || limit.path != node.entityName) continue;
    node.limitOwner = &node;
    node.limits = &limit.entries;
    node.valuesUnread = limit.unread;
  }
  if (node.limitOwner != nullptr && node.limitOwner != &node) node.limits = node.limitOwner->limits;
  for (DzelEntityStructureData* child : node.children) applyReadLimits(*child, node.limitOwner);
}

void zelParserClass::skimUnreadArray() {
  const DzelEntityStructureData* cur = structRoot.currentEntity;
  if (error_status() != 0 || inHeader || lexer == nullptr || cur == nullptr || !cur->valuesUnread) return;
  if (cur->openLevel == 0) lexer->skimValue();
}

int zelParserClass::readPlainRow() {
  DzelEntityStructureData* cur = structRoot.currentEntity;
  if (error_status() != 0 || inHeader || lexer == nullptr || maker == nullptr || cur == nullptr ||
      structRoot.disregardData || cur->levelCount == 0 || cur->openLevel != cur->levelCount - 1 ||
      cur->counters[cur->openLevel] != 0 || cur->valuesUnread || cur->children.empty()) {
    return 0;
  }
  for (const DzelEntityStructureData* leaf : cur->children) {
    const int type = static_cast<int>(leaf->entityType);
    if (!leaf->children.empty() || leaf->levelCount != 0 ||
        (type != E_TYPE_SINGLE && type != E_TYPE_FLOAT && type != E_TYPE_DOUBLE)) {
      return 0;
    }
  }
  // Kept from row to row, so that a row's read makes no allocation.
  thread_local std::vector<double> values;
  const std::size_t members = cur->children.size();
  if (!lexer->plainRow(members, values)) return 0;
  const std::size_t elements = values.size() / members;
  for (std::size_t n = 0; n < values.size(); ++n) {
    if (!UtilNumberConvert::RealItemHolds(static_cast<int>(cur->children[n % members]->entityType), values[n]))
      return 0;
  }
  // The row's last element within the sizes and the read limits holds the ones before it. (A limit
  // that passes no value over leaves nothing noted.)
  int& counter = cur->counters[cur->openLevel];
  structRoot.currentEntity = cur->children.front();
  counter = static_cast<int>(elements - 1);
  bool fits = true;
  for (const DzelEntityStructureData* leaf : cur->children) {
    if (passedOver(*leaf) || !withinFixedSizes(leaf->defineId, fetcheArrayIndex(indexPool))) fits = false;
  }
  counter = 0;
  structRoot.currentEntity = cur;
  if (!fits) return 0;
  lexer->takePlainRow();
  const unsigned r = static_cast<unsigned>(lexer->recordNumber() + 1);
  structRoot.currentEntity = cur->children.front();
  const std::vector<unsigned int>& index = fetcheArrayIndex(indexPool);
  // Each member's values go in as one row, from the row's first element on.
  thread_local std::vector<double> column;
  column.resize(elements);
  for (std::size_t i = 0; i < members; ++i) {
    for (std::size_t e = 0; e < elements; ++e) column[e] = values[e * members + i];
    const unsigned stored =
        maker->putRow(cur->children[i]->defineId, index, column.data(), static_cast<unsigned>(elements), r);
    valuesStored += stored;
    if (stored != elements) {
      structRoot.currentEntity = cur;
      errorCode = 4;
      return 1;
    }
  }
  counter = static_cast<int>(elements);
  // As the braces of the last element leave the tree.
  DzelEntityStructureData* first = cur->children.front();
  first->openLevel = -1;
  first->childCursor = 0;
  cur->childCursor = static_cast<int>(members);
  structRoot.currentEntity = cur;
  return 0;
}

bool zelParserClass::passedOver(const DzelEntityStructureData& node) {
  const DzelEntityStructureData* owner = node.limitOwner;
  if (owner == nullptr || node.limits == nullptr) return false;
  const std::vector<unsigned>& limits = *node.limits;
  const int levels = std::min<int>(owner->levelCount, static_cast<int>(limits.size()));
  for (int level = 0; level < levels; ++level) {
    const unsigned at = static_cast<unsigned>(owner->counters[level]);
    if (at <= limits[static_cast<std::size_t>(level)]) continue;
    // The subscripts before the level: the enclosing items' then the owner's own, outermost first.
    const int before = owner->totalLevels - owner->levelCount + level;
    PassedLevel& last = lastPassed;
    const auto subscript = [owner](int k) {
      return static_cast<unsigned>(*owner->counterRefs[owner->totalLevels - 1 - k]);
    };
    bool same = last.owner == owner && last.count != nullptr && last.prefix.size() == static_cast<std::size_t>(before);
    for (int k = 0; same && k < before; ++k) same = last.prefix[static_cast<std::size_t>(k)] == subscript(k);
    if (!same) {
      last.owner = owner;
      last.prefix.resize(static_cast<std::size_t>(before));
      std::string path;
      int pairs = 0;
      const std::string& name = owner->entityName;
      for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 2, "[]") != 0) {
          path += name[i];
          continue;
        }
        if (pairs == before) break;
        const unsigned sub = subscript(pairs);
        last.prefix[static_cast<std::size_t>(pairs)] = sub;
        path += '[' + std::to_string(sub) + ']';
        ++pairs;
        ++i;
      }
      const unsigned inRecord = lexer != nullptr ? static_cast<unsigned>(lexer->recordNumber() + 1) : 0u;
      last.count = maker != nullptr ? maker->writtenEntries(path + "[]", inRecord) : nullptr;
      if (last.count == nullptr) return true;
    }
    if (*last.count < at + 1) *last.count = at + 1;
    return true;
  }
  return false;
}

void zelParserClass::noteHeldEntries(const DzelEntityStructureData& node, int level) {
  if (node.limitOwner != &node || node.limits == nullptr || node.valuesUnread || maker == nullptr ||
      lexer == nullptr || lexer->recordNumber() >= 0) {
    return;
  }
  // An instance that the limits pass over is neither held nor noted.
  const std::vector<unsigned>& limits = *node.limits;
  for (int outer = 0; outer < level; ++outer) {
    if (outer < static_cast<int>(limits.size()) && static_cast<unsigned>(node.counters[outer]) > limits[outer]) return;
  }
  const unsigned entries = static_cast<unsigned>(node.counters[level]);
  if (level + 1 == node.levelCount) {
    maker->noteLongestRow(node.entityName, entries);
    return;
  }
  // The level's path: the item's name with the subscripts before the level, then "[]".
  const int before = node.totalLevels - node.levelCount + level;
  std::string path;
  int pairs = 0;
  const std::string& name = node.entityName;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name.compare(i, 2, "[]") != 0) {
      path += name[i];
      continue;
    }
    if (pairs == before) break;
    path += '[' + std::to_string(*node.counterRefs[node.totalLevels - 1 - pairs]) + ']';
    ++pairs;
    ++i;
  }
  maker->noteHeldEntries(path + "[]", entries);
}

int zelParserClass::createEntityTree(const char* name) {
  elementMarks.clear();
  if (structRoot.createEntityStructure(name ? name : typedName.get()) < 0) return -1;
  if (structRoot.rootEntity != nullptr) applyReadLimits(*structRoot.rootEntity, nullptr);
  lastPassed = PassedLevel{};
  // A data line gives its item whole: values an include or an earlier line gave it go.
  const DzelEntityStructureData* root = structRoot.rootEntity;
  if (maker != nullptr && !inHeader && root != nullptr && root->defineId > 0 && lexer != nullptr)
    maker->startItem(root->defineId, static_cast<unsigned>(lexer->recordNumber() + 1));
  return 0;
}

int zelParserClass::entity_next_data() {
  DzelEntityStructureData* cur = structRoot.currentEntity;
  if (cur == nullptr) return -1;
  for (int i = 0; i < cur->levelCount; ++i) cur->counters[i] = 0;
  if (DzelEntityStructureData* parent = cur->parent) {
    const int n = static_cast<int>(parent->children.size());
    ++parent->childCursor;
    if (parent->childCursor >= n + 1) return -100;
    if (parent->childCursor < n) structRoot.currentEntity = parent->children[parent->childCursor];
  }
  return 0;
}

int zelParserClass::entity_next_array_or_define() {
  DzelEntityStructureData* cur = structRoot.currentEntity;
  if (cur == nullptr) return -99;
  if (cur->levelCount > 0) {
    if (cur->openLevel < 0 || cur->openLevel >= cur->levelCount) return -99;
    ++cur->counters[cur->openLevel];
    return 0;
  }
  return entity_next_data() < 0 ? -99 : 0;
}

int zelParserClass::entity_next_define() {
  DzelEntityStructureData* cur = structRoot.currentEntity;
  if (cur == nullptr) return -99;
  if (cur->levelCount > 0) return 0;
  return entity_next_data() < 0 ? -99 : 0;
}

int zelParserClass::entity_preset_data() {
  DzelEntityStructureData* cur = structRoot.currentEntity;
  if (cur == nullptr || cur->parent == nullptr) return 0;
  if (cur->entityType != 21 && cur->entityType != 20) return 0;
  DzelEntityStructureData* parent = cur->parent;
  ++parent->childCursor;
  if (parent->childCursor >= 0 && parent->childCursor < static_cast<int>(parent->children.size())) {
    structRoot.currentEntity = parent->children[parent->childCursor];
    return 1;
  }
  return 0;
}

int zelParserClass::entity_put_left_curly() {
  DzelEntityStructureData* cur = structRoot.currentEntity;
  if (cur == nullptr || cur->children.empty()) return -1;
  cur->childCursor = 0;
  DzelEntityStructureData* first = cur->children.front();
  elementMarks.push_back(valuesStored);
  first->openLevel = -1;
  first->childCursor = 0;
  structRoot.currentEntity = first;
  return 0;
}

int zelParserClass::entity_put_rght_curly() {
  DzelEntityStructureData* cur = structRoot.currentEntity;
  if (cur == nullptr || cur->parent == nullptr) return -1;
  if (cur->openLevel >= 0) return -100;
  DzelEntityStructureData* parent = cur->parent;
  structRoot.currentEntity = parent;
  if (parent->childCursor != 0 && parent->childCursor != static_cast<int>(parent->children.size())) return -100;
  const bool none = !elementMarks.empty() && elementMarks.back() == valuesStored;
  if (!elementMarks.empty()) elementMarks.pop_back();
  if (parent->levelCount > 0) {
    // "{}" for an element: it holds no value, and counts.
    const bool braces = parent->childCursor == 0 && cur == parent->children.front() && !passedOver(*cur);
    if (braces && registerEmptyElement(cur) != 0) return -100;
    if (parent->openLevel >= 0 && parent->openLevel < parent->levelCount) {
      // An element of an array of structures that holds no value ({[]}, {{} {}}) is still an element:
      // when its members are arrays, written back, each is an empty array, and no value is made up;
      // else it counts as "{}" does.
      if (none && !braces && !passedOver(*parent)) {
        if (onlyArrayMembers(*parent)) {
          if (!keepElement(*parent, parent->openLevel + 1)) return -100;
        } else if (registerEmptyElement(cur) != 0) {
          return -100;
        }
      }
      ++parent->counters[parent->openLevel];
    }
    return 0;
  }
  return entity_next_data() < 0 ? -99 : 0;
}

bool zelParserClass::keepElement(DzelEntityStructureData& item, int levels) {
  if (maker == nullptr || lexer == nullptr || error_status() != 0) return true;
  std::vector<unsigned int> prefix = fetcheArrayIndex(indexPool);
  prefix.resize(static_cast<std::size_t>(item.totalLevels - item.levelCount + levels));
  if (!withinFixedSizes(item.defineId, prefix)) return refuseBeyondSize(item.defineId, prefix) == 0;
  maker->keepEmptyRow(item.defineId, prefix, static_cast<unsigned>(lexer->recordNumber() + 1));
  return true;
}

int zelParserClass::entity_put_left_bracket() {
  DzelEntityStructureData* cur = structRoot.currentEntity;
  if (cur == nullptr) return -100;
  ++cur->openLevel;
  return cur->openLevel < cur->levelCount ? 0 : -100;
}

int zelParserClass::entity_put_rght_bracket() {
  DzelEntityStructureData* cur = structRoot.currentEntity;
  if (cur == nullptr) return -100;
  --cur->openLevel;
  if (cur->openLevel < -1) return -100;
  const int closed = cur->openLevel + 1;
  // A row that closes with no element is still an element of the level above: kept, so that an
  // empty row after the last one with values is not lost.
  if (cur->openLevel >= 0 && closed < cur->levelCount && cur->counters[closed] == 0 && !passedOver(*cur) &&
      !keepElement(*cur, closed)) {
    return -100;
  }
  if (closed < cur->levelCount) noteHeldEntries(*cur, closed);
  if (closed < cur->levelCount) cur->counters[closed] = 0;
  if (cur->levelCount > 0 && cur->openLevel >= 0) {
    ++cur->counters[cur->openLevel];
    return 0;
  }
  return entity_next_data() < 0 ? -99 : 0;
}

std::vector<unsigned int>& zelParserClass::fetcheArrayIndex(NumberLevelIndex& pool) {
  DzelEntityStructureData* cur = structRoot.currentEntity;
  const int n = cur ? cur->totalLevels : 0;
  std::vector<unsigned int>* v;
  if (n == 0) {
    if (pool.levels < 1) {
      pool.spare.clear();
      v = &pool.spare;
    } else {
      v = &pool.perLevel[0];
    }
  } else if (n < pool.levels) {
    v = &pool.perLevel[static_cast<std::size_t>(n)];
  } else {
    pool.spare.resize(static_cast<std::size_t>(n), 0);
    v = &pool.spare;
  }
  pool.current = v;
  for (int k = 0; k < n; ++k) {
    // A reference that the tree cannot reach (a root that is itself a member) reads as index 0.
    int* ref = cur->counterRefs[n - 1 - k];
    (*v)[static_cast<std::size_t>(k)] = ref ? static_cast<unsigned int>(*ref) : 0u;
  }
  return *v;
}

int zelParserClass::enterEntityData(DYYLVAL& value, int valueClass, int line, bool negated, const char* asWritten) {
  if (inHeader) return 0;
  static const char* const kNoRoom = "a value more than its item holds";
  if (structRoot.disregardData) {
    if (entity_next_define() >= 0) return 0;
    entityDataReason = kNoRoom;
    return 1;
  }
  DzelEntityStructureData* cur = structRoot.currentEntity;
  if (cur == nullptr) return 0;
  entity_preset_data();
  cur = structRoot.currentEntity;
  const char* token = asWritten != nullptr ? asWritten : lexer != nullptr ? lexer->getText() : nullptr;
  // A refused value is named as a data line would give it: the item, a colon and the value as written
  // (a text in its quotes), then why.
  const auto refuse = [&](const std::string& why) {
    std::string written;
    if (value.fault == DYYLVAL::kMalformed) {
      written = value.faultText;
    } else if (valueClass == 100 && asWritten == nullptr && value.text != nullptr) {
      written.append(1, '"').append(value.text).append(1, '"');
    } else if (token != nullptr) {
      written = token;
    }
    if (valueClass != 100 && negated && written.compare(0, 1, "-") != 0) written.insert(0, 1, '-');
    refusalText = valuePath(*cur) + ":" + written + " " + why;
    entityDataReason = refusalText.c_str();
    value.fault = 0;
    return 1;
  };
  if (error_eval_entity(cur->entityName.c_str(), cur->entityType, lexer ? lexer->getText() : "", valueClass, line) < 0) {
    return refuse(cur->entityType == 21 ? "is a value where its item holds none" : "is a value of another kind than its item");
  }
  // A string cut short by the read's cap, or longer than its item's, is named without its text.
  if (valueClass == 100 && lexer != nullptr && (lexer->stringCut() || (cur->characters != 0 && value.text != nullptr &&
                                                                       std::strlen(value.text) > cur->characters))) {
    const std::size_t most = cur->characters != 0 ? cur->characters : lexer->stringCap();
    refusalText = valuePath(*cur) + " is a string longer than " + std::to_string(most) + " characters, the most " +
                  (cur->characters != 0 ? "its item takes" : "a string of this file's values may hold");
    entityDataReason = refusalText.c_str();
    return 1;
  }
  const std::string refusal = numberRefusal(static_cast<int>(cur->entityType), valueClass, value, token);
  if (!refusal.empty()) return refuse(refusal);
  value.fault = 0;
  // A minus before an integer zero given to a real item keeps its sign: -0 reads as -0.0.
  if (negated && value.kind == 1 && value.integer == 0 &&
      (cur->entityType == E_TYPE_SINGLE || cur->entityType == E_TYPE_FLOAT || cur->entityType == E_TYPE_DOUBLE)) {
    value.kind = 2;
    value.real = -0.0;
  }
  const int r = passedOver(*cur) ? 0 : registerData(cur->defineId, value);
  bool failed = false;
  if (r != 0 && r != 50) {
    errorCode = r;
    failed = true;
  }
  if (entity_next_array_or_define() < 0) {
    entityDataReason = kNoRoom;
    return 1;
  }
  return failed ? -1 : 0;
}
