// Class instances: every definition of the class's family is copied under the instance's path as further
// rows, with the instance's help strings and units put in where the class allows it.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "zel/define/define_cache.h"
#include "zel/define/define_table.h"
#include "zel/define/master_cache_maker.h"
#include "zel/reader/parser_header_attr.h"
#include "zel/reader/zel_parser_class.h"
#include "zel/util/fzel_path.h"
#include "zel/util/kop_text.h"

namespace {

// A null unit becomes an empty string rather than being skipped, since expandUnit pairs class and
// instance units by position.
std::vector<std::string> use_units(const DefineTable* d) {
  std::vector<std::string> out;
  for (const char* u : d->useUnits) out.emplace_back(u ? u : "");
  return out;
}

}  // namespace

// Compares className with each part of the path in turn, counted from 1, and needs a whole part to
// match. A part that is missing or empty ends the search with 0.
int zelParserClass::fzel_check_dataname(const char* path, const char* className) {
  if (path == nullptr || className == nullptr) return 0;
  const int parts = fzel_get_struct_level(path) + 1;
  std::vector<char> part(std::strlen(path) + 1);
  for (int i = 1; i <= parts; ++i) {
    part[0] = '\0';
    if (fzel_get_struct_part_name(path, i, part.data()) <= 0 || part[0] == '\0') return 0;
    if (std::strcmp(part.data(), className) == 0) return 1;
  }
  return 0;
}

// The class root's units serve as placeholders for the instance's units at the same positions.
// With root units {a, b}, instance units {m, s} and member units {b}, b matches position 1 and out
// receives s.
int zelParserClass::expandUnit(const DefineTable* classRoot, const DefineTable* member,
                               const std::vector<std::string>& instanceUnits, std::vector<std::string>& out) {
  if (member == nullptr) return 0;
  const std::vector<std::string> own = use_units(member);
  if (classRoot == nullptr || classRoot->id == member->id) {
    out = own;
    return 0;
  }
  const std::vector<std::string> placeholders = use_units(classRoot);
  if (placeholders.empty()) {
    out.insert(out.end(), own.begin(), own.end());
    return 0;
  }
  bool matched = false;
  for (const std::string& u : own) {
    for (std::size_t j = 0; j < placeholders.size(); ++j) {
      if (placeholders[j] != u) continue;
      // Set even when the instance gives no unit at this position, so the member then gets no unit
      // instead of falling back to the placeholder.
      matched = true;
      if (j < instanceUnits.size() && !instanceUnits[j].empty()) out.push_back(instanceUnits[j]);
      break;
    }
  }
  if (!matched) out = own;
  return 0;
}

// Returns 1 when there is no cache or the class has no family, before anything is added, and 0
// once the members are copied.
int zelParserClass::expandStructure(const char* className, const char* instancePath, int& counter, int kind,
                                    int flag) {
  if (maker == nullptr || maker->defineCache == nullptr) return 1;
  std::vector<DefineTable*> list;
  maker->defineCache->get_family(className, list, 8);
  if (list.empty()) return 1;
  const DefineTable* classRoot = nullptr;
  // The first type 21 definition is taken as the class root. Without one, classRoot stays null, so
  // members keep their own help and units.
  for (const DefineTable* d : list)
    if (d && d->type == 21) {
      classRoot = d;
      break;
    }
  std::vector<char> base(std::strlen(instancePath) + 1);
  fzel_ignore_array_index(instancePath, base.data());
  for (DefineTable* d : list) {
    if (d == nullptr) continue;
    // Works on a copy because the name is cut in place and d->path still belongs to the class's
    // definition. For an instance p, member c.x becomes p.x, while the root c leaves nothing and
    // becomes p itself.
    std::vector<char> sub(d->path, d->path + std::strlen(d->path) + 1);
    // An edit that found no memory fails the read, not a member filed under the wrong path.
    if (fkop_erase_top_struct_name(sub.data()) == nullptr) throw std::bad_alloc();
    std::string path = base.data();
    if (sub[0] != '\0') path += std::string(".") + sub.data();
    std::string type = d->typeName ? d->typeName : "";
    std::string owner = className;
    // Types 10 and 12 pass on their first string attribute as owner when they have one; the rest
    // pass the class name.
    if ((d->type == 10 || d->type == 12) && d->strAttrCount > 0 && d->strAttrs[0]) owner = d->strAttrs[0];
    std::vector<std::string> help;
    // The instance's help replaces only the root's text; other members keep the class's help.
    if (d == classRoot && !helpTexts.empty()) {
      help = helpTexts;
    } else {
      for (int i = 0; i < d->getHelpSize(); ++i) help.emplace_back(d->getHelp(i) ? d->getHelp(i) : "");
    }
    std::vector<std::string> units;
    if (!d->useUnits.empty()) expandUnit(classRoot, d, unitTexts, units);
    CacheArrayIndexSize shape;
    CacheArrayIndexSize* shapePointer = nullptr;
    if (d->arraySpecs) {
      shapePointer = &shape;
      // Only the dimensions at the member's own level are copied, in order, with one shape entry
      // for each.
      const unsigned short own = d->parts ? d->parts[d->structLevel].levelCount : 0;
      for (unsigned i = 0; i < own; ++i) {
        const int k = d->typeSpecAsize(i);
        if (k == 1) shape.addNumber(d->getSpecAsizeNumber(i));
        else if (k == 2) shape.addString(d->getSpecAsizeName(i));
        else shape.addNon();
      }
    }
    // Counter is raised before use and shared with the caller: starting at 5, three members get 6,
    // 7 and 8, and the caller goes on from 8.
    ++counter;
    addDefPreset(counter, path.c_str(), type.data(), owner.data(), kind, flag, help, units, shapePointer);
  }
  if (kind == 10 || kind == 11 || kind == 15 || kind == 16) attr->inheritAttr(instancePath, className);
  return 0;
}
