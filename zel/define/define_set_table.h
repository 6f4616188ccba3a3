// What the text reader collects while it reads a definition section: definition rows, the array shape
// of the declarator being read, the duplicate-path table, select choices, the index-vector pool, and
// the parser's row list with the operations that append rows and grow the current shape.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zel/define/define_table.h"

// What the loading of a definition takes from its path alone: its levels, its array depth and
// its part table. Made once for each row of a kept parse, so that each reader that puts the kept
// rows into its caches copies the part table instead of reading the path again.
class DefinePathShape {
 public:
  explicit DefinePathShape(const std::string& path);
  ~DefinePathShape();
  DefinePathShape(const DefinePathShape&) = delete;
  DefinePathShape& operator=(const DefinePathShape&) = delete;

  const std::string path;  // the path it was made from: a row of another path does not take it
  int structLevel;
  int arrayDepth;
  DefinePart* parts = nullptr;  // null when the path is refused (depth < 0 or too many levels)
  unsigned long nameHash;       // zeldef::hashPath(path, 1), as the name table hashes it
};

// One definition row handed to the definition cache.
class DefineSetTable {
 public:
  int serial = 0;
  std::string mainName;
  std::string path;
  int type = 0;  // E_DATA_TYPE code; any int may stand here (rejected by the loader when invalid)
  std::string typeName;
  std::string ownerClass;
  std::vector<std::string> strAttrs;
  std::vector<unsigned char> flags;
  std::vector<std::string> help;
  std::vector<std::string> units;
  std::vector<float> unitDim;
  std::vector<DefineArraySpec> arraySpecs;
  // The shape of path, for a row of a kept parse; null for a row read now.
  std::shared_ptr<const DefinePathShape> shape;

  void initialize() { *this = DefineSetTable(); }
};

// Gives every row of a family to be kept the shape of its path.
void shapeKeptRows(std::vector<DefineSetTable>& rows);

// One array level of a declarator: kind 0 no size, 1 a number, 2 the name of an arraysize item.
struct CacheArrayIndexSpec {
  int kind = 0;
  unsigned int number = 0;
  std::string name;
};

// Array shape of one declarator; entries of specs past count are leftovers and ignored.
class CacheArrayIndexSize {
 public:
  unsigned char sized = 0;
  unsigned int count = 0;
  std::vector<CacheArrayIndexSpec> specs;

  void redimension(unsigned int n, bool clear, bool exact);
  void addNon();
  void addNumber(unsigned int n);
  void addString(const char* name);

 private:
  CacheArrayIndexSpec& nextLevel();
};

// Ready index vectors for data values, so that storing a value needs no allocation.
class NumberLevelIndex {
 public:
  explicit NumberLevelIndex(int levels);
  NumberLevelIndex(const NumberLevelIndex&) = delete;  // current points into the pool itself
  NumberLevelIndex& operator=(const NumberLevelIndex&) = delete;
  // The vector for an index of depth d (d entries, to be overwritten by the caller).
  std::vector<unsigned int>& take(int depth);
  std::vector<unsigned int>& get() { return *current; }

  int levels;
  std::vector<std::vector<unsigned int>> perLevel;
  std::vector<unsigned int> spare;
  std::vector<unsigned int>* current;  // the vector handed out last
};

// Hash table of declared paths; a path matches another when they agree apart from blanks and
// brackets (a.b[], a.b and "a . b [ ]" collide).
class DefineCheckCache {
 public:
  DefineCheckCache();
  ~DefineCheckCache();
  DefineCheckCache(const DefineCheckCache&) = delete;
  DefineCheckCache& operator=(const DefineCheckCache&) = delete;

  // Fills the hit list with the values of every key equal to text; returns the number of hits.
  int find(const char* text);
  // Stores a copy of text with its value.
  void insert(const char* text, int value);
  // The same, for a text whose hash is known: hash is zeldef::hashPath(text, 1).
  void insert(const char* text, unsigned long hash, int value);

  int hitCount() const { return static_cast<int>(hitValues.size()); }
  int hitValue(int i) const { return hitValues[i]; }
  const char* lastHitKey() const { return hitKey; }
  int size() const { return entryCount; }

  static constexpr int initialBucketCount = 2039;

 private:
  struct Node {
    char* key;
    int value;
    Node* next;
  };
  // Twice the buckets (and one) once the entries are twice as many as the buckets.
  void grow();
  int entryCount = 0;
  std::vector<Node*> buckets;
  const char* hitKey = nullptr;
  std::vector<int> hitValues;
};

// One choice of a select type: kind 1 a class name, 0 a quoted text.
struct DZEL_ATTRIBUTE {
  int kind = 0;
  std::string text;
};

// Owning list of heap objects.
template <class T>
class ZEARRY_TEMPLATE_WRAPPER {
 public:
  ZEARRY_TEMPLATE_WRAPPER() = default;
  ~ZEARRY_TEMPLATE_WRAPPER() { clearObjects(); }
  ZEARRY_TEMPLATE_WRAPPER(const ZEARRY_TEMPLATE_WRAPPER&) = delete;
  ZEARRY_TEMPLATE_WRAPPER& operator=(const ZEARRY_TEMPLATE_WRAPPER&) = delete;

  void add(T* object) { objects.push_back(object); }
  void clearObjects() {
    for (T* o : objects) delete o;
    objects.clear();
  }
  std::size_t size() const { return objects.size(); }
  T* at(std::size_t i) const { return objects[i]; }

 private:
  std::vector<T*> objects;
};

// One open declaration of the parser: name and type text.
struct zelParseDataType {
  std::string name;
  std::string typeName;
};

// The parser's row list of the current definition family and the shape of the declarator being
// read; the parser class derives from it.
class zelParserDefineRows {
 public:
  zelParserDefineRows() { initDefPreset(); }

  // Appends one row; 0 for a null type text, -15 when the shape mixes sized and unsized levels (the
  // row is added all the same), else the number of rows in the list. The shape is emptied.
  int addDefPreset(int serial, const char* path, char* typeName, char* ownerClass, int sectionCode,
                   int classFlag, const std::vector<std::string>& help,
                   const std::vector<std::string>& units, CacheArrayIndexSize* shape);
  int findDefPreset(const char* path) const;
  void cleanDefPreset() { presets.clear(); }
  void initDefPreset() { presets.clear(); }

  int setArrayNon();
  int setArrayNumber(long n);
  int setArrayString(const char* name);

  std::vector<DefineSetTable> presets;
  CacheArrayIndexSize currentShape;
};
