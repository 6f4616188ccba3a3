// One definition of a data file's definition section: its id and place in the definition tree, its
// dotted path and per-part array levels, the size specs of its own levels, units, dimension and help.
#pragma once

#include <string>
#include <vector>

#include "zel/util/data_types.h"

class DefineSetTable;

// One dotted part of a definition path, brackets included (b[][] in a[].b[][]).
struct DefinePart {
  char* name = nullptr;             // in the table's one block of names (makeDefineParts)
  unsigned short firstLevel = 0;    // array levels in all earlier parts
  unsigned short levelCount = 0;    // top-level bracket pairs of this part
};

// The part table of a path with structLevel dots (structLevel + 1 entries, their names in one
// owned block).
DefinePart* makeDefineParts(const char* path, unsigned short structLevel);
// A deep copy of a part table.
DefinePart* copyDefineParts(const DefinePart* parts, unsigned short structLevel);
// Releases a part table and its names; null is ignored.
void freeDefineParts(DefinePart*& parts, unsigned short structLevel);

// How the size of one array level is given: 0 not at all, 1 a fixed number, 2 a named arraysize item.
class DefineArraySpec {
 public:
  int kind = 0;
  union {
    unsigned int number;
    char* name;  // owned when kind is 2
  };

  DefineArraySpec() : number(0) {}
  DefineArraySpec(const DefineArraySpec& other);
  DefineArraySpec& operator=(const DefineArraySpec& other);
  ~DefineArraySpec() { clearName(); }

  void clearName();
  void setNumber(unsigned int n);
  void setName(const char* text);
};

class DefineTable {
 public:
  int id;
  int parentId;
  int topId;
  unsigned int order;
  int reality;
  char* path;
  E_DATA_TYPE type;
  char* typeName;
  unsigned short structLevel;
  unsigned short arrayDepth;
  DefinePart* parts;  // structLevel + 1 entries
  unsigned short strAttrCount;
  char** strAttrs;
  unsigned short flagCount;
  unsigned char flags[4];
  DefineArraySpec* arraySpecs;  // one per own level, or null
  std::vector<char*> help;
  std::vector<char*> defUnits;
  std::vector<char*> useUnits;
  float* dimension;  // 9 exponents or null
  char* tempUnit;
  DefineTable* parent;
  std::vector<DefineTable*> children;
  short* tempCounter;
  // The hash of path under the name table's mode, when known (nameHashed): the table and its
  // growth take it instead of hashing the path again.
  unsigned long nameHash;
  bool nameHashed;

  DefineTable() : type(E_TYPE_NONE) { initialize(); }
  ~DefineTable();
  DefineTable(const DefineTable&) = delete;
  DefineTable& operator=(const DefineTable&) = delete;

  void initialize();
  void clearDef();

  // Array levels.
  bool partIndexRange(int n) const;
  unsigned short ownLevelCount() const;
  int typeSpecAsize(unsigned int i) const;
  unsigned int getSpecAsizeNumber(unsigned int i) const;
  const char* getSpecAsizeName(unsigned int i) const;
  bool setSpecAsize(unsigned int i, unsigned int number);
  bool setSpecAsize(unsigned int i, const char* name);
  bool copySpecAsize(std::vector<DefineArraySpec>& specs);
  DefineTable* getNearestArrayParent();
  bool leaf() const;

  // Units.
  void setTargetUnit(const std::vector<std::string>& units, std::vector<char*>& target);
  void setUnit(const std::vector<std::string>& units);
  void setUnit(const char* unit, bool asDefinition);
  void setDefaultUnit(const std::vector<std::string>& units);
  void setUnitDefault();
  const char* getUnit(int i) const;
  const char* getDefaultUnit(int i) const;
  const char* defUnit() const;
  const char* useUnit() const;
  void startTempUnit(char* unit);
  void endTempUnit();

  // Dimension exponents.
  void createUnitDim();
  void setUnitDim(const float* dim);
  static bool equalUDim(float a, float b);
  bool compUnitDim(float* dim);
  bool compUnitDim(std::vector<float>& dim);

  // Help lines.
  void setHelp(const char* line);
  void setHelp(const std::vector<std::string>& lines);
  int getHelpSize() const;
  const char* getHelp(int i) const;

  // String attributes.
  void editSattr(DefineSetTable& row);

 private:
  bool ownSpecIndex(unsigned int i) const;
  void ensureSpecs();
  void releaseHelp();
  void releaseStrAttrs();
};
