// A read handle on one definition's values in the structure cache: bound once to a definition path,
// it gives the array's sizes, converts between index vectors and flat sequence numbers, and reads
// elements one by one converted to the type the caller asks for. It never changes values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zel/define/function_option.h"
#include "zel/manager/manager_options.h"
#include "zel/structure/core_value_types.h"
#include "zel/util/data_types.h"

class DefineCache;
class DefineTable;
class StructureCacheOperation;
namespace CacheUtilCore {
class StructureCacheComponent;
}

// Pointer kind of an element read; accepted for its place in the call and not used.
enum E_POINTER_TYPE : int { E_POINTER_NONE = 0 };

class CacheDataObject {
 public:
  CacheDataObject();
  CacheDataObject(const char* path, unsigned int record, DefineCache* definitions, StructureCacheOperation* store,
                  E_FUNCTION_OPTION option);
  ~CacheDataObject() = default;
  CacheDataObject(const CacheDataObject&) = delete;
  CacheDataObject& operator=(const CacheDataObject&) = delete;

  void initialize();
  void clear() { initialize(); }
  bool createObject(const char* path, unsigned int record, DefineCache* definitions, StructureCacheOperation* store,
                    E_FUNCTION_OPTION option, unsigned int* recordOut = nullptr);

  unsigned int fullDim() const;
  unsigned int fullSize();
  E_DATA_TYPE type(const char** typeName = nullptr) const;
  unsigned int get_array_size(const std::vector<unsigned int>& index, bool flag);
  unsigned int get_array_size(const std::vector<int>& index, bool flag);
  bool get_start_index(const std::vector<unsigned int>& given, std::vector<unsigned int>& start) const;
  bool index_to_sequence(const std::vector<unsigned int>& index, unsigned int& sequence);
  bool sequence_to_index(unsigned int sequence, std::vector<unsigned int>& index);

  // Raw reads: the definition's kind on success, 0 otherwise.
  int getUnion(const std::vector<unsigned int>& index, CacheUtilCore::CoreCacheUnionType& value, bool& set);
  int getUnion(unsigned int sequence, CacheUtilCore::CoreCacheUnionType& value, bool& set);

  bool getValue(unsigned int sequence, short& out);
  bool getValue(unsigned int sequence, int& out);
  bool getValue(unsigned int sequence, long& out);
  bool getValue(unsigned int sequence, float& out);
  bool getValue(unsigned int sequence, double& out);
  bool getValue(unsigned int sequence, const char** out);
  bool getValue(unsigned int sequence, std::string& out);

  // Reads count elements from sequence first on into out, as getValue(sequence, double&) of each in
  // turn would: the number read (elements past the stored values are not), or -1, with nothing
  // read, when the bound section does not hold its reals as doubles.
  long readDoubles(unsigned int first, unsigned int count, double* out);
  // The same, appended to out.
  long readDoubles(unsigned int first, unsigned int count, std::vector<double>& out);

  bool get(const std::vector<unsigned int>& index, float& out, E_POINTER_TYPE = E_POINTER_NONE);
  bool get(const std::vector<unsigned int>& index, double& out, E_POINTER_TYPE = E_POINTER_NONE);
  bool get(const std::vector<unsigned int>& index, int& out, E_POINTER_TYPE = E_POINTER_NONE);
  bool get(const std::vector<unsigned int>& index, std::string& out, E_POINTER_TYPE = E_POINTER_NONE);

  // Searches the bound section for an element equal to value; a hit fills the index.
  bool find(int value, std::vector<unsigned int>& index);

  // Whether a section the object reads from holds its item at all (see StructureCacheOperation::holdsItem).
  bool holdsItem() const;

  DefineTable* definition() const { return definition_; }
  unsigned int elementCount() const { return count_; }
  unsigned int sectionNumber() const { return section_; }
  E_FUNCTION_OPTION option() const { return option_; }

 private:
  // One element as a number: false for kinds outside 2..15 or a failed read.
  template <class T>
  bool number(bool ok, const CacheUtilCore::CoreCacheUnionType& value, bool set, T& out) const;
  void checkWork();

  DefineTable* definition_ = nullptr;
  StructureCacheOperation* store_ = nullptr;
  CacheUtilCore::StructureCacheComponent* component_ = nullptr;
  unsigned int count_ = 0;
  unsigned int section_ = 0;
  E_FUNCTION_OPTION option_ = 4;
  std::unique_ptr<std::vector<unsigned int>> work_;
};
