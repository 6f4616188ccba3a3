// Seam between the grammar and the cache builder: begin and end of a parse and of a record, hand-over of
// a definition family, storage of each scalar value, and whether an action's code stops the parse.
#include <string>

#include "zel/define/define_cache.h"
#include "zel/define/define_table.h"
#include "zel/define/master_cache_maker.h"
#include "zel/reader/search_defs.h"
#include "zel/reader/zel_parser_class.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/unit/cache_unit_interface.h"
#include "zel/util/name_path.h"

// Turns grammar events into calls on maker; the record and value steps do nothing once an error is
// recorded. beginParse opens the build, and endOfParse settles the key index or, in mode 3, reads
// on, then closes it; errorEndParse cancels instead. Between them put_def checks and completes a
// family of rows before the cache takes it, while registerData and registerEmptyElement store at
// the array index fetched for the current entity. Both first ask withinFixedSizes, which keeps its
// verdict per definition id.
int zelParserClass::ParserAction_ERROR_OP(int code) {
  if (code == 0) return 0;
  // Code 4 stops the parse only when error_status is negative; a positive status lets it run on,
  // so that later errors are reported too.
  if (code == 4) return error_status() < 0 ? 1 : 0;
  return 1;
}

int zelParserClass::beginParse() {
  if (maker) maker->beginParseUnconditional();
  return 0;
}

int zelParserClass::ParserAction_PRS_BEGIN() {
  errorCode = beginParse();
  return fzel_return(errorCode);
}

int zelParserClass::endOfParse(EPARSE_TYPE parseMode) {
  int result = 0;
  if (parseMode == 0 || parseMode == 1) {
    if (maker && maker->defineCache) {
      std::vector<DefineTable*> all;
      maker->defineCache->get_all(all, 8);
      // put_def has already fed ID and KEY rows to searchDefs. Every listed definition must follow
      // before the single exeKeyIndex, so this waits for the end of the parse.
      for (DefineTable* d : all) searchDefs->setRefKeyIndex(d);
      searchDefs->exeKeyIndex();
      searchDefs->clean();
    }
    if (maker && maker->fileStream) maker->fileStream->callAtEndOfFirstParse();
  } else if (parseMode == 3) {
    // Any failure becomes -1, because ParserAction_ERROR_OP could let a 4 pass.
    result = readContinuous() != 0 ? -1 : 0;
  }
  if (maker && maker->endParseUnconditional(unitMessage)) yyyywarning(unitMessage.c_str());
  return result;
}

int zelParserClass::errorEndParse(EPARSE_TYPE) {
  if (maker) maker->cancel();
  return 0;
}

int zelParserClass::ParserAction_PRS_FINISH() {
  // One recorded error, even one that did not stop the parse, cancels the whole build here.
  if (error_status() != 0) {
    errorEndParse(mode);
    return error_status();
  }
  errorCode = endOfParse(mode);
  if (ParserAction_ERROR_OP(errorCode) == 1) return 1;
  // endOfParse may itself have recorded errors, so the status is read again.
  return error_status();
}

int zelParserClass::fzel_begin_record(const char* label) {
  if (error_status() == 0 && maker) maker->newRecordUnconditional(label);
  return 0;
}

int zelParserClass::fzel_end_record(EPARSE_TYPE) {
  // An error inside a record leaves it open; the build then ends through errorEndParse.
  if (error_status() == 0 && maker) maker->endRecordUnconditional();
  return 0;
}

int zelParserClass::put_def(std::vector<DefineSetTable>& rows) {
  if (rows.empty()) return 0;
  int mark = 0;
  // Only the first two rows are asked, but the mark goes to every row: with flags 0, 1, 0 all
  // three end as 1, and none gets a unit dimension below.
  for (std::size_t i = 0; i < rows.size() && i < 2; ++i)
    if (!rows[i].flags.empty() && rows[i].flags[0] != 0) mark = 1;
  bool haveId = false;
  bool haveKey = false;
  for (DefineSetTable& row : rows) {
    if (row.type == 10 || row.type == 12) {
      row.strAttrs.resize(1);
      // Only a row without ownerClass counts as the ID or KEY of the class itself, so only such
      // rows are limited to one of each and may not be arrays. The others name their owner class
      // and may repeat.
      if (row.ownerClass.empty()) {
        if (row.type == 10 && haveId) {
          yyyyerror("ID is defined twice in a class");
          return 4;
        }
        if (row.type == 12 && haveKey) {
          yyyyerror("KEY is defined twice in a class");
          return 4;
        }
        if (futl_is_last_array_type(row.path.c_str())) {
          yyyyerror("KEY/ID is defined as an array type");
          return 4;
        }
        (row.type == 10 ? haveId : haveKey) = true;
        row.strAttrs[0] = row.mainName;
      } else {
        row.strAttrs[0] = row.ownerClass;
      }
      searchDefs->setDataKeyIndex(static_cast<E_DATA_TYPE>(row.type), row.strAttrs[0].c_str(), row.path.c_str());
    }
    if (row.flags.empty()) row.flags.push_back(0);
    row.flags[0] = static_cast<unsigned char>(mark);
    if (mark == 0 && fcmgr_number_datatype(row.type) && row.units.size() == 1 && !row.units[0].empty() && maker &&
        maker->unitInterface) {
      const float* dim = maker->unitInterface->getUnitDimension(row.units[0].c_str());
      // An unknown unit is only a warning: the row is still stored, without unitDim.
      if (dim == nullptr) {
        yyyywarning(("Cannot recognize as a unit:[" + row.units[0] + "]").c_str());
      } else {
        row.unitDim.assign(dim, dim + 9);
      }
    }
  }
  if (maker && maker->putDefs(rows, nullptr)) return 0;
  // The cache refused the rows (a type that holds no values, such as a pointer, or a used id):
  // say which definition, rather than ending the parse without a word.
  yyyyerror(makeErrorMessage("Data definition cannot be stored[%s]", rows.front().path.c_str()));
  return -1;
}

// fixedSizesKnown holds 0 for not yet looked up, 1 for no fixed size and 2 for sizes kept in
// fixedSizes. The first value of an id settles this for good, so its sizes must be final by then.
// maker must not be null.
bool zelParserClass::withinFixedSizes(int id, const std::vector<unsigned int>& index) {
  if (id < 0) return true;
  const auto slot = static_cast<std::size_t>(id);
  if (slot >= fixedSizesKnown.size()) fixedSizesKnown.resize(slot + 1, 0);
  if (fixedSizesKnown[slot] == 1) return true;
  if (fixedSizesKnown[slot] == 0) {
    std::vector<std::pair<unsigned int, unsigned int>> sizes;
    DefineTable* def = nullptr;
    if (maker->defineCache != nullptr) maker->defineCache->get_def(id, &def);
    for (const DefineTable* t = def; t != nullptr; t = t->parent) {
      // The index covers the enclosing arrays too, so own level i sits at first + i. With a parent
      // of size 3 at level 0 and an item of size 2 at level 1, index {2, 2} is refused, since 2 >=
      // 2 at level 1.
      const unsigned first = t->parts == nullptr ? 0 : t->parts[t->structLevel].firstLevel;
      for (unsigned i = 0; i < t->ownLevelCount(); ++i) {
        const unsigned size = t->getSpecAsizeNumber(i);
        if (size > 0) sizes.emplace_back(first + i, size);
      }
    }
    fixedSizesKnown[slot] = sizes.empty() ? 1 : 2;
    if (sizes.empty()) return true;
    fixedSizes[id] = std::move(sizes);
  }
  for (const auto& [level, size] : fixedSizes[id]) {
    if (level < index.size() && index[level] >= size) return false;
  }
  return true;
}

int zelParserClass::refuseBeyondSize(int id, const std::vector<unsigned int>& index) {
  // Names the array whose level overflowed (the outermost one), not the item the value was for.
  DefineTable* def = nullptr;
  if (maker->defineCache != nullptr) maker->defineCache->get_def(id, &def);
  const char* named = def != nullptr ? def->path : "";
  // The kept sizes carry no path, so the definitions are walked again. The walk goes outwards and
  // each hit overwrites the last, which leaves the outermost.
  for (const DefineTable* t = def; t != nullptr; t = t->parent) {
    const unsigned first = t->parts == nullptr ? 0 : t->parts[t->structLevel].firstLevel;
    for (unsigned i = 0; i < t->ownLevelCount(); ++i) {
      const unsigned size = t->getSpecAsizeNumber(i);
      if (size > 0 && first + i < index.size() && index[first + i] >= size) named = t->path;
    }
  }
  yyyyerror(makeErrorMessage("Data beyond the array size[%s]", named));
  return 4;
}

namespace {

// The first member below item that holds one value per element, past members that are arrays of
// their own (they are left empty); null when every member is such an array.
DzelEntityStructureData* firstValueMember(const DzelEntityStructureData& item) {
  for (DzelEntityStructureData* member : item.children) {
    if (member->levelCount > 0) continue;
    if (member->children.empty()) return member;
    // A structure holding nothing but arrays yields null, and the search goes on with its next
    // sibling.
    if (DzelEntityStructureData* below = firstValueMember(*member)) return below;
  }
  return nullptr;
}

}  // namespace

int zelParserClass::registerEmptyElement(DzelEntityStructureData* first) {
  if (error_status() != 0 || maker == nullptr || first == nullptr || first->parent == nullptr) return 0;
  // The element counts through a value member stored without a value.
  DzelEntityStructureData* leaf = firstValueMember(*first->parent);
  if (leaf == nullptr) return 0;
  // fetcheArrayIndex works from currentEntity, so the leaf stands in for it during that one call
  // and the parse position is put back before any return.
  DzelEntityStructureData* const current = structRoot.currentEntity;
  structRoot.currentEntity = leaf;
  std::vector<unsigned int>& index = fetcheArrayIndex(indexPool);
  structRoot.currentEntity = current;
  if (!withinFixedSizes(leaf->defineId, index)) return refuseBeyondSize(leaf->defineId, index);
  const unsigned r = static_cast<unsigned>(lexer->recordNumber() + 1);
  return maker->putNull(leaf->defineId, index, r) ? 0 : 4;
}

int zelParserClass::registerData(int id, DYYLVAL& value) {
  // After an error values are dropped with 0, so that the grammar can go on.
  if (error_status() != 0) return 0;
  if (maker == nullptr) return 4;
  std::vector<unsigned int>& index = fetcheArrayIndex(indexPool);
  // A value past a fixed size would be stored where no size counts it: the data are refused.
  if (!withinFixedSizes(id, index)) return refuseBeyondSize(id, index);
  const unsigned r = static_cast<unsigned>(lexer->recordNumber() + 1);
  bool stored;
  switch (value.kind) {
    case 1: stored = maker->putData(id, index, static_cast<long>(value.integer), r); break;
    case 2: stored = maker->putData(id, index, value.real, r); break;
    case 3: stored = maker->putData(id, index, value.text, r); break;
    // An unknown kind gives 101, which ParserAction_ERROR_OP turns into a stop.
    default: return 101;
  }
  if (stored) ++valuesStored;
  return stored ? 0 : 4;
}
