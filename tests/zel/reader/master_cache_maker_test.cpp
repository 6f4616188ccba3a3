// Cache builder: definitions into the definition cache and the structure cache, values into the common part
// and the record, array-size specifications and their messages at the end of a parse, value texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/zel/define/define_fixture.h"
#include "zel/define/master_cache_maker.h"
#include "zel/structure/structure_cache_data.h"
#include "zel/structure/structure_operation.h"

namespace {

// Gives every test its own MasterCacheMaker with createObject already run, since the helpers go
// straight to the maker's defineCache and operation.
class CacheBuilderTest : public testing::Test {
 protected:
  void SetUp() override { maker.createObject(); }

  // Builds a row whose single array-size specification names sizeName as the item that gives the
  // size. isClass sets the first flag byte to 1, which changes how an unresolved name is reported
  // at the end of the parse.
  DefineSetTable sized(const std::string& path, const std::string& type, const char* sizeName, bool isClass = false) {
    DefineSetTable r = makeRow(path, type, {static_cast<unsigned char>(isClass ? 1 : 0), 0});
    DefineArraySpec spec;
    spec.setName(sizeName);
    r.arraySpecs.push_back(spec);
    return r;
  }

  bool load(std::vector<DefineSetTable> rows, char** first = nullptr) { return maker.putDefs(rows, first); }

  // Reads through the operation object rather than the maker. It moves currentSlot to the given
  // slot and leaves it there, so a later check of currentSlot sees this change. The path must
  // already be defined, because its id is taken from the lookup result directly.
  int intValue(const char* path, const std::vector<unsigned>& index, int slot) {
    CacheUtilCore::CoreCacheUnionType v{};
    bool set = false;
    maker.operation->currentSlot = slot;
    EXPECT_TRUE(maker.operation->getData(def(*maker.defineCache, path)->id, index, v, set, CacheUtilCore::PriorityCurrent, nullptr));
    EXPECT_TRUE(set);
    return v.intValue;
  }

  MasterCacheMaker maker;
};

}  // namespace

TEST_F(CacheBuilderTest, StructureFamilyGetsComponentsUnderItsParent) {
  char* first = nullptr;
  ASSERT_TRUE(load({makeRow("p[]", "~"), makeRow("p[].x", "int"), makeRow("p[].y[]", "double")}, &first));
  EXPECT_STREQ(first, "p[]");
  auto* data = maker.operation->getCacheData();
  DefineTable* p = def(*maker.defineCache, "p[]");
  DefineTable* y = def(*maker.defineCache, "p[].y[]");
  ASSERT_NE(data->getComponent(p->id), nullptr);
  ASSERT_NE(data->getComponent(y->id), nullptr);
  EXPECT_EQ(y->parentId, p->id);
  // A type without a storage type ("*") is refused by the structure cache.
  EXPECT_FALSE(load({makeRow("q", "*")}));
  // A false result from putDefs does not mean that nothing was kept: the refused row is still in
  // the definition cache.
  EXPECT_NE(def(*maker.defineCache, "q"), nullptr);
}

TEST_F(CacheBuilderTest, ValuesGoToTheChosenSlotCutTo32Bits) {
  ASSERT_TRUE(load({makeRow("n", "int")}));
  const int id = def(*maker.defineCache, "n")->id;
  // 4294967297 is 2^32 + 1, so keeping the low 32 bits leaves 1. The literal needs a 64-bit long.
  EXPECT_TRUE(maker.putData(id, {}, 4294967297L, 0));
  EXPECT_EQ(intValue("n", {}, 0), 1);
  EXPECT_TRUE(maker.putData(id, {}, 7L, 1));
  // The intValue call above left the slot at 0, so the 1 seen here was set by putData.
  EXPECT_EQ(maker.operation->currentSlot, 1);
  EXPECT_EQ(intValue("n", {}, 1), 7);
  EXPECT_TRUE(maker.putConvertData(id, {}, "12", 0));
  EXPECT_EQ(intValue("n", {}, 0), 12);
  // Only n was loaded, so id 999 belongs to no definition and the value is refused.
  EXPECT_FALSE(maker.putData(999, {}, 1L, 0));
}

TEST_F(CacheBuilderTest, ArraySizeSpecificationsAtTheEndOfAParse) {
  ASSERT_TRUE(load({makeRow("n", "arraysize"), sized("v[]", "int", "n")}));
  std::string message = "untouched";
  // False means no errors here: n has the arraysize type that v[] asks for. The message is emptied
  // even so.
  EXPECT_FALSE(maker.endParseUnconditional(message));
  EXPECT_EQ(message, "");
  EXPECT_EQ(maker.defineCache->changeCount, 0);

  // Three outcomes in one parse: m exists but is an int, missing is not defined, and absent is not
  // defined either but is named by a class row, which adds no message.
  ASSERT_TRUE(load({makeRow("m", "int"), sized("w[]", "int", "m"), sized("u[]", "int", "missing"),
                    sized("c[]", "int", "absent", true)}));
  EXPECT_TRUE(maker.endParseUnconditional(message));
  EXPECT_EQ(message,
            "Array size specification error:m is not arraysize type.\n"
            "Not found the data name used for an array size:missing.\n");

  // A parse that added no definitions checks nothing and leaves the message alone.
  message = "kept";
  EXPECT_FALSE(maker.endParseUnconditional(message));
  EXPECT_EQ(message, "kept");
}

TEST_F(CacheBuilderTest, ValueTexts) {
  TDEF_DATAINFO_TYPE info{};
  info.set = 0;
  info.type = static_cast<E_DATA_TYPE>(7);
  EXPECT_EQ(maker.toString(info), "");
  info.set = 1;
  // The same 0.5 gives different texts by type: 7 writes the short form, 6 writes six decimals.
  info.value.dval = 0.5;
  EXPECT_EQ(maker.toString(info), "0.5");
  info.type = static_cast<E_DATA_TYPE>(6);
  EXPECT_EQ(maker.toString(info), "0.500000");
  info.type = static_cast<E_DATA_TYPE>(15);
  info.value.ival = -3;
  EXPECT_EQ(maker.toString(info), "-3");
  char text[] = "abc";
  info.type = static_cast<E_DATA_TYPE>(14);
  info.value.sval = text;
  EXPECT_EQ(maker.toString(info), "abc");
  // The expected text is left over from the call before, so this check depends on its place after
  // the string case.
  info.type = static_cast<E_DATA_TYPE>(21);
  EXPECT_EQ(maker.toString(info), "abc");  // no text for a structure: the buffer stays
}

// The maker is given only a definition cache, declared first so that it outlives the maker.
// createObject adds no file stream, and both parse entry points return false.
TEST(CacheBuilder, BindingConstructorOwnsNothing) {
  DefineCache cache;
  MasterCacheMaker maker(nullptr, nullptr, &cache, nullptr, nullptr, nullptr);
  maker.createObject();
  EXPECT_EQ(maker.owner, 0);
  EXPECT_EQ(maker.fileStream, nullptr);
  EXPECT_FALSE(maker.beginParseUnconditional());
  EXPECT_FALSE(maker.file("/nonexistent"));
}
