// A text data file saved through ZELManager reads back what was put in it: strings of every kind,
// record labels, struct members of records, and every record of the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

using ZError = ZELManager::ZELManagerException;

class SavedText : public ApiFiles {
 protected:
  // The labels and the values of t of every record, in order.
  static std::string records(ZELManager& z) {
    std::string out;
    for (unsigned r = 0; r < z.totalRecord(); ++r) {
      EXPECT_TRUE(z.jump(static_cast<int>(r)));
      out += z.getRecLabel() + "=" + std::to_string(z.intValue("t")) + ";";
    }
    return out;
  }
};

// Strings a caller can put, each saved in the common part and in the middle record of three.
const std::vector<std::string> kStrings = {
    "",
    "plain",
    "say \"hi\"",
    "a\"b",
    "it's",
    "'",
    "\"",
    "a\\\"b",
    "a\\'b",
    "C:\\dir\\",
    "\\",
    "\\\\",
    "back\\slash\\n not a line break",
    "x\\",
    "two\nlines\n",
    "crlf\r\nend\r",
    "tab\there",
    "\\\nafter a backslash",
    "caf\xc3\xa9 \xe2\x82\xac \xff\x80",
    "/* not a comment */ // nor this",
    "\\end{record}\n\\begin{record}{\"x\"}",
    "{[,]} : ; #",
};

TEST_F(SavedText, StringsReadBackByteForByte) {
  const std::string file = sample("three_records.zel");
  for (std::size_t i = 0; i < kStrings.size(); ++i) {
    const std::string& text = kStrings[i];
    {
      ZELManager z(file, 0);
      ASSERT_TRUE(z.put("s", text)) << i;
      ASSERT_TRUE(z.jump(1));
      ASSERT_TRUE(z.put("s", text + "|1")) << i;
      ASSERT_TRUE(z.write()) << i;
    }
    ZELManager z(file, 0);
    ASSERT_EQ(z.totalRecord(), 3u) << i << "\n" << read(file);
    EXPECT_EQ(z.stringValue("s"), text) << i << "\n" << read(file);
    ASSERT_TRUE(z.jump(1));
    EXPECT_EQ(z.stringValue("s"), text + "|1") << i;
    ASSERT_TRUE(z.jump(2));
    EXPECT_EQ(z.stringValue("s"), "two") << i;
    EXPECT_EQ(records(z), "r0=0;r1=1;r2=2;") << i;
  }
}

TEST_F(SavedText, StringsOfAppendedRecordsReadBack) {
  const std::string file = sample("three_records.zel");
  {
    ZELManager z(file, 0);
    for (const std::string& text : kStrings) {
      z.newRecord();
      ASSERT_TRUE(z.put("s", text));
    }
    ASSERT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  ASSERT_EQ(z.totalRecord(), 3u + kStrings.size()) << read(file);
  for (std::size_t i = 0; i < kStrings.size(); ++i) {
    ASSERT_TRUE(z.jump(static_cast<int>(i + 3)));
    EXPECT_EQ(z.stringValue("s"), kStrings[i]) << i;
  }
}

// Values written before backslashes were escaped read as they always did, except that a backslash
// before a backslash now stands for one backslash.
TEST_F(SavedText, OlderStringTextsReadAsBefore) {
  const std::string file = write("old.zel",
                                 "\\begin{def}\na[]:string;\n\\end{def}\n\\begin{data}\n"
                                 "a[]:[\"C:\\dir\\new\" \"say \\\"hi\\\", it\\'s\" 'it\\'s' \"x\\\\y\"]\n"
                                 "\\end{data}\n");
  ZELManager z(file, 0);
  EXPECT_EQ(z.stringValue("a[0]"), "C:\\dir\\new");
  EXPECT_EQ(z.stringValue("a[1]"), "say \"hi\", it's");
  EXPECT_EQ(z.stringValue("a[2]"), "it's");
  EXPECT_EQ(z.stringValue("a[3]"), "x\\y");
}

TEST_F(SavedText, LabelsThatCannotBeWrittenAreRefusedBeforeTheFileChanges) {
  const std::string file = sample("three_records.zel");
  const std::string before = read(file);
  for (const std::string label : {"a\"b", "two\nlines", "cr\r", "C:\\dir\\"}) {
    {
      ZELManager z(file, 0);
      ASSERT_TRUE(z.jump(1));
      EXPECT_THROW(z.setRecLabel(label), ZError) << label;
      EXPECT_EQ(z.getRecLabel(), "r1");
      // A new record's label is the base followed by "#" and its number.
      if (label.back() != '\\') {
        EXPECT_THROW(z.newRecord(label), ZError) << label;
      }
      EXPECT_EQ(z.totalRecord(), 3u);
      EXPECT_TRUE(z.write());
    }
    EXPECT_EQ(read(file), before) << label;
  }
  for (const std::string label : {"it's", "C:\\dir\\x", "#5", "caf\xc3\xa9", "/* // */", "{}"}) {
    {
      ZELManager z(file, 0);
      ASSERT_TRUE(z.jump(1));
      z.setRecLabel(label);
      ASSERT_TRUE(z.write()) << label;
    }
    ZELManager z(file, 0);
    EXPECT_EQ(records(z), "r0=0;" + label + "=1;r2=2;") << read(file);
  }
}

// A label set on a record that has no edits of its own holds while other edits are pending: another
// record's values, or a record added in the same session.
TEST_F(SavedText, LabelsOfUneditedRecordsSurviveOtherEdits) {
  for (const bool addRecord : {false, true}) {
    const std::string file = sample("three_records.zel");
    {
      ZELManager z(file, 0);
      ASSERT_TRUE(z.jump(addRecord ? 2 : 0));
      if (addRecord) {
        z.newRecord();
      } else {
        z.put(std::string("t"), 9);
      }
      ASSERT_TRUE(z.jump(1));
      z.setRecLabel("x");
      EXPECT_EQ(z.getRecLabel(), "x");
      ASSERT_TRUE(z.write());
    }
    ZELManager z(file, 0);
    ASSERT_TRUE(z.jump(1));
    EXPECT_EQ(z.getRecLabel(), "x") << read(file);
    EXPECT_EQ(z.totalRecord(), addRecord ? 4u : 3u);
  }
}

// A file the reader takes (blanks after backslashes, markers and quotes inside strings, an apostrophe
// in the text of a record and after a record head's label, a quote in a comment on a record head, a
// line comment ending a record head) is read and saved by the same rules.
TEST_F(SavedText, SavingFollowsTheReadersRules) {
  const std::string file = sample("blank_keywords.zel");
  {
    ZELManager z(file, 0);
    ASSERT_EQ(z.totalRecord(), 2u);
    EXPECT_EQ(z.stringValue("s"), "common \\end{data} it's");
    EXPECT_EQ(records(z), "r0=2;r1=3;");
    ASSERT_TRUE(z.jump(-1));
    ASSERT_TRUE(z.put("t", 10));
    ASSERT_TRUE(z.jump(0));
    ASSERT_TRUE(z.put("t", 20));
    ASSERT_TRUE(z.jump(1));
    ASSERT_TRUE(z.put("s", std::string("one")));
    ASSERT_TRUE(z.write());
  }
  const std::string text = read(file);
  EXPECT_EQ(text.find("t:1\n"), std::string::npos) << text;  // the old common data is replaced
  ZELManager z(file, 0);
  ASSERT_EQ(z.totalRecord(), 2u) << text;
  EXPECT_EQ(z.intValue("t"), 10);
  EXPECT_EQ(records(z), "r0=20;r1=3;") << text;
  EXPECT_EQ(z.stringValue("s"), "one");
}

// A line comment at the end of a \def or \data line takes its line break: the line goes on with the
// next one (and on, here to a string holding a record head), while a record head ends at its comment's line
// break. Such a file reads the same after a save in place that copies its common part, and after one
// that rewrites it.
TEST_F(SavedText, LineFormsGoOnAfterALineComment) {
  const std::string file = write("line_forms.zel",
                                 "\\def d: // the type follows\nint\n\\data d: 4\n"
                                 "\\def a: int; b: int\n\\def s: string\n\\data a: 11 // note\n"
                                 "b: 2 // a string follows\ns: \"\\begin{record}{\\\"x\\\"}\"\n"
                                 "\\begin{record}{\"r0\"} // the first run\n\\data a: 21 // note\nb: 22\n\\end{record}\n");
  auto values = [](ZELManager& z) {
    std::string out = std::to_string(z.intValue("d")) + "," + std::to_string(z.intValue("a")) + "," +
                      std::to_string(z.intValue("b")) + "," + z.stringValue("s") + ";";
    for (unsigned r = 0; r < z.totalRecord(); ++r) {
      EXPECT_TRUE(z.jump(static_cast<int>(r)));
      out += z.getRecLabel() + "=" + std::to_string(z.intValue("a")) + "," + std::to_string(z.intValue("b")) + ";";
    }
    return out;
  };
  const std::string s = "\\begin{record}{\"x\"}";  // an escaped quote reads as the quote
  {
    ZELManager z(file, 0);
    EXPECT_EQ(values(z), "4,11,2," + s + ";r0=21,22;");
    ASSERT_TRUE(z.jump(0));
    ASSERT_TRUE(z.put("a", 23));
    ASSERT_TRUE(z.write());
  }
  {
    ZELManager z(file, 0);
    EXPECT_EQ(values(z), "4,11,2," + s + ";r0=23,22;") << read(file);
    ASSERT_TRUE(z.jump(-1));
    ASSERT_TRUE(z.put("a", 12));
    ASSERT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  EXPECT_EQ(values(z), "4,12,2," + s + ";r0=23,22;") << read(file);
}

// A middle record whose head is malformed is read as the reader takes it (the label inside quotes,
// nothing without them) and is kept by every save.
TEST_F(SavedText, MalformedRecordHeadsKeepTheirRecords) {
  for (const auto& [name, labels] : {std::pair<std::string, std::string>{"head_unquoted.zel", "r0=5;=2;r2=3;"},
                                     std::pair<std::string, std::string>{"head_unclosed.zel", "r0=5;r1=2;r2=3;"}}) {
    const std::string file = sample(name);
    {
      ZELManager z(file, 0);
      ASSERT_EQ(z.totalRecord(), 3u) << name;
      ASSERT_TRUE(z.jump(0));
      ASSERT_TRUE(z.put("t", 5));
      ASSERT_TRUE(z.write());
    }
    ZELManager z(file, 0);
    EXPECT_EQ(records(z), labels) << read(file);
  }
}

// Members of a structure that a record leaves to the common part read the same after a save.
TEST_F(SavedText, StructMembersOfRecordsKeepWhatIsRead) {
  const std::string file = sample("three_records.zel");
  auto members = [](ZELManager& z) {
    return std::to_string(z.intValue("w.a")) + "," + std::to_string(z.intValue("w.b")) + "," +
           std::to_string(z.intValue("q.n")) + "," + z.stringValue("q.s") + "," +
           std::to_string(z.doubleValue("q.v[0]")) + "," + std::to_string(z.doubleValue("q.v[1]"));
  };
  const std::vector<std::string> expected = {"1,2,3,c,1.500000,2.500000", "7,2,3,r,1.500000,2.500000",
                                             "1,2,3,c,9.000000,2.500000"};
  {
    ZELManager z(file, 0);
    ASSERT_TRUE(z.jump(1));
    ASSERT_TRUE(z.put("w.a", 7));
    ASSERT_TRUE(z.put("q.s", std::string("r")));
    ASSERT_TRUE(z.jump(2));
    ASSERT_TRUE(z.put("q.v[0]", 9.0));
    for (int r = 0; r < 3; ++r) {
      ASSERT_TRUE(z.jump(r));
      EXPECT_EQ(members(z), expected[r]) << r;
    }
    ASSERT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  for (int r = 0; r < 3; ++r) {
    ASSERT_TRUE(z.jump(r));
    EXPECT_EQ(members(z), expected[r]) << r << "\n" << read(file);
  }
}

// Lines longer than the merge's line pieces: escapes and quotes at every piece boundary.
TEST_F(SavedText, LongStringLinesSaveAndReadBack) {
  const std::string file = sample("three_records.zel");
  std::string text;
  for (int i = 0; i < 9000; ++i) text += i % 3 == 0 ? "\"" : i % 3 == 1 ? "\\" : "x";
  for (int pad = 0; pad < 4; ++pad) {
    const std::string value = std::string(static_cast<std::size_t>(pad), '-') + text;
    for (int round = 0; round < 2; ++round) {
      ZELManager z(file, 0);
      ASSERT_TRUE(z.put("s", value)) << pad;
      ASSERT_TRUE(z.jump(1));
      ASSERT_TRUE(z.put("s", value + std::to_string(round))) << pad;
      ASSERT_TRUE(z.write()) << pad;
    }
    ZELManager z(file, 0);
    ASSERT_EQ(z.totalRecord(), 3u) << pad;
    EXPECT_EQ(z.stringValue("s"), value) << pad;
    ASSERT_TRUE(z.jump(1));
    EXPECT_EQ(z.stringValue("s"), value + "1") << pad;
    EXPECT_EQ(records(z), "r0=0;r1=1;r2=2;") << pad;
  }
}

// A file of CRLF lines with comments around and inside its records: a value put into one record and
// saved, twice, leaves every byte before that record's begin mark and after its end mark as it was
// (no blank line added before it), and the records read back.
TEST_F(SavedText, OnlyTheChangedRecordsLinesDiffer) {
  std::string text = "// the file\r\n\\begin{def}\r\nt: int; b: double // members\r\n\\end{def}\r\n";
  for (int r = 0; r < 3; ++r) {
    text += "\r\n/* before " + std::to_string(r) + " */\r\n\\begin{record}{\"#" + std::to_string(r) +
            "\"}\r\n\\begin{data}\r\nt: " + std::to_string(10 + r) + " // the step\r\nb: " + std::to_string(r) +
            ".5\r\n\\end{data}\r\n\\end{record}\r\n";
  }
  text += "// the end\r\n";
  for (int changed = 0; changed < 3; ++changed) {
    SCOPED_TRACE("record " + std::to_string(changed));
    const std::string file = write("crlf.zel", text);
    const std::string label = "\\begin{record}{\"#" + std::to_string(changed) + "\"}";
    const std::size_t from = text.find(label);
    const std::size_t to = text.find("\\end{record}\r\n", from) + std::string("\\end{record}\r\n").size();
    for (int round = 0; round < 2; ++round) {
      {
        ZELManager z(file, 0);
        ASSERT_TRUE(z.jump(changed));
        ASSERT_TRUE(z.put("t", 50 + round));
        ASSERT_TRUE(z.write());
      }
      const std::string now = read(file);
      EXPECT_EQ(now.substr(0, from + label.size()), text.substr(0, from + label.size()));
      ASSERT_GE(now.size(), text.size() - to);
      EXPECT_EQ(now.substr(now.size() - (text.size() - to)), text.substr(to));
      ZELManager z(file, 0);
      EXPECT_EQ(records(z), changed == 0   ? "#0=" + std::to_string(50 + round) + ";#1=11;#2=12;"
                            : changed == 1 ? "#0=10;#1=" + std::to_string(50 + round) + ";#2=12;"
                                           : "#0=10;#1=11;#2=" + std::to_string(50 + round) + ";");
    }
  }
}

}  // namespace

namespace {

// A file whose last line lacks its line break (cut after its last end mark, or edited by hand):
// records added to it begin on a line of their own, so that the file is byte for byte the one the
// same edits make of it with the line break, and the index the save keeps is the one a reopen reads.
TEST_F(SavedText, RecordsAddedAfterALastLineWithoutItsBreakBeginOnTheirOwnLine) {
  const std::string head = "\\begin{def}\nt:int\nh:int\n\\end{def}\n\\begin{data}\nt:0\n\\end{data}";
  const std::string record = "\n\n\\begin{record}{\"#0\"}\n\\begin{data}\nt:1\n\\end{data}\n\\end{record}";
  struct Ending {
    const char* what;
    std::string text;   // the file, ending without its last line break
    const char* end;    // that line break
  };
  const std::vector<Ending> endings = {
      {"after a record", head + record, "\n"},
      {"after the common part", head, "\n"},
      {"after a record, CRLF lines", head + record + "\r", "\n"},
      {"after two records", head + record + record, "\n"},
  };
  struct Edit {
    const char* what;
    void (*edit)(ZELManager& z);
  };
  const Edit edits[] = {
      {"a record appended", [](ZELManager& z) {
         z.newRecord();
         z.put("t", 7);
       }},
      {"two records appended", [](ZELManager& z) {
         z.newRecord();
         z.put("t", 7);
         z.newRecord();
         z.put("t", 8);
       }},
      {"the common part edited and a record appended", [](ZELManager& z) {
         z.put("h", 5);
         z.newRecord();
         z.put("t", 7);
       }},
      {"the last record edited and a record appended", [](ZELManager& z) {
         if (z.totalRecord() > 0) {
           z.jump(static_cast<int>(z.totalRecord()) - 1);
           z.put("h", 4);
         }
         z.newRecord();
         z.put("t", 7);
       }},
  };
  for (const Ending& ending : endings) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(std::string(ending.what) + ", " + edit.what);
      std::string saved[2];
      std::vector<std::string> index[2];
      for (int cut = 0; cut < 2; ++cut) {
        const std::string file = write("e.zel", ending.text + (cut == 0 ? ending.end : ""));
        {
          ZELManager z(file, 0);
          edit.edit(z);
          ASSERT_TRUE(z.write());
          for (int r = 0; r < static_cast<int>(z.totalRecord()); ++r) {
            std::string bytes;
            EXPECT_TRUE(z.savedRecordBytes(r, bytes)) << r;
            index[cut].push_back(bytes);
          }
        }
        saved[cut] = read(file);
        ZELManager z(file, 0);
        for (int r = 0; r < static_cast<int>(z.totalRecord()); ++r) {
          std::string bytes;
          EXPECT_TRUE(z.savedRecordBytes(r, bytes)) << r;
          EXPECT_EQ(bytes, index[cut].at(static_cast<std::size_t>(r))) << "record " << r << " as the save indexed it";
        }
      }
      EXPECT_EQ(saved[1], saved[0]);
    }
  }
}

}  // namespace
