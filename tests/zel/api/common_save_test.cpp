// A put into the common part of a file of records, saved: the manager goes on with the records where
// the new file holds them, in the text and the binary form, through further saves of the common
// part, a record's put and a record another writer appends.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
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
  // text written as a.zel, and converted to b.zlb when binary: the file's path, "" when the
  // conversion fails.
  std::string inForm(const std::string& text, bool binary) const {
    const std::string source = write("a.zel", text);
    if (!binary) return source;
    std::string message;
    BinaryConvert convert;
    const bool converted = convert.convert(source.c_str(), path("b.zlb").c_str(), 0, message, -1, nullptr, nullptr);
    EXPECT_TRUE(converted) << message;
    return converted ? path("b.zlb") : "";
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
    const std::string file = inForm(text, binary);
    ASSERT_FALSE(file.empty()) << binary;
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

// A record saved with its text longer, shorter, emptied or given a new item, in the first, a middle or
// the last record, and then the common part saved by the same open: both saves go through, the file
// is what a fresh open of it writes back, and the open reads every record as the fresh one does.
TEST_F(CommonSave, AfterARecordSaveThatMovedTheRecordsAfterIt) {
  constexpr int kRecords = 3;
  std::string text = "\\begin{def}\nD0:double;\nR[]:double;\n\\end{def}\n\n\\begin{data}\nD0:1.0\n\\end{data}\n";
  for (int r = 0; r < kRecords; ++r) {
    text += "\n\\begin{record}{\"#" + std::to_string(r) + "\"}\n\\begin{data}\nR[]:[" + std::to_string(r) +
            ".5 0.25 ]\n\\end{data}\n\\end{record}\n";
  }
  const auto values = [](ZELManager& z, int record) {
    std::vector<double> row;
    std::ostringstream out;
    out << (z.jump(record) && z.getArray(std::string("R[]"), row) ? "R" : "no R");
    for (const double v : row) out << ' ' << v;
    double d = 0;
    if (z.get(std::string("D0"), d, INDEX())) out << " D0 " << d;
    return out.str();
  };
  struct Edit {
    const char* name;
    int row;  // values put into R[]; -1: D0 put into the record instead
  };
  for (const bool binary : {false, true}) {
    for (const int record : {0, 1, kRecords - 1}) {
      for (const Edit edit : {Edit{"longer", 5}, Edit{"shorter", 1}, Edit{"emptied", 0}, Edit{"new item", -1}}) {
        const std::string at = std::string(binary ? "binary " : "text ") + edit.name + " record " +
                               std::to_string(record);
        const std::string file = inForm(text, binary);
        ASSERT_FALSE(file.empty()) << binary;
        ZELManager z(file, 0);
        ASSERT_TRUE(z.jump(record)) << at;
        ASSERT_TRUE(edit.row < 0 ? z.put(std::string("D0"), 7.0)
                                 : z.putArray(std::string("R[]"), std::vector<double>(edit.row, 1.25)))
            << at;
        // The saves say nothing: the check read of a new file indexed from a stale place would
        // warn of a record cut short.
        testing::internal::CaptureStderr();
        bool saved = z.write();
        // Twice: the first common save's moved index must be right for the second.
        for (const double d : {2.0, 3.0}) saved = saved && z.jump(-1) && z.put(std::string("D0"), d) && z.write();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << at;
        ASSERT_TRUE(saved) << at;
        ZELManager fresh(file, 0);
        ASSERT_EQ(fresh.totalRecord(), static_cast<unsigned>(kRecords)) << at;
        ASSERT_EQ(z.totalRecord(), static_cast<unsigned>(kRecords)) << at;
        EXPECT_NE(values(fresh, -1).find(" D0 3"), std::string::npos) << at;
        for (int r = -1; r < kRecords; ++r) EXPECT_EQ(values(z, r), values(fresh, r)) << at << " record " << r;
        const std::string copy = path(binary ? "copy.zlb" : "copy.zel");
        ASSERT_TRUE(fresh.write(copy)) << at;
        EXPECT_EQ(read(file), read(copy)) << at;
      }
    }
  }
}

}  // namespace
