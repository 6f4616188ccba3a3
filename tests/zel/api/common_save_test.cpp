// A put into the common part of a file of records, saved: the manager goes on with the records where
// the new file holds them, in the text and the binary form, through further saves of the common
// part, a record's put and a record another writer appends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"

namespace {

class CommonSave : public ApiFiles {
 protected:
  static int tOf(ZELManager& z, int record) {
    int t = -1;
    return z.jump(record) && z.get(std::string("t"), t, INDEX()) ? t : -999;
  }
  // The manager held over the saves reads what a fresh open of file reads: the records' values, their
  // bytes as the file holds them, the definitions, and the common part as written.
  static void expectAsOpened(ZELManager& held, const std::string& file, int records, const std::string& name) {
    ZELManager fresh(file, 0);
    ASSERT_EQ(static_cast<int>(held.totalRecord()), records) << name;
    ASSERT_EQ(static_cast<int>(fresh.totalRecord()), records) << name;
    for (const int r : {0, 1, records / 2, records - 1}) {
      std::string a, b;
      EXPECT_EQ(tOf(held, r), tOf(fresh, r)) << name << " record " << r;
      ASSERT_TRUE(held.savedRecordBytes(r, a, true) && fresh.savedRecordBytes(r, b, true)) << name << " record " << r;
      EXPECT_EQ(a, b) << name << " record " << r;
    }
    std::string a, b;
    ASSERT_TRUE(held.savedDefinitionBytes(a) && fresh.savedDefinitionBytes(b)) << name;
    EXPECT_EQ(a, b) << name;
    EXPECT_EQ(held.savedCommonAsWritten(), fresh.savedCommonAsWritten()) << name;
    std::string text;
    EXPECT_TRUE(held.jump(-1) && held.get(std::string("run.name"), text, INDEX()) && text == name) << name;
  }
};

TEST_F(CommonSave, RecordsStandWhereTheNewFileHoldsThem) {
  // The common part spelled over more lines than the writer gives it, with a comment it drops.
  std::string text =
      "\\begin{def}\nrun:{name:string seed:int}\nt:int;\n\\end{def}\n\n\\begin{data}\n// by hand\nrun:{\n\"a\",\n7}\n"
      "\\end{data}\n";
  constexpr int kRecords = 30;
  for (int r = 0; r < kRecords; ++r) {
    text += "\n\\begin{record}{\"#" + std::to_string(r) + "\"}\n\\begin{data}\nt:" + std::to_string(r) +
            "\n\\end{data}\n\\end{record}\n";
  }
  for (const bool binary : {false, true}) {
    const std::string source = write("a.zel", text);
    std::string file = source;
    if (binary) {
      file = path("b.zlb");
      std::string message;
      BinaryConvert convert;
      ASSERT_TRUE(convert.convert(source.c_str(), file.c_str(), 0, message, -1, nullptr, nullptr)) << message;
    }
    auto z = std::make_unique<ZELManager>(file, 0);
    // Longer, then empty, then as long as before.
    for (const std::string name : {"a name much longer than the one before", "", "b"}) {
      ASSERT_TRUE(z->jump(-1) && z->put(std::string("run.name"), name, INDEX()) && z->write()) << binary;
      expectAsOpened(*z, file, kRecords, name);
    }
    ASSERT_TRUE(z->jump(12) && z->put(std::string("t"), -12, INDEX()) && z->write()) << binary;
    EXPECT_EQ(tOf(*z, 12), -12) << binary;
    {
      ZELManager other(file, 0);
      other.newRecord();
      ASSERT_TRUE(other.put(std::string("t"), kRecords, INDEX()) && other.write()) << binary;
    }
    EXPECT_EQ(tOf(*z, kRecords), kRecords) << binary;
    expectAsOpened(*z, file, kRecords + 1, "b");
  }
}

}  // namespace
