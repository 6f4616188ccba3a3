// Definition rows, declarator shapes, the duplicate-path table, the index-vector pool and the
// parser's row list.
#include "zel/define/define_set_table.h"

#include "zel/define/define_match.h"
#include "zel/define/define_text.h"
#include "zel/define/hash_chains.h"
#include "zel/util/data_types.h"
#include "zel/util/name_path.h"

// ---- DefinePathShape ---------------------------------------------------------------------------

DefinePathShape::DefinePathShape(const std::string& path_)
    : path(path_),
      structLevel(futl_get_struct_level(path.c_str())),
      arrayDepth(futl_count_all_array_bracket(path.c_str())),
      nameHash(zeldef::hashPath(path.c_str(), 1)) {
  // These are the limits push_backs applies too, so a row whose shape has no parts is refused
  // there before its parts would be copied.
  if (arrayDepth >= 0 && structLevel <= 0xfffe && arrayDepth <= 0xffff)
    parts = makeDefineParts(path.c_str(), static_cast<unsigned short>(structLevel));
}

DefinePathShape::~DefinePathShape() { freeDefineParts(parts, static_cast<unsigned short>(structLevel)); }

// Copies of a row share one read-only shape. If a copy's path is changed later, the loader sees
// that the shape's path differs and reads the new path itself.
void shapeKeptRows(std::vector<DefineSetTable>& rows) {
  for (DefineSetTable& row : rows) row.shape = std::make_shared<const DefinePathShape>(row.path);
}

// ---- CacheArrayIndexSize ------------------------------------------------------------------------

void CacheArrayIndexSize::redimension(unsigned int n, bool clear, bool exact) {
  if (exact) {
    specs.resize(n);
  } else if (specs.size() < n) {
    // Without exact the list only grows, with four entries to spare: asking for 3 on an empty list
    // makes 7. Shrinking just lowers count and keeps the storage for the next declarator.
    specs.resize(static_cast<std::size_t>(n) + 4);
  }
  if (clear) {
    for (unsigned i = 0; i < n; ++i) specs[i] = CacheArrayIndexSpec();
  }
  count = n;
}

// The entry handed out may still hold the number or name of an earlier declarator, so each caller
// sets kind, and readers must go by kind. The reference holds only until the list grows again.
CacheArrayIndexSpec& CacheArrayIndexSize::nextLevel() {
  if (count >= specs.size()) specs.resize(static_cast<std::size_t>(count) + 4);
  CacheArrayIndexSpec& s = specs[count];
  ++count;
  return s;
}

// Leaves sized alone: a declarator with nothing but unsized levels hands no specs to its row.
void CacheArrayIndexSize::addNon() {
  CacheArrayIndexSpec& s = nextLevel();
  s.kind = 0;
}

void CacheArrayIndexSize::addNumber(unsigned int n) {
  CacheArrayIndexSpec& s = nextLevel();
  s.kind = 1;
  s.number = n;
  sized = 1;
}

void CacheArrayIndexSize::addString(const char* name) {
  CacheArrayIndexSpec& s = nextLevel();
  s.kind = 2;
  s.name = name != nullptr ? name : "";
  sized = 1;
}

// ---- NumberLevelIndex ---------------------------------------------------------------------------

NumberLevelIndex::NumberLevelIndex(int levelCount) : levels(levelCount < 0 ? 0 : levelCount) {
  perLevel.resize(levels);
  // The vector at position i has i entries: three levels give lengths 0, 1 and 2.
  for (int i = 0; i < levels; ++i) perLevel[i].assign(i, 0u);
  current = &spare;
}

// Hands out pooled storage, not a fresh vector: a second call for the same depth returns the same
// one, with its old numbers. All depths from levels upward share spare, so taking one of them
// resizes what an earlier deep call returned.
std::vector<unsigned int>& NumberLevelIndex::take(int depth) {
  if (depth < 0) depth = 0;
  if (depth < levels) {
    current = &perLevel[depth];
  } else {
    spare.resize(depth);
    current = &spare;
  }
  return *current;
}

// ---- DefineCheckCache ---------------------------------------------------------------------------

// The buckets are made with the first key: a parser that declares nothing (a record read) neither
// makes nor walks them.
DefineCheckCache::DefineCheckCache() { hitValues.reserve(8); }

DefineCheckCache::~DefineCheckCache() {
  for (Node* head : buckets) {
    while (head != nullptr) {
      Node* next = head->next;
      delete[] head->key;
      delete head;
      head = next;
    }
  }
}

// The hit list and key are reset first, so a null text or an empty table leaves no hits from the
// call before. Since inserts go to the chain's head, the last key met, kept in hitKey, is the
// earliest declared match.
int DefineCheckCache::find(const char* text) {
  hitValues.clear();
  hitKey = nullptr;
  if (text == nullptr || buckets.empty()) return 0;
  for (Node* n = buckets[zeldef::hashPath(text, 1) % buckets.size()]; n != nullptr; n = n->next) {
    if (zeldef::matchPath(n->key, text, 1)) {
      // The hit list grows 8 entries at a time.
      if (hitValues.size() == hitValues.capacity()) hitValues.reserve(hitValues.size() + 8);
      hitValues.push_back(n->value);
      hitKey = n->key;
    }
  }
  return hitCount();
}

void DefineCheckCache::insert(const char* text, int value) {
  if (text != nullptr) insert(text, zeldef::hashPath(text, 1), value);
}

// Does not look for an equal key: duplicates are all kept, and find reports each. The hash must be
// the mode 1 hash of text, or find would search another chain.
void DefineCheckCache::insert(const char* text, unsigned long hash, int value) {
  if (text == nullptr) return;
  if (buckets.empty()) buckets.assign(initialBucketCount, nullptr);
  // Growing comes before the chain head is taken, because it replaces the buckets that reference
  // points into. With 2039 buckets it happens on the insert that finds 4078 entries, and makes
  // 4079 buckets.
  if (static_cast<std::size_t>(entryCount) >= 2 * buckets.size()) grow();
  Node*& head = buckets[hash % buckets.size()];
  head = new Node{zeldef::copyText(text), value, head};
  ++entryCount;
}

// The nodes of one key keep their order.
void DefineCheckCache::grow() {
  const std::size_t count = 2 * buckets.size() + 1;
  zeldef::rehashChains(buckets, count, [count](const Node* n) { return zeldef::hashPath(n->key, 1) % count; });
}

// ---- zelParserDefineRows ------------------------------------------------------------------------

int zelParserDefineRows::addDefPreset(int serial, const char* path, char* typeName,
                                      char* ownerClass, int sectionCode, int classFlag,
                                      const std::vector<std::string>& help,
                                      const std::vector<std::string>& units,
                                      CacheArrayIndexSize* shape) {
  if (typeName == nullptr) return 0;
  presets.emplace_back();
  DefineSetTable& r = presets.back();
  // The first flag is the class flag cut to one byte; the second is raised further down for
  // section code 11.
  r.flags = {static_cast<unsigned char>(classFlag), 0};
  const char* p = path != nullptr ? path : "";
  futl_get_main_name(p, r.mainName);
  r.serial = serial;
  r.path = p;
  r.type = fcmgr_type_name2etype(typeName);
  r.typeName = typeName;
  r.ownerClass = ownerClass != nullptr ? ownerClass : "";
  if (!help.empty()) r.help = help;
  if (!units.empty()) r.units = units;
  if (sectionCode == 11) r.flags[1] = 1;

  bool mixed = false;
  if (shape != nullptr) {
    // A shape without any sized level leaves arraySpecs empty, and the loader then sets no specs.
    if (shape->sized) {
      unsigned unsized = 0;
      for (unsigned i = 0; i < shape->count; ++i) {
        if (shape->specs[i].kind == 0) ++unsized;
      }
      // For x[3][] one of two levels is unsized, so the row counts as mixed and -15 is returned,
      // though it is already in the list.
      mixed = unsized != 0 && unsized != shape->count;
      // One spec for each level, unsized ones included, since copySpecAsize refuses a list whose
      // length differs from the definition's own levels.
      r.arraySpecs.resize(shape->count);
      for (unsigned i = 0; i < shape->count; ++i) {
        const CacheArrayIndexSpec& s = shape->specs[i];
        if (s.kind == 1) {
          r.arraySpecs[i].setNumber(s.number);
        } else if (s.kind == 2) {
          r.arraySpecs[i].setName(s.name.c_str());
        }
      }
    }
    // The parser uses one shape for declarator after declarator, so levels left here would be
    // added to the next one.
    shape->sized = 0;
    shape->redimension(0, false, false);
  }
  return mixed ? -15 : static_cast<int>(presets.size());
}

// Compares the text exactly, unlike DefineCheckCache: "a.b" and "a.b[]" are different paths here.
int zelParserDefineRows::findDefPreset(const char* path) const {
  if (path == nullptr) return 0;
  for (const DefineSetTable& r : presets) {
    if (r.path == path) return 1;
  }
  return 0;
}

int zelParserDefineRows::setArrayNon() {
  currentShape.addNon();
  return 1;
}

int zelParserDefineRows::setArrayNumber(long n) {
  // A negative size is stored as 0 and still counts as a sized level.
  currentShape.addNumber(n < 0 ? 0u : static_cast<unsigned int>(n));
  return 1;
}

int zelParserDefineRows::setArrayString(const char* name) {
  currentShape.addString(name);
  return 1;
}
