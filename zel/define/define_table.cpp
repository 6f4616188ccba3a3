// Definition record: array-level queries, size specs, unit lists, temporary units, dimension and help.
#include "zel/define/define_table.h"

#include <cmath>
#include <cstring>

#include "zel/define/define_set_table.h"
#include "zel/define/define_text.h"
#include "zel/util/name_path.h"

using zeldef::copyText;
using zeldef::freeText;

// ---- Part tables --------------------------------------------------------------------------------

// The names of a part table share one block, a copy of the path cut at its dots: parts[0].name
// owns it, the last part ends the block, and a part past the path's last dot names the block's
// final null (an empty name). One allocation a table, not one a part: every data file that reads
// a definition file makes a table for each of its definitions.
namespace {

// Follows from the last part ending the block. For "a.bc" the block is "a", null, "bc", null: the
// last name starts at 2, has 2 characters and a null, which gives 5.
std::size_t blockLength(const DefinePart* parts, unsigned short structLevel) {
  const DefinePart& last = parts[structLevel];
  return static_cast<std::size_t>(last.name - parts[0].name) + std::strlen(last.name) + 1;
}

}  // namespace

// Cuts one copy of the path at its dots and numbers the array levels through all parts. For
// "a[].b[][]" with structLevel 1, part 0 is "a[]" with firstLevel 0 and levelCount 1, and part 1
// is "b[][]" with firstLevel 1 and levelCount 2. The caller keeps path and releases the table with
// freeDefineParts.
DefinePart* makeDefineParts(const char* path, unsigned short structLevel) {
  DefinePart* parts = new DefinePart[structLevel + 1u];
  char* block = copyText(path != nullptr ? path : "");
  // Taken before the first cut, since afterwards strlen would stop at the end of the first part.
  char* const blockEnd = block + std::strlen(block);
  unsigned short first = 0;
  char* next = block;
  for (unsigned k = 0; k <= structLevel; ++k) {
    parts[k].name = next;
    char* dot = std::strchr(next, '.');
    if (dot != nullptr) {
      *dot = '\0';
      next = dot + 1;
    } else {
      next = blockEnd;
    }
    int count = futl_count_all_array_bracket(parts[k].name);
    parts[k].firstLevel = first;
    // A negative count, the sign of brackets that cannot be counted, is stored as no levels.
    parts[k].levelCount = static_cast<unsigned short>(count > 0 ? count : 0);
    first = static_cast<unsigned short>(first + parts[k].levelCount);
  }
  return parts;
}

DefinePart* copyDefineParts(const DefinePart* parts, unsigned short structLevel) {
  if (parts == nullptr) return nullptr;
  const std::size_t length = blockLength(parts, structLevel);
  char* block = new char[length];
  std::memcpy(block, parts[0].name, length);
  DefinePart* out = new DefinePart[structLevel + 1u];
  for (unsigned k = 0; k <= structLevel; ++k) {
    // Each name is moved by its offset, so that the copy points into its own block and outlives
    // the table it was made from.
    out[k].name = block + (parts[k].name - parts[0].name);
    out[k].firstLevel = parts[k].firstLevel;
    out[k].levelCount = parts[k].levelCount;
  }
  return out;
}

void freeDefineParts(DefinePart*& parts, unsigned short /*structLevel*/) {
  if (parts == nullptr) return;
  // Only the first name is released, as the others point into the same block. It has to go before
  // the table that holds the pointer.
  delete[] parts[0].name;
  delete[] parts;
  parts = nullptr;
}

// ---- DefineArraySpec ----------------------------------------------------------------------------

DefineArraySpec::DefineArraySpec(const DefineArraySpec& other) : number(0) { *this = other; }

DefineArraySpec& DefineArraySpec::operator=(const DefineArraySpec& other) {
  // Needed for named specs: setName releases the old name before it copies, so assigning a spec to
  // itself would read freed text.
  if (this == &other) return *this;
  if (other.kind == 1) {
    setNumber(other.number);
  } else if (other.kind == 2) {
    setName(other.name);
  } else {
    clearName();
  }
  return *this;
}

// Only kind 2 owns its text, so kind must be tested before it is reset.
void DefineArraySpec::clearName() {
  if (kind == 2) delete[] name;
  name = nullptr;
  number = 0;
  kind = 0;
}

void DefineArraySpec::setNumber(unsigned int n) {
  clearName();
  kind = 1;
  number = n;
}

// The text must not be this spec's own name, which is released before the copy is made.
void DefineArraySpec::setName(const char* text) {
  clearName();
  kind = 2;
  name = copyText(text);
}

// ---- DefineTable: lifecycle ---------------------------------------------------------------------

DefineTable::~DefineTable() {
  clearDef();
  // clearDef leaves the temporary unit alone, so it is released here.
  freeText(tempUnit);
}

// For a newly made record only: pointers are overwritten and lists emptied without releasing what
// they owned. Use clearDef to release the contents of a filled record.
void DefineTable::initialize() {
  id = parentId = topId = 0;
  order = 0;
  reality = 0;
  path = typeName = nullptr;
  structLevel = arrayDepth = 0;
  parts = nullptr;
  strAttrCount = 0;
  strAttrs = nullptr;
  flagCount = 0;
  std::memset(flags, 0, sizeof flags);
  arraySpecs = nullptr;
  help.clear();
  defUnits.clear();
  useUnits.clear();
  dimension = nullptr;
  tempUnit = nullptr;
  parent = nullptr;
  children.clear();
  tempCounter = nullptr;
  nameHash = 0;
  nameHashed = false;
}

void DefineTable::releaseHelp() {
  for (char*& line : help) freeText(line);
  help.clear();
}

void DefineTable::releaseStrAttrs() {
  for (unsigned short i = 0; i < strAttrCount; ++i) delete[] strAttrs[i];
  delete[] strAttrs;
  strAttrs = nullptr;
  strAttrCount = 0;
}

// Releases the texts and tables the record owns but keeps its ids, levels and family links.
// Afterwards parts is null while structLevel may not be, which is why ownLevelCount tests parts
// first.
void DefineTable::clearDef() {
  freeText(path);
  freeText(typeName);
  freeDefineParts(parts, structLevel);
  releaseStrAttrs();
  flagCount = 0;
  delete[] arraySpecs;  // each spec releases its name
  arraySpecs = nullptr;
  releaseHelp();
  for (char*& u : defUnits) freeText(u);
  for (char*& u : useUnits) freeText(u);
  defUnits.clear();
  useUnits.clear();
  delete[] dimension;
  dimension = nullptr;
}

// ---- Array levels -------------------------------------------------------------------------------

unsigned short DefineTable::ownLevelCount() const {
  // Counts the brackets of the last path part only: 2 for "a[].b[][]", whose arrayDepth is 3.
  return parts == nullptr ? 0 : parts[structLevel].levelCount;
}

// Accepts the full depth, or an index depth that reaches past the first of the definition's own
// levels. For "a[].b[][]" the last part starts at level 1, so 2 and 3 pass while 0 and 1 fail. A
// definition without array levels accepts just 0.
bool DefineTable::partIndexRange(int n) const {
  if (n < 0 || n > arrayDepth) return false;
  if (n == arrayDepth) return true;
  unsigned first = parts == nullptr ? 0 : parts[structLevel].firstLevel;
  return static_cast<unsigned>(n) > first;
}

// Here i counts from the last part's first level, not from the start of the path: for "a[].b[][]"
// the valid values are 0 and 1.
bool DefineTable::ownSpecIndex(unsigned int i) const {
  unsigned short own = ownLevelCount();
  return own != 0 && i < own;
}

// The result 0 stands for an unsized level, for a definition without specs and for an index out of
// range alike.
int DefineTable::typeSpecAsize(unsigned int i) const {
  if (!ownSpecIndex(i) || arraySpecs == nullptr) return 0;
  return arraySpecs[i].kind;
}

// A result of 0 does not tell a size of 0 from a missing one; typeSpecAsize does.
unsigned int DefineTable::getSpecAsizeNumber(unsigned int i) const {
  if (!ownSpecIndex(i) || arraySpecs == nullptr || arraySpecs[i].kind != 1) return 0;
  return arraySpecs[i].number;
}

const char* DefineTable::getSpecAsizeName(unsigned int i) const {
  if (!ownSpecIndex(i) || arraySpecs == nullptr || arraySpecs[i].kind != 2) return nullptr;
  return arraySpecs[i].name;
}

// Callers check the index with ownSpecIndex first, so there is at least one level to allocate for.
void DefineTable::ensureSpecs() {
  if (arraySpecs == nullptr) arraySpecs = new DefineArraySpec[ownLevelCount()];
}

bool DefineTable::setSpecAsize(unsigned int i, unsigned int number) {
  if (!ownSpecIndex(i)) return false;
  ensureSpecs();
  arraySpecs[i].setNumber(number);
  return true;
}

bool DefineTable::setSpecAsize(unsigned int i, const char* name) {
  if (!ownSpecIndex(i) || name == nullptr) return false;
  ensureSpecs();
  arraySpecs[i].setName(name);
  return true;
}

bool DefineTable::copySpecAsize(std::vector<DefineArraySpec>& specs) {
  // Specs are matched to levels by position, so a list of another length is refused whole and
  // nothing is changed.
  if (specs.size() != ownLevelCount()) return false;
  // Unsized entries are passed over: a level that already has a size keeps it, and a list with
  // unsized entries only allocates nothing.
  for (unsigned i = 0; i < specs.size(); ++i) {
    if (specs[i].kind == 1) {
      setSpecAsize(i, specs[i].number);
    } else if (specs[i].kind == 2) {
      setSpecAsize(i, static_cast<const char*>(specs[i].name));
    }
  }
  return true;
}

// The search starts with the definition itself, then climbs the parent links. The result is null
// when neither it nor an ancestor has array levels.
DefineTable* DefineTable::getNearestArrayParent() {
  for (DefineTable* d = this; d != nullptr; d = d->parent) {
    if (d->ownLevelCount() != 0) return d;
  }
  return nullptr;
}

// A structure has reality 1 too, but its type lies outside the range, so it is not a leaf.
bool DefineTable::leaf() const { return reality != 0 && type >= 2 && type <= 15; }

// ---- Units --------------------------------------------------------------------------------------

void DefineTable::setTargetUnit(const std::vector<std::string>& units, std::vector<char*>& target) {
  // An empty list still has work to do when the target holds units: it removes them.
  if (units.empty() && target.empty()) return;
  for (char*& u : target) freeText(u);
  target.assign(units.size(), nullptr);
  for (std::size_t i = 0; i < units.size(); ++i) {
    // An empty unit keeps its place as a null entry, so later units stay at their index. getUnit
    // and getDefaultUnit show it as "", while defUnit and useUnit return null.
    if (!units[i].empty()) target[i] = copyText(units[i].c_str());
  }
}

void DefineTable::setUnit(const std::vector<std::string>& units) { setTargetUnit(units, useUnits); }

// Replaces the whole list by one entry, even if there were several units before. A null unit is
// treated like an empty one.
void DefineTable::setUnit(const char* unit, bool asDefinition) {
  std::vector<std::string> one{unit != nullptr ? unit : ""};
  setTargetUnit(one, useUnits);
  if (asDefinition) setTargetUnit(one, defUnits);
}

// Each list gets its own copies, so a later setUnit changes the units in use without touching the
// defined ones.
void DefineTable::setDefaultUnit(const std::vector<std::string>& units) {
  setTargetUnit(units, useUnits);
  setTargetUnit(units, defUnits);
}

void DefineTable::setUnitDefault() {
  // Without defined units there is nothing to go back to, and the units in use stay.
  if (defUnits.empty()) return;
  for (char*& u : useUnits) freeText(u);
  useUnits.assign(defUnits.size(), nullptr);
  for (std::size_t i = 0; i < defUnits.size(); ++i) useUnits[i] = copyText(defUnits[i]);
}

// Null means the index is out of range; "" means the entry exists but has no unit.
static const char* unitAt(const std::vector<char*>& list, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= list.size()) return nullptr;
  return list[i] != nullptr ? list[i] : "";
}

const char* DefineTable::getUnit(int i) const { return unitAt(useUnits, i); }

const char* DefineTable::getDefaultUnit(int i) const { return unitAt(defUnits, i); }

const char* DefineTable::defUnit() const { return defUnits.empty() ? nullptr : defUnits[0]; }

const char* DefineTable::useUnit() const {
  // The counter is shared by all definitions of a cache, so once it is back at 0 no temporary unit
  // applies, even where one is still stored.
  if (tempCounter != nullptr && *tempCounter > 0 && tempUnit != nullptr) return tempUnit;
  return useUnits.empty() ? nullptr : useUnits[0];
}

// Does nothing until push_tbl has tied the record to its cache's counter. Each call raises the
// counter, also when it replaces an earlier temporary unit of the same record, so starts and ends
// must be paired.
void DefineTable::startTempUnit(char* unit) {
  if (unit == nullptr || tempCounter == nullptr) return;
  ++*tempCounter;
  freeText(tempUnit);
  tempUnit = copyText(unit);
}

void DefineTable::endTempUnit() {
  // The test keeps a surplus end from taking the counter below 0, which would make the next start
  // count for nothing.
  if (tempCounter == nullptr || *tempCounter <= 0) return;
  freeText(tempUnit);
  --*tempCounter;
}

// ---- Dimension ----------------------------------------------------------------------------------

void DefineTable::createUnitDim() {
  // The nine values are allocated once, but every call sets them back to zero.
  if (dimension == nullptr) dimension = new float[9];
  for (int k = 0; k < 9; ++k) dimension[k] = 0.0f;
}

void DefineTable::setUnitDim(const float* dim) {
  if (dim == nullptr) return;
  createUnitDim();
  for (int k = 0; k < 9; ++k) dimension[k] = dim[k];
}

// The bound is the decimal 0.0001, not its float rounding (slightly below it): a difference of
// 0.0001f itself is within it.
bool DefineTable::equalUDim(float a, float b) {
  // The tolerance is absolute, whatever the size of the values: 1.0 and 1.00005 are equal, 1.0 and
  // 1.001 are not.
  return std::fabs(static_cast<double>(a) - static_cast<double>(b)) < 0.0001;
}

bool DefineTable::compUnitDim(float* dim) {
  // A definition without a dimension equals none, not even one of nine zeros.
  if (dim == nullptr || dimension == nullptr) return false;
  for (int k = 0; k < 9; ++k) {
    if (!equalUDim(dimension[k], dim[k])) return false;
  }
  return true;
}

bool DefineTable::compUnitDim(std::vector<float>& dim) {
  // Fewer than nine values never match; in a longer list only the first nine are compared.
  if (dim.size() < 9) return false;
  return compUnitDim(dim.data());
}

// ---- Help ---------------------------------------------------------------------------------------

void DefineTable::setHelp(const char* line) {
  // The old lines go first, so line must not be one that getHelp returned from this record.
  releaseHelp();
  if (line != nullptr) help.push_back(copyText(line));
}

void DefineTable::setHelp(const std::vector<std::string>& lines) {
  releaseHelp();
  for (const std::string& line : lines) help.push_back(copyText(line.c_str()));
}

int DefineTable::getHelpSize() const { return static_cast<int>(help.size()); }

const char* DefineTable::getHelp(int i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= help.size()) return nullptr;
  return help[i];
}

// ---- String attributes --------------------------------------------------------------------------

void DefineTable::editSattr(DefineSetTable& row) {
  // Releasing first makes repeated calls possible, and a row without attributes clears those set
  // earlier.
  releaseStrAttrs();
  if (row.strAttrs.empty()) return;
  // The count is kept in 16 bits, so attributes past the 65535th are dropped.
  std::size_t n = row.strAttrs.size() > 0xffff ? 0xffff : row.strAttrs.size();
  strAttrs = new char*[n];
  for (std::size_t i = 0; i < n; ++i) strAttrs[i] = copyText(row.strAttrs[i].c_str());
  strAttrCount = static_cast<unsigned short>(n);
}
