// A file read record by record, in the text and the binary form: a jump takes its record's bytes
// from the file, not a large window of it, and the file kept open between jumps is looked at before
// each one, so that a file appended to, cut or replaced by another file in between is still seen; a
// save of one record leaves an index that is the new file's.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api_files.h"
#include "tests/process_io.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"
#include "zel/manager/cache_manager.h"

namespace {

namespace fs = std::filesystem;

// Jumps about a file of `records` records (text its text form): each jump takes no more from the
// file than its record's text and the look at /proc/self/io itself, and check(z, r) finds its values.
template <class F>
void expectJumpsReadTheirRecords(const std::string& file, const std::string& text, int records, F&& check) {
  const std::uintmax_t recordText = fs::file_size(text) / static_cast<std::uintmax_t>(records);
  ZELManager z(file, 0);
  ASSERT_EQ(z.totalRecord(), static_cast<unsigned>(records));
  for (int r : {0, 150, records - 1, 1, 150}) {
    SCOPED_TRACE("record " + std::to_string(r));
    const long long before = testio::Bytes_read();
    ASSERT_TRUE(z.jump(r));
    const long long read = testio::Bytes_read() - before;
    check(z, r);
    EXPECT_LE(read, static_cast<long long>(recordText) + 2048);
  }
}

// Whether z jumps to record r: false when the jump fails, with a user error or false.
bool jumps(ZELManager& z, int r) {
  try {
    return z.jump(r);
  } catch (const std::exception&) {
    return false;
  }
}

class RecordReads : public ApiFiles, public ::testing::WithParamInterface<bool> {
 public:
  bool binary() const { return GetParam(); }
  // Waits until the files written are older than the file system's tick: a rewrite after it then
  // shows in their status-change time.
  static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(25)); }
  // The text file written, or its binary form beside it when that is the form under test.
  std::string inForm(const std::string& text, const std::string& name) {
    if (!binary()) return text;
    const std::string converted = path(name + ".zlb");
    std::string message;
    BinaryConvert convert;
    EXPECT_TRUE(convert.convert(text.c_str(), converted.c_str(), 0, message, -1, nullptr, nullptr)) << message;
    return converted;
  }
  // A data file in the form under test: records a = base + r, v[] of `values` doubles each.
  std::string dataFile(const std::string& name, int records, int base, int values) {
    write("def.zel", "\\begin{def}\nk:int\na:int\nv[]:double\n\\end{def}\n");
    const std::string text = path(name + ".zel");
    {
      ZELManager z(text, "def.zel", false);
      EXPECT_TRUE(z.put(std::string("k"), 7, INDEX()));
      for (int r = 0; r < records; ++r) {
        z.newRecord();
        EXPECT_TRUE(z.put(std::string("a"), base + r, INDEX()));
        std::vector<double> v(static_cast<std::size_t>(values));
        for (int i = 0; i < values; ++i) v[static_cast<std::size_t>(i)] = r + i / 7.0;
        EXPECT_TRUE(z.putArray(std::string("v[]"), v));
      }
      EXPECT_TRUE(z.write());
    }
    return inForm(text, name);
  }
};

// Far larger than the 256 KiB a scanner buffer holds; a record is about 2 KB as text.
TEST_P(RecordReads, AJumpReadsItsRecordsBytes) {
  const int records = 300;
  const std::string file = dataFile("big", records, 10, 100);
  ASSERT_GT(fs::file_size(file), 2u * 262144u / (binary() ? 4u : 1u));
  expectJumpsReadTheirRecords(file, path("big.zel"), records, [](ZELManager& z, int r) {
    EXPECT_EQ(z.intValue("a"), 10 + r);
    double last = 0;
    ASSERT_TRUE(z.get(std::string("v[]"), last, INDEX(99)));
    EXPECT_EQ(last, r + 99 / 7.0);
  });
}

// Records of about the size where a jump scans its record in a small buffer or in a large one, and
// far past it: every value read is the one written, by jump and by next.
TEST_P(RecordReads, RecordsOfEverySizeReadWhole) {
  for (int values : {600, 680, 700, 760, 900, 3000}) {
    SCOPED_TRACE(std::to_string(values) + " values");
    const std::string file = dataFile("sized", 3, 10, values);
    ZELManager z(file, 0);
    ASSERT_EQ(z.totalRecord(), 3u);
    for (int r : {1, 0, 1, 2}) {
      ASSERT_TRUE(r == 2 ? z.nextRecord() : z.jump(r));
      EXPECT_EQ(z.intValue("a"), 10 + r);
      std::vector<double> v;
      ASSERT_TRUE(z.getArray(Location("v[]"), v));
      ASSERT_EQ(v.size(), static_cast<std::size_t>(values));
      for (int i = 0; i < values; ++i) ASSERT_EQ(v[static_cast<std::size_t>(i)], r + i / 7.0) << "value " << i;
    }
  }
}

// The same Locations read in records whose rows differ in length, jumped to back and forth, in
// two files open together and in a file opened again: each element is its file's and record's, a
// place past the record's row is no value (neither the common part's nor that of a longer row read
// before), and a record without the array reads the common part's.
TEST_P(RecordReads, RowsOfEveryRecordAreItsOwn) {
  write("def.zel", "\\begin{def}\na:int\nv[]:double\n\\end{def}\n");
  using Rows = std::vector<std::vector<double>>;
  // Record rows (an empty one: the record holds no v[]), the common part's row last.
  const Rows first = {{0, 1, 2}, {10}, {}, {30, 31, 32, 33, 34}, {100, 101, 102, 103}};
  const Rows second = {{-1}, {-10, -11, -12, -13, -14, -15}, {-20, -21}, {}, {-100, -101}};
  const auto output = [&](const std::string& name, const Rows& rows) {
    const std::string text = path(name + ".zel");
    {
      ZELManager z(text, "def.zel", false);
      EXPECT_TRUE(z.putArray(std::string("v[]"), rows.back()));
      for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        z.newRecord();
        EXPECT_TRUE(z.put(std::string("a"), static_cast<int>(r), INDEX()));
        if (!rows[r].empty()) {
          EXPECT_TRUE(z.putArray(std::string("v[]"), rows[r]));
        }
      }
      EXPECT_TRUE(z.write());
    }
    return inForm(text, name);
  };
  const std::string files[2] = {output("first", first), output("second", second)};
  std::vector<Location> at;
  for (unsigned i = 0; i < 7; ++i) at.emplace_back("v[]", INDEX(i));
  // Record r after a jump to it; the common part (r = -1) before any jump.
  const auto expectRecord = [&](ZELManager& z, const Rows& rows, int r) {
    SCOPED_TRACE("record " + std::to_string(r));
    if (r >= 0) {
      ASSERT_TRUE(z.jump(r));
    }
    const std::vector<double>& own = r >= 0 ? rows[static_cast<std::size_t>(r)] : rows.back();
    const std::vector<double>& row = own.empty() ? rows.back() : own;
    for (std::size_t i = 0; i < at.size(); ++i) {
      double v = -1000;
      const bool found = z.get(at[i], v);
      ASSERT_EQ(found, i < row.size()) << "element " << i;
      EXPECT_EQ(v, found ? row[i] : -1000) << "element " << i;
    }
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("open " + std::to_string(round));
    ZELManager one(files[0], 0);
    ZELManager two(files[1], 0);
    ASSERT_EQ(one.totalRecord(), first.size() - 1);
    ASSERT_EQ(two.totalRecord(), second.size() - 1);
    expectRecord(one, first, -1);
    for (int r : {3, 0, 1, 2, 3, 1, 0}) {
      expectRecord(one, first, r);
      expectRecord(two, second, r);
    }
  }
}

// Text rows read by the same Locations in records whose rows differ, a row of one among them: each
// element is its record's, a record without the array reads the common part's, and a place past
// the row is no value and leaves the text given as it was.
TEST_P(RecordReads, TextRowsOfEveryRecordAreTheirOwn) {
  write("def.zel", "\\begin{def}\nw[]:string\n\\end{def}\n");
  const std::vector<std::vector<std::string>> rows = {{"a0", "a1", "a2"}, {"b0"}, {}, {"d0", "d1"}, {"c0", "c1"}};
  const std::string text = path("texts.zel");
  {
    ZELManager z(text, "def.zel", false);
    EXPECT_TRUE(z.putArray(std::string("w[]"), rows.back()));
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
      z.newRecord();
      if (!rows[r].empty()) {
        EXPECT_TRUE(z.putArray(std::string("w[]"), rows[r]));
      }
    }
    EXPECT_TRUE(z.write());
  }
  ZELManager z(inForm(text, "texts"), 0);
  ASSERT_EQ(z.totalRecord(), rows.size() - 1);
  std::vector<Location> at;
  for (unsigned i = 0; i < 4; ++i) at.emplace_back("w[]", INDEX(i));
  for (int r : {0, 1, 2, 3, 1, 0, 2}) {
    SCOPED_TRACE("record " + std::to_string(r));
    ASSERT_TRUE(z.jump(r));
    const std::vector<std::string>& own = rows[static_cast<std::size_t>(r)];
    const std::vector<std::string>& row = own.empty() ? rows.back() : own;
    for (std::size_t i = 0; i < at.size(); ++i) {
      std::string v = "given";
      const bool found = z.get(at[i], v);
      ASSERT_EQ(found, i < row.size()) << "element " << i;
      EXPECT_EQ(v, found ? row[i] : "given") << "element " << i;
    }
  }
}

// Records that set different items, jumped to in every order: an item a record does not set reads
// the common part's value or none (never that of the record read before), and one a record sets
// twice reads the last.
TEST_P(RecordReads, ItemsOfTheRecordReadBeforeAreLeftBehind) {
  write("def.zel", "\\begin{def}\ns:int\na:int\nP:{x:double y:double}\nQ[]:{x:double}\n\\end{def}\n");
  const std::string text = write("items.zel",
                                 "\\include{\"def.zel\"}\n\n\\begin{data}\ns:5\nP:{1,2}\n\\end{data}\n"
                                 "\n\\begin{record}{\"#0\"}\n\\begin{data}\na:0\ns:6\nP:{10,20}\nQ[]:[{100}{101}]\n"
                                 "\\end{data}\n\\end{record}\n"
                                 "\n\\begin{record}{\"#1\"}\n\\begin{data}\na:1\n\\end{data}\n\\end{record}\n"
                                 "\n\\begin{record}{\"#2\"}\n\\begin{data}\na:2\na:3\nQ[]:[{300}]\n"
                                 "\\end{data}\n\\end{record}\n");
  // Per record: a, s, P.x, P.y, then Q[0].x and Q[1].x (NaN: no value).
  const double none = std::nan("");
  const std::vector<std::vector<double>> expected = {
      {0, 6, 10, 20, 100, 101}, {1, 5, 1, 2, none, none}, {3, 5, 1, 2, 300, none}};
  const Location q0("Q[0].x"), q1("Q[1].x"), px("P.x"), py("P.y");
  ZELManager z(inForm(text, "items"), 0);
  ASSERT_EQ(z.totalRecord(), 3u);
  for (int r : {0, 1, 2, 0, 2, 1, 0, 1}) {
    SCOPED_TRACE("record " + std::to_string(r));
    ASSERT_TRUE(z.jump(r));
    const std::vector<double>& want = expected[static_cast<std::size_t>(r)];
    int a = -1, s = -1;
    ASSERT_TRUE(z.get(std::string("a"), a, INDEX()));
    ASSERT_TRUE(z.get(std::string("s"), s, INDEX()));
    EXPECT_EQ(a, want[0]);
    EXPECT_EQ(s, want[1]);
    const Location* at[4] = {&px, &py, &q0, &q1};
    for (int k = 0; k < 4; ++k) {
      double v = -1000;
      const bool found = z.get(*at[k], v);
      const double w = want[static_cast<std::size_t>(k) + 2];
      EXPECT_EQ(found, !std::isnan(w)) << at[k]->str();
      if (found) {
        EXPECT_EQ(v, w) << at[k]->str();
      }
    }
  }
}

// Record labels about the 255 bytes at which a label's length takes a second byte: the open indexes
// every record under its label and a jump by label or number finds its values.
TEST_P(RecordReads, LabelsOfEveryLengthAreIndexed) {
  write("def.zel", "\\begin{def}\na:int\n\\end{def}\n");
  // Labels of 3, 254, 255, 256 and 301 bytes ("<base>#<r>").
  const std::vector<std::string> bases = {"a", std::string(252, 'b'), std::string(253, 'c'), std::string(254, 'd'),
                                          std::string(299, 'e')};
  std::vector<std::string> labels;
  const std::string text = path("labels.zel");
  {
    ZELManager z(text, "def.zel", false);
    for (std::size_t r = 0; r < bases.size(); ++r) {
      labels.push_back(z.newRecord(bases[r]));
      EXPECT_TRUE(z.put(std::string("a"), static_cast<int>(r) + 10, INDEX()));
    }
    EXPECT_TRUE(z.write());
  }
  ZELManager z(inForm(text, "labels"), 0);
  ASSERT_EQ(z.totalRecord(), bases.size());
  for (int r : {4, 0, 3, 1, 2}) {
    const std::string& label = labels[static_cast<std::size_t>(r)];
    SCOPED_TRACE("record " + std::to_string(r) + ", label of " + std::to_string(label.size()) + " bytes");
    ASSERT_TRUE(z.jump(label));
    EXPECT_EQ(z.currentRecord(), r);
    EXPECT_EQ(z.intValue("a"), r + 10);
    ASSERT_TRUE(z.jump(r));
    EXPECT_EQ(z.intValue("a"), r + 10);
  }
}

// Between two jumps the file is changed by another hand; the next jump sees the file as it is now.
TEST_P(RecordReads, AFileChangedBetweenJumpsIsSeen) {
  struct Case {
    const char* name;
    // Changes file; the records and the base of a that the file then holds.
    void (*change)(RecordReads& test, const std::string& file);
    int records, base;
  };
  const Case cases[] = {
      {"appended to",
       [](RecordReads&, const std::string& file) {
         ZELManager writer(file, 0);
         writer.newRecord();
         EXPECT_TRUE(writer.put(std::string("a"), 13, INDEX()));
         EXPECT_TRUE(writer.write());
       },
       4, 10},
      {"cut in place",
       [](RecordReads& test, const std::string& file) {
         const std::string shorter = ApiFiles::read(test.dataFile("shorter", 2, 10, 3));
         std::ofstream(file, std::ios::binary | std::ios::trunc) << shorter;
       },
       2, 10},
      // Grown, as an append grows it, but the bytes before the old end are other ones.
      {"rewritten in place, longer",
       [](RecordReads& test, const std::string& file) {
         const std::string longer = ApiFiles::read(test.dataFile("longer", 4, 1000, 4));
         ASSERT_GT(longer.size(), fs::file_size(file));
         std::ofstream(file, std::ios::binary | std::ios::trunc) << longer;
       },
       4, 1000},
      // Of the same size and the same time to the nanosecond: only the file itself is another one.
      // Rewritten in place with its size and its time kept: only the file's status-change time moves.
      {"rewritten in place",
       [](RecordReads& test, const std::string& file) {
         const std::string other = ApiFiles::read(test.dataFile("same", 3, 20, 3));
         ASSERT_EQ(other.size(), fs::file_size(file));
         const auto time = fs::last_write_time(file);
         std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << other;
         fs::last_write_time(file, time);
       },
       3, 20},
      {"replaced by another file",
       [](RecordReads& test, const std::string& file) {
         const std::string other = test.dataFile("other", 3, 20, 3);
         ASSERT_EQ(fs::file_size(other), fs::file_size(file));
         fs::last_write_time(other, fs::last_write_time(file));
         fs::rename(other, file);
       },
       3, 20},
      // The items stand in another order, so that each has another id: what was known of the
      // items before the change holds no longer.
      {"rewritten with other definitions",
       [](RecordReads& test, const std::string& file) {
         const fs::path dir = fs::path(file).parent_path();
         const std::string defs = (dir / "other.def").string(), text = (dir / "redefined.zel").string();
         std::ofstream(defs) << "\\begin{def}\nz:{p:double q:int}\nv[]:double\nk:int\na:int\n\\end{def}\n";
         {
           ZELManager w(text, defs, false);
           for (int r = 0; r < 2; ++r) {
             w.newRecord();
             EXPECT_TRUE(w.put(std::string("z.q"), -r, INDEX()));
             EXPECT_TRUE(w.put(std::string("a"), 30 + r, INDEX()));
             EXPECT_TRUE(w.putArray(std::string("v[]"), std::vector<double>{0.5, 1.5}));
           }
           EXPECT_TRUE(w.write());
         }
         std::string converted = text;
         if (test.binary()) {
           converted = (dir / "redefined.zlb").string();
           std::string message;
           BinaryConvert convert;
           EXPECT_TRUE(convert.convert(text.c_str(), converted.c_str(), 0, message, -1, nullptr, nullptr)) << message;
         }
         fs::rename(converted, file);
       },
       2, 30},
      // A binary file replaced by a text one, and a text one by a binary one.
      {"replaced by a file of the other form",
       [](RecordReads& test, const std::string& file) {
         const fs::path dir = fs::path(file).parent_path();
         test.dataFile("swap", 4, 40, 3);
         const std::string text = (dir / "swap.zel").string(), converted = (dir / "swap.zlb").string();
         std::string message;
         if (!test.binary()) {
           EXPECT_TRUE(BinaryConvert().convert(text.c_str(), converted.c_str(), 0, message, -1, nullptr, nullptr))
               << message;
         }
         fs::rename(test.binary() ? text : converted, file);
       },
       4, 40},
  };
  // A file read soon after it was written, and one older than the file system's tick, whose bytes
  // the open keeps for the jumps.
  for (const Case& c : cases) {
    for (bool settled : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (settled ? ", settled" : ""));
      const std::string file = dataFile("f", 3, 10, 3);
      if (settled) settle();
      ZELManager z(file, 0);
      ASSERT_TRUE(z.jump(0));
      ASSERT_TRUE(z.jump(1));
      EXPECT_EQ(z.intValue("a"), 11);
      c.change(*this, file);
      ASSERT_TRUE(z.jump(0));
      EXPECT_EQ(z.totalRecord(), static_cast<unsigned>(c.records));
      for (int r = 0; r < c.records; ++r) {
        ASSERT_TRUE(r == 0 || z.nextRecord()) << "record " << r;
        EXPECT_EQ(z.intValue("a"), c.base + r) << "record " << r;
      }
    }
  }
}

// The bytes the open reads serve the jumps after it: reading every record once, by jump and by
// next, takes nothing more from a file that stays as it is.
TEST_P(RecordReads, EveryRecordReadOnceTakesNoMoreBytesThanTheOpen) {
  const int records = 200;
  const std::string file = dataFile("once", records, 10, 20);
  settle();
  for (bool byJump : {true, false}) {
    SCOPED_TRACE(byJump ? "by jump" : "by next");
    ZELManager z(file, 0);
    ASSERT_EQ(z.totalRecord(), static_cast<unsigned>(records));
    const long long before = testio::Bytes_read();
    for (int r = 0; r < records; ++r) {
      ASSERT_TRUE(byJump || r == 0 ? z.jump(r) : z.nextRecord()) << r;
      ASSERT_EQ(z.intValue("a"), 10 + r);
      double v = 0;
      ASSERT_TRUE(z.get(std::string("v[]"), v, INDEX(19)));
      ASSERT_EQ(v, r + 19 / 7.0);
    }
    // The look at /proc/self/io itself.
    EXPECT_LE(testio::Bytes_read() - before, 2048);
  }
}

// The open reads each byte of the file once, the text before the records and the records alike,
// also in a file written just before it (within the file system's tick), whose bytes then serve
// every read after the open too: the open reads such a file once the tick has passed.
TEST_P(RecordReads, AnOpenReadsTheFileOnceAndItsBytesServeTheReadsAfterIt) {
  const int records = 100;
  for (bool settled : {false, true}) {
    SCOPED_TRACE(settled ? "settled" : "just written");
    const std::string file = dataFile("once", records, 10, 50);
    // Smaller than the first read of the open, so that a second read of its start would show.
    ASSERT_LT(fs::file_size(file), 256u << 10);
    if (settled) settle();
    long long before = testio::Bytes_read();
    ZELManager z(file, 0);
    const long long opened = testio::Bytes_read() - before;
    ASSERT_EQ(z.totalRecord(), static_cast<unsigned>(records));
    // The definitions file, the looks at the file's tail for a record cut short, /proc/self/io.
    const long long rest = static_cast<long long>(fs::file_size(path("def.zel"))) + 8192;
    EXPECT_LE(opened, static_cast<long long>(fs::file_size(file)) + rest);
    before = testio::Bytes_read();
    for (int r = 0; r < records; ++r) {
      ASSERT_TRUE(z.jump(r)) << r;
      ASSERT_EQ(z.intValue("a"), 10 + r);
    }
    EXPECT_LE(testio::Bytes_read() - before, 2048);
  }
}

// A last record cut short is left out, in a file read whole by the open's first read and in one
// that goes on past it; the records before it read whole.
TEST_P(RecordReads, ARecordCutShortAtTheEndIsLeftOutWhateverTheFilesSize) {
  for (int records : {5, 400}) {
    SCOPED_TRACE(std::to_string(records) + " records");
    const std::string file = dataFile("torn", records, 10, 100);
    ASSERT_EQ(fs::file_size(file) > (256u << 10), records == 400);
    fs::resize_file(file, fs::file_size(file) - 40);
    ZELManager z(file, 0);
    ASSERT_EQ(z.totalRecord(), static_cast<unsigned>(records - 1));
    for (int r : {0, records - 2}) {
      ASSERT_TRUE(z.jump(r));
      EXPECT_EQ(z.intValue("a"), 10 + r);
      double last = 0;
      ASSERT_TRUE(z.get(std::string("v[]"), last, INDEX(99)));
      EXPECT_EQ(last, r + 99 / 7.0);
    }
  }
}

// A reader that follows a growing file: from the last record, the next one is a record appended
// since, and a cut file ends the walk where it now ends.
TEST_P(RecordReads, NextSeesRecordsAppendedOrCutSince) {
  const std::string file = dataFile("grow", 2, 10, 3);
  ZELManager z(file, 0);
  ASSERT_TRUE(z.jump(1));
  EXPECT_FALSE(z.nextRecord());
  {
    ZELManager writer(file, 0);
    writer.newRecord();
    EXPECT_TRUE(writer.put(std::string("a"), 12, INDEX()));
    EXPECT_TRUE(writer.write());
  }
  ASSERT_TRUE(z.nextRecord());
  EXPECT_EQ(z.currentRecord(), 2);
  EXPECT_EQ(z.intValue("a"), 12);
  ASSERT_TRUE(z.jump(0));
  const std::string shorter = ApiFiles::read(dataFile("one", 1, 10, 3));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << shorter;
  EXPECT_FALSE(z.nextRecord());
  EXPECT_EQ(z.totalRecord(), 1u);
}

// A reader that follows a file another process appends to, one record and one write at a time,
// reads the appended bytes, not the whole file again at each append; each record it reads is the
// one written. The common part holds a too, so that a record read as the common part would show.
TEST_P(RecordReads, AFollowerReadsTheAppendedBytes) {
  const int appends = 120;
  const std::string file = dataFile("follow", 1, 10, 20);
  {
    ZELManager common(file, 0);
    ASSERT_TRUE(common.put(std::string("a"), -1, INDEX()));
    ASSERT_TRUE(common.write());
  }
  for (bool byNext : {false, true}) {
    SCOPED_TRACE(byNext ? "by next" : "by jump");
    const long long start = static_cast<long long>(fs::file_size(file));
    ZELManager writer(file, 0);
    ZELManager reader(file, 0);
    const int first = static_cast<int>(reader.totalRecord());
    ASSERT_TRUE(reader.jump(first - 1));
    long long read = 0;
    for (int k = 0; k < appends; ++k) {
      writer.newRecord();
      ASSERT_TRUE(writer.put(std::string("a"), 1000 + k, INDEX()));
      std::vector<double> values(20);
      for (int i = 0; i < 20; ++i) values[static_cast<std::size_t>(i)] = k + i / 7.0;
      ASSERT_TRUE(writer.putArray(std::string("v[]"), values));
      ASSERT_TRUE(writer.write());
      const long long before = testio::Bytes_read();
      const int last = first + k;
      ASSERT_EQ(reader.totalRecord(), static_cast<unsigned>(last + 1));
      ASSERT_TRUE(byNext ? reader.nextRecord() : reader.jump(last));
      int a = 0;
      ASSERT_TRUE(reader.get(std::string("a"), a, INDEX()));
      double v = 0;
      ASSERT_TRUE(reader.get(std::string("v[]"), v, INDEX(19)));
      read += testio::Bytes_read() - before;
      ASSERT_EQ(a, 1000 + k);
      ASSERT_EQ(v, k + 19 / 7.0);
    }
    // Each record appended read a few times (its bytes appended, the record held read again, the
    // last record's scan for a cut end, its jump), with the end of the part known, the tail, the
    // definitions file and the looks at /proc/self/io: not the whole file at each append.
    const long long grown = static_cast<long long>(fs::file_size(file)) - start;
    const long long each = 1024 + static_cast<long long>(fs::file_size(path("def.zel")));
    EXPECT_LE(read, 5 * grown + appends * each) << "appended " << grown;
  }
}

// The index of every record, as a fresh open of file builds it: its bytes and its label.
std::vector<std::string> freshIndex(const std::string& file);

// What a follower's index holds after each change another process makes to the file is what a
// fresh open of the file builds: appends in the writer's form and (text) in another, a record torn
// by an append cut short and then completed, and a record of the known part rewritten. The
// follower's last record reads as written.
TEST_P(RecordReads, AFollowersIndexIsThatOfAFreshOpen) {
  const std::string file = dataFile("index", 3, 10, 4);
  ZELManager reader(file, 0);
  ASSERT_TRUE(reader.jump(2));
  std::vector<std::string> index;
  const auto follows = [&](const std::string& step, unsigned records, int a) {
    SCOPED_TRACE(step);
    ASSERT_EQ(reader.totalRecord(), records);
    for (int r = 0; r < static_cast<int>(records); ++r) {
      ASSERT_TRUE(reader.jump(r));
      std::string bytes;
      ASSERT_TRUE(reader.savedRecordBytes(r, bytes)) << r;
      index.push_back(bytes + "|" + reader.getRecLabel());
    }
    EXPECT_EQ(index, freshIndex(file));
    index.clear();
    ASSERT_TRUE(reader.jump(static_cast<int>(records) - 1));
    EXPECT_EQ(reader.intValue("a"), a);
  };
  // The bytes a writer appends to file for one record a.
  const auto appendOf = [&](int a) {
    const std::string copy = path("copy" + fs::path(file).extension().string());
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    {
      ZELManager writer(copy, 0);
      writer.newRecord();
      writer.setRecLabel("rec " + std::to_string(a));
      EXPECT_TRUE(writer.put(std::string("a"), a, INDEX()));
      EXPECT_TRUE(writer.write());
    }
    const std::string before = read(file), after = read(copy);
    EXPECT_EQ(after.substr(0, before.size()), before);
    return after.substr(before.size());
  };
  const auto append = [&](const std::string& bytes) { std::ofstream(file, std::ios::binary | std::ios::app) << bytes; };
  follows("opened", 3, 12);
  append(appendOf(20));
  follows("one append", 4, 20);
  append(appendOf(21) + appendOf(22));
  follows("two appends in one write", 6, 22);
  const std::string torn = appendOf(23);
  append(torn.substr(0, torn.size() / 2));
  follows("an append cut short", 6, 22);
  append(torn.substr(torn.size() / 2));
  follows("the cut append completed", 7, 23);
  if (!binary()) {
    append("\n\\begin{record}{\"by hand\"} /* another form */\n\\begin{data}\na: 31 // a comment\n"
           "v[]: [1.5, 2.5]\n\\end{data}\n\\end{record}\n\n");
    follows("a record in another form", 8, 31);
    append(appendOf(32));
    follows("after it, one in the writer's form", 9, 32);
  }
  // The last record's label rewritten in place and the file appended to: the known part's end
  // is not as read, so the file is indexed anew.
  const std::string more = appendOf(33);
  std::string whole = read(file);
  const std::size_t at = whole.rfind(binary() ? "rec 23" : "rec 32");
  ASSERT_NE(at, std::string::npos);
  whole.replace(at, 6, "rec 99");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << whole << more;
  follows("rewritten and appended to", binary() ? 8u : 10u, 33);
  if (binary()) return;
  // Text the reader refuses, appended: a follower refuses it as a fresh open does, naming the same
  // line, and leaves the file as it is; a record still being written is left out as the open leaves
  // it out. Each also with the last record relabelled in place, which the follower reads again whole.
  const auto refusal = [](const std::function<void()>& read) {
    try {
      read();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("no refusal");
  };
  const std::string records = read(file);
  const std::string relabelled = std::string(records).replace(records.rfind("rec 33"), 6, "rec 98");
  const struct {
    std::string text, why;
  } cases[] = {
      {"\\begin{data}\na: 1\n\\end{data}\n", "line 70: a section stands between records"},
      {"\\end{record}\n", "line 70: a record end mark stands outside a record"},
      {"garbage here\n", "line 70: text after the last record is neither a record, a binary part nor a comment"},
      {"\\begin{record}{\"torn\"}\n\\begin{data}\na: 5\n", "no refusal"},
  };
  for (const auto& c : cases) {
    for (const bool again : {false, true}) {
      SCOPED_TRACE(c.text + (again ? ", relabelled" : ""));
      std::ofstream(file, std::ios::binary | std::ios::trunc) << records;
      ZELManager follower(file, 0);
      ASSERT_EQ(follower.totalRecord(), 10u);
      std::ofstream(file, std::ios::binary | std::ios::trunc) << (again ? relabelled : records) << c.text;
      const std::string followed = refusal([&] { EXPECT_EQ(follower.totalRecord(), 10u); });
      EXPECT_NE(followed.find(c.why), std::string::npos) << followed;
      EXPECT_EQ(followed, refusal([&] { EXPECT_EQ(ZELManager(file, 0).totalRecord(), 10u); }));
      EXPECT_EQ(read(file), (again ? relabelled : records) + c.text);
    }
  }
}

std::vector<std::string> freshIndex(const std::string& file) {
  ZELManager z(file, 0);
  std::vector<std::string> index;
  for (int r = 0; r < static_cast<int>(z.totalRecord()); ++r) {
    std::string bytes;
    EXPECT_TRUE(z.jump(r) && z.savedRecordBytes(r, bytes)) << r;
    index.push_back(bytes + "|" + z.getRecLabel());
  }
  return index;
}

// A follower that looks at the file more often than a record is appended, all within the file
// system's tick of the change: looks that find nothing new read the record held again, a look after
// a read that took up the append finds the bytes held current; it reads the appended bytes, not the
// whole file again at each append, and each record it reads is the one written.
TEST_P(RecordReads, AFollowerOfAWriterAppendingWithinTheTickReadsTheAppendedBytes) {
  const int appends = 150;
  const std::string file = dataFile("rapid", 1, 10, 20);
  const long long start = static_cast<long long>(fs::file_size(file));
  ZELManager writer(file, 0);
  ZELManager reader(file, 0);
  ASSERT_EQ(reader.totalRecord(), 1u);
  long long read = 0;
  int looks = 0;
  for (int k = 0; k < appends; ++k) {
    writer.newRecord();
    std::vector<double> values(20);
    for (int i = 0; i < 20; ++i) values[static_cast<std::size_t>(i)] = k + i / 7.0;
    ASSERT_TRUE(writer.put(std::string("a"), 1000 + k, INDEX()) && writer.putArray(std::string("v[]"), values) &&
                writer.write());
    const long long before = testio::Bytes_read();
    // The record held read again, which takes up the append; then the new one; then a look that
    // finds nothing new.
    ASSERT_TRUE(reader.jump(k));
    ASSERT_EQ(reader.totalRecord(), static_cast<unsigned>(k + 2));
    ASSERT_TRUE(reader.jump(k + 1)) << k;
    int a = 0;
    double v = 0;
    ASSERT_TRUE(reader.get(std::string("a"), a, INDEX()));
    ASSERT_TRUE(reader.get(std::string("v[]"), v, INDEX(19)));
    ASSERT_EQ(reader.totalRecord(), static_cast<unsigned>(k + 2));
    ASSERT_TRUE(reader.jump(k + 1));
    read += testio::Bytes_read() - before;
    looks += 3;
    ASSERT_EQ(a, 1000 + k);
    ASSERT_EQ(v, k + 19 / 7.0);
  }
  // Each look reads what was appended since the one before, a record read its bytes; beside those
  // the end of the part known, the tail, the definitions file and the looks at /proc/self/io.
  const long long grown = static_cast<long long>(fs::file_size(file)) - start;
  const long long each = 1024 + static_cast<long long>(fs::file_size(path("def.zel")));
  EXPECT_LE(read, 5 * grown + looks * each) << "appended " << grown << " in " << looks << " looks";
}

// A follower that reads each record once as it is appended, by jump and by next, with a look that
// finds nothing new after each: it reads about the appended bytes (each look the end of the part
// known), not the definitions file, the file's tail or the record held again, and never the whole
// file. Two appends between looks, the second after the count, are taken up alike.
TEST_P(RecordReads, AFollowerReadsAboutTheAppendedBytes) {
  const std::string file = dataFile("followed", 1, 10, 100);
  ZELManager reader(file, 0);
  ASSERT_TRUE(reader.jump(0));
  const long long start = static_cast<long long>(fs::file_size(file));
  ZELManager writer(file, 0);
  const auto append = [&](int k) {
    writer.newRecord();
    std::vector<double> values(100);
    for (int i = 0; i < 100; ++i) values[static_cast<std::size_t>(i)] = k + i / 7.0;
    ASSERT_TRUE(writer.put(std::string("a"), 1000 + k, INDEX()) && writer.putArray(std::string("v[]"), values) &&
                writer.write());
  };
  // The reader's calls alone are counted, each span with its look at /proc/self/io.
  long long read = 0;
  long long before = testio::Bytes_read();
  const long long look = testio::Bytes_read() - before;
  int spans = 0;
  for (int k = 0; k < 60; ++k) {
    append(k);
    before = testio::Bytes_read();
    ++spans;
    ASSERT_EQ(reader.totalRecord(), static_cast<unsigned>(k + 2));
    if (k % 10 == 9) {
      read += testio::Bytes_read() - before;
      append(++k);
      before = testio::Bytes_read();
      ++spans;
    }
    ASSERT_TRUE(k % 2 == 0 ? reader.jump(k + 1) : reader.nextRecord()) << k;
    int a = 0;
    double v = 0;
    ASSERT_TRUE(reader.get(std::string("a"), a, INDEX()));
    ASSERT_TRUE(reader.get(std::string("v[]"), v, INDEX(99)));
    ASSERT_EQ(reader.totalRecord(), static_cast<unsigned>(k + 2));
    read += testio::Bytes_read() - before;
    ASSERT_EQ(a, 1000 + k);
    ASSERT_EQ(v, k + 99 / 7.0);
  }
  const long long grown = static_cast<long long>(fs::file_size(file)) - start;
  EXPECT_LE(read - spans * look, grown * 3 / 2) << "appended " << grown;
}

// The label of a long last record rewritten in place and the file appended to: the bytes at the
// known part's end are as read, its last record's head is not, so the follower indexes the file
// anew, as a fresh open does.
TEST_P(RecordReads, ALongLastRecordRelabelledAndAppendedToIsIndexedAnew) {
  const std::string file = dataFile("relabelled", 3, 10, 100);
  ZELManager reader(file, 0);
  ASSERT_TRUE(reader.jump(2));
  ASSERT_EQ(reader.getRecLabel(), "#2");
  std::string whole = read(file);
  const std::size_t at = whole.find("#2", binary() ? whole.rfind("STEP") : whole.rfind("\\begin{record}"));
  ASSERT_NE(at, std::string::npos);
  ASSERT_GT(whole.size() - at, 512u);
  whole[at + 1] = '9';
  std::ofstream(file, std::ios::binary | std::ios::trunc) << whole;
  {
    ZELManager writer(file, 0);
    writer.newRecord();
    ASSERT_TRUE(writer.put(std::string("a"), 99, INDEX()) && writer.write());
  }
  ASSERT_EQ(reader.totalRecord(), 4u);
  std::vector<std::string> index;
  for (int r = 0; r < 4; ++r) {
    std::string bytes;
    ASSERT_TRUE(reader.jump(r) && reader.savedRecordBytes(r, bytes)) << r;
    index.push_back(bytes + "|" + reader.getRecLabel());
  }
  EXPECT_EQ(index, freshIndex(file));
  ASSERT_TRUE(reader.jump(2));
  EXPECT_EQ(reader.getRecLabel(), "#9");
}

// A last record cut short, which the next append replaces: the reader that left it out reads the
// record appended in its place, its bytes read again from where the cut record began.
TEST_P(RecordReads, ARecordAppendedOverOneCutShortReadsWhole) {
  const std::string file = dataFile("ended", 3, 10, 30);
  fs::resize_file(file, fs::file_size(file) - 40);
  ZELManager z(file, 0);
  ASSERT_EQ(z.totalRecord(), 2u);
  ASSERT_TRUE(z.jump(1));
  const auto size = fs::file_size(file);
  {
    ZELManager writer(file, 0);
    writer.newRecord();
    ASSERT_TRUE(writer.put(std::string("a"), 99, INDEX()));
    std::vector<double> values(40);
    for (int i = 0; i < 40; ++i) values[static_cast<std::size_t>(i)] = i + 1 / 3.0;
    ASSERT_TRUE(writer.putArray(std::string("v[]"), values));
    ASSERT_TRUE(writer.write());
  }
  ASSERT_GT(fs::file_size(file), size);
  ASSERT_EQ(z.totalRecord(), 3u);
  ASSERT_TRUE(z.jump(2));
  EXPECT_EQ(z.intValue("a"), 99);
  double last = 0;
  ASSERT_TRUE(z.get(std::string("v[]"), last, INDEX(39)));
  EXPECT_EQ(last, 39 + 1 / 3.0);
}

// A file cut below the record a reader holds: once the reader has seen the cut, the record is
// gone, so its values are not answered (not the common part's either), as a jump to it is refused;
// the records still there read.
TEST_P(RecordReads, ARecordCutAwayUnderTheReaderHasNoValues) {
  const auto withCommonA = [](const std::string& file) {
    ZELManager common(file, 0);
    EXPECT_TRUE(common.put(std::string("a"), -1, INDEX()));
    EXPECT_TRUE(common.write());
    return file;
  };
  const std::string file = withCommonA(dataFile("cut", 4, 10, 3));
  const std::string shorter = ApiFiles::read(withCommonA(dataFile("two", 2, 10, 3)));
  ZELManager z(file, 0);
  ASSERT_TRUE(z.jump(3));
  EXPECT_EQ(z.intValue("a"), 13);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << shorter;
  EXPECT_EQ(z.totalRecord(), 2u);
  int a = 0;
  double v = 0;
  EXPECT_FALSE(z.get(std::string("a"), a, INDEX())) << a;
  EXPECT_FALSE(z.get(std::string("v[]"), v, INDEX(0))) << v;
  ASSERT_TRUE(z.jump(1));
  EXPECT_EQ(z.intValue("a"), 11);
  EXPECT_FALSE(jumps(z, 3));
}

// A file removed between two jumps is not read through the stream kept open on it: the jump fails
// (with a user error or false) instead of giving the removed file's values.
TEST_P(RecordReads, AJumpIntoARemovedFileFails) {
  const std::string file = dataFile("gone", 3, 10, 3);
  ZELManager z(file, 0);
  ASSERT_TRUE(z.jump(1));
  EXPECT_EQ(z.intValue("a"), 11);
  fs::remove(file);
  EXPECT_FALSE(jumps(z, 2));
}

// The bytes of every record of the manager's file, as its index places them.
std::vector<std::string> indexOf(ZELManager& z) {
  std::vector<std::string> index;
  for (int r = 0; r < static_cast<int>(z.totalRecord()); ++r) {
    std::string bytes;
    EXPECT_TRUE(z.savedRecordBytes(r, bytes)) << r;
    index.push_back(bytes);
  }
  return index;
}

// A record's stored bytes, spaced, read as each append leaves the file and again from a fresh open
// of the whole file (as a resume reads it) are the same; with the definitions as stored they cover
// every byte of the file but the common part's values (and the file's last line break).
TEST_P(RecordReads, StoredBytesAreTheSameAfterTheAppendAndAfterAnOpen) {
  const std::string file = dataFile("stored", 1, 10, 3);
  std::vector<std::string> appended;
  {
    ZELManager z(file, 0);
    std::string bytes;
    ASSERT_TRUE(z.savedRecordBytes(0, bytes, true));
    appended.push_back(bytes);
    for (int r = 1; r < 4; ++r) {
      z.newRecord();
      ASSERT_TRUE(z.put(std::string("a"), 10 + r, INDEX()));
      ASSERT_TRUE(z.write());
      ASSERT_TRUE(z.savedRecordBytes(r, bytes, true)) << r;
      appended.push_back(bytes);
    }
  }
  const std::string whole = read(file);
  ZELManager z(file, 0);
  ASSERT_EQ(z.totalRecord(), 4u);
  std::string records, bytes;
  for (int r = 0; r < 4; ++r) {
    ASSERT_TRUE(z.savedRecordBytes(r, bytes, true)) << r;
    EXPECT_EQ(bytes, appended[static_cast<std::size_t>(r)]) << "record " << r;
    records += bytes;
  }
  std::string definitions;
  ASSERT_TRUE(z.savedDefinitionBytes(definitions));
  // The text up to the common part's values; the binary part's marker, header and name table, up
  // to its first block (the common part's, in a converted file).
  const std::size_t marker = binary() ? whole.find("\\begin{binary}") : std::string::npos;
  const std::string text = whole.substr(0, marker);
  std::string want = text.substr(0, text.find("\\begin{data}"));
  if (binary()) {
    want += whole.substr(marker, std::min(whole.find("COMN", marker), whole.find("STEP", marker)) - marker);
    EXPECT_EQ(records, whole.substr(whole.find("STEP", marker)));
  } else {
    EXPECT_EQ(records + "\n", whole.substr(whole.find("\n\\begin{record}")));
  }
  EXPECT_EQ(definitions, want);
}

// A save that replaces one record in place keeps the index it has: it is the index of the new file
// (as a fresh open builds it), and jumps, later saves and appends go by it.
TEST_P(RecordReads, ASaveOfOneRecordKeepsTheIndexOfTheNewFile) {
  struct Case {
    const char* name;
    bool (*edit)(ZELManager& z);
  };
  const Case edits[] = {
      {"a value of the same length", [](ZELManager& z) { return z.put(std::string("a"), 99, INDEX()); }},
      {"a longer value", [](ZELManager& z) { return z.put(std::string("a"), 123456789, INDEX()); }},
      {"more lines", [](ZELManager& z) { return z.put(std::string("k"), 5, INDEX()); }},
      {"fewer values", [](ZELManager& z) { return z.putArray(std::string("v[]"), std::vector<double>{1.5}); }},
  };
  const int records = 5;
  for (const Case& c : edits) {
    for (int edited : {0, 2, records - 1}) {
      SCOPED_TRACE(std::string(c.name) + ", record " + std::to_string(edited));
      const std::string file = dataFile("saved", records, 10, 3);
      ZELManager z(file, 0);
      ASSERT_TRUE(z.jump(edited));
      ASSERT_TRUE(c.edit(z));
      ASSERT_TRUE(z.write());
      {
        ZELManager fresh(file, 0);
        EXPECT_EQ(indexOf(z), indexOf(fresh));
      }
      for (int r = records - 1; r >= 0; --r) {
        ASSERT_TRUE(z.jump(r));
        const int a = z.intValue("a");
        EXPECT_TRUE(a == 10 + r || (r == edited && (a == 99 || a == 123456789))) << "record " << r << ": " << a;
      }
      z.newRecord();
      ASSERT_TRUE(z.put(std::string("a"), 10 + records, INDEX()));
      ASSERT_TRUE(z.write());
      ASSERT_TRUE(z.jump(1));
      ASSERT_TRUE(z.put(std::string("a"), 11, INDEX()));
      ASSERT_TRUE(z.write());
      ZELManager fresh(file, 0);
      ASSERT_EQ(fresh.totalRecord(), static_cast<unsigned>(records + 1));
      EXPECT_EQ(indexOf(z), indexOf(fresh));
      ASSERT_TRUE(fresh.jump(records));
      EXPECT_EQ(fresh.intValue("a"), 10 + records);
      ASSERT_TRUE(fresh.jump(1));
      EXPECT_EQ(fresh.intValue("a"), 11);
    }
  }
}

class SavedIndex : public ApiFiles {};

// Byte and line of every record head as the manager's index holds them.
std::vector<std::pair<std::int64_t, unsigned>> headsOf(CacheManager& m) {
  std::vector<std::pair<std::int64_t, unsigned>> heads;
  unsigned count = 0;
  m.getRecNum(count);
  for (unsigned r = 0; r < count; ++r) {
    unsigned core = 0, line = 0;
    std::int64_t offset = 0;
    std::string label = "#";
    label += std::to_string(r);
    EXPECT_TRUE(m.lookupRecordLabel(label.c_str(), core, line, offset)) << r;
    heads.emplace_back(offset, line);
  }
  return heads;
}

bool openWith(CacheManager& m, const std::string& file) {
  bool lock = false;
  char* message = nullptr;
  const bool ok = m.file(file.c_str(), lock, false, nullptr) && m.readFile(&message);
  std::free(message);
  return ok;
}

bool readWith(CacheManager& m, int record) {
  char* message = nullptr;
  const bool ok = m.readRec(record, &message);
  std::free(message);
  return ok;
}

// The lines of the index after a save of one record are the new file's too: a record that grew or
// shrank by lines moves the heads after it by as many, and a record appended after the save starts
// on the line after the file's last.
TEST_F(SavedIndex, HeadsAndLinesAreTheNewFiles) {
  struct Case {
    const char* name;
    const char* member;
    int value;
  };
  const Case cases[] = {{"same length", "a", 99}, {"a line more", "k", 5}, {"longer", "a", 123456789}};
  const int records = 5;
  for (const Case& c : cases) {
    for (int edited : {0, 2, records - 1}) {
      SCOPED_TRACE(std::string(c.name) + ", record " + std::to_string(edited));
      std::string text = "\\begin{def}\na:int\nk:int\nv[]:double\n\\end{def}\n";
      for (int r = 0; r < records; ++r) {
        text += "\n\\begin{record}{\"#" + std::to_string(r) + "\"}\n\\begin{data}\na:" + std::to_string(10 + r) +
                "\nv[]:[1.5,\n2.5]\n\\end{data}\n\\end{record}\n";
      }
      const std::string file = write("lines.zel", text);
      CacheManager m;
      ASSERT_TRUE(openWith(m, file));
      ASSERT_TRUE(readWith(m, edited));
      ASSERT_TRUE(m.setInt(c.member, {}, c.value, 2));
      ASSERT_TRUE(m.save());
      {
        CacheManager fresh;
        ASSERT_TRUE(openWith(fresh, file));
        EXPECT_EQ(headsOf(m), headsOf(fresh));
      }
      // A record appended after it goes where the index says the file ends.
      ASSERT_TRUE(m.newRec("#5", static_cast<unsigned>(records + 1), 1u, true));
      ASSERT_TRUE(m.setInt("a", {}, 15, 2));
      ASSERT_TRUE(m.save());
      CacheManager fresh;
      ASSERT_TRUE(openWith(fresh, file));
      std::vector<std::pair<std::int64_t, unsigned>> mine = headsOf(m), theirs = headsOf(fresh);
      ASSERT_EQ(mine.size(), static_cast<std::size_t>(records + 1));
      ASSERT_EQ(theirs.size(), mine.size());
      // An append notes its record at the blank line it writes before the head.
      EXPECT_EQ(mine.back(), std::make_pair(theirs.back().first - 1, theirs.back().second - 1));
      mine.pop_back();
      theirs.pop_back();
      EXPECT_EQ(mine, theirs);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, RecordReads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& form) { return form.param ? "zlb" : "zel"; });

}  // namespace

class ParsedRecordReads : public ApiFiles {
 protected:
  static constexpr int kRecords = 300;
  // A file of records that only the full parse reads (a comment in each): a = 10 + r, v[] of 400
  // doubles r + i / 7.
  std::string parsedFile() {
    write("def.zel", "\\begin{def}\nk:int\na:int\nv[]:double\n\\end{def}\n");
    std::string text = "\\include{\"def.zel\"}\n\\begin{data}\nk:7\n\\end{data}\n";
    char number[40];
    for (int r = 0; r < kRecords; ++r) {
      text += "\\begin{record}{\"#" + std::to_string(r) + "\"}\n\\begin{data}\n// the record's values\na:" +
              std::to_string(10 + r) + "\nv[]:[";
      for (int i = 0; i < 400; ++i) {
        std::snprintf(number, sizeof number, "%s%.17g", i > 0 ? "," : "", r + i / 7.0);
        text += number;
      }
      text += "]\n\\end{data}\n\\end{record}\n";
    }
    return write("parsed.zel", text);
  }
  static void expectValues(ZELManager& z, int r) {
    EXPECT_EQ(z.intValue("a"), 10 + r);
    std::vector<double> v;
    ASSERT_TRUE(z.getArray(Location("v[]"), v));
    ASSERT_EQ(v.size(), 400u);
    for (int i = 0; i < 400; ++i) ASSERT_EQ(v[static_cast<std::size_t>(i)], r + i / 7.0) << "value " << i;
  }
};

// A jump to a record only the full parse reads still reads its record's bytes from the file once,
// and every value is the one written.
TEST_F(ParsedRecordReads, AJumpReadsTheRecordOnce) {
  const std::string file = parsedFile();
  expectJumpsReadTheirRecords(file, file, kRecords, expectValues);
}

// Once the file is older than the file system's tick, the bytes the open kept serve the full parse
// of every record: the jumps read nothing more from the file.
TEST_F(ParsedRecordReads, TheBytesTheOpenKeptServeTheFullParse) {
  const std::string file = parsedFile();
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ZELManager z(file, 0);
  ASSERT_EQ(z.totalRecord(), static_cast<unsigned>(kRecords));
  const long long before = testio::Bytes_read();
  for (int r = 0; r < kRecords; ++r) {
    ASSERT_TRUE(z.jump(r)) << r;
    expectValues(z, r);
  }
  // The looks at the file's tail for a record cut short, /proc/self/io.
  EXPECT_LE(testio::Bytes_read() - before, 2048);
}
