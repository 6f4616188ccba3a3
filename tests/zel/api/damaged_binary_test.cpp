// Binary outputs damaged in their name table or inside a record that other records follow or that
// ends where its length says, or holding a row longer than its fixed size: the open refuses them,
// naming the file, and leaves them as they are; a cut last record is still left out, and a flipped
// bit inside a number (which no frame tells) still opens.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

const char kDefs[] =
    "\\begin{def}\nrun:{seed:int}\nt:int;\nname:string;\n"
    "P[]:{v:{x:double y:double} v_old:{x:double y:double}};\n\\end{def}\n";

class DamagedBinary : public ApiFiles {
 protected:
  // A binary output of three records, each with a step, a name and two particles.
  std::string output() {
    write("defs.zel", kDefs);
    const std::string file = path("out.zlb");
    ZELManager z(file, "defs.zel", false);
    z.put(std::string("run.seed"), 7);
    for (int t = 0; t < 3; ++t) {
      z.newRecord();
      z.put(std::string("t"), t);
      z.put(std::string("name"), std::string("step ") + std::to_string(t));
      for (int i = 0; i < 2; ++i) {
        const std::string p = "P[" + std::to_string(i) + "].";
        z.put(p + "v.x", t + 0.25 * i);
        z.put(p + "v.y", -t - 0.5);
        z.put(p + "v_old.x", t * 2.0);
        z.put(p + "v_old.y", 1.0 / (t + 3));
      }
      EXPECT_TRUE(z.write());
    }
    return file;
  }

  // A binary output of records each written on its own: t, and particles(t) particles whose
  // members are t + 0.5 i.
  std::string outputOf(int records, const std::function<int(int)>& particles) {
    write("defs.zel", kDefs);
    const std::string file = path("out.zlb");
    ZELManager z(file, "defs.zel", false);
    z.put(std::string("run.seed"), 7);
    for (int t = 0; t < records; ++t) {
      z.newRecord();
      z.put(std::string("t"), t);
      for (int i = 0; i < particles(t); ++i) {
        const std::string p = "P[" + std::to_string(i) + "].";
        for (const char* member : {"v.x", "v.y", "v_old.x", "v_old.y"}) z.put(p + member, t + 0.5 * i);
      }
      EXPECT_TRUE(z.write());
    }
    return file;
  }
};

// Where the data of block n (0 the first record) begins in a binary part: its section count.
std::size_t sectionsOf(const std::string& bytes, int n) {
  std::size_t at = bytes.find("\\begin{binary}");
  for (int k = 0; k <= n; ++k) at = bytes.find("STEP", at + 1);
  std::size_t p = at + 4;
  const auto label = static_cast<unsigned char>(bytes[p]);
  return p + 1 + label + 4 + 8;
}

// The entry of name in the name table: the place of its length byte.
std::size_t entryOf(const std::string& bytes, const std::string& name) {
  const std::size_t table = bytes.find("NPIF");
  return bytes.find(std::string(1, static_cast<char>(name.size())) + name, table);
}

std::uint32_t u32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

void putU32(std::string& bytes, std::size_t at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

TEST_F(DamagedBinary, TableOrFrameDamageRefusesTheOpen) {
  const std::string file = output();
  const std::string whole = read(file);
  struct Damage {
    const char* what;
    std::function<void(std::string&)> apply;
  };
  const Damage damages[] = {
      // The name table: another name of the same length, another type, another shape.
      {"a name changed", [](std::string& b) { b[entryOf(b, "v_old") + 1] = 'w'; }},
      {"a name changed to a defined one", [](std::string& b) { b[entryOf(b, "x") + 1] = 'y'; }},
      {"a type byte", [](std::string& b) { b[entryOf(b, "t") + 2 + 8] = 6; }},
      {"a dimension byte", [](std::string& b) { b[entryOf(b, "P[]") + 4 + 8 + 1] = 2; }},
      // The table's count made 0: the table ends early, and its entries are no block being written.
      {"the name count", [](std::string& b) { b[b.find("NPIF") + 4] = 0; }},
      // The middle record: its data length, a section's name index, its count, an element count.
      {"a data length", [](std::string& b) { b[sectionsOf(b, 1) - 8] += 1; }},
      {"a name index", [](std::string& b) { putU32(b, sectionsOf(b, 1) + 4, 0x7F00); }},
      {"a section count", [](std::string& b) { putU32(b, sectionsOf(b, 1), u32(b, sectionsOf(b, 1)) + 1); }},
      {"a block key", [](std::string& b) { b[b.find("STEP", sectionsOf(b, 0)) + 3] = 'Q'; }},
      {"a text length", [](std::string& b) { b[b.find("step 1") - 1] = 9; }},
      // The last record, every byte its length gives in the file: damage too, not a cut.
      {"a last name index", [](std::string& b) { putU32(b, sectionsOf(b, 2) + 4, 0x3FF); }},
      {"a last section count", [](std::string& b) { putU32(b, sectionsOf(b, 2), u32(b, sectionsOf(b, 2)) + 1); }},
      {"a last text length", [](std::string& b) { b[b.find("step 2") - 1] = 9; }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bytes = whole;
    d.apply(bytes);
    ASSERT_NE(bytes, whole);
    write("out.zlb", bytes);
    const std::string error = openError(file);
    EXPECT_NE(error.find("Binary data"), std::string::npos) << error;
    EXPECT_NE(error.find("out.zlb"), std::string::npos) << error;
    EXPECT_EQ(read(file), bytes);
  }
}

// A binary part whose begin mark is damaged is no text the reader takes: the open refuses it, naming
// the file and the mark's line, and leaves it as it is. Cut inside that mark, the part is left out as
// one cut short.
TEST_F(DamagedBinary, DamagedBeginMarkRefusesTheOpen) {
  const std::string file = output();
  const std::string whole = read(file);
  const std::size_t mark = whole.find("\\begin{binary}");
  const std::string line = "line " + std::to_string(std::count(whole.begin(), whole.begin() + mark, '\n') + 1) + ": ";
  for (const std::size_t at : {mark, mark + 1, mark + 7, mark + 13}) {
    SCOPED_TRACE(at - mark);
    std::string bytes = whole;
    bytes[at] = 'X';
    write("out.zlb", bytes);
    const std::string error = openError(file);
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_NE(error.find(line + "text after the common part is neither a section, a record, a binary part nor a comment"),
              std::string::npos)
        << error;
    EXPECT_EQ(read(file), bytes);
  }
  for (std::size_t cut = 1; cut < std::string("\\begin{binary}").size(); ++cut) {
    SCOPED_TRACE(cut);
    write("out.zlb", whole.substr(0, mark + cut));
    ZELManager z(file, 0);
    EXPECT_EQ(z.totalRecord(), 0u);
    EXPECT_EQ(z.intValue("run.seed"), 7);
  }
}

// The same file cut inside its last record keeps the two before; a changed byte inside a double
// opens and reads that value changed (no frame tells it), every other value as written.
TEST_F(DamagedBinary, CutLastRecordAndChangedNumberStillOpen) {
  const std::string file = output();
  const std::string whole = read(file);
  write("out.zlb", whole.substr(0, sectionsOf(whole, 2) + 6));
  testing::internal::CaptureStderr();
  {
    ZELManager z(file, 0);
    EXPECT_EQ(z.totalRecord(), 2u);
  }
  testing::internal::GetCapturedStderr();
  std::string bytes = whole;
  const double value = 1.0 / 4;  // P[0].v_old.y of record 1, then P[1].v_old.y
  const std::size_t at = bytes.find(std::string(reinterpret_cast<const char*>(&value), 8), sectionsOf(bytes, 1));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 7] ^= 0x01;
  write("out.zlb", bytes);
  ZELManager z(file, 0);
  ASSERT_EQ(z.totalRecord(), 3u);
  ASSERT_TRUE(z.jump(1));
  double x = 0, changed = 0, kept = 0;
  EXPECT_TRUE(z.get(std::string("P[1].v_old.x"), x));
  EXPECT_EQ(x, 2.0);
  EXPECT_TRUE(z.get(std::string("P[0].v_old.y"), changed));
  EXPECT_NE(changed, value);
  EXPECT_TRUE(z.get(std::string("P[1].v_old.y"), kept));
  EXPECT_EQ(kept, value);
}

// A value put into the middle record and saved: the bytes before that record and after it are the
// old file's, and every record reads back, the next save's too.
TEST_F(DamagedBinary, SaveCopiesTheOtherRecordsAsTheyStand) {
  const std::string file = output();
  const std::string whole = read(file);
  const std::size_t from = whole.find("STEP", sectionsOf(whole, 0));
  const std::size_t to = whole.find("STEP", sectionsOf(whole, 1));
  for (int round = 0; round < 2; ++round) {
    {
      ZELManager z(file, 0);
      ASSERT_TRUE(z.jump(1));
      ASSERT_TRUE(z.put(std::string("name"), std::string("renamed ") + std::to_string(round)));
      ASSERT_TRUE(z.write());
      ASSERT_TRUE(z.jump(2));
      int t = 0;
      EXPECT_TRUE(z.get(std::string("t"), t));
      EXPECT_EQ(t, 2);
    }
    const std::string now = read(file);
    EXPECT_EQ(now.substr(0, from), whole.substr(0, from));
    EXPECT_EQ(now.substr(now.size() - (whole.size() - to)), whole.substr(to));
    ZELManager z(file, 0);
    ASSERT_EQ(z.totalRecord(), 3u);
    for (int r = 0; r < 3; ++r) {
      std::string name;
      ASSERT_TRUE(z.jump(r));
      EXPECT_TRUE(z.get(std::string("name"), name));
      EXPECT_EQ(name, r == 1 ? "renamed " + std::to_string(round) : "step " + std::to_string(r));
      double y = 0;
      EXPECT_TRUE(z.get(std::string("P[1].v.y"), y));
      EXPECT_EQ(y, -r - 0.5);
    }
  }
}

// A NUL byte in place of the line break before the binary marker: the file still opens with its
// records, but a save of its edited common part, which could not reach its binary part, would
// leave none of them. The save is refused and the file stays as it was, with no scratch file.
TEST_F(DamagedBinary, SaveThatWouldLoseTheBinaryRecordsReplacesNothing) {
  const std::string file = output();
  std::string bytes = read(file);
  bytes[bytes.find("\\begin{binary}") - 1] = '\0';
  write("out.zlb", bytes);
  ZELManager z(file, 0);
  ASSERT_EQ(z.totalRecord(), 3u);
  z.jump(-1);
  ASSERT_TRUE(z.put(std::string("run.seed"), 8));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(z.write());
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find(file + ": the saved file would lose the records of its binary part"), std::string::npos)
      << message;
  EXPECT_EQ(read(file), bytes);
  for (const auto& entry : std::filesystem::directory_iterator(path(""))) {
    EXPECT_TRUE(entry.is_directory() || entry.path().filename() == "out.zlb" || entry.path().filename() == "defs.zel")
        << entry.path();  // the edits' folder stays
  }
}

// A save that fails (the file-size limit met while the new file is written) leaves the file and the
// index it was read by: the records after the one that grew still read from the old file.
TEST_F(DamagedBinary, FailedSaveKeepsTheIndexOfTheFile) {
  const std::string file = output();
  const std::string before = read(file);
  const pid_t child = fork();
  if (child == 0) {
    const rlim_t size = before.size() - 10;  // the new file grows past it, the record written aside not
    const rlimit limit{size, size};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) _exit(2);
    int result = 3;
    try {
      ZELManager z(file, 0);
      z.jump(0);
      z.put(std::string("name"), std::string(300, 'n'));
      errno = 0;
      const bool saved = z.write();
      result = saved ? 4 : errno != EFBIG ? 5 : 6;
      int t = -1;
      std::string name;
      if (!saved && errno == EFBIG && z.jump(2) && z.get(std::string("t"), t) && z.get(std::string("name"), name) &&
          t == 2 && name == "step 2") {
        result = 0;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      result = result == 3 ? 7 : result + 10;
    }
    _exit(result);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read(file), before);
}

// A record whose block is larger than the open's window (4096 particles of four doubles) between
// small ones: the open walks it in pieces and every value reads back; its section count changed,
// the open is refused.
TEST_F(DamagedBinary, RecordLargerThanTheOpensWindow) {
  constexpr int kParticles = 4096;
  const std::string file = outputOf(3, [](int t) { return t == 1 ? kParticles : 2; });
  const std::string whole = read(file);
  {
    ZELManager z(file, 0);
    ASSERT_EQ(z.totalRecord(), 3u);
    for (int t = 0; t < 3; ++t) {
      ASSERT_TRUE(z.jump(t));
      const int last = t == 1 ? kParticles - 1 : 1;
      double x = 0;
      EXPECT_TRUE(z.get("P[" + std::to_string(last) + "].v.x", x));
      EXPECT_EQ(x, t + 0.5 * last);
    }
  }
  std::string bytes = whole;
  putU32(bytes, sectionsOf(bytes, 1), u32(bytes, sectionsOf(bytes, 1)) + 1);
  write("out.zlb", bytes);
  const std::string error = openError(file);
  EXPECT_NE(error.find("Binary data"), std::string::npos) << error;
}

// An output many times the open's window long: its records read as written; one damaged far past
// the first window refuses the open, and a last record cut short is left out.
TEST_F(DamagedBinary, DamageFarIntoALongOutput) {
  constexpr int kRecords = 600;
  const std::string file = outputOf(kRecords, [](int) { return 8; });
  const std::string whole = read(file);
  ASSERT_GT(whole.size(), std::size_t{3} << 16);
  {
    ZELManager z(file, 0);
    ASSERT_EQ(z.totalRecord(), static_cast<unsigned>(kRecords));
    for (const int t : {0, kRecords / 2, kRecords - 1}) {
      ASSERT_TRUE(z.jump(t));
      double y = 0;
      EXPECT_TRUE(z.get(std::string("P[7].v_old.y"), y));
      EXPECT_EQ(y, t + 3.5);
    }
  }
  std::string bytes = whole;
  const int damaged = kRecords * 3 / 4;
  putU32(bytes, sectionsOf(bytes, damaged), u32(bytes, sectionsOf(bytes, damaged)) + 1);
  write("out.zlb", bytes);
  const std::string error = openError(file);
  EXPECT_NE(error.find("Binary data"), std::string::npos) << error;
  write("out.zlb", whole.substr(0, whole.size() - 5));
  ZELManager cut(file, 0);
  EXPECT_EQ(cut.totalRecord(), static_cast<unsigned>(kRecords - 1));
}

// A row holding more values than the definition's fixed size, at top level or in a structure, in
// the first, middle or last record: the open refuses the file, naming it and the records before the
// row, and leaves it as it is.
TEST_F(DamagedBinary, RowLongerThanItsFixedSizeRefusesTheOpen) {
  write("defs.zel", "\\begin{def}\nx:int;\nb[3]:double;\ns:{k[2]:int n:int};\n\\end{def}\n");
  const std::string file = path("out.zlb");
  {
    ZELManager z(file, "defs.zel", false);
    for (int r = 0; r < 3; ++r) {
      z.newRecord();
      z.put(std::string("x"), 5 + r);
      for (int i = 0; i < 3; ++i) z.put("b[" + std::to_string(i) + "]", i + 1.0);
      z.put(std::string("s.k[0]"), 11);
      z.put(std::string("s.k[1]"), 12);
      z.put(std::string("s.n"), 13);
      ASSERT_TRUE(z.write());
    }
  }
  const std::string whole = read(file);
  // One more value of width bytes in the row of the section whose row end and count are size.
  const auto longer = [](std::string& b, int record, std::uint32_t size, std::size_t width) {
    const std::size_t data = sectionsOf(b, record);
    std::string shape(12, '\0');
    putU32(shape, 0, 1);
    putU32(shape, 4, size);
    putU32(shape, 8, size);
    const std::size_t at = b.find(shape, data);
    ASSERT_NE(at, std::string::npos);
    putU32(b, at + 4, size + 1);
    putU32(b, at + 8, size + 1);
    b.insert(at + 12 + size * width, std::string(width, '\x01'));
    std::uint64_t length = 0;
    std::memcpy(&length, b.data() + data - 8, 8);
    length += width;
    std::memcpy(b.data() + data - 8, &length, 8);
  };
  struct Damage {
    const char* what;
    int record;
    std::uint32_t size;
    std::size_t width;
  };
  const Damage damages[] = {
      {"b in the first record", 0, 3, 8},
      {"b in the middle record", 1, 3, 8},
      {"b in the last record", 2, 3, 8},
      {"s.k in the middle record", 1, 2, 4},
      {"s.k in the last record", 2, 2, 4},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bytes = whole;
    longer(bytes, d.record, d.size, d.width);
    write("out.zlb", bytes);
    const std::string error = openError(file);
    EXPECT_NE(error.find("out.zlb:Binary data"), std::string::npos) << error;
    if (d.record > 0) {
      EXPECT_NE(error.find("after the " + std::to_string(d.record) + "-th record"), std::string::npos) << error;
    }
    EXPECT_EQ(read(file), bytes);
  }
  // The rows as written open and read.
  write("out.zlb", whole);
  ZELManager z(file, 0);
  ASSERT_EQ(z.totalRecord(), 3u);
  ASSERT_TRUE(z.jump(2));
  EXPECT_EQ(z.intValue("x"), 7);
  EXPECT_EQ(z.doubleArray("b[]"), (std::vector<double>{1, 2, 3}));
}

}  // namespace
