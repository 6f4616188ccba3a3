// Every path that finds records in a text file finds the ones the reader finds: generated hostile
// files (runs of backslashes and quotes, comments and strings holding record marks, runs of stars
// before a comment's end, lines longer than a classifier piece cut at every offset near the cut,
// apostrophes on head lines, CRLF line ends, a doubled backslash before a record mark) are read
// through the record index, a re-read that skips records (also to a record linked from a divided
// file), a save after an edit and a conversion with its thin copy, and each gives the same records
// and values. A file cut inside its first or
// last record keeps the records before the cut, and an append after it reads back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"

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
                        std::string(kPiece - 5 + shift, '*') + "/* \\begin{record} */ //" + std::string(300, '/')));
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
      std::string records;
      try {
        ZELManager z(file, 0);
        records = values(z);
      } catch (const ZELManager::ZELManagerException& e) {
        records = e.what();
      }
      const bool warned = testing::internal::GetCapturedStderr().find("incomplete record") != std::string::npos;
      EXPECT_EQ(records, "0:");
      EXPECT_EQ(warned, mark == "\\begin{record}" && cut > std::string("\\begin{").size());
    }
  }
}

}  // namespace
