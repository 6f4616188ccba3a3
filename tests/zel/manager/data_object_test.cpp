// Cache data object: binding rules, element conversions to numbers and text, index helpers, the
// section a global definition binds to, and the value search.
#include "zel/manager/cache_data_object.h"

#include <gtest/gtest.h>

#include "manager_fixture.h"

namespace {

using namespace managertest;

// Writes values through a cache manager, binds a data object to a definition path and reads the
// values back through the object. Binding comes first, because element access, index arithmetic
// and search all work on the item that was bound. Elements are addressed either by a sequence
// number, as getValue does, or by an index list, as get does. One object can be bound again and
// again, each time to another path.
class DataObject : public ::testing::Test {
 protected:
  void SetUp() override {
    load(m, {{"d[]", "double"},
             {"i[]", "int"},
             {"s[]", "short"},
             {"t[]", "string"},
             {"atom", "Atom"},
             {"g[]", "int", {0, 1}},
             {"m[][][]", "int"},
             {"st[]", "~"},
             {"st[].x", "int"}});
  }
  // Returns whether the path could be bound. The record number is not asked for, hence the null
  // last argument.
  bool bind(CacheDataObject& obj, const char* path, E_FUNCTION_OPTION option = 4) {
    return m.getObject(path, obj, option, nullptr);
  }
  CacheManager m;
};

TEST_F(DataObject, NumbersAreConvertedByKind) {
  ASSERT_TRUE(m.setDouble("d[]", {0}, -2.75, 0, false));
  ASSERT_TRUE(m.setDouble("d[]", {1}, 3.5, 0, false));
  CacheDataObject obj;
  ASSERT_TRUE(bind(obj, "d[]"));
  EXPECT_EQ(obj.elementCount(), 2u);
  int i = 0;
  EXPECT_TRUE(obj.getValue(0, i));
  // Fractions are cut, not rounded: -2.75 gives -2 and 3.5 gives 3.
  EXPECT_EQ(i, -2);  // toward zero
  short s = 0;
  EXPECT_TRUE(obj.getValue(1, s));
  EXPECT_EQ(s, 3);
  double d = 0;
  EXPECT_TRUE(obj.getValue(1, d));
  EXPECT_EQ(d, 3.5);
  std::string text = "x";
  // getValue does not turn a number into a std::string: it fails and empties the text. get does
  // convert, as the next read shows.
  EXPECT_FALSE(obj.getValue(0, text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(obj.get({1}, text));
  EXPECT_EQ(text, "3.5");
  EXPECT_FALSE(obj.getValue(5, d));  // no such element

  ASSERT_TRUE(m.setInt("i[]", {0}, 70000, 0));
  // Writing element 2 makes the array three long and leaves element 1 without a value.
  ASSERT_TRUE(m.setInt("i[]", {2}, 9, 0));
  ASSERT_TRUE(bind(obj, "i[]"));
  EXPECT_TRUE(obj.getValue(0, s));
  // Only the low 16 bits survive: 70000 - 65536 = 4464. The read still returns true, so a caller
  // gets no sign of the loss.
  EXPECT_EQ(s, static_cast<short>(70000 & 0xFFFF));
  i = 5;
  EXPECT_TRUE(obj.getValue(1, i));  // a null element reads as 0
  EXPECT_EQ(i, 0);
  EXPECT_TRUE(obj.get({1}, text));
  EXPECT_EQ(text, "0");
  float f = 0;
  EXPECT_TRUE(obj.get({2}, f));
  EXPECT_EQ(f, 9.0f);

  ASSERT_TRUE(m.setShort("s[]", {0}, -7, 0));
  ASSERT_TRUE(bind(obj, "s[]"));
  long l = 0;
  EXPECT_TRUE(obj.getValue(0, l));
  EXPECT_EQ(l, -7);
}

TEST_F(DataObject, TextsAndKindsOutsideTheReadableRange) {
  // Writing only element 1 leaves element 0 in place as a null element, which is read below.
  ASSERT_TRUE(m.setString("t[]", {1}, "abc", 0));
  CacheDataObject obj;
  ASSERT_TRUE(bind(obj, "t[]"));
  const char* p = nullptr;
  EXPECT_TRUE(obj.getValue(1, &p));
  EXPECT_STREQ(p, "abc");
  EXPECT_TRUE(obj.getValue(0, &p));  // null element: the empty text
  EXPECT_STREQ(p, "");
  int i = 3;
  // Reading a text as a number succeeds and gives 0, so the result alone does not show that
  // nothing was converted.
  EXPECT_TRUE(obj.getValue(1, i));
  EXPECT_EQ(i, 0);

  // Text reads of number kinds give nothing.
  ASSERT_TRUE(m.setDouble("d[]", {0}, 1.0, 0, false));
  ASSERT_TRUE(bind(obj, "d[]"));
  EXPECT_FALSE(obj.getValue(0, &p));
  // The failed read also clears the pointer, which still held a text from the earlier binding.
  EXPECT_EQ(p, nullptr);
}

TEST_F(DataObject, BindingNeedsAValueHolder) {
  CacheDataObject obj;
  EXPECT_FALSE(bind(obj, "atom"));  // a class-typed item holds no values
  EXPECT_FALSE(bind(obj, "nothing"));
  // After a failed binding the object reports no dimensions and no type.
  EXPECT_EQ(obj.fullDim(), 0u);
  EXPECT_EQ(obj.type(), E_TYPE_NONE);
  // The path d[] can be bound through the manager, so the refusal comes from the arguments beside
  // it.
  EXPECT_FALSE(obj.createObject("d[]", 0, nullptr, m.getStructureCache(), 4, nullptr));
  ASSERT_TRUE(bind(obj, "st[].x"));
  const char* name = nullptr;
  EXPECT_EQ(obj.type(&name), E_TYPE_INT);
  EXPECT_STREQ(name, "int");
  // The one dimension comes from st[], as x has no brackets of its own.
  EXPECT_EQ(obj.fullDim(), 1u);
}

TEST_F(DataObject, StartIndexIsPaddedOrCut) {
  CacheDataObject obj;
  ASSERT_TRUE(bind(obj, "m[][][]"));
  std::vector<unsigned> start;
  EXPECT_TRUE(obj.get_start_index({2}, start));
  EXPECT_EQ(start, (std::vector<unsigned>{2, 0, 0}));
  // An index that is too long gives false, yet start is still filled with the first three entries.
  EXPECT_FALSE(obj.get_start_index({1, 2, 3, 4}, start));
  EXPECT_EQ(start, (std::vector<unsigned>{1, 2, 3}));
}

TEST_F(DataObject, IndexSequenceAndSizes) {
  ASSERT_TRUE(m.setInt("m[][][]", {1, 1, 2}, 5, 0));
  CacheDataObject obj;
  ASSERT_TRUE(bind(obj, "m[][][]"));
  // Writing at {1, 1, 2} makes the innermost array under {1, 1} three elements long.
  EXPECT_EQ(obj.get_array_size(std::vector<int>{1, 1}, false), 3u);
  unsigned seq = 0;
  ASSERT_TRUE(obj.index_to_sequence({1, 1, 2}, seq));
  std::vector<unsigned> index;
  // The sequence number itself is not compared; what counts is that both conversions undo each
  // other and that getValue finds the element by it.
  ASSERT_TRUE(obj.sequence_to_index(seq, index));
  EXPECT_EQ(index, (std::vector<unsigned>{1, 1, 2}));
  int v = 0;
  EXPECT_TRUE(obj.getValue(seq, v));
  EXPECT_EQ(v, 5);
}

TEST_F(DataObject, GlobalDefinitionBindsToTheCommonPart) {
  ASSERT_TRUE(m.setInt("g[]", {0}, 42, 0));
  ASSERT_TRUE(m.setInt("i[]", {0}, 1, 0));
  // Switching to record 3 between the two writes to i[] gives each record its own value, so
  // reading 2 below shows which one was bound.
  showRecord(m, 3);
  ASSERT_TRUE(m.setInt("i[]", {0}, 2, 0));
  CacheDataObject obj;
  unsigned record = 99;
  ASSERT_TRUE(m.getObject("g[]", obj, 4, &record));
  // The object was asked for with option 4 but reports 1, the part that a global definition is
  // bound to. Its record number is then 0.
  EXPECT_EQ(obj.option(), 1u);
  EXPECT_EQ(record, 0u);
  int v = 0;
  EXPECT_TRUE(obj.getValue(0, v));
  EXPECT_EQ(v, 42);
  // A record's own item reports the record it lies in.
  ASSERT_TRUE(m.getObject("i[]", obj, 4, &record));
  EXPECT_EQ(obj.sectionNumber(), 1u);
  EXPECT_EQ(record, 3u);
  EXPECT_TRUE(obj.getValue(0, v));
  EXPECT_EQ(v, 2);
}

TEST_F(DataObject, FindFillsTheIndexOfTheFirstEqualElement) {
  CacheDataObject obj;
  std::vector<unsigned> index{7};
  ASSERT_TRUE(bind(obj, "i[]"));
  EXPECT_TRUE(obj.find(3, index));  // empty array
  EXPECT_EQ(index, std::vector<unsigned>{7});
  // Stores 0, 1, 0, 1, so the value 1 stands at 1 and 3 and the search must stop at the first.
  for (unsigned k = 0; k < 4; ++k) ASSERT_TRUE(m.setInt("i[]", {k}, static_cast<int>(k % 2), 0));
  ASSERT_TRUE(bind(obj, "i[]"));
  EXPECT_TRUE(obj.find(1, index));
  EXPECT_EQ(index, std::vector<unsigned>{1});
  index = {7};
  // As true does not mean found, a caller has to preset the index and see whether it changed.
  EXPECT_TRUE(obj.find(9, index));  // not found: true, index untouched
  EXPECT_EQ(index, std::vector<unsigned>{7});
}

}  // namespace
