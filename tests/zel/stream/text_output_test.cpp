// Text output of whole records (inline and divided) and the value stream.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "stream_fixture.h"
#include "writer_fixture.h"
#include "zel/stream/text_zel_output.h"
#include "zel/stream/value_stream.h"

using writertest::Store;

namespace {
// A store with one record holding t = 4.
void oneRecord(Store& s, const std::string& data) {
  s.define({{"t", "int"}});
  s.fsm.setFile(data.c_str(), 0);
  // Record 1 carries the label "one", which the writer falls back on when a test passes a null
  // label.
  s.fsm.setRecInfo(1, "one", 1, 1, nullptr);
  s.fsm.callAtEndOfFirstParse();
  s.set(1, "t", {}, 4);
}
}  // namespace

TEST(TextZelOutput, InlineAndAppend) {
  TempDir dir;
  Store s;
  oneRecord(s, dir.file("data.zel", ""));
  const std::string out = dir.path + "/new.zel";  // appending creates the file
  {
    TextZelOutput text(out.c_str(), true);
    ASSERT_TRUE(text.goodOutStream());
    EXPECT_EQ(text.tell(), 0);
    int lines = 0;
    ASSERT_TRUE(text.outputTextRecord(1, "lab", &s.fsm, &s.defs, &s.sco, nullptr, &lines, 0, nullptr));
    // The count follows the newlines written, the blank line in front included: blank, begin
    // record, begin data, t:4, end data and end record make 6.
    EXPECT_EQ(lines, 6);
    ASSERT_TRUE(text.outputTextRecord(1, nullptr, &s.fsm, &s.defs, &s.sco, nullptr, nullptr, 1, nullptr));
  }
  // The writer's block has ended, so its output is complete in the file before it is read back.
  EXPECT_EQ(slurp(out),
            "\n\\begin{record}{\"lab\"}\n\\begin{data}\nt:4\n\\end{data}\n\\end{record}\n"
            "\n\\begin{record}{\"one\"}\n\\begin{data}\nt:4\n\\end{data}\n\\end{record}\n");
  // An output built without a path has no stream: writing fails, the position is -1, and opening a
  // null path gives null.
  TextZelOutput closed;
  EXPECT_FALSE(closed.outputTextRecord(1, nullptr, &s.fsm, &s.defs, &s.sco, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(closed.tell(), -1);
  EXPECT_EQ(closed.open(nullptr, false), nullptr);
}

TEST(TextZelOutput, DividedRecordWritesStubAndRecordFile) {
  TempDir dir;
  Store s;
  const std::string data = dir.file("data.zel", "");
  oneRecord(s, data);
  s.fsm.setDividedRecord(true);
  // Slot 0 is the common part. Its 9 differs from the record's 4, so the texts below show which of
  // the two was written.
  s.set(0, "t", {}, 9);
  const std::string out = dir.path + "/main.zel";
  s.fsm.setOutputFile(out.c_str());
  TextZelOutput text(out.c_str(), false);
  int lines = 0;
  std::string recordFile;
  ASSERT_TRUE(text.outputTextRecord(1, nullptr, &s.fsm, &s.defs, &s.sco, nullptr, &lines, 2, &recordFile));
  // Only lines of the main file count: blank, begin record, link and end record make 4. The data
  // lines in the record file add nothing.
  EXPECT_EQ(lines, 4);
  EXPECT_EQ(recordFile, "rec00000001.zp");
  // The common part in kind 2 is written inline, without a link.
  ASSERT_TRUE(text.outputTextRecord(0, nullptr, &s.fsm, &s.defs, &s.sco, nullptr, nullptr, 2, nullptr));
  text.close();
  EXPECT_EQ(slurp(out),
            "\n\\begin{record}{\"one\"}\n\\link{\"rec00000001.zp\"}\n\\end{record}\n"
            "\n\\begin{data}\nt:9\n\\end{data}\n");
  // The record file lies in a directory named after the output file, and holds the data block
  // alone, without the record frame.
  const std::string body = out + ".directory/rec00000001.zp";
  EXPECT_EQ(slurp(body), "\n\\begin{data}\nt:4\n\\end{data}\n");

  // A second write truncates the record file.
  s.set(1, "t", {}, 5);
  TextZelOutput again(out.c_str(), false);
  ASSERT_TRUE(again.outputTextRecord(1, nullptr, &s.fsm, &s.defs, &s.sco, nullptr, nullptr, 2, nullptr));
  again.close();
  EXPECT_EQ(slurp(body), "\n\\begin{data}\nt:5\n\\end{data}\n");

  // A record directory that is a file is refused.
  const std::string blocked = dir.file("blocked.zel", "");
  // A plain file takes the very name the record directory needs, so the directory cannot be made.
  dir.file("blocked.zel.directory", "");
  s.fsm.setOutputFile(blocked.c_str());
  TextZelOutput refused(blocked.c_str(), false);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(refused.outputTextRecord(1, nullptr, &s.fsm, &s.defs, &s.sco, nullptr, nullptr, 2, nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can not create directory:" + blocked + ".directory\n");
}

namespace {
// Sends record n, or the common part for n = 0, through the value stream and returns the text. A
// failed write is noted without stopping, so the caller still compares what came out.
std::string stream(Store& s, unsigned n, int mode, const char* path = nullptr) {
  std::ostringstream out;
  auto* format = new KSSteamDataFormat(mode);
  format->setStream(&out);
  KSSteamDataController controller;
  ZEL_WRITE_CLASS writer(&s.fsm, &s.defs, &s.sco);
  EXPECT_TRUE(writer.outDataFormat(n, path, &controller, format, 4));
  return out.str();
}
template <class T>
std::string bytes(T v) {
  // Copies the value's memory, so the expected text follows the byte order of the machine that
  // runs the test.
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}
}  // namespace

TEST(ValueStream, TextMode) {
  Store s;
  s.define({{"a[]", "int"}, {"e[]", "int"}, {"p[]", "~"}, {"p[].s", "string"}, {"p[].d", "double"},
            {"w", "string"}, {"w2", "string"}});
  s.set(0, "a[]", {0}, 1);
  s.set(0, "a[]", {1}, 2);
  // Each element of p[] gets one of its two members. The stream fills the gaps, 0.0 for p[0].d and
  // an empty string for p[1].s, so every element has the same number of values.
  s.set(0, "p[].s", {0}, "x");
  s.set(0, "p[].d", {1}, 0.5);
  s.set(0, "w", {}, "u");
  EXPECT_EQ(stream(s, 0, KSSteamDataFormat::TEXT),
            "\t1 \n2 \n1 2 \n"               // a[]: marker, count, row
            "\t0 \n"                         // e[]: no data
            "\t1 \n2 \n \"x\" \n0.0 \n \"\" \n0.5 \n"  // p[]: count, then members
            "\t1 \n \"u\" \n"
            "\t0 \n"
            "\n");
}

TEST(ValueStream, RowsOfStoredMembers) {
  Store s;
  s.define({{"p[]", "~"}, {"p[].x", "double"}, {"p[].y", "double"}});
  for (unsigned i = 0; i < 3; ++i) {
    s.set(0, "p[].x", {i}, 0.5 * i);
    // For i = 0 this is negative zero, and the stream has to keep the sign: the first pair reads
    // 0.0 and -0.0.
    s.set(0, "p[].y", {i}, -1.0 * i);
  }
  EXPECT_EQ(stream(s, 0, KSSteamDataFormat::TEXT), "\t1 \n3 \n0.0 \n-0.0 \n0.5 \n-1.0 \n1.0 \n-2.0 \n\n");
}

TEST(ValueStream, RawMode) {
  Store s;
  s.define({{"l", "long"}, {"s", "string"}, {"e[]", "short"}});
  s.set(0, "l", {}, -1);
  s.set(0, "s", {}, "hello");
  DefineTable* e = s.def("e[]");
  ASSERT_TRUE(s.sco.setData(0, e->id, {0}, 1, true));
  ASSERT_TRUE(s.sco.deleteData(0, e->id, {0}, 1));
  const std::string raw = stream(s, 0, KSSteamDataFormat::RAW);
  // Markers and the string length take 4 bytes each and the long takes 8. The emptied e[] adds
  // only its 0 marker, with no count after it.
  const std::string expected = bytes(std::uint32_t{1}) + bytes(std::int64_t{-1}) + bytes(std::uint32_t{1}) +
                               bytes(std::uint32_t{5}) + "hello" + bytes(std::uint32_t{0}) + "\n";
  EXPECT_EQ(raw, expected);
}

TEST(ValueStream, NoDataAndClassFamilies) {
  Store s;
  s.define({{"Cls", "~", {1, 0}}, {"Cls.x", "int"}});
  // A named class writes no marker of its own; with no data at all one 0 marker ends the record.
  EXPECT_EQ(stream(s, 0, KSSteamDataFormat::TEXT), "\t0 \n\n");
}
