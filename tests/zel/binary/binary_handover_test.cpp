// Data files with a binary part read end to end through the cache manager: a text file converted to
// binary form opens and reads back value by value by record number and by label, binary files
// converted back to text (whole or with divided records) read back with the same values, and damaged
// binary parts fail cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "tests/zel/binary/binary_fixture.h"
#include "zel/binary/binary_convert.h"
#include "zel/binary/binary_input.h"
#include "zel/manager/cache_manager.h"

using namespace bintest;

namespace {

const char* kText =
    "\\begin{def}\n"
    "n : int\n"
    "x : double\n"
    "s : string\n"
    "v[] : int\n"
    "\\end{def}\n"
    "\\begin{data}\n"
    "n : 5\n"
    "x : -2.5\n"
    "s : \"hello\"\n"
    "v[] : [1, 2, 3]\n"
    "\\end{data}\n"
    "\\begin{record}{\"r1\"}\n\\begin{data}\nn : 10\ns : \"one\"\n\\end{data}\n\\end{record}\n"
    "\\begin{record}{\"r2\"}\n\\begin{data}\nn : 20\nx : 0.125\nv[] : [7, 8]\n\\end{data}\n\\end{record}\n"
    "\\begin{record}{\"r3\"}\n\\begin{data}\nn : 30\ns : \"three\"\n\\end{data}\n\\end{record}\n";

const std::string kMarker("\\begin{binary}");

// Runs a read and hands back its message ("" for none), freeing it.
template <class F>
std::string run(F read, bool& ok) {
  char* text = nullptr;
  ok = read(&text);
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

// A data file opened through the cache manager, with the values of the current record.
struct Opened {
  CacheManager m;
  bool ok = false;
  std::string message;

  explicit Opened(const std::string& path) {
    bool lock = false;
    if (!m.file(path.c_str(), lock, false, nullptr)) return;
    message = run([&](char** t) { return m.readFile(t); }, ok);
  }
  bool read(int publicRecord) {
    bool done = false;
    message = run([&](char** t) { return m.readRec(publicRecord, t); }, done);
    return done;
  }
  bool read(const char* label) {
    bool done = false;
    message = run([&](char** t) { return m.readRec(label, t); }, done);
    return done;
  }
  unsigned records() {
    unsigned n = 0;
    m.getRecNum(n);
    return n;
  }
  // The record's own value (option 2), "-" when it holds none (a get of an unset scalar fails).
  std::string value(const char* path, std::vector<unsigned> index = {}, E_FUNCTION_OPTION option = 2) {
    bool set = false;
    std::string out;
    const std::string p = path;
    if (p == "x") {
      double d = 0;
      if (!m.getDouble(path, index, d, set, option)) return "-";
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%g", d);
      out = buffer;
    } else if (p == "s") {
      if (!m.getString(path, index, out, set, option)) return "-";
    } else {
      int i = 0;
      if (!m.getInteger(path, index, i, set, option)) return "-";
      out = std::to_string(i);
    }
    return set ? out : "-";
  }
};

// Every value of kText, common part and records, as the reader hands it back.
void expectAllValues(Opened& f, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(f.ok) << f.message;
  EXPECT_EQ(f.records(), 3u);
  EXPECT_EQ(f.value("n", {}, 1), "5");
  EXPECT_EQ(f.value("x", {}, 1), "-2.5");
  EXPECT_EQ(f.value("s", {}, 1), "hello");
  EXPECT_EQ(f.value("v[]", {2}, 1), "3");

  ASSERT_TRUE(f.read(0)) << f.message;
  EXPECT_EQ(f.value("n"), "10");
  EXPECT_EQ(f.value("s"), "one");
  EXPECT_EQ(f.value("x"), "-");
  ASSERT_TRUE(f.read("r3")) << f.message;
  unsigned current = 0;
  const char* label = nullptr;
  f.m.currentRec(current, &label);
  EXPECT_EQ(current, 3u);
  EXPECT_STREQ(label, "r3");
  EXPECT_EQ(f.value("n"), "30");
  EXPECT_EQ(f.value("s"), "three");
  ASSERT_TRUE(f.read(1)) << f.message;
  EXPECT_EQ(f.value("n"), "20");
  EXPECT_EQ(f.value("x"), "0.125");
  EXPECT_EQ(f.value("v[]", {1}), "8");
  EXPECT_EQ(f.value("s"), "-");
  // The common part read again after records is still the common part.
  ASSERT_TRUE(f.read(-1)) << f.message;
  EXPECT_EQ(f.value("n", {}, 1), "5");
  EXPECT_EQ(f.value("v[]", {0}, 1), "1");
}

// A converted file: the binary form of kText from the given public record on (-1: the common part too).
struct Converted {
  TempDir dir;
  std::string text, binary;
  explicit Converted(int fromRecord) : dir("handover"), text(dir / "in.zel"), binary(dir / "in.zlb") {
    writeFile(text, kText);
    BinaryConvert c;
    std::string message;
    EXPECT_TRUE(c.convertZEL(message, text.c_str(), binary.c_str(), 0, fromRecord, nullptr)) << message;
  }
};

class BinaryFileReading : public ::testing::TestWithParam<int> {};

TEST_P(BinaryFileReading, ValuesReadBackByNumberAndLabel) {
  Converted c(GetParam());
  const std::string bytes = readFile(c.binary);
  ASSERT_NE(bytes.find(kMarker), std::string::npos);
  // Records before the first binary one stay text.
  EXPECT_EQ(bytes.find("\"r1\"") != std::string::npos, GetParam() >= 1);
  Opened f(c.binary);
  expectAllValues(f, "binary from record " + std::to_string(GetParam()));
  const char* label = nullptr;
  ASSERT_TRUE(f.m.getRecLabel(2u, &label));
  EXPECT_STREQ(label, "r2");
  EXPECT_FALSE(f.read("r9"));
}

// -1: common part and every record binary; 1: the first record stays text, the others are binary.
INSTANTIATE_TEST_SUITE_P(FromRecord, BinaryFileReading, ::testing::Values(-1, 1));

// Records appended in binary form read back by label, also when a second session appends to a data
// file that already has a binary part (its opening parse reads only the binary header).
TEST(BinaryFileReading, AppendedRecordsReadBackByLabel) {
  TempDir dir("handover_append");
  const std::string data = dir / "data.zel";
  const std::string full(kText);
  const std::string defs = full.substr(0, full.find("\\begin{data}"));
  writeFile(data, defs);
  const char* names[] = {"a", "b"};
  for (int i = 0; i < 2; ++i) {
    const std::string t = dir / (std::string(names[i]) + ".zel").c_str();
    writeFile(t, defs + "\\begin{record}{\"" + names[i] + "\"}\n\\begin{data}\nn : " + std::to_string(i + 1) +
                     "\n\\end{data}\n\\end{record}\n");
    BinaryConvert c;
    std::string message;
    ASSERT_TRUE(c.setupConvert(data.c_str(), message)) << message;
    ASSERT_TRUE(c.execConvert(t.c_str(), message)) << message;
  }
  EXPECT_EQ(readFile(data).find(kMarker), readFile(data).rfind(kMarker));
  Opened f(data);
  ASSERT_TRUE(f.ok) << f.message;
  EXPECT_EQ(f.records(), 2u);
  ASSERT_TRUE(f.read("b")) << f.message;
  EXPECT_EQ(f.value("n"), "2");
  ASSERT_TRUE(f.read("a")) << f.message;
  EXPECT_EQ(f.value("n"), "1");
}

// A file changed on disk is read again whole before the wanted record is taken; a record of the
// binary part found by number or by label then becomes the loaded record.
TEST(BinaryFileReading, RecordOfAFileChangedOnDiskIsTakenFromTheBinaryPart) {
  struct Row {
    const char* label;  // null: by public number
    int publicRecord;
    unsigned core;
    const char* n;
  };
  for (const Row& row : {Row{"r2", 0, 2, "20"}, Row{nullptr, 2, 3, "30"}}) {
    SCOPED_TRACE(row.label ? row.label : "by number");
    Converted c(-1);
    Opened f(c.binary);
    ASSERT_TRUE(f.ok) << f.message;
    std::filesystem::last_write_time(c.binary,
                                     std::filesystem::last_write_time(c.binary) + std::chrono::seconds(10));
    ASSERT_TRUE(row.label ? f.read(row.label) : f.read(row.publicRecord)) << f.message;
    unsigned current = 0;
    f.m.currentRec(current, nullptr);
    EXPECT_EQ(current, row.core);
    EXPECT_EQ(f.value("n"), row.n);
    EXPECT_EQ(f.value("n", {}, 1), "5");
  }
}

// (mode, first binary record): mode 1 writes one text file, mode 2 writes the records into a
// directory beside it; the binary part holds everything or follows a text record.
class BinaryToText : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(BinaryToText, ConvertedTextReadsBackWithTheSameValues) {
  const auto [mode, from] = GetParam();
  Converted c(from);
  const std::string back = c.dir / (mode == 2 ? "back.lez" : "back.zel");
  BinaryConvert convert;
  std::string message;
  ASSERT_TRUE(convert.convertZEL(message, c.binary.c_str(), back.c_str(), mode, -1, nullptr)) << message;
  const std::string text = readFile(back);
  EXPECT_EQ(text.find(kMarker), std::string::npos) << text;
  EXPECT_EQ(text.find("\\link{") != std::string::npos, mode == 2) << text;
  Opened f(back);
  expectAllValues(f, "text of mode " + std::to_string(mode) + " from " + std::to_string(from));
}

INSTANTIATE_TEST_SUITE_P(Modes, BinaryToText, ::testing::Combine(::testing::Values(1, 2), ::testing::Values(-1, 1)));

// A binary part cut short or overwritten never crashes a reader: the open fails with a message or
// succeeds, and then every record reads; a conversion back to text fails cleanly or succeeds.
TEST(DamagedBinaryFile, CutOrOverwrittenPartsFailCleanly) {
  Converted c(-1);
  const std::string bytes = readFile(c.binary);
  const std::size_t start = bytes.find(kMarker) + kMarker.size();
  ASSERT_LT(start, bytes.size());
  std::vector<std::string> damaged;
  for (std::size_t cut = start; cut < bytes.size(); cut += 3) damaged.push_back(bytes.substr(0, cut));
  for (std::size_t at = start; at < bytes.size(); at += 2) {
    for (const char fill : {'\0', '\x7f', '\xff'}) {
      std::string b = bytes;
      b[at] = fill;
      damaged.push_back(b);
    }
  }
  const std::string path = c.dir / "damaged.zlb";
  const std::string back = c.dir / "damaged.zel";
  int failedOpens = 0, failedReads = 0;
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    writeFile(path, damaged[i]);
    {
      Opened f(path);
      if (!f.ok) {
        ++failedOpens;
        EXPECT_FALSE(f.message.empty());
      } else {
        // A record that cannot be read says so.
        for (int r = -1; r < static_cast<int>(f.records()); ++r) {
          if (!f.read(r)) {
            ++failedReads;
            EXPECT_FALSE(f.message.empty()) << r;
          }
        }
        f.read("r2");
      }
    }
    std::filesystem::remove(back);
    BinaryConvert convert;
    std::string message;
    convert.convertZEL(message, path.c_str(), back.c_str(), 1, -1, nullptr);
  }
  EXPECT_GT(failedOpens, 0);
  // The open checks every block's frame: what a read would refuse is refused there.
  EXPECT_EQ(failedReads, 0);
}

// A cut inside the last block keeps the records before it and says how far the part could be read.
TEST(DamagedBinaryFile, CollapsedTailIsAWarning) {
  Converted c(-1);
  const std::string bytes = readFile(c.binary);
  const std::size_t last = bytes.rfind("STEP");
  ASSERT_NE(last, std::string::npos);
  const std::string path = c.dir / "cut.zlb";
  writeFile(path, bytes.substr(0, last + 8));
  Opened f(path);
  ASSERT_TRUE(f.ok) << f.message;
  EXPECT_NE(f.message.find("Binary data after the 2-th record are collapsed."), std::string::npos) << f.message;
  EXPECT_EQ(f.records(), 2u);
  ASSERT_TRUE(f.read("r2")) << f.message;
  EXPECT_EQ(f.value("n"), "20");
}

// A part that is no binary part at all (header unreadable) fails the open with a message.
TEST(DamagedBinaryFile, GarbageAfterTheMarkerFailsTheOpen) {
  Converted c(-1);
  const std::string bytes = readFile(c.binary);
  const std::size_t start = bytes.find(kMarker) + kMarker.size();
  const std::string path = c.dir / "garbage.zlb";
  writeFile(path, bytes.substr(0, start) + std::string(1, '\0') + std::string(64, 'q'));
  Opened f(path);
  EXPECT_FALSE(f.ok);
  EXPECT_FALSE(f.message.empty());
}

// An error in the text before the binary part leaves the binary part unread, and the open fails.
TEST(DamagedBinaryFile, ErrorInTheTextLeavesTheBinaryPartUnread) {
  Converted c(1);
  std::string bytes = readFile(c.binary);
  const std::size_t at = bytes.find("n : 5\n");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 6, "n : \"five\"\n");
  const std::string path = c.dir / "bad_text.zlb";
  writeFile(path, bytes);
  Opened f(path);
  EXPECT_FALSE(f.ok);
  EXPECT_NE(f.message.find("Type mismatch"), std::string::npos) << f.message;
  EXPECT_NE(f.message.find("Unexpected error occurred in searching records,line"), std::string::npos) << f.message;
}

}  // namespace

// An edited record of the binary part is kept aside while other records are read, and reading it
// again gives the edited values, not those in the file.
TEST(BinaryFileReading, EditedRecordReadsBackFromItsKeptCopy) {
  Converted c(-1);
  Opened f(c.binary);
  ASSERT_TRUE(f.ok) << f.message;
  ASSERT_TRUE(f.read(1)) << f.message;
  ASSERT_TRUE(f.m.setInt("n", {}, 99, 2));
  ASSERT_TRUE(f.read(2)) << f.message;
  EXPECT_EQ(f.value("n"), "30");
  ASSERT_TRUE(f.read(1)) << f.message;
  EXPECT_EQ(f.value("n"), "99");
  EXPECT_EQ(f.value("x"), "0.125");
  ASSERT_TRUE(f.read("r2")) << f.message;
  EXPECT_EQ(f.value("n"), "99");

  // The common part edited the same way.
  ASSERT_TRUE(f.read(-1)) << f.message;
  ASSERT_TRUE(f.m.setInt("n", {}, 77, 1));
  ASSERT_TRUE(f.read(2)) << f.message;
  ASSERT_TRUE(f.read(-1)) << f.message;
  EXPECT_EQ(f.value("n", {}, 1), "77");
  EXPECT_EQ(f.value("x", {}, 1), "-2.5");
}

// A common part kept in a file of its own (an edited copy) is read from the position given for that
// file, not from where the data file keeps its common part.
TEST(BinaryFileReading, CommonPartOfAnotherFileIsReadFromItsGivenPosition) {
  Converted c(-1);
  Opened f(c.binary);
  ASSERT_TRUE(f.ok) << f.message;
  const std::string copy = c.dir / "common.bin";
  std::FILE* out = std::fopen(copy.c_str(), "w");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(f.m.getStructureCache()->writeBinaryData(0, nullptr, out, false));
  std::fclose(out);
  ASSERT_TRUE(f.m.setInt("n", {}, 77, 1));
  BinaryInput input;
  BinaryFileInfo info{copy.c_str(), 0, 0};
  ASSERT_TRUE(input.readBinaryRecord(info, f.m.getFileStream(), f.m.getStructureCache()));
  EXPECT_EQ(f.value("n", {}, 1), "5");
  // A position past the last block loads nothing and says so.
  BinaryFileInfo past{copy.c_str(), 1, static_cast<std::int64_t>(std::filesystem::file_size(copy))};
  EXPECT_FALSE(input.readBinaryRecord(past, f.m.getFileStream(), f.m.getStructureCache()));
}
