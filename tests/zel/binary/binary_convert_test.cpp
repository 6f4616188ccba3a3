// Conversion between the forms: output names, batch option checks, text to binary from the
// common part or from a later record (plain and keyed), binary blocks turned back into text,
// records appended in binary form to a data file, and failed conversions that change no file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "tests/zel/binary/binary_fixture.h"
#include "tests/zel/file_size_limit.h"
#include "tests/zel/reader/reader_fixture.h"
#include "zel/binary/binary_convert.h"
#include "zel/binary/binary_input.h"
#include "zel/binary/read_zel_record.h"

using namespace bintest;

namespace {

// The values differ between the common data and the records on purpose: n is 5, 10, 20 and 30, so
// a test that reads the wrong block sees a wrong number. Record r2 leaves out x and s, and r3 sets
// n alone. The text 0.3333333333333333 parses to the same double as 1.0 / 3.0, which the way back
// to text relies on.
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
    "\\begin{record}{\"r1\"}\n\\begin{data}\nn : 10\nx : 0.3333333333333333\ns : \"one\"\n\\end{data}\n\\end{record}\n"
    "\\begin{record}{\"r2\"}\n\\begin{data}\nn : 20\nv[] : [7]\n\\end{data}\n\\end{record}\n"
    "\\begin{record}{\"r3\"}\n\\begin{data}\nn : 30\n\\end{data}\n\\end{record}\n";

// The length is given because the marker ends in a zero byte: 14 characters up to the closing
// brace plus the zero make 15. Built from the literal alone, the string would stop before the zero
// and offsets computed from its size would be one short.
const std::string kMarker("\\begin{binary}\0", 15);

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // The search goes on one character after the last hit, so overlapping hits count too: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The binary part of a converted file read back into a cache that knows the input's definitions.
struct BinaryPart {
  // Opened on a text file for its definitions; the values asserted later have to come from the
  // binary blocks.
  ReaderFixture reader;
  // Filled by the constructor and used again by label() and load(), so both depend on a
  // constructor run that found the marker.
  FileStreamManager fsm;
  unsigned records = 0;
  bool common = false;
  // Keeps this start value when the file has no marker and the constructor returns early, so a
  // test comparing it with InitialDone notices.
  int result = -1000;

  BinaryPart(const std::string& definitions, const std::string& converted) : reader(definitions) {
    EXPECT_EQ(reader.open(), 0) << reader.message;
    // Drops what open() put in the cache. Without this, a value left from the text file could pass
    // for one loaded from a block.
    reader.maker.clearCache();
    const std::string bytes = readFile(converted);
    const std::size_t at = bytes.find(kMarker);
    if (at == std::string::npos) return;
    // The binary part starts right behind the marker's zero byte: a marker found at 100 gives the
    // offset 115.
    fsm.beginBinary(static_cast<long long>(at + kMarker.size()));
    BinaryInput in;
    in.open(converted.c_str());
    result = in.readBinaryInitial(0, &fsm, reader.maker.operation, records, common, nullptr, false);
  }
  // A number that getRecInfo does not know gives "?", which differs from the labels used in these
  // tests, so the comparison fails with a readable text.
  const char* label(unsigned n) {
    const char* l = nullptr;
    unsigned line = 0;
    std::int64_t offset = 0;
    return fsm.getRecInfo(n, &l, &line, &offset) ? l : "?";
  }
  // Loads block n (0 the common part) into the cache.
  bool load(const std::string& converted, unsigned n) {
    // The BinaryInput below is not opened by path; it gets the file through fsm, so setFile has to
    // come before readBinaryRecord.
    fsm.setFile(converted.c_str(), 0);
    BinaryInput in;
    return in.readBinaryRecord(n, &fsm, reader.maker.operation);
  }
};

TEST(BinaryConvertNames, OutputNamesFromTheInput) {
  // Mode 0 asks for a binary name, the others for a text name, where 2 gives .lez and 1 and 3 give
  // .zel. The rows show that an extension starts at the last dot of the file name itself: a dot in
  // a folder name or at the start of the name does not count, and a backslash separates folders
  // just as a slash does.
  struct Row {
    const char* in;
    int mode;
    const char* out;
  } rows[] = {
      {"data.zel", 0, "data.zlb"},         {"dir.old/data", 0, "dir.old/data.zlb"},
      {".zel", 0, ".zel.zlb"},             {"a.b\\c", 0, "a.b\\c.zlb"},
      {"run/out.zlb", 1, "run/out.zel"},   {"run/out.zlb", 2, "run/out.lez"},
      {"plain", 3, "plain.zel"},
  };
  for (const Row& r : rows) {
    std::string out;
    if (r.mode == 0) {
      EXPECT_TRUE(BinaryConvert::normalBinaryName(r.in, out));
    } else {
      EXPECT_TRUE(BinaryConvert::normalTextName(r.in, out, r.mode));
    }
    EXPECT_EQ(out, r.out) << r.in;
  }

  TempDir dir("convnames");
  const std::string base = dir / "f.txt";
  // With f.zlb and f.zlb.zlb both taken, the extension has to be added twice more before a free
  // name is reached.
  writeFile(dir / "f.zlb", "x");
  writeFile(dir / "f.zlb.zlb", "x");
  std::string out;
  // The last argument limits how often the extension is repeated after the first try. With 2, the
  // names f.zlb, f.zlb.zlb and f.zlb.zlb.zlb are reached and the third is free; with 1 the search
  // ends at the taken f.zlb.zlb and fails.
  EXPECT_TRUE(BinaryConvert::postfixFileExtension(base.c_str(), ".zlb", out, 2));
  EXPECT_EQ(out, dir / "f.zlb.zlb.zlb");
  EXPECT_FALSE(BinaryConvert::postfixFileExtension(base.c_str(), ".zlb", out, 1));
}

TEST(BinaryConvertBatch, OptionChecks) {
  TempDir dir("convbatch");
  const std::string in = dir / "in.zel";
  writeFile(in, kText);
  writeFile(dir / "taken.zlb", "x");
  struct Row {
    const char* name;
    int mode;
    const char* record;
    // Pairs of input and output; an empty output name leaves the choice of name to the converter.
    std::vector<ConvertIOfileName> files;
    bool overwrite;
    std::string message;
  } rows[] = {
      {"record with text mode", 1, "3", {{in, ""}}, true, "incompatible option: -b and -t.\n"},
      {"no pair", 0, "", {}, true, "no input file.\n"},
      {"missing input", 0, "", {{dir / "none.zel", ""}}, true, "file not found: " + dir / "none.zel" + ".\n"},
      {"output exists", 0, "", {{in, dir / "taken.zlb"}}, false, "file existes: " + dir / "taken.zlb" + ".\n"},
      // Even when overwriting is allowed a file is never converted onto itself.
      {"same name", 0, "", {{in, in}}, true, "Input and output are the same file name: " + in + ".\n"},
      {"same file", 0, "", {{in, dir / "./in.zel"}}, true,
       "Input and output are the same file name: " + dir / "./in.zel" + ".\n"},
  };
  for (Row& r : rows) {
    BinaryConvert c;
    ConvertOption option;
    option.mode = r.mode;
    option.record = r.record;
    option.files = r.files;
    // Starts empty, so the comparison below covers the whole message, including its closing
    // newline.
    std::string message;
    EXPECT_FALSE(c.convertZEL(message, option, r.overwrite)) << r.name;
    EXPECT_EQ(message, r.message) << r.name;
  }
  // One check after the loop is enough for all rows: a row that had written over the input would
  // still show here.
  EXPECT_EQ(readFile(in), kText);

  BinaryConvert c;
  // The start text tells two kinds of refusal apart: those that explain themselves replace it, the
  // others leave it alone.
  std::string message = "kept";
  // -1 is the lowest start accepted and means the common part, so -2 is refused with a message.
  EXPECT_FALSE(c.convertZEL(message, in.c_str(), (dir / "o.zlb").c_str(), 0, -2, nullptr));
  EXPECT_EQ(message, "wrong record specification.");
  message = "kept";
  // An unknown mode, an empty input name and a null output name are refused without touching the
  // message, as the check after the three calls shows.
  EXPECT_FALSE(c.convertZEL(message, in.c_str(), (dir / "o.zlb").c_str(), 7, -1, nullptr));
  EXPECT_FALSE(c.convertZEL(message, "", (dir / "o.zlb").c_str(), 0, -1, nullptr));
  EXPECT_FALSE(c.convertZEL(message, in.c_str(), nullptr, 0, -1, nullptr));
  EXPECT_EQ(message, "kept");
  EXPECT_FALSE(c.convert((dir / "none.zel").c_str(), (dir / "o.zlb").c_str(), 0, message, -1, nullptr, nullptr));
  EXPECT_EQ(message, "file not found:" + dir / "none.zel");
  // convert() refuses to write onto its input by itself, also when the path is spelled
  // differently, so this does not depend on the option checks in convertZEL.
  EXPECT_FALSE(c.convert(in.c_str(), (dir / "./in.zel").c_str(), 0, message, -1, nullptr, nullptr));
  EXPECT_EQ(readFile(in), kText);
}

TEST(BinaryConvertBatch, OnlyTheFirstPairIsConvertedWhenItNamesItsOutput) {
  TempDir dir("convfirst");
  const std::string in = dir / "in.zel";
  const std::string other = dir / "other.zel";
  writeFile(in, kText);
  writeFile(other, kText);
  ConvertOption option;
  // The first pair names its output and the second does not. The second is then skipped, yet the
  // call still succeeds and reports the limit through the message.
  option.files = {{in, dir / "first.zlb"}, {other, ""}};
  std::string message;
  BinaryConvert c;
  ASSERT_TRUE(c.convertZEL(message, option, false)) << message;
  EXPECT_EQ(message, "Only one file is converted: " + in + " -> " + dir / "first.zlb" + ".\n");
  // This is the name the second input would have received by default, so its absence shows that
  // the pair was not converted.
  EXPECT_FALSE(std::filesystem::exists(dir / "other.zlb"));
  EXPECT_NE(readFile(dir / "first.zlb").find(kMarker), std::string::npos);
}

TEST(BinaryConvertText, EverythingFromTheCommonPartBecomesBinary) {
  TempDir dir("convall");
  const std::string in = dir / "in.zel";
  const std::string out = dir / "in.zlb";
  writeFile(in, kText);
  BinaryConvert c;
  std::string message;
  ASSERT_TRUE(c.convertZEL(message, in.c_str(), out.c_str(), 0, -1, nullptr)) << message;

  const std::string bytes = readFile(out);
  // Cut at the marker, so the searches below cannot hit bytes of the binary part.
  const std::string text = bytes.substr(0, bytes.find(kMarker));
  // Definitions stay readable even when the conversion starts at the common part; data and records
  // leave the text.
  EXPECT_NE(text.find("v[] : int"), std::string::npos);
  EXPECT_EQ(text.find("\\begin{data}"), std::string::npos);
  EXPECT_EQ(text.find("\\begin{record}"), std::string::npos);
  // One marker serves the common block and all three records.
  EXPECT_EQ(count(bytes, kMarker), 1u);

  BinaryPart part(in, out);
  EXPECT_EQ(part.result, BinaryInput::InitialDone);
  EXPECT_TRUE(part.common);
  ASSERT_EQ(part.records, 3u);
  EXPECT_STREQ(part.label(1), "r1");
  EXPECT_STREQ(part.label(3), "r3");
  // Block 0 fills the common level, read with a last argument of 0; blocks 1 to 3 are records,
  // read with 1.
  ASSERT_TRUE(part.load(out, 0));
  EXPECT_EQ(part.reader.intValue("n", {}, 0), 5);
  EXPECT_EQ(part.reader.realValue("x", {}, 0), -2.5);
  EXPECT_EQ(part.reader.textValue("s", {}, 0), "hello");
  // Indexes count from zero, so {2} is the third element of [1, 2, 3].
  EXPECT_EQ(part.reader.intValue("v[]", {2}, 0), 3);
  ASSERT_TRUE(part.load(out, 2));
  EXPECT_EQ(part.reader.intValue("n", {}, 1), 20);
  EXPECT_EQ(part.reader.intValue("v[]", {0}, 1), 7);
  // Going back from block 2 to block 1 shows that blocks load in any order. Record r2 has no s of
  // its own, so "one" can only come from r1.
  ASSERT_TRUE(part.load(out, 1));
  EXPECT_EQ(part.reader.textValue("s", {}, 1), "one");
}

TEST(BinaryConvertText, LaterRecordsOnlyAndKeyedStrings) {
  TempDir dir("convlater");
  const std::string in = dir / "in.zel";
  const std::string out = dir / "in.zlb";
  writeFile(in, kText);
  BinaryConvert c;
  std::string message;
  // The start 1 counts records that stay text: r1 is left as it is and r2 is the first to become
  // binary. With -1 the common data would be converted as well.
  ASSERT_TRUE(c.convertZEL(message, in.c_str(), out.c_str(), 0, 1, "2:word:9")) << message;

  const std::string bytes = readFile(out);
  const std::size_t at = bytes.find(kMarker);
  ASSERT_NE(at, std::string::npos);
  const std::string text = bytes.substr(0, at);
  const std::string binary = bytes.substr(at + kMarker.size());
  // Common data and the first record stay text; the rest is binary with scrambled texts.
  EXPECT_NE(text.find("s : \"hello\""), std::string::npos);
  EXPECT_NE(text.find("{\"r1\"}"), std::string::npos);
  EXPECT_EQ(text.find("{\"r2\"}"), std::string::npos);
  // Stops the test before the byte at offset 18 is read from a part that is too short.
  ASSERT_GT(binary.size(), 20u);
  EXPECT_EQ(static_cast<unsigned char>(binary[18]), 2);
  // The common data stayed text, so there is no common block; the two STEP blocks are r2 and r3.
  EXPECT_EQ(binary.find("COMN"), std::string::npos);
  EXPECT_EQ(count(binary, "STEP"), 2u);
  // The labels are scrambled along with the string values, so r2 does not appear in plain form.
  EXPECT_EQ(binary.find("r2"), std::string::npos);
}

// A strategy that turns every binary block into text at the output path.
class ToText : public AbstractReadZELRecord {
 public:
  ToText(MasterCacheMaker* maker, std::string out, int type) : maker_(maker), out_(std::move(out)), type_(type) {}
  MasterCacheMaker* getMaker() override { return maker_; }
  // The pointer belongs to out_, so it holds as long as this object lives and out_ is unchanged.
  const char* getStringData() override { return out_.c_str(); }
  int getOperationRecordNumber() override { return 1000; }
  int getConvertType() override { return type_; }
  bool operatedCommon() override { return false; }

 private:
  // Not owned: the maker has to outlive the strategy.
  MasterCacheMaker* maker_;
  std::string out_;
  int type_;
};

class BinaryBlocksToText : public ::testing::TestWithParam<int> {};

// Form 0 writes whole records into the text; form 2 writes link stubs and one file per record.
TEST_P(BinaryBlocksToText, ValuesReadBackFromTheText) {
  const int form = GetParam();
  TempDir dir("convback");
  const std::string in = dir / "in.zel";
  const std::string zlb = dir / "in.zlb";
  const std::string back = dir / "back.zel";
  writeFile(in, kText);
  BinaryConvert c;
  std::string message;
  ASSERT_TRUE(c.convertZEL(message, in.c_str(), zlb.c_str(), 0, -1, nullptr)) << message;
  const std::string bytes = readFile(zlb);
  const std::size_t at = bytes.find(kMarker);
  ASSERT_NE(at, std::string::npos);
  // The text output starts as the readable head of the binary file, so the definitions are in
  // place before any data is written behind them.
  writeFile(back, bytes.substr(0, at));

  ReaderFixture defs(in);
  ASSERT_EQ(defs.open(), 0) << defs.message;
  // The cache keeps no values from the text file, so what is written out has to come from the
  // binary blocks.
  defs.maker.clearCache();
  FileStreamManager fsm;
  fsm.beginBinary(static_cast<long long>(at + kMarker.size()));
  // The divided form needs the output path in the stream manager as well, since the record files
  // go into a folder named after it.
  if (form == 2) {
    fsm.setDividedRecord(true);
    fsm.setOutputFile(back.c_str());
  }
  // The maker works with the local stream manager during the conversion. Its own pointer is saved
  // because fsm is declared after defs and is destroyed first; left in place, the maker would hold
  // a pointer to a dead object.
  FileStreamManager* own = defs.maker.fileStream;
  defs.maker.fileStream = &fsm;
  ToText strategy(&defs.maker, back, form);
  BinaryInput input;
  // The strategy has to be set before the initial read, since that read is what hands the blocks
  // over to be written as text.
  input.setRecorder(&strategy);
  ASSERT_NE(input.open(zlb.c_str()), nullptr);
  unsigned records = 0;
  bool common = false;
  const int result = input.readBinaryInitial(0, &fsm, defs.maker.operation, records, common, nullptr, false);
  // The text output is ended before the file is read back below.
  input.destroyTextOutput();
  defs.maker.fileStream = own;
  ASSERT_EQ(result, BinaryInput::InitialDone);
  EXPECT_EQ(records, 3u);
  const std::string text = readFile(back);
  // In the divided form, the three records each leave one link in the main text; in the whole form
  // there are none.
  EXPECT_EQ(count(text, "\\link{"), form == 2 ? 3u : 0u) << text;
  if (form == 2) {
    // Record files are named by the record number padded to eight digits, in a folder named after
    // the output.
    EXPECT_TRUE(std::filesystem::exists(back + ".directory/" + "rec00000003.zp"));
  }

  ReaderFixture reread(back);
  ASSERT_EQ(reread.open(), 0) << reread.message << "\n" << text;
  EXPECT_EQ(reread.intValue("n", {}, 0), 5);
  EXPECT_EQ(reread.textValue("s", {}, 0), "hello");
  // Records are read from last to first, so each read has to find its own place and replace the
  // values of the one before.
  EXPECT_EQ(reread.read(3u), 0) << reread.message;
  EXPECT_EQ(reread.intValue("n", {}, 1), 30);
  EXPECT_EQ(reread.read(2u), 0) << reread.message;
  EXPECT_EQ(reread.intValue("v[]", {0}, 1), 7);
  EXPECT_EQ(reread.read(1u), 0) << reread.message;
  EXPECT_EQ(reread.realValue("x", {}, 1), 1.0 / 3.0);  // written back as its exact text
}

INSTANTIATE_TEST_SUITE_P(Forms, BinaryBlocksToText, ::testing::Values(0, 2));

TEST(BinaryConvertAppend, RecordsOfTextFilesAppendedInBinaryForm) {
  TempDir dir("convappend");
  const std::string data = dir / "data.zel";
  const std::string t1 = dir / "t1.zel";
  const std::string t2 = dir / "t2.zel";
  // Takes the definitions alone, so the data file starts with no data and both text files match
  // it.
  const std::string defs = std::string(kText).substr(0, std::string(kText).find("\\begin{data}"));
  writeFile(data, defs);
  writeFile(t1, defs + "\\begin{record}{\"a\"}\n\\begin{data}\nn : 1\n\\end{data}\n\\end{record}\n");
  writeFile(t2, defs + "\\begin{record}{\"b\"}\n\\begin{data}\nn : 2\n\\end{data}\n\\end{record}\n");

  BinaryConvert c;
  std::string message = "kept";
  // Without a successful setupConvert there is no target, so execConvert fails and leaves the
  // message alone. The same call after the failed setup shows that a failure does not leave a
  // half-set target behind.
  EXPECT_FALSE(c.execConvert(t1.c_str(), message));
  EXPECT_EQ(message, "kept");
  EXPECT_FALSE(c.setupConvert((dir / "none.zel").c_str(), message));
  EXPECT_EQ(message, "file not found:" + dir / "none.zel");
  EXPECT_FALSE(c.execConvert(t1.c_str(), message));

  // One setup serves several execConvert calls, each adding the records of one text file.
  ASSERT_TRUE(c.setupConvert(data.c_str(), message)) << message;
  ASSERT_TRUE(c.execConvert(t1.c_str(), message)) << message;
  ASSERT_TRUE(c.execConvert(t2.c_str(), message)) << message;
  // A missing input and the data file given as its own input are refused in mid-series; neither
  // may add to the data file, as the later count of two records confirms.
  EXPECT_FALSE(c.execConvert((dir / "none.zel").c_str(), message));
  EXPECT_EQ(message, "file not found:" + dir / "none.zel");
  EXPECT_FALSE(c.execConvert((dir / "./data.zel").c_str(), message));

  // A text file that breaks after its first record leaves the data file as it was.
  const std::string before = readFile(data);
  const std::string broken = dir / "broken.zel";
  // Record c is complete and d breaks off inside an array. Adding c before d had been read would
  // change the data file, so the comparison below catches a partial append.
  writeFile(broken, defs + "\\begin{record}{\"c\"}\n\\begin{data}\nn : 3\n\\end{data}\n\\end{record}\n" +
                        "\\begin{record}{\"d\"}\n\\begin{data}\nn : [[\n");
  EXPECT_FALSE(c.execConvert(broken.c_str(), message));
  EXPECT_EQ(readFile(data), before);

  const std::string bytes = readFile(data);
  // The definitions keep their bytes, and the second append continues the binary part of the first
  // instead of starting another with its own marker.
  EXPECT_EQ(bytes.substr(0, defs.size()), defs);
  EXPECT_EQ(count(bytes, kMarker), 1u);
  BinaryPart part(t1, data);
  EXPECT_EQ(part.result, BinaryInput::InitialDone);
  ASSERT_EQ(part.records, 2u);
  // Record numbers follow the order of the appends, not the input files' own numbering, where both
  // are record 1.
  EXPECT_STREQ(part.label(1), "a");
  EXPECT_STREQ(part.label(2), "b");
  ASSERT_TRUE(part.load(data, 2));
  EXPECT_EQ(part.reader.intValue("n", {}, 1), 2);
}

}  // namespace

// Every file below dir with a hash of its bytes (a folder with 0).
std::map<std::string, std::size_t> filesBelow(const std::filesystem::path& dir) {
  std::map<std::string, std::size_t> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = std::filesystem::relative(e.path(), dir).string();
    out[name] = e.is_directory() ? 0 : std::hash<std::string>()(readFile(e.path()));
  }
  return out;
}

// A conversion that fails (a faulty record after a good one, or writes failing part way as on a
// full disk) leaves an existing output and its record folder byte for byte as they were, with
// nothing new beside them; one that succeeds replaces the output and keeps the record folder's
// other files.
TEST(BinaryConvertFailure, AFailedConversionChangesNoFile) {
  TempDir dir("convfail");
  std::string text = kText;
  // Adds records 4 to 199, so the input has 199 in all. The added text alone is 9596 bytes, well
  // above the 6000 byte limit used further down.
  for (int r = 4; r < 200; ++r) {
    text += "\\begin{record}{\"r" + std::to_string(r) + "\"}\n\\data n : " + std::to_string(r) + "\n\\end{record}\n";
  }
  const std::string good = dir / "good.zel";
  const std::string faulty = dir / "faulty.zel";
  const std::string zlb = dir / "good.zlb";
  writeFile(good, text);
  // The faulty record is number 200, so 199 good ones are processed before the failure.
  writeFile(faulty, text + "\\begin{record}\n\\data t:2 )\n\\end{record}\n");
  BinaryConvert c;
  std::string message;
  ASSERT_TRUE(c.convertZEL(message, good.c_str(), zlb.c_str(), 0, -1, nullptr)) << message;
  // A binary file whose first block is damaged.
  const std::string damaged = dir / "damaged.zlb";
  std::string bytes = readFile(zlb);
  // The replacement has the same length, so the positions of all later blocks stay as they were.
  bytes.replace(bytes.find("COMN"), 4, "XXXX");
  writeFile(damaged, bytes);

  struct Row {
    const char* name;
    // A reference to one of the strings above, which outlive the table.
    const std::string& in;
    int mode;
    int record;
    rlim_t limit;  // file size limit; 0 for none
  };
  // The start is one less than the record named in the row: 1 begins with record 2 and 149 with
  // record 150. In that last case records 4 to 149 already take 7096 bytes as text in the input,
  // more than the limit.
  const Row rows[] = {
      {"faulty record, all binary", faulty, 0, -1, 0},   {"faulty record, from record 2", faulty, 0, 1, 0},
      {"full disk, all binary", good, 0, -1, 6000},       {"full disk, from record 150", good, 0, 149, 6000},
      {"damaged block, binary to text", damaged, 1, -1, 0},
      {"damaged block, binary to divided", damaged, 2, -1, 0},
      {"full disk, binary to text", zlb, 1, -1, 6000},
      {"full disk, binary to divided", zlb, 2, -1, 6000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string out = dir / (r.mode == 2 ? "out.lez" : "out.zel");
    writeFile(out, "old output\n");
    std::filesystem::create_directory(out + ".directory");
    // A divided conversion writes a file of this very name for record 1, so a failed one must
    // leave the old content; notes is a file the converter has no use for.
    writeFile(out + ".directory/rec00000001.zp", "old record\n");
    writeFile(out + ".directory/notes", "kept\n");
    const auto before = filesBelow(dir.dir);
    // The value tells what went wrong: 1 means the conversion succeeded, 2 that it failed without
    // a message, 3 that files changed, and 0 is the expected outcome.
    EXPECT_EQ(filelimit::inChild(r.limit,
                                 [&] {
                                   BinaryConvert convert;
                                   std::string m;
                                   if (convert.convertZEL(m, r.in.c_str(), out.c_str(), r.mode, r.record, nullptr))
                                     return 1;
                                   if (m.empty()) return 2;
                                   return filesBelow(dir.dir) == before ? 0 : 3;
                                 }),
              0);
    EXPECT_EQ(filesBelow(dir.dir), before);

    // Picks the intact counterpart of the input, so the same mode and start now succeed over the
    // same old output.
    const std::string& whole = r.in == faulty ? good : r.in == damaged ? zlb : r.in;
    ASSERT_TRUE(c.convertZEL(message, whole.c_str(), out.c_str(), r.mode, r.record, nullptr))
        << message;
    const auto after = filesBelow(dir.dir);
    EXPECT_NE(readFile(out), "old output\n");
    // The divided form writes 199 record files, but rec00000001.zp was there before, so 199 - 1 =
    // 198 are new. The other modes replace the output and add nothing.
    EXPECT_EQ(after.size(), before.size() + (r.mode == 2 ? 198u : 0u));  // nothing else left beside
    EXPECT_EQ(readFile(out + ".directory/notes"), "kept\n");
    ReaderFixture back(out);
    ASSERT_EQ(back.open(), 0) << back.message;
    EXPECT_EQ(back.read(199u), 0) << back.message;
    EXPECT_EQ(back.intValue("n", {}, 1), 199);
    // The next row creates the folder and the output again, so both have to be gone first.
    std::filesystem::remove_all(out + ".directory");
    std::filesystem::remove(out);
  }
}

// A relative include is looked up beside the file that names it: a conversion into another folder
// where the include is not found writes nothing (no output, no record folder, an existing output
// kept) and says why; with the include found there it converts.
TEST(BinaryConvertFolders, OutputWhoseIncludeIsNotFoundBesideItIsNotWritten) {
  TempDir dir("convinclude");
  const std::string defs = "\\begin{def}\nt:int;\n\\end{def}\n";
  writeFile(dir / "defs.zel", defs);
  writeFile(dir / "src.zel", "\\include{\"defs.zel\"}\n\\begin{data}\nt:-1\n\\end{data}\n"
                             "\\begin{record}{\"r0\"}\n\\begin{data}\nt:0\n\\end{data}\n\\end{record}\n");
  {
    BinaryConvert c;
    std::string message;
    // Made beside defs.zel, where the include is found; it is the input of the two rows that turn
    // binary into text.
    ASSERT_TRUE(c.convertZEL(message, (dir / "src.zel").c_str(), (dir / "src.zlb").c_str(), 0, 0, nullptr)) << message;
  }
  std::filesystem::create_directory(dir / "other");
  struct Row {
    const char* input;
    const char* output;
    int mode;
  };
  for (const Row r : {Row{"src.zel", "other/o.zlb", 0}, Row{"src.zlb", "other/o.zel", 1}, Row{"src.zlb", "other/o.lez", 2}}) {
    SCOPED_TRACE(r.output);
    const std::string out = dir / r.output;
    BinaryConvert c;
    std::string message;
    // First try, with the target folder empty: the include exists beside the input but not beside
    // the output, and the output's folder is the one that counts.
    EXPECT_FALSE(c.convertZEL(message, (dir / r.input).c_str(), out.c_str(), r.mode, 0, nullptr));
    EXPECT_EQ(message, out + ": the new file would not read there (file not found:defs.zel); it is not written.\n");
    // An empty folder rules out the output itself, a record folder and any temporary file left
    // behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "other"));
    writeFile(out, "kept");
    EXPECT_FALSE(c.convertZEL(message, (dir / r.input).c_str(), out.c_str(), r.mode, 0, nullptr));
    EXPECT_EQ(readFile(out), "kept");
    // The include is the one thing added, so the success that follows shows it was the sole reason
    // for the refusal.
    writeFile(dir / "other/defs.zel", defs);
    EXPECT_TRUE(c.convertZEL(message, (dir / r.input).c_str(), out.c_str(), r.mode, 0, nullptr)) << message;
    ReaderFixture back(out);
    ASSERT_EQ(back.open(), 0) << back.message;
    EXPECT_EQ(back.intValue("t"), -1);
    // Removes defs.zel along with the output, since the next row has to start without the include
    // again.
    std::filesystem::remove_all(dir / "other");
    std::filesystem::create_directory(dir / "other");
  }
}
