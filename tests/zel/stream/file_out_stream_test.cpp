// The output file stream stops at its first failed write: nothing more is put into its buffer or
// sent to the file, the stream turns bad, and the error is kept. A device that refuses every write
// stands for a full disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "stream_fixture.h"
#include "writer_fixture.h"
#include "zel/stream/file_out_stream.h"
#include "zel/stream/text_zel_output.h"

namespace {

constexpr const char* kFull = "/dev/full";

TEST(FileOutStream, StopsAtTheFirstFailedWrite) {
  // Every way of putting text: characters one by one past the buffer many times over, pieces
  // smaller and larger than the buffer, and formatted output.
  const std::string piece(300, 'x');
  const std::string large(5000, 'y');
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    FileOutStream out(1024);
    ASSERT_TRUE(out.open(kFull, false));
    std::streambuf* buffer = out.rdbuf();
    for (int i = 0; i < 20000; ++i) {
      if (way == 0) buffer->sputc('c');
      if (way == 1) buffer->sputn(i % 2 == 0 ? piece.data() : large.data(), i % 2 == 0 ? 300 : 5000);
      if (way == 2) out << 1.25 << ' ' << i;
    }
    out.flush();
    EXPECT_FALSE(out.good());
    EXPECT_EQ(out.error(), ENOSPC);
    EXPECT_EQ(buffer->sputc('c'), std::char_traits<char>::eof());
    EXPECT_EQ(buffer->sputn(large.data(), 5000), 0);
    EXPECT_FALSE(out.close());
    EXPECT_EQ(errno, ENOSPC);
  }
}

TEST(FileOutStream, WritesAndAppends) {
  TempDir dir;
  const std::string file = dir.path + "/out.txt";
  const std::string large(3000, 'z');
  {
    FileOutStream out(file.c_str(), false, 1024);
    out << "head " << 42 << '\n';
    out.rdbuf()->sputn(large.data(), static_cast<std::streamsize>(large.size()));
    EXPECT_EQ(static_cast<long>(out.tellp()), 8L + 3000L);
    EXPECT_TRUE(out.close());
  }
  FileOutStream more(file.c_str(), true);
  more << "tail";
  EXPECT_TRUE(more.close());
  EXPECT_EQ(slurp(file), "head 42\n" + large + "tail");
  FileOutStream missing((dir.path + "/no/such/folder").c_str(), false);
  EXPECT_FALSE(missing.good());
  EXPECT_EQ(missing.error(), ENOENT);
}

// A record larger than the text writer's buffer, written to a full device: the write reports the
// failure with its error.
TEST(FileOutStream, TextRecordOnAFullDevice) {
  TempDir dir;
  writertest::Store s;
  s.define({{"v[]", "double"}});
  s.fsm.setFile(dir.file("data.zel", "").c_str(), 0);
  s.fsm.setRecInfo(1, "one", 1, 1, nullptr);
  s.fsm.callAtEndOfFirstParse();
  for (int i = 0; i < 40000; ++i) s.set(1, "v[]", {static_cast<unsigned>(i)}, 1.0 / (3.0 + i));
  TextZelOutput text(kFull, false);
  ASSERT_TRUE(text.goodOutStream());
  EXPECT_FALSE(text.outputTextRecord(1, "one", &s.fsm, &s.defs, &s.sco, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(text.close());
}

}  // namespace
