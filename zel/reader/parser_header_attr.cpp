// Header entries, select and show lists, their copies for class instances, and user units.
#include "zel/reader/parser_header_attr.h"

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "zel/define/data_attr.h"
#include "zel/define/master_cache_maker.h"
#include "zel/unit/cache_unit_interface.h"
#include "zel/util/kop_text.h"
#include "zel/util/string_helpers.h"

namespace {

// Writes what the parse learns into the attribute sets of maker_, one AttrSetTable row per put.
// The second integer of a header row is its state: createHeaderInAttr makes it 0, setInfoDef
// raises it to 1, and only then does setInfoEnt accept a value and set 2. The show, select and
// unit rows are appended, and inheritAttr copies the first two kinds for a class instance. The
// unit methods also enter the unit in unitInterface, where 50 reports a refusal.
const char* const s_content_header[6] = {"EngineType", "EngineVersion", "IOType", "ProjectName", "Comment", "Action"};

struct InheritSet {
  const char* name;
  int inherit;
};
// A 0 makes inheritAttr pass the set by, so unit rows are not copied.
const InheritSet inherit_set[] = {{"show", 1}, {"select", 1}, {"unit", 0}};

DataAttrSet* header_set(MasterCacheMaker* maker) {
  if (maker == nullptr || maker->attrCache == nullptr) return nullptr;
  return maker->attrCache->dataset("header", ATTR_HOLD_ONE);
}

// The first header entry of that name with its two integers, or null.
DataAttrContent* header_entry(MasterCacheMaker* maker, const char* name) {
  DataAttrSet* set = header_set(maker);
  if (set == nullptr || name == nullptr) return nullptr;
  std::vector<DataAttrContent*> found;
  set->find(name, found);
  // Callers read integers 0 and 1 unchecked, so an entry with fewer counts as missing.
  if (found.empty() || found.front()->intSize() < 2) return nullptr;
  return found.front();
}

// "a.b.c" gives "a"; a path without a dot is returned whole, and null gives an empty text.
std::string first_part(const char* path) {
  std::string text = path ? path : "";
  const std::size_t dot = text.find('.');
  return dot == std::string::npos ? text : text.substr(0, dot);
}

}  // namespace

int fzel_parser_content_header_size() { return 6; }

const char* fzel_parser_content_header_name(int i) { return i >= 0 && i < 6 ? s_content_header[i] : nullptr; }

int zelParserHeader::createHeaderInAttr() {
  DataAttrSet* set = header_set(maker_);
  if (set == nullptr) return 0;
  // This may run for every record, so a set that already has six entries is left alone and keeps
  // its states and values.
  if (set->get().size() < 6) {
    const short watch = set->watch;
    set->watch = 0;
    for (int i = 0; i < 6; ++i) {
      AttrSetTable row;
      row.group = 1;
      row.key = s_content_header[i];
      // The first integer is the data type that setInfoDef compares, the second the state.
      row.ints = {8, 0};
      maker_->attrCache->put("header", row, ATTR_HOLD_ONE);
    }
    set->watch = watch;
  }
  return 6;
}

// Returns -1 for an unknown name or a type other than the stored one.
int zelParserHeader::setInfoDef(E_DATA_TYPE type, const char* name) {
  DataAttrContent* e = header_entry(maker_, name);
  if (e == nullptr || e->intGet(0) != static_cast<int>(type)) return -1;
  e->intSet(1, 1);
  return 1;
}

int zelParserHeader::setInfoEnt(const char* name, const char* value) {
  DataAttrContent* e = header_entry(maker_, name);
  // A value is refused with -1 until setInfoDef has declared the entry.
  if (e == nullptr || e->intGet(1) <= 0) return -1;
  e->intSet(1, 2);
  header_set(maker_)->put(name, value ? value : "", 0);
  return 1;
}

// Counts declared entries, whether or not a value has followed.
int zelParserHeader::getInfoEntNum() {
  DataAttrSet* set = header_set(maker_);
  if (set == nullptr) return 0;
  int n = 0;
  for (DataAttrContent* e : set->get())
    if (e && e->intSize() >= 2 && e->intGet(1) > 0) ++n;
  return n;
}

int zelParserAttr::setShow(const char* key, const char* value, const char* text) {
  if (maker_ == nullptr || maker_->attrCache == nullptr) return 0;
  AttrSetTable row;
  row.group = 1;
  row.key = key ? key : "";
  row.value = value ? value : "";
  row.strs.push_back(text ? text : "");
  maker_->attrCache->put("show", row, ATTR_HOLD_APPEND);
  return 0;
}

int zelParserAttr::setSelect(const char* key, const char* value, const ZEARRY_TEMPLATE_WRAPPER<DZEL_ATTRIBUTE>& choices,
                             void*) {
  if (maker_ == nullptr || maker_->attrCache == nullptr) return 0;
  AttrSetTable row;
  row.group = 1;
  row.key = key ? key : "";
  row.value = value ? value : "";
  // ints and strs run in parallel, one place per choice; a null choice keeps 0 and an empty text,
  // so that later choices hold their positions.
  row.ints.assign(choices.size(), 0);
  row.strs.assign(choices.size(), "");
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices.at(i) == nullptr) continue;
    row.ints[i] = choices.at(i)->kind;
    row.strs[i] = choices.at(i)->text;
  }
  maker_->attrCache->put("select", row, ATTR_HOLD_APPEND);
  return 0;
}

// Copies the show and select rows of className under newPath and returns how many were added. For
// newPath "a.b", a value reduced to "item" becomes key "a" with value "a.b.item"; one reduced to
// nothing becomes "a.b".
int zelParserAttr::inheritAttr(const char* newPath, const char* className) {
  if (maker_ == nullptr || maker_->attrCache == nullptr || newPath == nullptr || className == nullptr) return 0;
  const std::string prefix = first_part(newPath);
  int count = 0;
  for (const InheritSet& s : inherit_set) {
    if (!s.inherit) continue;
    std::vector<DataAttrContent*> found;
    maker_->attrCache->get(s.name, className, found);
    std::vector<AttrSetTable> rows;
    for (DataAttrContent* e : found) {
      std::vector<char> v;
      const char* value = e->get() ? e->get() : "";
      // The class name is erased in place, so the edit needs a writable copy with its terminator,
      // not the stored text.
      v.assign(value, value + std::strlen(value) + 1);
      if (fkop_erase_top_struct_name(v.data()) == nullptr) throw std::bad_alloc();
      AttrSetTable row;
      // Copies carry group -1, while rows entered directly carry 1.
      row.group = -1;
      row.key = prefix;
      row.value = v[0] == '\0' ? std::string(newPath) : std::string(newPath) + "." + v.data();
      const int n = e->strSize();
      for (int i = 0; i < n; ++i) {
        // The strings set the length; INT_MIN fills a missing integer, which keeps it apart from a
        // real 0.
        row.ints.push_back(i < e->intSize() ? e->intGet(i) : INT_MIN);
        row.strs.emplace_back(e->strGet(i) ? e->strGet(i) : "");
      }
      rows.push_back(row);
    }
    // Stored after the walk: the found entries belong to the set being appended to.
    for (const AttrSetTable& row : rows) {
      maker_->attrCache->put(s.name, row, ATTR_HOLD_APPEND);
      ++count;
    }
  }
  return count;
}

void zelParserAttr::putUnitRow(const char* key, const char* value, const char* factor, bool withFactor) {
  if (maker_ == nullptr || maker_->attrCache == nullptr) return;
  AttrSetTable row;
  row.group = 1;
  row.key = key ? key : "";
  row.value = value ? value : "";
  // A null factor still adds an empty string here, so the row differs from one written without a
  // factor.
  if (withFactor) row.strs.push_back(factor ? factor : "");
  maker_->attrCache->put("unit", row, ATTR_HOLD_APPEND);
}

int zelParserAttr::enterUserUnit(const char* name, const char* factor, const char* definition, std::string& message) {
  if (maker_ == nullptr || maker_->unitInterface == nullptr) return 50;
  // Called for the message alone: a built-in name does not keep the unit from being entered.
  maker_->unitInterface->isBuiltinUnit(name, &message);
  return maker_->unitInterface->enterUnit(name, factor, definition) ? 0 : 50;
}

int zelParserAttr::setUnitDef(const char* name, const char* factor, const char* definition, std::string& message) {
  // The row is written first and stays even when the unit is then refused.
  putUnitRow(name, definition, factor, true);
  return enterUserUnit(name, factor, definition, message);
}

int zelParserAttr::setUnitDef(const char* name, const char* text, std::string& message, bool) {
  putUnitRow(name, text, nullptr, false);
  // The text is the row's value, but goes to the unit interface as the factor.
  return enterUserUnit(name, text, nullptr, message);
}

int zelParserAttr::setUnitDef(const char* unitText, std::string&) {
  putUnitRow(unitText, nullptr, nullptr, false);
  return registUnitDef(unitText);
}

int zelParserAttr::registUnitDef(const char* unitText) {
  if (unitText == nullptr) return 0;
  while (futl_char_is_space(*unitText)) ++unitText;
  std::string unit = unitText;
  // " mm" is entered as "[mm]", and "[mm]" stays as it is. Blank text becomes "[]", which the size
  // test below skips, so it returns 0 with nothing entered.
  if (unit.empty() || unit[0] != '[') unit = "[" + unit + "]";
  if (unit.size() > 2 && (maker_ == nullptr || maker_->unitInterface == nullptr ||
                          !maker_->unitInterface->enterUnit(unit.c_str(), nullptr, nullptr)))
    return 50;
  return 0;
}
