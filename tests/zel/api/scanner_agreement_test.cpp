// Every path that finds records in a text file finds the ones the reader finds: hostile files (runs
// of backslashes and quotes, comments and strings holding record marks, runs of stars before a
// comment's end, lines longer than a classifier piece cut at every offset near the cut, apostrophes
// on head lines, CRLF line ends, a doubled backslash before a record mark), and files generated from
// every construct the reader accepts, are read through the record index, a re-read that skips
// records (also to a record linked from a divided file), a save after an edit, a conversion with its
// thin copy, the copy that leaves an item out and cuts, and each gives the same records and values.
// A file cut inside its first or last record keeps the records before the cut, and an append after
// it reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"
#include "zel/binary/thincopy_data.h"
#include "zel/reader/plain_scan.h"

namespace {

constexpr std::size_t kPiece = 8191;  // bytes of a long line the line classifier takes at a time
constexpr int kRecords = 3;

// A generated file: its text, the offsets of its record head lines and, per record, the value of s
// the reader takes (t is 10, 11, 12).
struct Sample {
  std::string name;
  std::string text;
  std::vector<std::string> s;
  std::vector<std::size_t> heads = {};
};

std::string escaped(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Three records with t = 10, 11, 12 and string values s; `between` goes before each record head,
// `note` after each head mark, `inside` into each record before its data.
Sample build(const std::string& name, const std::vector<std::string>& s, const std::string& between = "",
             const std::string& note = "", const std::string& inside = "",
             const std::string& mark = "\\begin{record}") {
  Sample sample{name, "\\begin{def}\ns:string; t:int;\n\\end{def}\n", s};
  for (int r = 0; r < kRecords; ++r) {
    sample.text += between + "\n";
    sample.heads.push_back(sample.text.size());
    sample.text += mark + note + "\n" + inside + "\\begin{data}\ns:\"" + escaped(s[r]) + "\"\nt:" +
                   std::to_string(10 + r) + "\n\\end{data}\n\\end{record}\n";
  }
  return sample;
}

std::vector<Sample> samples() {
  std::vector<Sample> out;
  // Runs of backslashes, quotes and stars, and a comment mark, that a cut of their line splits at
  // each offset near the end of a piece.
  for (std::size_t shift = 0; shift < 6; ++shift) {
    const std::string x(shift, 'x');
    out.push_back(build("backslashes" + std::to_string(shift),
                        {x + std::string(5000, '\\'), "one", std::string(4095 - shift, '\\') + "\"x"}));
    out.push_back(build("quotes" + std::to_string(shift),
                        {x + std::string(4100, '"'), "\\\"", std::string(4095, '\\') + "'x"}));
    out.push_back(build("stars" + std::to_string(shift), {"a", "b", "c"},
                        "/* " + std::string(7985 + shift, 'x') + std::string(200, '*') + "*/"));
    out.push_back(build("comment mark" + std::to_string(shift), {"a", "b", "c"},
                        "/*" + std::string(kPiece - 9 + shift, '*') + "*/" + "/* \\begin{record} */ //" +
                            std::string(300, '/')));
    out.push_back(build("long head" + std::to_string(shift), {"a", "b", "c"}, "",
                        " " + std::string(kPiece - 60 + shift * 7, '\'') + " /* \\begin{record} */"));
  }
  // Marks inside strings and comments, apostrophes on head lines, a doubled backslash before the mark.
  out.push_back(build("marks in strings", {"\\end{record}", "\\begin{record}{\"x\"}", "*/ // \\end{data}"}));
  out.push_back(build("comment marks in strings", {"/* \\end{record}", "// x", "y"}));
  out.push_back(build("marks in comments", {"a", "b", "c"}, "// \\begin{record}\n/* \\begin{record}\n\\end{record} **/",
                      "", "/* \\end{record} */ // \\end{record}\n"));
  out.push_back(build("notes", {"it's", "'", "x"}, "", " it's the first"));
  // An end mark in a comment before a line that a cut leaves as the start of a record mark.
  out.push_back(build("end mark in a head comment", {"a", "b", "c"}, "", " // \\end{record}"));
  out.push_back(build("end mark in a body comment", {"a", "b", "c"}, "", "", "/* \\end{record}\n\\begin{record} */\n"));
  out.push_back(build("comment ends in a backslash", {"a", "b", "c"}, "/* dir C:\\*/"));
  out.push_back(build("doubled backslash", {"a", "b", "c"}, "", "", "", "\\\\begin{record}"));
  Sample crlf = build("crlf", {"a\\", "b\\\"", "c"}, "/* x */", " it's // 'x");
  std::string text;
  for (char c : crlf.text) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  crlf.text = text;
  crlf.heads.clear();  // no cut tests
  out.push_back(crlf);
  return out;
}

class ScannerAgreement : public ApiFiles {
 protected:
  // "t=s;" of every record, read by jumping to each in order (through the record index).
  static std::string values(ZELManager& z) {
    std::string out = std::to_string(z.totalRecord()) + ":";
    for (unsigned r = 0; r < z.totalRecord(); ++r) {
      if (!z.jump(static_cast<int>(r))) return out + "no record " + std::to_string(r);
      out += std::to_string(z.intValue("t")) + "=" + shown(z.stringValue("s")) + ";";
    }
    return out;
  }
  // The values of the file's records, or why its open refuses them.
  static std::string opened(const std::string& file) {
    try {
      ZELManager z(file, 0);
      return values(z);
    } catch (const ZELManager::ZELManagerException& e) {
      return e.what();
    }
  }
  // A long value shows as its length and hash.
  static std::string shown(const std::string& value) {
    if (value.size() <= 40) return value;
    return std::to_string(value.size()) + "#" + std::to_string(std::hash<std::string>()(value));
  }
  // The values of the first `records` records of the sample (record `edited` with t = 99).
  static std::string expected(const Sample& sample, int records, int edited = -1) {
    std::string out = std::to_string(records) + ":";
    for (int r = 0; r < records; ++r) out += std::to_string(r == edited ? 99 : 10 + r) + "=" + shown(sample.s[r]) + ";";
    return out;
  }
  // Opens the file after its time changed, so the first jump reads it again from its start,
  // skipping the records before the one asked for.
  static std::string afterSkip(const std::string& file, int record) {
    ZELManager z(file, 0);
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
    if (!z.jump(record)) return "no record";
    return std::to_string(z.intValue("t")) + "=" + shown(z.stringValue("s")) + ";";
  }
  // Reads the sample through every path.
  void agree(const Sample& sample);
};

TEST_F(ScannerAgreement, EveryPathFindsTheReadersRecords) {
  for (const Sample& sample : samples()) {
    SCOPED_TRACE(sample.name);
    try {
      agree(sample);
    } catch (const ZELManager::ZELManagerException& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

void ScannerAgreement::agree(const Sample& sample) {
  const std::string file = write("in.zel", sample.text);
  {
    ZELManager z(file, 0);
    EXPECT_EQ(values(z), expected(sample, kRecords));
  }
  for (int r = 0; r < kRecords; ++r) {
    EXPECT_EQ(afterSkip(file, r), std::to_string(10 + r) + "=" + shown(sample.s[r]) + ";");
  }
  {
    // Divided: an edited record is saved to a file of its own that the main file links; a re-read
    // after the main file changed takes it from there.
    const std::string divided = write("in.lez", sample.text);
    {
      ZELManager z(divided, 0);
      ASSERT_TRUE(z.jump(1));
      ASSERT_TRUE(z.put("t", 99));
      ASSERT_TRUE(z.write());
    }
    for (int r = 0; r < kRecords; ++r) {
      EXPECT_EQ(afterSkip(divided, r), std::to_string(r == 1 ? 99 : 10 + r) + "=" + shown(sample.s[r]) + ";")
          << "divided, record " << r;
    }
  }
  for (const int record : {0, kRecords - 1}) {
    // A conversion that keeps the records before `record` as text, copied by the thin copy.
    const std::string binary = path("out.zlb");
    std::filesystem::remove(binary);
    BinaryConvert convert;
    std::string message;
    ASSERT_TRUE(convert.convertZEL(message, file.c_str(), binary.c_str(), 0, record + 1, nullptr)) << message;
    ZELManager z(binary, 0);
    EXPECT_EQ(values(z), expected(sample, kRecords)) << "converted from record " << record;
  }
  for (const int edited : {0, kRecords - 1}) {
    write("in.zel", sample.text);
    {
      ZELManager z(file, 0);
      ASSERT_TRUE(z.jump(edited));
      ASSERT_TRUE(z.put("t", 99));
      ASSERT_TRUE(z.write());
    }
    // The records after the edited one are copied as they were.
    if (edited == 0 && !sample.heads.empty()) {
      EXPECT_TRUE(read(file).ends_with(sample.text.substr(sample.heads[1])));
    }
    ZELManager z(file, 0);
    EXPECT_EQ(values(z), expected(sample, kRecords, edited)) << "saved after an edit of record " << edited;
  }
}

// A file cut anywhere inside its last record, or inside its only one, or ending in an open block
// comment, leaves that record and comment out and keeps the others; the next record saved takes
// their place.
TEST_F(ScannerAgreement, CutRecordsAreLeftOutAndReplaced) {
  for (const Sample& whole : samples()) {
    if (whole.heads.empty() || whole.text.size() > 2 * kPiece) continue;  // the long-line files add nothing here
    std::vector<std::pair<std::string, int>> cuts;  // the text and the records it keeps
    // Open comments, also ones whose text ends like a whole section or record.
    for (const std::string dangling : {"/* \\begin{record} it's", "/* {x}", "/* \\end{record}", "/*\n\\end{data}\n"}) {
      cuts.emplace_back(whole.text.substr(0, whole.heads.front()) + dangling, 0);
      cuts.emplace_back(whole.text + "\n" + dangling, kRecords);
    }
    for (const std::size_t from : {whole.heads.front(), whole.heads.back()}) {
      // The record's own end mark: the first one on a line of its own.
      const std::size_t end = whole.text.find("\n\\end{record}", from) + std::string("\n\\end{record}").size() - 1;
      for (std::size_t cut = from + 1; cut < end; ++cut) {
        cuts.emplace_back(whole.text.substr(0, cut), from == whole.heads.front() ? 0 : kRecords - 1);
      }
    }
    for (const auto& [text, kept] : cuts) {
      SCOPED_TRACE(whole.name + " cut to " + text.substr(text.size() > 60 ? text.size() - 60 : 0));
      const std::string file = write("cut.zel", text);
      Sample appended = whole;
      appended.s.resize(static_cast<std::size_t>(kept) + 1);
      appended.s[kept] = "";
      try {
        {
          ZELManager z(file, 0);
          EXPECT_EQ(values(z), expected(whole, kept));
          z.newRecord();
          ASSERT_TRUE(z.put("t", 99));
          ASSERT_TRUE(z.write());
        }
        ZELManager z(file, 0);
        EXPECT_EQ(values(z), expected(appended, kept + 1, kept));
      } catch (const ZELManager::ZELManagerException& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }
}

// A file cut inside a section's begin mark after its common part holds no record cut short: only a
// part of a record's mark longer than what all begin marks share is taken for one.
TEST_F(ScannerAgreement, ACutSectionMarkIsNoRecord) {
  const std::string defs = "\\begin{def}\nt:int;\n\\end{def}\n";
  for (const std::string mark : {"\\begin{data}", "\\begin{record}"}) {
    for (std::size_t cut = 1; cut < mark.size(); ++cut) {
      SCOPED_TRACE(mark.substr(0, cut));
      const std::string file = write("cut.zel", defs + mark.substr(0, cut));
      testing::internal::CaptureStderr();
      const std::string records = opened(file);
      const bool warned = testing::internal::GetCapturedStderr().find("incomplete record") != std::string::npos;
      EXPECT_EQ(records, "0:");
      EXPECT_EQ(warned, mark == "\\begin{record}" && cut > std::string("\\begin{").size());
    }
  }
}

// A record head whose label quote stays open on its line, a record mark the reader does not take and a
// section between records are refused on their line by the opening read and by the conversion, and
// the file is left as it was: no record after them is lost to an open quote or taken for a record cut
// short, and nothing is printed on the standard output.
// The open's tests below run with its scan in both forms: 32 bytes at a time, as this machine may,
// and byte by byte, as a machine without the wide instructions does.
class ScanForms : public ScannerAgreement, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ScannerAgreement::SetUp();
    plainscan::forceByteScan(GetParam());
  }
  void TearDown() override {
    plainscan::forceByteScan(false);
    ScannerAgreement::TearDown();
  }
};
INSTANTIATE_TEST_SUITE_P(, ScanForms, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& form) { return form.param ? "bytes" : "wide"; });

TEST_P(ScanForms, RecordsTheReaderRefusesAreNamedByLine) {
  const std::string defs = "\\begin{def}\nt:int;\n\\end{def}\n";  // the first record head is line 4
  const auto records = [&](const std::string& head0, const std::string& head1, const std::string& head2,
                           const std::string& between = "") {
    return defs + head0 + "\n\\data t:0\n\\end{record}\n" + between + head1 + "\n\\data t:1\n\\end{record}\n" + head2 +
           "\n\\data t:2\n\\end{record}\n";
  };
  const std::string plain0 = "\\begin{record}{\"r0\"}";
  const std::string plain1 = "\\begin{record}{\"r1\"}";
  const std::string plain2 = "\\begin{record}{\"r2\"}";
  const std::string open = "a record label's quote is not closed on its line";
  const std::string oneLine = "the record ends on its head line, whose text after the label is passed over";
  const std::string nul = "a record holds a NUL byte";
  const std::string onHead = "a mark stands on the record's head line after its label, where it is passed over";
  // Items of declared sizes, in three lines as well: the second record's data line is line 9.
  const std::string sized =
      "\\begin{def}\nt:int; f[3]:double; g[2][3]:int; s[2]:{a:int b[2]:int}; w[2]:string; u:{a:int w[2]:int};\n\\end{def}\n";
  const auto secondHolds = [&](const std::string& lines) {
    return sized + plain0 + "\n\\data t:0\n\\end{record}\n" + plain1 + "\n\\begin{data}\n" + lines + "\n\\end{data}\n\\end{record}\n";
  };
  const std::string beyond = "Data beyond the array size";
  // The same with no item of a declared size, in the writer's form and by hand.
  const std::string unsized = "\\begin{def}\nt:int; r[]:int; s:{k[]:int};\n\\end{def}\n";
  const auto writtenHolds = [&](const std::string& lines) {
    return unsized + plain0 + "\n\\data t:0\n\\end{record}\n" + plain1 + "\n\\begin{data}\n" + lines +
           "\n\\end{data}\n\\end{record}\n";
  };
  // Three records in the writer's form, the given lines in the one at position (0 to 2); the first
  // of them is line 6 + 5 * position.
  const std::string numbers =
      "\\begin{def}\nt:int; h:short; r[]:int; f[]:double; w[]:string; P[]:{R:{x:double y:double} v:double};\n\\end{def}\n";
  const auto writtenAt = [&](int position, const std::string& lines) {
    std::string text = numbers;
    for (int r = 0; r < 3; ++r) {
      text += "\\begin{record}{\"r" + std::to_string(r) + "\"}\n\\begin{data}\n" + (r == position ? lines : "t:0") +
              "\n\\end{data}\n\\end{record}\n";
    }
    return text;
  };
  const std::string unheld = "a number its item can not hold";
  const struct {
    std::string name;
    std::string text;
    int line;
    std::string why;
    bool converterNamesTheLine = true;  // else it fails at the end of the file, where it finds the comment open
    std::string near = "";              // the text the message names after the line
  } cases[] = {
      {"quote in the first note", records(plain0 + " a 5\" disk", plain1, plain2), 4, open},
      {"quote in the middle note", records(plain0, plain1 + " a 5\" disk", plain2), 7, open},
      {"quote in the last note", records(plain0, plain1, plain2 + " a 5\" disk"), 10, open},
      {"second quoted part open", records(plain0, plain1 + " \"a\" \"b", plain2), 7, open},
      {"note without label block", records(plain0, "\\begin{record} \"note", plain2), 7, open},
      {"backslash before the label's quote", records(plain0, "\\begin{record}{\"r\\\"1\"}", plain2), 7, open},
      {"mixed note", records(plain0, plain1 + " \"a' {b} \\c /*", plain2), 7, open},
      {"label over two lines", records(plain0, "\\begin{record}{\"a\nb\"}", plain2), 7, open},
      {"comment inside the mark", records(plain0, "\\begin/*b*/{record}{\"r1\"}", plain2), 8,
       "a section stands between records"},
      {"comment inside the braces", records(plain0, "\\begin{/*x*/record}", plain2), 8, "a section stands between records"},
      {"data between records", records(plain0, plain1, plain2, "\\begin{data}\nt:99\n\\end{data}\n"), 7,
       "a section stands between records"},
      {"end mark without its record", records(plain0, plain1, plain2, "\\end{record}\n"), 7,
       "a record end mark stands outside a record"},
      {"record without its end mark", defs + plain0 + "\n\\data t:0\n" + plain1 + "\n\\data t:1\n\\end{record}\n", 6,
       "a record begins before the one above it ends"},
      // The rest of a head line is passed over: a mark there would begin or end nothing, a record written
      // on one line would not end there.
      {"first record on one line", defs + plain0 + " \\data t:5 \\end{record}\n" + plain1 + "\n\\data t:1\n\\end{record}\n", 4,
       onHead, true, "\\data"},
      {"middle record on one line",
       defs + plain0 + "\n\\data t:0\n\\end{record}\n" + plain1 + " \\begin{data} t:5 \\end{data} \\end{record}\n" + plain2 +
           "\n\\data t:2\n\\end{record}\n",
       7, onHead, true, "\\begin{data}"},
      {"last record on one line", defs + plain0 + "\n\\data t:0\n\\end{record}\n" + plain1 + " \\end {record}\n", 7,
       oneLine, true, "\\end {record}"},
      {"last record on the last line", defs + plain0 + "\n\\data t:0\n\\end{record}\n" + plain1 + "\\data t:5\\end{record}", 7,
       onHead, true, "\\data"},
      {"data on the first head line", records(plain0 + " \\data t:5", plain1, plain2), 4, onHead, true, "\\data"},
      {"data on the last head line", records(plain0, plain1, plain2 + " \\ data t:5"), 10, onHead, true, "\\ data"},
      {"link on a head line", records(plain0, plain1 + " \\link{\"r1\"}", plain2), 7, onHead, true, "\\link{\""},
      {"definitions on a head line", records(plain0, plain1 + " /* x */ \\begin {def}", plain2), 7, onHead, true,
       "\\begin {def}"},
      {"next record on a head line", records(plain0, plain1 + " \\begin{record}{\"x\"}", plain2), 7, onHead, true,
       "\\begin{record}"},
      // A header, a unit section and an include stand before the first record only.
      {"header in a record", defs + plain0 + "\n\\data t:0\n\\begin{header}\n\\end{header}\n\\end{record}\n", 6, "parse error",
       true, "\\begin{header}"},
      {"unit section in a record", defs + plain0 + "\n\\data t:0\n\\begin{unit}\n\\end{unit}\n\\end{record}\n" + plain1 +
           "\n\\data t:1\n\\end{record}\n",
       6, "parse error", true, "\\begin{unit}"},
      {"include in a record", defs + plain0 + "\n\\data t:0\n\\include{\"i.zel\"}\n\\end{record}\n", 6, "parse error"},
      // A NUL byte anywhere in a record's text: in its label, a comment, between its sections.
      {"NUL in a label", records(plain0, "\\begin{record}{\"r" + std::string(1, '\0') + "\"}", plain2), 7, nul},
      {"NUL in a head comment", records(plain0, plain1 + " /* " + std::string(1, '\0') + " */", plain2), 7, nul},
      {"NUL between sections", records(plain0, plain1, plain2 + "\n" + std::string(1, '\0')), 11, nul},
      // A data section takes no mark but its end: an end mark there ends no record.
      {"end mark on the last data line", defs + plain0 + "\n\\data t:0\n\\end{record}\n" + plain1 + "\n\\data t:5 \\end{record}\n",
       8, "parse error", true, "\\"},
      {"end mark on the last data line, no final line break",
       defs + plain0 + "\n\\data t:0\n\\end{record}\n" + plain1 + "\n\\data t:5 \\end{record}", 8, "parse error", true,
       "\\"},
      {"end mark on the last data line, CRLF",
       defs + plain0 + "\n\\data t:0\n\\end{record}\n" + plain1 + "\r\n\\data t:5 \\end{record}\r\n", 8, "parse error",
       true, "\\"},
      {"end mark on a middle data line",
       defs + plain0 + "\n\\data t:0\n\\end{record}\n" + plain1 + "\n\\data t:1 \\end{record}\n" + plain2 +
           "\n\\data t:2\n\\end{record}\n",
       8, "parse error", true, "\\"},
      {"end mark in the first data section", records(plain0, plain1, plain2).insert(defs.size() + plain0.size() + 10, " \\end{record}"),
       5, "parse error", true, "\\"},
      {"record mark in a data section",
       defs + plain0 + "\n\\begin{data}\nt:0\n\\begin{record}{\"x\"}\n\\end{data}\n\\end{record}\n", 7, "parse error", true,
       "\\"},
      // A row longer than its declared size, counted at any level, as the reader refuses it in the record.
      {"row beyond a fixed size", secondHolds("f[]:[1.0 2.0 3.0 4.0]"), 9, beyond + "[f[]]"},
      {"row beyond a fixed size over two lines", secondHolds("t:1 f[]:[1.0,\n2.0, 3.0, 4.0]"), 10, beyond + "[f[]]"},
      {"inner row beyond its size", secondHolds("g[][]:[[1 2 3][4 5 6 7]]"), 9, beyond + "[g[][]]"},
      {"outer level beyond its size", secondHolds("f[]:[1 2 3]\ng[][]:[[1] [2] [3]]"), 10, beyond + "[g[][]]"},
      {"structures beyond their size", secondHolds("s[]:[{1 [1 2]} {2 [3]} {3 [4]}]"), 9, beyond + "[s[]]"},
      {"empty structures beyond their size", secondHolds("s[]:[{1 [1 2]} {2 [3]} {}]"), 9, beyond + "[s[]]"},
      {"member row beyond the size of either level", secondHolds("s[].b[]:[[1 2] [3 4 5]]"), 9, beyond + "[s[].b[]]"},
      {"strings beyond their size", secondHolds("w[]:[\"a b\" 'c]' \"d\"]"), 9, beyond + "[w[]]"},
      {"structures beyond their size, a brace in a string", secondHolds("s[]:[{1 [1]} {2 [3]} {3 [\"}\"]}]"), 9,
       beyond + "[s[]]"},
      {"row beyond its size past comments", secondHolds("f[]:[1 /* 2 3 4 */ 2 3 // 5 6\n4]"), 10, beyond + "[f[]]"},
      {"member row beyond its size in braces", secondHolds("u:{1 [1 2 3]}"), 9, beyond + "[u.w[]]"},
      {"member row beyond its size in braces, over two lines", secondHolds("u:{- 1\n[1, 2 3]}"), 10, beyond + "[u.w[]]"},
      {"member row beyond its size in the braces of a row", secondHolds("s[]:[{1 [1 2]} {2 [3 4 5]}]"), 9,
       beyond + "[s[].b[]]"},
      {"row beyond its size on a data line", sized + plain0 + "\n\\data t:0 f[]:[1 2 3 4]\n\\end{record}\n", 5,
       beyond + "[f[]]"},
      // An item the definitions do not hold, or a value of another kind than its item, at a look at its
      // name and first value, on a plain line, a line holding a string or comment, and a data line.
      {"unknown item", secondHolds("t:1 zz:1"), 9, "No data definition[zz]"},
      {"unknown member path", secondHolds("s[].c[]:[[1]]"), 9, "No data definition[s[].c[]]"},
      {"text for a number", secondHolds("t:\"1\""), 9, "a value of another kind than its item[t]"},
      {"text for a number in a row", secondHolds("f[]:[ \"1\" 2]"), 9, "a value of another kind than its item[f[]]"},
      {"braces for a number", secondHolds("t:{1}"), 9, "a value of another kind than its item[t]"},
      {"number for a text", secondHolds("w[]:[1 2] // two"), 9, "a value of another kind than its item[w[]]"},
      {"text for a number after a comment", secondHolds("/* x */ t:'a'"), 9, "a value of another kind than its item[t]"},
      {"text for a number on a data line", sized + plain0 + "\n\\data t:\"0\"\n\\end{record}\n", 5,
       "a value of another kind than its item[t]"},
      {"unknown item in the writer's form", writtenHolds("t:2\nzz:3"), 10, "No data definition[zz]"},
      {"unknown item after a structure in the writer's form", writtenHolds("s:{[1 2]}\nt:2 zz:3"), 10,
       "No data definition[zz]"},
      {"unknown member in the writer's form", writtenHolds("s.q:1"), 9, "No data definition[s.q]"},
      {"braces for a number in the writer's form", writtenHolds("t:2\nr[]:{1}"), 10,
       "a value of another kind than its item[r[]]"},
      {"text past the first number of a row", writtenHolds("t:2\nr[]:[1 \"q\" 3]"), 10,
       "a value of another kind than its item[r[]]"},
      {"text past the first number of a sized row", secondHolds("t:1 f[]:[1.0 'q']"), 9,
       "a value of another kind than its item[f[]]"},
      {"unknown item on a data line", unsized + plain0 + "\n\\data t:0\n\\end{record}\n" + plain1 + "\n\\data zz:1\n\\end{record}\n",
       8, "No data definition[zz]"},
      // Numbers an item can not hold, past its first value, in rows going on over lines; strings and
      // numbers of the other kind in such rows.
      {"malformed number in the first record", writtenAt(0, "t:5abc"), 6, unheld + "[t]", true, "5abc"},
      {"malformed number past the first value", writtenAt(1, "t:1 r[]:[1 2x 3]"), 11, unheld + "[r[]]", true, "2x"},
      {"fraction for an int past the first value", writtenAt(2, "r[]:[1 2.5]"), 16, unheld + "[r[]]", true, "2.5"},
      {"word for an int", writtenAt(1, "t:1\nt:abc"), 12, unheld + "[t]", true, "abc"},
      {"short out of its range", writtenAt(0, "t:1 h:40000 t:2"), 6, unheld + "[h]", true, "40000"},
      {"int out of its range in a row", writtenAt(2, "r[]:[1 -2147483649]"), 16, unheld + "[r[]]", true, "-2147483649"},
      {"malformed real on a row's third line", writtenAt(2, "f[]:[1.5 // a note\n2.5\n1.5.2]"), 18, unheld + "[f[]]", true, "1.5.2"},
      {"real beyond a double", writtenAt(1, "f[]:[1e999] // a note"), 11, unheld + "[f[]]", true, "1e999"},
      {"string on a row's next line", writtenAt(0, "r[]:[1 2\n\"q\" 3]"), 7, "a value of another kind than its item[r[]]"},
      // The converter, as the reader, names the line where the string ends.
      {"string going on to the next line", writtenAt(2, "r[]:[1 \"a\nb\" 3]"), 16,
       "a value of another kind than its item[r[]]", false},
      {"number on a text row's next line", writtenAt(1, "w[]:[\"a\"\n5]"), 12, "a value of another kind than its item[w[]]"},
      {"malformed number on a data line", unsized + plain0 + "\n\\data t:0\n\\end{record}\n" + plain1 +
       "\n\\data r[]:[1 2x]\n\\end{record}\n", 8, unheld + "[r[]]", true, "2x"},
      // Reals malformed in their form alone (a second point, an exponent cut short or out of range, a
      // sign twice) on lines read token by token (the note), and in particles, past the row's first
      // line (the converter names the member that is left without its value).
      {"two points in a particle's member", writtenAt(1, "P[]:[{{0.25,-0.5}1.75}{{0.125,-1.5e-05}0.5.5}] // a note"), 11,
       unheld + "[P[]]", false, "0.5.5"},
      {"word in a particle on a row's next line", writtenAt(0, "P[]:[{{0.25,0.5}1}\n{{0.125,1.5x}2}]"), 7, unheld + "[P[]]",
       false, "1.5x"},
      {"exponent with no digits in a row", writtenAt(2, "f[]:[0.25,0.5,0.75,1.25,1.5,1.75e,2.25] // a note"), 16, unheld + "[f[]]",
       true, "1.75e"},
      {"sign twice in a long row", writtenAt(1, "f[]:[0.25,0.5,0.75,1.25,1.5,1.75,--2.25,2.5] // a note"), 11, unheld + "[f[]]", true,
       "--2.25"},
      // In a comment on the head line the mark is passed over as the rest of the line is.
      {"end mark in a comment on a head line", records(plain0, plain1 + " /* \\end{record} */ \"", plain2), 7, open},
      // A line comment on a \data line takes its newline: the last record's end mark is read in the data
      // section, which takes no such mark.
      {"line comment on the last data line",
       [&] {
         std::string text = records(plain0, plain1, plain2);
         return text.insert(text.rfind("t:2") + 3, " // y");
       }(),
       12, "parse error", true, "\\"},
  };
  write("i.zel", "\\data t:4\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = write("in.zel", c.text);
    const std::string where = "line " + std::to_string(c.line);
    testing::internal::CaptureStdout();
    std::string refused;
    try {
      ZELManager z(file, 0);
      z.newRecord();
      z.put("t", 99);
      z.write();
      refused = "opened with " + std::to_string(z.totalRecord()) + " records";
    } catch (const ZELManager::ZELManagerException& e) {
      refused = e.what();
    }
    EXPECT_NE(refused.find(where + (c.near.empty() ? "" : " near \"" + c.near + "\"") + ": " + c.why), std::string::npos)
        << refused;
    EXPECT_EQ(read(file), c.text);
    BinaryConvert convert;
    std::string message;
    EXPECT_FALSE(convert.convertZEL(message, file.c_str(), path("out.zlb").c_str(), 0, -1, nullptr));
    if (c.converterNamesTheLine) {
      EXPECT_NE(message.find(where), std::string::npos) << message;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

// A value malformed in its number or out of its item's shape in a record is refused at the open, at its
// line and near the same text as the common part refuses it, in the first, a middle and the last record,
// on a line in the writer's form and on one read token by token (a note after it); the file is left as
// it was. A number its item can not hold is named so, the rest with the common part's reason. What
// the common part reads, the record reads.
TEST_P(ScanForms, MalformedValuesAreRefusedAtTheOpenAsInTheCommonPart) {
  const std::string defs =
      "\\begin{def}\nt:int; x:int; y:double; a:{p:int q:double}; p[]:{k:int m[]:int}; v[]:int; g[][]:int;\n"
      "c:{n:short d:{e:int f:double}}; w:string; z[]:string; f[]:double; k:{n:string o:string};\n\\end{def}\n";
  const std::string unheld = "a number its item can not hold";
  const struct {
    std::string line;
    std::string near;        // "" when both read the line
    std::string why;         // the record's reason, or the path read back with its value
    std::string commonWhy = "";  // the common part's, when not the same
  } cases[] = {
      // Reals out of range (an underflow to 0 too), an exponent cut short, a sign twice.
      {"y:1e999", "1e999", unheld + "[y]", "y:1e999 is beyond the range of a double"},
      {"y:-1e999", "-1e999", unheld + "[y]", "y:-1e999 is beyond the range of a double"},
      {"y:1e-999", "1e-999", unheld + "[y]", "y:1e-999 is beyond the range of a double"},
      {"f[]:[0.5,1e-999]", "1e-999", unheld + "[f[]]", "f[1]:1e-999 is beyond the range of a double"},
      {"y:1.5e", "1.5e", unheld + "[y]", "y:1.5e is a malformed number"},
      {"y:--1", "--1", unheld + "[y]", "y:--1 is a malformed number"},
      {"f[]:[1.5,-2.5,--3.5]", "--3.5", unheld + "[f[]]", "f[2]:--3.5 is a malformed number"},
      {"x:--1", "--1", unheld + "[x]", "x:--1 is a malformed number"},
      {"y:1e+-5", "1e+-5", unheld + "[y]", "y:1e+-5 is a malformed number"},
      {"f[]:[1.5,1e--5]", "1e--5", unheld + "[f[]]", "f[1]:1e--5 is a malformed number"},
      // Members: one too many, too few, a number its member can not hold, at depth.
      {"a:{1 2.5 3}", "3", "a value more than its item holds"},
      {"a:{1}", "}", "a: bracket error"},
      {"p[]:[{1 [2]} {2 3}]", "3", "a value more than its item holds"},
      {"p[]:[{1 [2] 3}]", "3", "a value more than its item holds"},
      {"c:{1 {2}}", "}", "c: bracket error"},
      {"c:{1 {2 2.5 3}}", "3", "a value more than its item holds"},
      {"p[]:[{2 [3.5]}]", "3.5", unheld + "[p[]]", "p[0].m[0]:3.5 is a fraction"},
      {"a:{1 abc}", "abc", unheld + "[a]", "a.q:abc is a malformed number"},
      {"c:{null {1 2.5}}", "null", unheld + "[c]", "c.n:null is a malformed number"},
      {"c:{70000 {1 2.5}}", "70000", unheld + "[c]", "c.n:70000 is out of range"},
      // Nesting: a level more than the item's, a brace for a plain value, a bracket that closes nothing,
      // a plain value where a row goes.
      {"v[]:[[1]]", "[", "v[]: bracket error"},
      {"g[][]:[[[1]]]", "[", "g[][]: bracket error"},
      {"a:{1 [2]}", "[", "a: bracket error"},
      {"c:{1 {2 [3]}}", "[", "c: bracket error"},
      {"v[]:[1 {} 2]", "{", "v[]: bracket error"},
      {"a:{1 {2}}", "{", "a: bracket error"},
      {"z[]:[\"a\" [\"b\"]]", "[", "z[]: bracket error"},
      {"v[]:[1 2]]", "]", "parse error"},
      {"v[]:5", "5", "a value more than its item holds"},
      {"v[]:-5", "5", "a value more than its item holds"},
      {"k:{\"a\" \"b\" \"c\"}", "\"", "a value more than its item holds"},
      {"c:{1 {2 2.5 \"e\"}}", "\"", "a value of another kind than its item[c]", "c.d.f:\"e\" is a value of another kind"},
      // A second value for one.
      {"w:\"a\" \"b\"", "\"", "parse error"},
      {"x:1 2", "2", "parse error"},
      {"x:1, 2", ",", "parse error"},
      {"x:1 -2", "-", "parse error"},
      {"x:1 +", "+", "parse error"},
      {"c:{1 {2 2.5}} 7", "7", "parse error"},
      // No value: the end of the data section or the next item's name follows.
      {"x:", "x:", "x has no value"},
      {"v[]:", "v[]:", "v[] has no value"},
      {"x: t:5", "x:", "x has no value"},
      {"a:\n\nt:5", "a:", "a has no value"},
      // Read the same in both places: a subnormal, signs and exponents, members all or none, fewer
      // levels than the item's.
      {"y:1e-310", "", "y=1e-310"},
      {"f[]:[1.5e+20,-2.5e-3,-.5]", "", "f[1]=-0.0025"},
      {"f[]:[+1.5,2.5e+3,-1E-2]", "", "f[2]=-0.01"},
      {"f[]:[1.5,2.5-3]", "", "f[2]=-3"},
      {"a:{1 2.5}", "", "a.q=2.5"},
      {"a:{}", "", "a.p unread"},
      {"c:{-1 {2 0.5e-3}}", "", "c.d.f=0.0005"},
      {"p[]:[{2 [3]} {4 [5 6]}]", "", "p[1].m[1]=6"},
      {"g[][]:[1 2]", "", "g[1][0]=2"},
      // A bare word where a word goes stores nothing.
      {"z[]:abc", "", "z[0] unread"},
      {"a:{1 inf}", "", "a.p=1"},
      {"k:{abc}", "", "k.n unread"},
      {"x:\n5", "", "x=5"},
  };
  // The value of path=value as the file's reader reads it in the common part (record -1) or a record.
  const auto valueAt = [](ZELManager& z, const std::string& probe) {
    double real = 0;
    int whole = 0;
    const std::string path = probe.substr(0, probe.find_first_of("= "));
    return z.get(path, real)    ? path + "=" + (std::ostringstream() << real).str()
           : z.get(path, whole) ? path + "=" + std::to_string(whole)
                                : path + " unread";
  };
  // The line of the data line given: the first that begins so.
  const auto lineOf = [](const std::string& text, const std::string& line) {
    return "line " + std::to_string(2 + std::count(text.begin(), text.begin() + static_cast<long>(text.find("\n" + line)), '\n'));
  };
  for (const auto& c : cases) {
    for (const std::string note : {"", " // a note"}) {
      SCOPED_TRACE(c.line + note);
      const std::string common = defs + "\\begin{data}\n" + c.line + note + "\n\\end{data}\n";
      std::string commonSays;
      try {
        ZELManager z(write("c.zel", common), 0);
        commonSays = valueAt(z, c.why);
      } catch (const ZELManager::ZELManagerException& e) {
        commonSays = e.what();
      }
      if (c.near.empty()) {
        EXPECT_EQ(commonSays, c.why);
      } else {
        EXPECT_NE(commonSays.find(lineOf(common, c.line) + " near \"" + c.near + "\": " +
                                  (c.commonWhy.empty() ? c.why : c.commonWhy)),
                  std::string::npos)
            << commonSays;
      }
      for (int position = 0; position < 3; ++position) {
        std::string text = defs;
        for (int r = 0; r < 3; ++r) {
          text += "\\begin{record}{\"r" + std::to_string(r) + "\"}\n\\begin{data}\nt:0\n" + (r == position ? c.line + note + "\n" : "") +
                  "\\end{data}\n\\end{record}\n";
        }
        const std::string file = write("in.zel", text);
        std::string says;
        bool opened = false;  // a refusal is the open's, not the jump's
        try {
          ZELManager z(file, 0);
          opened = true;
          says = z.jump(position) ? valueAt(z, c.why) : "no record";
          z.newRecord();
          z.put("t", 99);
          z.write();
        } catch (const ZELManager::ZELManagerException& e) {
          says = e.what();
        }
        if (c.near.empty()) {
          EXPECT_EQ(says, c.why) << position;
          continue;
        }
        // A value of another kind is named by its item alone, as the open names it in any record.
        const std::string near = c.why.rfind("a value of another kind", 0) == 0 ? "" : " near \"" + c.near + "\"";
        EXPECT_NE(says.find(lineOf(text, c.line) + near + ": " + c.why), std::string::npos) << position << says;
        EXPECT_FALSE(opened) << position;
        EXPECT_EQ(read(file), text);
      }
    }
  }
}

// The signs and exponents of a record's reals are looked at where they stand, at every offset from
// the record's start: the row reads, and a sign twice or an exponent too long after them is refused at
// the open.
TEST_P(ScanForms, SignsAndExponentsAreLookedAtWhereTheyStand) {
  const std::string defs = "\\begin{def}\nt:int; f[]:double;\n\\end{def}\n";
  for (int pad = 0; pad < 70; ++pad) {
    std::string row = "f[]:[";
    for (int k = 0; k < pad; ++k) row += "1.0,";
    row += "-2.5e-05,7.5E+3";
    for (const std::string last : {"]", ",--3.5]", ",1.5e-999]"}) {
      SCOPED_TRACE(std::to_string(pad) + last);
      const std::string text = defs + "\\begin{record}{\"r0\"}\n\\begin{data}\nt:0\n" + row + last +
                               "\n\\end{data}\n\\end{record}\n";
      std::string says;
      try {
        ZELManager z(write("in.zel", text), 0);
        double first = 0, second = 0;
        says = z.jump(0) && z.get("f[]", first, INDEX(static_cast<unsigned>(pad))) &&
                       z.get("f[]", second, INDEX(static_cast<unsigned>(pad + 1)))
                   ? std::to_string(first == -2.5e-05) + std::to_string(second == 7.5e3)
                   : "unread";
      } catch (const ZELManager::ZELManagerException& e) {
        says = e.what();
      }
      const std::string near = last == "]" ? "" : last.substr(1, last.size() - 2);
      if (near.empty()) {
        EXPECT_EQ(says, "11");
      } else {
        EXPECT_NE(says.find("line 7 near \"" + near + "\": a number its item can not hold[f[]]"), std::string::npos) << says;
      }
    }
  }
}

// Records as the writer puts them (a head with its label, one data section of plain lines, the end
// mark), which the open takes whole, are indexed with their lines counted: what the reader refuses
// after them, or inside one such record, is named at its line, and the records around blank lines,
// an empty section or a torn end read as the reader reads them.
TEST_P(ScanForms, WrittenRecordsKeepTheirLines) {
  const std::string defs = "\\begin{def}\nt:int; f[]:double; s:string;\n\\end{def}\n";
  const auto record = [](const std::string& label, const std::string& lines) {
    return "\n\\begin{record}{\"" + label + "\"}\n\\begin{data}\n" + lines + "\\end{data}\n\\end{record}\n";
  };
  const std::string before = record("r0", "t:10\nf[]:[1.5,2.5]\n") + record("r1", "t:11\n");
  const std::string after = record("r3", "t:13\ns:\"d\"\n");
  const struct {
    std::string name;
    std::string text;     // after the definitions
    std::string at;       // the text whose line is refused ("" when the file opens)
    std::string outcome;  // the refusal after "line N", or the values read
  } cases[] = {
      {"written records", before + record("r2", "t:12\n") + after, "", "4:10=;11=;12=;13=d;"},
      {"blank lines and an empty section", before + "\n\n" + record("r2", "") + "\n" + after, "", "4:10=;11=;0=;13=d;"},
      {"a torn last record", before + record("r2", "t:12\n").substr(0, 40), "", "2:10=;11=;"},
      {"a lone carriage return", before + record("r2", "t:12\r5\n") + after, "t:12\r",
       ": a carriage return alone ends a line"},
      {"a subscripted path", before + record("r2", "f[0]:1.5\n") + after, "f[0]", ": No data definition[f[0]]"},
      {"an end mark on a data line", before + record("r2", "t:12 \\end{record}\n") + after, "t:12 ",
       " near \"\\\": parse error"},
      {"an open block comment", before + record("r2", "t:12 /*\n") + after, "t:12 /*", ": a block comment begun here"},
      {"an open string", before + record("r2", "s:\"c\n") + after, "s:\"c", ": a string begun here"},
      {"an open label", before + "\n\\begin{record}{\"r2\n\\begin{data}\nt:12\n\\end{data}\n\\end{record}\n" + after,
       "\\begin{record}{\"r2\n", ": a record label's quote is not closed"},
      {"a record without its end mark", before + "\n\\begin{record}{\"r2\"}\n\\begin{data}\nt:12\n\\end{data}\n" + after,
       "\\begin{record}{\"r3", ": a record begins before the one above it ends"},
      {"an end mark between records", before + "\\end{record}\n" + after, "\\end{record}\n\n\\begin{record}{\"r3",
       ": a record end mark stands outside a record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = defs + c.text;
    const std::string outcome = opened(write("in.zel", text));
    if (c.at.empty()) {
      EXPECT_EQ(outcome, c.outcome);
      continue;
    }
    const std::size_t at = text.find(c.at);
    ASSERT_NE(at, std::string::npos);
    const std::string line = "line " + std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    EXPECT_NE(outcome.find(line + c.outcome), std::string::npos) << outcome;
  }
}

// Rows that fill their declared sizes open and read, however their values are spelled: a sign apart
// from its number, commas, a row over two lines, structures whose members hold brackets or rows, strings
// holding brackets and blanks, comments holding values.
TEST_P(ScanForms, RowsWithinTheirDeclaredSizesOpenAndRead) {
  const std::string file =
      write("in.zel", "\\begin{def}\nf[3]:int; g[2][3]:int; s[2]:{a:int b[2]:int}; w[2]:string; u:{a:int w[2]:int};\n"
                      "\\end{def}\n\\begin{record}{\"r0\"}\n"
                      "\\begin{data}\nf[]:[1 - 2, + 3]\ng[][]:[[1 2 3]\n[4, 5, 6]]\ns[]:[{1 [1 2]} {2 [3 4]}]\nu:{- 1 [1, - 2]}\n"
                      "w[]:[\"] [\" /* \"x\" */ 'a b' // \"c\"\n]\n"
                      "\\end{data}\n\\end{record}\n");
  ZELManager z(file, 0);
  ASSERT_TRUE(z.jump(0));
  EXPECT_EQ(z.intValue("f[1]"), -2);
  EXPECT_EQ(z.intValue("f[2]"), 3);
  EXPECT_EQ(z.intValue("g[1][2]"), 6);
  EXPECT_EQ(z.intValue("s[1].b[1]"), 4);
  EXPECT_EQ(z.intValue("u.a"), -1);
  EXPECT_EQ(z.intValue("u.w[1]"), -2);
  std::string w;
  ASSERT_TRUE(z.get(std::string("w[1]"), w));
  EXPECT_EQ(w, "a b");
}

// Items whose values are of their kinds open and read: a structure's braces holding a text, a name
// that is also a member's of another kind, a text item after a number item on its line, a value on
// the next line, an item after a line of texts
// far longer than the open looks at in one piece (where a text for it is refused, on its line).
TEST_P(ScanForms, ValuesOfTheirItemsKindsOpenAndRead) {
  std::string texts;
  for (int i = 0; i < 40000; ++i) texts += " \"x\"";
  const auto file = [&](const std::string& n) {
    return write("in.zel", "\\begin{def}\na:string; s:{a:int b:string}; n:int; v[]:string;\n\\end{def}\n"
                           "\\begin{record}{\"r0\"}\n\\begin{data}\ns:{1 \"x\"} n:1 a:\"w\"\na:\"y\" n:\n-2\nv[]:[" + texts + "] n:" +
                               n + "\n\\end{data}\n\\end{record}\n");
  };
  EXPECT_NE(openError(file("\"3\"")).find("line 9: a value of another kind than its item[n]"), std::string::npos) << openError(file("\"3\""));
  ZELManager z(file("3"), 0);
  ASSERT_TRUE(z.jump(0));
  EXPECT_EQ(z.intValue("s.a"), 1);
  EXPECT_EQ(z.intValue("n"), 3);
  EXPECT_EQ(z.size("v[]"), 40000u);
  std::string b;
  ASSERT_TRUE(z.get(std::string("s.b"), b));
  EXPECT_EQ(b, "x");
}

// Numbers in every form their items take open and read, in the writer's form and on a data line:
// whole reals and exponents for an int, a sign apart, the ends of the int range, non-finite words
// and points for a real, a semicolon after an item, a bare word among texts.
TEST_P(ScanForms, NumbersInTheFormsTheirItemsTakeOpenAndRead) {
  const std::string defs = "\\begin{def}\nt:int; r[]:int; f[]:double; w[]:string; d[]:double;\n\\end{def}\n";
  const std::string reals = "d[]:[0.3333333333333333,-1.5e-05,2.5E+12,-0.125,.5,7.,1e3,-3.0e-2,+4.25]";
  const std::string lines = "t:1e3; r[]:[-7.000 - 3 +4 2147483647\n-2147483648 50e-1]\nf[]:[nan -inf 1. .5 -1e-300 2E+5]\n"
                            "w[]:[abc \"5\"]\n" + reals;
  for (const bool dataLine : {false, true}) {
    SCOPED_TRACE(dataLine ? "data line" : "written form");
    const std::string body = dataLine ? "\\data " + std::string("t:1e3 r[]:[-7.000 - 3 +4 2147483647 -2147483648 50e-1] "
                                                                  "f[]:[nan -inf 1. .5 -1e-300 2E+5] w[]:[abc \"5\"] ") + reals
                                      : "\\begin{data}\n" + lines + "\n\\end{data}";
    ZELManager z(write("in.zel", defs + "\\begin{record}{\"r0\"}\n" + body + "\n\\end{record}\n"), 0);
    ASSERT_TRUE(z.jump(0));
    EXPECT_EQ(z.intValue("t"), 1000);
    EXPECT_EQ(z.intArray("r[]"), (std::vector<int>{-7, -3, 4, 2147483647, -2147483647 - 1, 5}));
    const std::vector<double> f = z.doubleArray("f[]");
    ASSERT_EQ(f.size(), 6u);
    EXPECT_TRUE(std::isnan(f[0]));
    EXPECT_EQ(f[1], -INFINITY);
    EXPECT_EQ(f[2], 1.0);
    EXPECT_EQ(f[3], 0.5);
    EXPECT_EQ(f[4], -1e-300);
    EXPECT_EQ(f[5], 2e5);
    EXPECT_EQ(z.doubleArray("d[]"), (std::vector<double>{0.3333333333333333, -1.5e-05, 2.5e12, -0.125, 0.5, 7.0, 1e3,
                                                          -3.0e-2, 4.25}));
  }
}

// --- generated files -----------------------------------------------------------------------------
// Files built at random from every construct the reader accepts, each in every place it may stand:
// notes on record heads holding marks, quotes and braces; marks spelled with blanks, after a comment or
// the end of the record before on their line; several data sections and line forms in one record;
// comments and strings holding marks; definitions from an included file; common data; CRLF line ends
// and no final newline. Each record sets t and s; the common part sets c.
struct Generated {
  std::string text;
  std::string defs;  // the definitions alone, as a file of its own
  bool include = false;
  int common = 0;  // c, 0 when the file sets none
  std::vector<int> t;
  std::vector<std::string> s;
  std::vector<std::size_t> marks;  // offsets of the record marks
  std::vector<std::size_t> ends;   // offsets just after the record end marks
};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  // File i: its number of records, its last line and its final newline go round with i, so that few
  // files meet each of their combinations.
  Generated file(int i) {
    Generated g;
    g.defs = pick({"\\begin{def}\ns:string; t:int; c:int;\n\\end{def}\n", "\\def s:string; t:int; c:int; # it's\n\n",
                   "\\begin{def} // \\end{def} it's\ns:string; /* \\end{def} */ t:int \"it's \\end{def}\";\nc:int; "
                   "\\end{def}\n"});
    g.include = one(4);
    std::string& out = g.text;
    out = g.include ? "\\include{\"defs.zel\"}\n" : g.defs;
    out += comment();
    if (one(4)) {
      out += pick({"\\begin{header}\n\\begin{def}\nEngineType:string # it's \\end{header}\n\\end{def}\n\\begin{data}\n"
                   "EngineType:\"\\\\end{header}\" // \\end{header}\n\\end{data}\n\\end{header}\n",
                   "\\begin{unit}\n[km] = 1000 [m] // it's \\end{unit}\n/* \\end{unit} */\n\\end{unit}\n",
                   "\\begin{global_def}\ng:int \"it's \\end{global_def}\"; // \\end{global_def}\n\\end{global_def}\n"});
    }
    if (i / 5 % 2 == 0) {
      g.common = 7;
      out += pick({"\\begin{data}\nc:7 // \\end{data}\n\\end{data}\n", "\\data c:7 // it's\n\n", "\\data c:7\n"});
    }
    const std::size_t common = out.size();  // a \data line the reader needs to end with its newline
    const int records = i % 5;
    for (int r = 0; r < records; ++r) {
      g.t.push_back(static_cast<int>(n(1000)));
      g.s.push_back(pick({"plain", "\\end{record}", "\\begin{record}{\"x\"}", "*/ // x", "/* open", "it's", "a\\b",
                          "\\data t:5", "{", "}", "say \"hi\" \\", "\\begin{binary}", "\\end{data}"}));
      if (r == 0 || !out.ends_with("}")) out += "\n" + comment();
      if (one(5)) out += pick({"/* c */", "  ", "/* c\n*/"});
      g.marks.push_back(out.size());
      out += pick({"\\begin{record}", "\\ begin { record }", "\\begin {record}"});
      if (one(2)) out += pick({"{\"r" + std::to_string(r) + "\"}", "{ \"a b\" }", "{\"a\\\"}", "{\"a /* b\"}"});
      out += note() + "\n";
      if (one(6)) out += pick({"/* c */", "/* it's\n*/ "});
      out += body(g.t.back(), g.s.back());
      if (one(6)) {
        // Definitions of the record after its data.
        out += "\\begin{def} # \\end{record}\nu" + std::to_string(r) + ":int \"\\end{def}\"; // it's\n\\end{def}\n";
      }
      if (one(6)) out += pick({"/* c */", "  "});
      out += pick({"\\end{record}", "\\ end { record }"});
      g.ends.push_back(out.size());
      // The next record's mark on the same line, or line ends with comments.
      if (r + 1 == records || !one(4)) out += pick({"\n", "\n", " // \\begin{record}\n", " /* \\begin{record} */\n"});
    }
    out += i % 3 == 0 ? "// \\begin{record} it's {\n" : comment();
    const bool lastLineEnds = out.size() > common;
    if (one(4)) {
      // CRLF line ends: each offset moves by the line breaks before it.
      const auto moved = [&](std::size_t at) {
        const auto end = out.begin() + static_cast<std::ptrdiff_t>(at);
        return at + static_cast<std::size_t>(std::count(out.begin(), end, '\n'));
      };
      for (auto& at : g.marks) at = moved(at);
      for (auto& at : g.ends) at = moved(at);
      std::string crlf;
      for (char c : out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      out = crlf;
    }
    // No final newline: a last line comment then runs to the end of the file.
    if (lastLineEnds && i % 2 == 0) {
      while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    }
    return g;
  }

 private:
  std::size_t n(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }
  bool one(std::size_t in) { return n(in) == 0; }
  std::string pick(std::initializer_list<std::string> texts) {
    return *(texts.begin() + static_cast<std::ptrdiff_t>(n(texts.size())));
  }
  std::string quoted(const std::string& value) {
    if (value.find_first_of("'\\") == std::string::npos && one(3)) return "'" + value + "'";
    std::string out = "\"";
    for (char c : value) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    return out + "\"";
  }
  // Text between sections: nothing, or comments that hold marks, quotes and braces.
  std::string comment() {
    return pick({"", "", "// \\begin{record} it's {\n", "/* \\begin{record}{\"x\"} */\n", "/* \\end{record}\n*/\n",
                 "/* it's */ // \"\n", "/* \\begin{binary} */\n"});
  }
  // The rest of a record head's line: a note that holds backslashes that start no mark, quotes, braces,
  // and comments holding marks (a mark outside them is refused there).
  std::string note() {
    return pick({"", " note", " see \\ref{record} below", " \\dat it's", " don't {", " }", " \\de x",
                 " /* \\end{record} */", " // \\begin{data} it's", " /* it's\n */ x", " \\begin{dat}",
                 " \\end{recor} # \\lin{\"x\"}", " \\begin{bin}", " say \"hi\" it's", " \"a\" \"b {\" // \"x",
                 " \"a' {b} \\c /*\" */"});
  }
  // Items in a data section: t and s in either order, with comments, on one line or two.
  std::string items(int t, const std::string& s) {
    const std::string ti = "t:" + std::to_string(t);
    const std::string si = "s:" + quoted(s);
    const std::string between = pick({"\n", "; ", " ", "\n/* \\end{data} */\n", " // \\end{data} it's\n"});
    return (one(2) ? ti + between + si : si + between + ti) + "\n";
  }
  std::string body(int t, const std::string& s) {
    const std::string ti = "t:" + std::to_string(t);
    const std::string si = "s:" + quoted(s);
    switch (n(6)) {
      case 0:
        return "\\begin{data}\n" + items(t, s) + "\\end{data}\n";
      case 1:  // two data sections
        return "\\begin{data}\n" + si + "\n\\end{data}\n" + comment() + "\\ begin { data }\n" + ti + "\n\\end {data}\n";
      case 2:  // two data lines
        return "\\data " + si + "\n\\ data " + ti + pick({"", " // c"}) + "\n" + "\n";
      case 3:  // a data line that a line comment carries on to the next line, and a blank line
        return "\\data " + ti + " //c\n" + si + "\n\n";
      case 4:  // the data line, then a data section
        return "\\data " + ti + "\n" + comment() + "\\begin{data} /* x */ " + si + "\n\\end{data}\n";
      default:  // one line of data between comments
        return comment() + "\\begin{data} " + ti + " /* \\end{record} */ " + si + " \\end{data} // it's\n";
    }
  }

  std::mt19937 random_;
};

class GeneratedFiles : public ScannerAgreement {
 protected:
  // "c|t=s;..." of the file: its common c, and every record's t and s read by jumping to it.
  static std::string readValues(const std::string& file) {
    ZELManager z(file, 0);
    std::string out = std::to_string(z.intValue("c")) + "|";
    for (unsigned r = 0; r < z.totalRecord(); ++r) {
      if (!z.jump(static_cast<int>(r))) return out + "no record " + std::to_string(r);
      out += std::to_string(z.intValue("t")) + "=" + z.stringValue("s") + ";";
    }
    return out;
  }
  // What read gives for the first `records` records of g, with t of record `edited` 99 and one more
  // record with t 99 and no s when `added`; s empty throughout when `noS`.
  static std::string expect(const Generated& g, std::size_t records, int edited = -1, bool added = false,
                            bool noS = false) {
    std::string out = std::to_string(g.common) + "|";
    for (std::size_t r = 0; r < records; ++r) {
      out += std::to_string(static_cast<int>(r) == edited ? 99 : g.t[r]) + "=" + (noS ? "" : g.s[r]) + ";";
    }
    return added ? out + "99=;" : out;
  }
  static std::string guarded(const std::function<std::string()>& f) {
    try {
      return f();
    } catch (const ZELManager::ZELManagerException& e) {
      return e.what();
    }
  }
  // Appends a record with t 99 and reads the file again.
  static std::string appended(const std::string& file) {
    return guarded([&] {
      {
        ZELManager z(file, 0);
        z.newRecord();
        if (!z.put("t", 99) || !z.write()) return std::string("append failed");
      }
      return readValues(file);
    });
  }
  void check(const Generated& g);
};

void GeneratedFiles::check(const Generated& g) {
  write("defs.zel", g.defs);
  const std::size_t k = g.t.size();
  const std::string file = write("in.zel", g.text);
  ASSERT_EQ(guarded([&] { return readValues(file); }), expect(g, k));
  for (std::size_t r = 0; r < k; ++r) {
    EXPECT_EQ(guarded([&] { return afterSkip(file, static_cast<int>(r)); }),
              std::to_string(g.t[r]) + "=" + shown(g.s[r]) + ";")
        << "re-read to record " << r;
  }
  if (k > 0) {
    // Divided: the edited first record is saved to a file of its own that the main file links; a
    // re-read after the main file changed takes it from there.
    const std::string divided = write("in.lez", g.text);
    EXPECT_EQ(guarded([&] {
                ZELManager z(divided, 0);
                z.jump(0);
                return z.put("t", 99) && z.write() ? "" : "save failed";
              }),
              "");
    for (std::size_t r = 0; r < k; ++r) {
      EXPECT_EQ(guarded([&] { return afterSkip(divided, static_cast<int>(r)); }),
                std::to_string(r == 0 ? 99 : g.t[r]) + "=" + shown(g.s[r]) + ";")
          << "divided, re-read to record " << r;
    }
  }
  // Converted keeping records before `first` as text (0: the common part as well; -1: all of it).
  const int middle = 1 + static_cast<int>(g.text.size() % (k + 1));
  for (const int first : {-1, 0, middle, static_cast<int>(k)}) {
    const std::string binary = path("out.zlb");
    std::filesystem::remove(binary);
    BinaryConvert convert;
    std::string message;
    EXPECT_TRUE(convert.convertZEL(message, file.c_str(), binary.c_str(), 0, first, nullptr)) << message;
    EXPECT_EQ(guarded([&] { return readValues(binary); }), expect(g, k)) << "converted from record " << first;
  }
  {
    // The records and common data without s, after the definitions alone.
    const std::string copy = write("copy.zel", g.defs);
    thincopyData thin;
    thin.setSkip("s");
    EXPECT_EQ(thin.execute(file.c_str(), copy.c_str(), "a"), 1);
    EXPECT_EQ(guarded([&] { return readValues(copy); }), expect(g, k, -1, false, true)) << "copied without s";
  }
  for (std::size_t first = 0; first < k; ++first) {
    write("in.zel", g.text);
    EXPECT_TRUE(guarded([&] { return ZELManager(file, 0).cutRecordsFrom(static_cast<int>(first)) ? "" : "no"; })
                    .empty())
        << "cut from record " << first;
    EXPECT_EQ(appended(file), expect(g, first, static_cast<int>(first), true)) << "cut from record " << first;
  }
  if (k > 0) {
    // The records from the middle one on deleted and the file saved whole.
    write("in.zel", g.text);
    const std::size_t kept = k / 2;
    EXPECT_EQ(guarded([&] {
                {
                  ZELManager z(file, 0);
                  if (!z.deleteRecordsFrom(static_cast<int>(kept)) || !z.write()) return std::string("save failed");
                }
                return readValues(file);
              }),
              expect(g, kept))
        << "saved after deleting the records from " << kept;
  }
  if (k > 0) {
    // Torn inside the last record: the records before it stay, and an append takes its place.
    const std::size_t from = g.marks.back() + 1;
    const std::size_t to = g.ends.back() - 1;
    for (const std::size_t at : {from, from + (to - from) / 2, to}) {
      write("in.zel", g.text.substr(0, at));
      testing::internal::CaptureStderr();
      EXPECT_EQ(appended(file), expect(g, k - 1, static_cast<int>(k) - 1, true)) << "torn at " << at;
      testing::internal::GetCapturedStderr();
    }
    for (const int edited : {0, static_cast<int>(k) - 1}) {
      write("in.zel", g.text);
      EXPECT_EQ(guarded([&] {
                  {
                    // The edit is saved by the new record, which the write then appends.
                    ZELManager z(file, 0);
                    z.jump(edited);
                    if (!z.put("t", 99)) return std::string("put failed");
                    z.newRecord();
                    if (!z.put("t", 99) || !z.write()) return std::string("save failed");
                  }
                  return readValues(file);
                }),
                expect(g, k, edited, true))
          << "saved after an edit of record " << edited << " and a new record";
    }
  }
}

// Every path reads a generated file as the reader does: the record index, a skipping re-read,
// conversion from several records, the copy without an item, cuts, appends over a torn last record
// and an edited save.
TEST_F(GeneratedFiles, EveryPathReadsWhatTheReaderReads) {
  Generator generator(20261218);
  for (int i = 0; i < 90; ++i) {
    const Generated g = generator.file(i);
    SCOPED_TRACE("file " + std::to_string(i) + ":\n" + g.text);
    check(g);
    if (HasFailure()) break;  // one file's failures tell enough
  }
}

// A binary part whose begin mark is spelled with blanks or follows a comment on its line: an edit of a
// text record or of a binary record is saved, and an append after it reads back.
TEST_F(ScannerAgreement, BinaryMarkSpelledAnyWayTheReaderTakesIt) {
  std::string text = "\\begin{def}\ns:string; t:int;\n\\end{def}\n";
  for (int r = 0; r < 4; ++r) text += "\\begin{record}\n\\data t:" + std::to_string(10 + r) + "\n\\end{record}\n";
  const std::string source = write("in.zel", text);
  const std::string binary = path("in.zlb");
  BinaryConvert convert;
  std::string message;
  ASSERT_TRUE(convert.convertZEL(message, source.c_str(), binary.c_str(), 0, 2, nullptr)) << message;
  const std::string converted = read(binary);
  const std::size_t mark = converted.find("\\begin{binary}");
  ASSERT_NE(mark, std::string::npos);
  for (const std::string spelled : {"\\ begin { binary }", "/* c */\\begin {binary}", "\\begin{\tbinary }"}) {
    for (const int edited : {0, 3}) {
      SCOPED_TRACE(spelled + ", record " + std::to_string(edited));
      std::string respelled = converted;
      write("in.zlb", respelled.replace(mark, std::string("\\begin{binary}").size(), spelled));
      try {
        {
          ZELManager z(binary, 0);
          ASSERT_TRUE(z.jump(edited));
          ASSERT_TRUE(z.put("t", 99));
          ASSERT_TRUE(z.write());
          z.newRecord();
          ASSERT_TRUE(z.put("t", 5));
          ASSERT_TRUE(z.write());
        }
        ZELManager z(binary, 0);
        std::string values;
        for (unsigned r = 0; r < z.totalRecord(); ++r) {
          ASSERT_TRUE(z.jump(static_cast<int>(r)));
          values += std::to_string(z.intValue("t")) + ";";
        }
        EXPECT_EQ(values, edited == 0 ? "99;11;12;13;5;" : "10;11;12;99;5;");
      } catch (const ZELManager::ZELManagerException& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }
}

}  // namespace
