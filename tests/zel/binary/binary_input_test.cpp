// Binary part of a data file: written through the output file's header and record calls, scanned
// once to index its records, read back block by block, refused when damaged, and copied block by
// block for a conversion strategy.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>

#include "tests/zel/binary/binary_fixture.h"
#include "zel/binary/binary_input.h"
#include "zel/binary/binary_output.h"
#include "zel/binary/read_zel_record.h"
#include "zel/define/master_cache_maker.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/util/checked_io.h"

using namespace bintest;

namespace {

const std::vector<Def> kDefs = {{1, 0, "n", BaseInt}, {2, 0, "s", BaseString}};

// A data file: text, the marker, header, then the given blocks from slot 0 (common) or slot 1.
struct BinaryFile {
  std::string path;
  long long begin = 0;             // first byte of the header
  std::vector<long long> blocks;   // first byte of each block

  BinaryFile(const TempDir& dir, bool withCommon, const char* name = "data.zlb") : path(dir / name) {
    write(withCommon);
  }

  void write(bool withCommon) {
    Cache w(kDefs);
    BinaryOutput out;
    ASSERT_NE(out.open(path.c_str(), false), nullptr);
    std::fputs("\\begin{def}\n n: int\n s: string\n\\end{def}\n", out.getOutput());
    ASSERT_TRUE(out.outBEGIN());
    begin = out.tell();
    ASSERT_TRUE(out.outHEADER(w.op.get()));
    if (withCommon) {
      w.op->setData(0, 1, {}, 1, true);
      blocks.push_back(out.tell());
      ASSERT_TRUE(out.outRECORD(0, nullptr, w.op.get()));
    }
    const char* values[] = {"rec0", "rec1"};
    const char* labels[] = {"#0", "#1"};
    for (int r = 0; r < 2; ++r) {
      w.op->setData(1, 1, {}, 10 + r, true);
      w.op->setData(1, 2, {}, values[r], true);
      blocks.push_back(out.tell());
      ASSERT_TRUE(out.outRECORD(1, labels[r], w.op.get()));
    }
    blocks.push_back(out.tell());
    ASSERT_TRUE(out.outEMPTY(1, "#2", w.op.get()));
    out.close();
  }

  void damage(long long at) {
    std::string bytes = readFile(path);
    bytes.replace(static_cast<std::size_t>(at), 4, "XXXX");
    writeFile(path, bytes);
  }
};

std::string valueOf(Cache& c, unsigned slot, int id) {
  CoreCacheDataInfo info{};
  if (!c.item(id)->getData(slot, StructureIndex{}, info)) return "?";
  return infoText(info);
}

TEST(BinaryInputFile, InitialScanIndexesRecordsAndBlocksReadBack) {
  TempDir dir("bininput");
  BinaryFile file(dir, true);
  FileStreamManager fsm;
  ASSERT_TRUE(fsm.setFile(file.path.c_str(), 0));
  fsm.beginBinary(file.begin);

  Cache r(kDefs);
  BinaryInput in;
  ASSERT_NE(in.open(file.path.c_str()), nullptr);
  unsigned records = 99;
  bool common = false;
  EXPECT_EQ(in.readBinaryInitial(0, &fsm, r.op.get(), records, common, "#1", false), BinaryInput::InitialDone);
  EXPECT_EQ(records, 3u);
  EXPECT_TRUE(common);
  EXPECT_EQ(in.getWantedRecord(), 2u);
  EXPECT_EQ(fsm.getBinaryInitialRecPos(), file.blocks[0]);
  EXPECT_EQ(fsm.getBinaryStartRecord(), 0u);
  const char* labels[] = {"#0", "#1", "#2"};
  for (unsigned n = 1; n <= 3; ++n) {
    const char* label = nullptr;
    unsigned line = 9;
    std::int64_t offset = 0;
    ASSERT_TRUE(fsm.getRecInfo(n, &label, &line, &offset)) << n;
    EXPECT_STREQ(label, labels[n - 1]);
    EXPECT_EQ(offset, file.blocks[n]);
  }
  in.close();

  // Single records, each from a stream opened and closed for it.
  ASSERT_TRUE(in.readBinaryRecord(2u, &fsm, r.op.get()));
  EXPECT_EQ(valueOf(r, 1, 1), "11");
  EXPECT_EQ(valueOf(r, 1, 2), "rec1");
  ASSERT_TRUE(in.readBinaryRecord(0u, &fsm, r.op.get()));
  EXPECT_EQ(valueOf(r, 0, 1), "1");
  EXPECT_EQ(in.getStream(), nullptr);
  BinaryFileInfo info{file.path.c_str(), 1, file.blocks[1]};
  ASSERT_TRUE(in.readBinaryRecord(info, &fsm, r.op.get()));
  EXPECT_EQ(valueOf(r, 1, 1), "10");

  EXPECT_FALSE(in.readBinaryRecord(7u, &fsm, r.op.get()));
  const std::string none = dir / "none.zlb";
  BinaryFileInfo missing{none.c_str(), 1, 0};
  EXPECT_FALSE(in.readBinaryRecord(missing, &fsm, r.op.get()));
  BinaryFileInfo negative{file.path.c_str(), 1, -4};
  EXPECT_FALSE(in.readBinaryRecord(negative, &fsm, r.op.get()));
}

struct ScanCase {
  const char* name;
  bool withCommon;
  unsigned textRecords;
  int damagedBlock;  // -1: none, -2: the header
  bool headerOnly;
  bool noBinaryPart;
  int expected;
  unsigned records;  // records indexed by the scan
};

class BinaryInitialScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(BinaryInitialScan, ResultCodes) {
  const ScanCase c = GetParam();
  TempDir dir("binscan");
  BinaryFile file(dir, c.withCommon);
  if (c.damagedBlock == -2) file.damage(file.begin);
  if (c.damagedBlock >= 0) file.damage(file.blocks[static_cast<std::size_t>(c.damagedBlock)]);
  FileStreamManager fsm;
  if (!c.noBinaryPart) fsm.beginBinary(file.begin);
  Cache r(kDefs);
  BinaryInput in;
  ASSERT_NE(in.open(file.path.c_str()), nullptr);
  unsigned records = c.textRecords;
  bool common = true;
  EXPECT_EQ(in.readBinaryInitial(c.textRecords, &fsm, r.op.get(), records, common, nullptr, c.headerOnly),
            c.expected);
  EXPECT_EQ(fsm.getRecordIndex()->getRecPosSize(), c.records);
  if (c.expected != 0) {
    EXPECT_FALSE(common);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryInitialScan,
    ::testing::Values(ScanCase{"NoBinaryPart", true, 0, -1, false, true, -999, 0},
                      ScanCase{"HeaderRefused", true, 0, -2, false, false, -99, 0},
                      ScanCase{"HeaderOnly", true, 0, -1, true, false, 0, 0},
                      ScanCase{"CommonAfterTextRecords", true, 2, -1, false, false, -9, 0},
                      ScanCase{"RecordsAfterTextRecords", false, 2, -1, false, false, 0, 3},
                      ScanCase{"FirstBlockDamaged", true, 0, 0, false, false, -1, 0},
                      ScanCase{"SecondBlockDamaged", false, 0, 1, false, false, -2, 1},
                      // A last block whose key is spoilt is no block being written: damage.
                      ScanCase{"LastBlockDamaged", false, 0, 2, false, false, -2, 2}),
    [](const ::testing::TestParamInfo<ScanCase>& i) { return std::string(i.param.name); });

// Cut at every length, or with one byte changed, a binary part is refused or read in part, never
// past its end: every result is one of the scan's codes and the indexed blocks lie inside the file.
TEST(BinaryInputFile, DamagedFilesAreScannedSafely) {
  TempDir dir("bindamage");
  BinaryFile file(dir, true);
  const std::string whole = readFile(file.path);
  const std::string path = dir / "cut.zlb";
  std::mt19937 random(7);
  for (std::size_t round = 0; round < 2 * whole.size(); ++round) {
    std::string bytes = whole;
    if (round < whole.size()) {
      bytes.resize(round);
    } else {
      const std::size_t at = static_cast<std::size_t>(file.begin) + random() % (whole.size() - file.begin);
      bytes[at] = static_cast<char>(random());
    }
    writeFile(path, bytes);
    FileStreamManager fsm;
    fsm.beginBinary(file.begin);
    Cache r(kDefs);
    BinaryInput in;
    ASSERT_NE(in.open(path.c_str()), nullptr);
    unsigned records = 0;
    bool common = false;
    const int result = in.readBinaryInitial(0, &fsm, r.op.get(), records, common, "#1", false);
    EXPECT_TRUE(result == 0 || result == 1 || result == -1 || result == -2 || result == -99 || result == -9)
        << round << " " << result;
    in.close();
    for (unsigned n = 0; n <= records; ++n) {
      unsigned line = 0;
      std::int64_t offset = -1;
      if (n > 0 && fsm.getRecInfo(n, &line, &offset)) {
        EXPECT_LT(offset, static_cast<std::int64_t>(bytes.size())) << round;
      }
      in.readBinaryRecord(n, &fsm, r.op.get());
    }
  }
}

// A read that fails anywhere in the header, the name table or the blocks is the stream's failure,
// never a damaged or short part: the scan says so with the call's error, and so does a block read
// (a block cut short fails with no error noted).
TEST(BinaryInputFile, AFailedReadIsToldFromDamage) {
  TempDir dir("binfailed");
  BinaryFile file(dir, true);
  const auto scan = [&](BinaryInput& in, FileStreamManager& fsm, Cache& r) {
    fsm.beginBinary(file.begin);
    unsigned records = 0;
    bool common = false;
    EXPECT_NE(in.open(file.path.c_str()), nullptr);
    return in.readBinaryInitial(0, &fsm, r.op.get(), records, common, nullptr, false);
  };
  unsigned reads = 0;
  {
    fzel_fail_at(FzelCall::read, 1u << 30, EIO);
    FileStreamManager fsm;
    Cache r(kDefs);
    BinaryInput in;
    ASSERT_EQ(scan(in, fsm, r), BinaryInput::InitialDone);
    reads = fzel_fail_seen();
  }
  ASSERT_GT(reads, 3u);
  for (unsigned n = 1; n <= reads; ++n) {
    fzel_fail_at(FzelCall::read, n, EIO);
    FileStreamManager fsm;
    Cache r(kDefs);
    BinaryInput in;
    EXPECT_EQ(scan(in, fsm, r), BinaryInput::InitialStreamError) << "read " << n;
    EXPECT_EQ(in.failedCall(), EIO) << "read " << n;
  }
  fzel_fail_clear();

  FileStreamManager fsm;
  Cache r(kDefs);
  BinaryInput in;
  ASSERT_EQ(scan(in, fsm, r), BinaryInput::InitialDone);
  in.close();
  BinaryFileInfo second{file.path.c_str(), 2, file.blocks[2]};
  fzel_clear_noted_failure();
  fzel_fail_at(FzelCall::read, 1, EIO);
  EXPECT_FALSE(in.readBinaryRecord(second, &fsm, r.op.get()));
  EXPECT_EQ(fzel_noted_failure(), EIO);
  fzel_fail_clear();
  fzel_clear_noted_failure();
  const std::string whole = readFile(file.path);
  writeFile(file.path, whole.substr(0, static_cast<std::size_t>(file.blocks[2]) + 20));
  EXPECT_FALSE(in.readBinaryRecord(second, &fsm, r.op.get()));
  EXPECT_EQ(fzel_noted_failure(), 0);
  writeFile(file.path, whole);
  EXPECT_TRUE(in.readBinaryRecord(second, &fsm, r.op.get()));
}

// A strategy whose records are all copied in binary form.
class CopyAll : public AbstractReadZELRecord {
 public:
  explicit CopyAll(MasterCacheMaker* maker, std::string out) : maker_(maker), out_(std::move(out)) {}
  bool alive() override { return alive_; }
  void terminate() override { alive_ = false; }
  MasterCacheMaker* getMaker() override { return maker_; }
  const char* getStringData() override { return out_.c_str(); }
  bool operatedCommon() override { return false; }
  bool alive_ = true;

 private:
  MasterCacheMaker* maker_;
  std::string out_;
};

TEST(BinaryInputFile, ConversionCopiesTheBinaryPartBlockByBlock) {
  TempDir dir("binconv");
  BinaryFile file(dir, true);
  FileStreamManager fsm;
  fsm.beginBinary(file.begin);
  MasterCacheMaker maker;
  maker.fileStream = &fsm;
  const std::string out = dir / "out.zlb";
  writeFile(out, "text kept\n");
  CopyAll strategy(&maker, out);

  Cache r(kDefs);
  BinaryInput in;
  in.setRecorder(&strategy);
  ASSERT_NE(in.open(file.path.c_str()), nullptr);
  unsigned records = 0;
  bool common = false;
  EXPECT_EQ(in.readBinaryInitial(0, &fsm, r.op.get(), records, common, nullptr, false), BinaryInput::InitialDone);
  maker.fileStream = nullptr;
  EXPECT_FALSE(strategy.alive_);
  EXPECT_EQ(records, 3u);
  in.destroyBinaryOutput();

  // The output gets the marker, the header and every block, as they were.
  const std::string source = readFile(file.path);
  const std::string marker("\\begin{binary}\0", 15);
  EXPECT_EQ(readFile(out), "text kept\n" + marker + source.substr(static_cast<std::size_t>(file.begin)));
}

}  // namespace
