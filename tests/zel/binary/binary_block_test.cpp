// Record blocks: exact bytes of sections, a write-read round trip into a cache with other
// identities, skipped and refused sections, the key search, end of file, error texts and copies.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/zel/binary/binary_fixture.h"
#include "zel/binary/binary_read.h"
#include "zel/binary/binary_write.h"
#include "zel/structure/number_array_size.h"
#include "zel/section/cache_section.h"

using namespace binaryio;
using namespace bintest;

namespace {

// Text of one stored value: "-" for an absent one, "?" when the element does not exist.
std::string valueAt(Cache& c, unsigned slot, int id, const StructureIndex& index) {
  CoreCacheDataInfo info{};
  if (!c.item(id)->getData(slot, index, info)) return info.set ? "?" : "-";
  return infoText(info);
}

// Own level entries of an array item, "2,3|1,2" for two levels.
std::string levelsOf(Cache& c, int id, unsigned slot) {
  std::string out;
  CacheSection* s = c.item(id)->section(slot);
  AbstractCacheArraySizeVector* levels = s && s->getArraySize() ? s->getArraySize()->getSizeVector() : nullptr;
  for (unsigned k = 0; levels && k < levels->size(); ++k) {
    if (k) out += "|";
    for (unsigned j = 0; j < levels->at(k)->size(); ++j) {
      if (j) out += ",";
      out += std::to_string(levels->at(k)->entries()[j]);
    }
  }
  return out;
}

std::vector<unsigned char> f64(double d) {
  std::vector<unsigned char> b(8);
  std::memcpy(b.data(), &d, 8);
  return b;
}

// Block bytes from the data-length field on (key, label and series length cut off).
std::vector<unsigned char> blockData(Cache& c, int record, const char* label, std::size_t headerBytes) {
  c.codec->readyWrite();
  Stream s;
  EXPECT_TRUE(c.codec->binaryWriteData(record, label, s.f));
  auto b = s.bytes();
  return {b.begin() + static_cast<std::ptrdiff_t>(headerBytes), b.end()};
}

// Writer's tree: scalars, arrays of each kind, a structure array with a member, one string.
const std::vector<Def> kWriter = {
    {1, 0, "n", BaseInt},
    {2, 0, "x", BaseDouble},
    {3, 0, "v[]", BaseDouble},
    {4, 0, "m[][]", BaseShort},
    {5, 0, "s", BaseString},
    {6, 0, "p[]", BaseStructure},
    {7, 6, "p[].q", BaseInt},
    {8, 6, "p[].t[]", BaseString},
    {9, 0, "gone", BaseInt},
    {10, 0, "l[]", BaseLong},
    {11, 0, "g", BaseStructure},
    {12, 11, "g.k", BaseShort},
};

void fillWriter(Cache& c, unsigned slot) {
  StructureCacheOperation& op = *c.op;
  op.setData(slot, 1, {}, 42, true);
  op.setNull(slot, 2, {}, true);
  op.setData(slot, 3, {0}, 1.25, true);
  op.setNull(slot, 3, {1}, true);
  op.setData(slot, 3, {2}, -3.5, true);
  op.setData(slot, 4, {0, 0}, 1, true);
  op.setData(slot, 4, {0, 1}, 2, true);
  op.setData(slot, 4, {1, 0}, -3, true);
  op.setData(slot, 5, {}, "hello world", true);
  op.setData(slot, 7, {0}, 70, true);
  op.setData(slot, 7, {1}, 71, true);
  op.setData(slot, 8, {1, 0}, "deep", true);
  op.setData(slot, 8, {1, 1}, std::string(300, 'z').c_str(), true);
  op.setData(slot, 9, {}, 9, true);
  op.setData(slot, 10, {0}, 123456, true);
  op.setData(slot, 12, {}, -7, true);
}

// Reader's tree: other identities and order, no "gone", an extra item.
const std::vector<Def> kReader = {
    {20, 0, "extra", BaseInt},   {21, 0, "p[]", BaseStructure}, {22, 21, "p[].t[]", BaseString},
    {23, 21, "p[].q", BaseInt},  {24, 0, "s", BaseString},      {25, 0, "m[][]", BaseShort},
    {26, 0, "v[]", BaseDouble},  {27, 0, "x", BaseDouble},      {28, 0, "n", BaseInt},
    {29, 0, "l[]", BaseLong},    {30, 0, "g", BaseStructure},   {31, 30, "g.k", BaseShort},
};

// Without null markers an absent array number travels as 0.
void expectReader(Cache& r, Cache& w, unsigned slot, bool markers) {
  EXPECT_EQ(valueAt(r, slot, 28, {}), "42");
  EXPECT_EQ(valueAt(r, slot, 27, {}), "-");
  EXPECT_EQ(valueAt(r, slot, 26, {0}), "1.25");
  EXPECT_EQ(valueAt(r, slot, 26, {1}), markers ? "-" : "0");
  EXPECT_EQ(valueAt(r, slot, 26, {2}), "-3.5");
  EXPECT_EQ(valueAt(r, slot, 25, {0, 1}), "2");
  EXPECT_EQ(valueAt(r, slot, 25, {1, 0}), "-3");
  EXPECT_EQ(valueAt(r, slot, 24, {}), "hello world");
  EXPECT_EQ(valueAt(r, slot, 23, {1}), "71");
  EXPECT_EQ(valueAt(r, slot, 22, {1, 0}), "deep");
  EXPECT_EQ(valueAt(r, slot, 22, {1, 1}), std::string(300, 'z'));
  EXPECT_EQ(valueAt(r, slot, 29, {0}), "123456");
  EXPECT_EQ(valueAt(r, slot, 31, {}), "-7");
  EXPECT_EQ(r.item(20)->sequenceSize(slot), 0u);
  const std::pair<int, int> arrays[] = {{3, 26}, {4, 25}, {6, 21}, {8, 22}, {10, 29}};
  for (auto [wid, rid] : arrays) {
    EXPECT_EQ(levelsOf(r, rid, slot), levelsOf(w, wid, slot)) << wid;
    EXPECT_FALSE(levelsOf(r, rid, slot).empty()) << wid;
  }
}

// Writes header, common part (slot 0) and one record (slot 1) of a filled writer.
void writeFile(Cache& w, Stream& s) {
  w.codec->readyWrite();
  ASSERT_TRUE(w.codec->binaryWriteHeader(s.f));
  ASSERT_TRUE(w.codec->binaryWriteData(0, nullptr, s.f));
  ASSERT_TRUE(w.codec->binaryWriteData(1, "#1", s.f));
  s.rewind();
}

}  // namespace

TEST(BinaryBlock, EmptyCommonPartIs21Bytes) {
  Cache c({{1, 0, "n", BaseInt}});
  c.codec->readyWrite();
  Stream s;
  ASSERT_TRUE(c.codec->binaryWriteData(0, "ignored", s.f));
  EXPECT_EQ(hex(s.bytes()), hex(concat({text("COMN"), {0}, u32(0), {4, 0, 0, 0, 0, 0, 0, 0}, u32(0)})));
  Stream e;
  ASSERT_TRUE(c.codec->binaryWriteEmpty(2, "#2", e.f));
  EXPECT_EQ(hex(e.bytes()), hex(concat({text("STEP"), {2, '#', '2'}, u32(0), {4, 0, 0, 0, 0, 0, 0, 0}, u32(0)})));
}

TEST(BinaryBlock, SectionBytes) {
  {
    Cache c({{3, 0, "n", BaseInt}});
    c.op->setData(1, 3, {}, 7, true);
    EXPECT_EQ(hex(blockData(c, 1, "r", 4 + 2 + 4)),
              hex(concat({{16, 0, 0, 0, 0, 0, 0, 0}, u32(1), u32(3), u32(1), u32(7)})));
  }
  {
    Cache c({{1, 0, "v[]", BaseDouble}});
    c.op->setData(0, 1, {0}, 0.5, true);
    c.op->setNull(0, 1, {1}, true);
    c.op->setData(0, 1, {2}, 2.0, true);
    c.codec->readyWrite();
    c.codec->info()->nullMarker = 1;
    const auto sizes = concat({u32(1), u32(3)});  // one level: one row ending at 3
    const auto values = concat({u32(3), {1}, f64(0.5), {0}, f64(0.0), {1}, f64(2.0)});
    const auto section = concat({u32(1), sizes, values});
    const std::uint64_t len = 4 + section.size();
    EXPECT_EQ(hex(blockData(c, 0, nullptr, 4 + 1 + 4)),
              hex(concat({{static_cast<unsigned char>(len), 0, 0, 0, 0, 0, 0, 0}, u32(1), section})));
  }
  {
    Cache c({{1, 0, "w[]", BaseString}});
    c.op->setData(0, 1, {0}, "a", true);
    c.op->setNull(0, 1, {1}, true);
    const auto tail = blockData(c, 0, nullptr, 4 + 1 + 4 + 8 + 4 + 4 + 8);
    EXPECT_EQ(hex(tail), hex(concat({u32(2), {1, 'a'}, {0}})));
  }
  {
    // A structure whose member holds nothing in the slot writes no section at all.
    Cache c({{1, 0, "g", BaseStructure}, {2, 1, "g.k", BaseInt}, {3, 0, "n", BaseInt}});
    c.op->setData(1, 2, {}, 5, true);
    c.op->setData(0, 3, {}, 8, true);
    const auto data = blockData(c, 0, nullptr, 4 + 1 + 4);
    EXPECT_EQ(hex(data), hex(concat({{16, 0, 0, 0, 0, 0, 0, 0}, u32(1), u32(3), u32(1), u32(8)})));
  }
}

TEST(BinaryBlock, RoundTripIntoCacheWithOtherIdentities) {
  for (int variant = 0; variant < 4; ++variant) {
    const bool big = variant & 1, markers = variant & 2;
    Cache w(kWriter);
    fillWriter(w, 0);
    fillWriter(w, 1);
    w.codec->readyWrite();
    if (big) w.codec->setBigEndian();
    w.codec->info()->nullMarker = markers ? 1 : 0;
    Stream s;
    writeFile(w, s);
    EXPECT_EQ(s.bytes()[20], big ? 'B' : 'L');

    Cache r(kReader);
    r.codec->readyRead();
    int shift = 5;
    ASSERT_TRUE(r.codec->binaryReadHeader(nullptr, &shift, s.f));
    int kind = -1;
    std::string label = "old";
    long long size = 0;
    ASSERT_TRUE(r.codec->binaryReadData(kind, label, size, &shift, s.f)) << r.codec->getReadError();
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(label, "");
    const long common = std::ftell(s.f);
    ASSERT_TRUE(r.codec->binaryReadData(kind, label, size, &shift, s.f)) << r.codec->getReadError();
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(label, "#1");
    EXPECT_EQ(size, std::ftell(s.f) - common);
    expectReader(r, w, 0, markers);
    expectReader(r, w, 1, markers);
    EXPECT_TRUE(r.codec->binaryReadData(kind, label, size, nullptr, s.f));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(r.codec->getReadError(), nullptr);
  }
}

TEST(BinaryBlock, SkipAndSeriesMoveOverBlocksAndEndAtEof) {
  Cache w(kWriter);
  fillWriter(w, 1);
  Stream s;
  writeFile(w, s);
  Cache r(kReader);
  r.codec->readyRead();
  ASSERT_TRUE(r.codec->binaryReadHeader(nullptr, nullptr, s.f));
  int kind = -1;
  std::string label;
  long long size = 0;
  const long start = std::ftell(s.f);
  ASSERT_TRUE(r.codec->binarySkipData(kind, label, size, nullptr, s.f));
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(size, std::ftell(s.f) - start);
  ASSERT_TRUE(r.codec->binaryReadSeries(kind, label, size, s.f));
  EXPECT_EQ(label, "#1");
  EXPECT_EQ(r.item(28)->sequenceSize(1), 0u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(r.codec->binarySkipData(kind, label, size, nullptr, s.f));
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(r.codec->binaryReadSeries(kind, label, size, s.f));
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(r.codec->binaryReadData(kind, label, size, nullptr, s.f));
    EXPECT_EQ(size, 0);
  }
}

TEST(BinaryBlock, RefusedSectionsAndCollectedErrors) {
  Cache w({{1, 0, "a", BaseDouble}, {2, 0, "b", BaseInt}});
  w.op->setData(1, 1, {}, 2.5, true);
  w.op->setData(1, 2, {}, 4, true);
  Stream s;
  writeFile(w, s);
  // "a" is an int here: the double section is refused.
  Cache r({{1, 0, "a", BaseInt}, {2, 0, "b", BaseInt}});
  r.codec->readyRead();
  ASSERT_TRUE(r.codec->binaryReadHeader(nullptr, nullptr, s.f));
  int kind = 0;
  std::string label;
  long long size = 0;
  ASSERT_TRUE(r.codec->binaryReadData(kind, label, size, nullptr, s.f));
  EXPECT_FALSE(r.codec->binaryReadData(kind, label, size, nullptr, s.f));
  EXPECT_EQ(r.codec->getReadError(), nullptr);

  // A section with an ID the name table lacks fails with error 10; two failures accumulate.
  Cache u({{1, 0, "a", BaseDouble}});
  u.codec->readyRead();
  Stream t;
  t.put(concat({text("STEP"), {0}, u32(0), {8, 0, 0, 0, 0, 0, 0, 0}, u32(1), u32(77)}));
  t.rewind();
  ASSERT_TRUE(u.codec->binaryReadData(kind, label, size, nullptr, t.f) == false);
  t.rewind();
  EXPECT_FALSE(u.codec->binaryReadData(kind, label, size, nullptr, t.f));
  const std::string once = "Binary data may be collapsed or reading was refused.";
  EXPECT_EQ(std::string(u.codec->getReadError()), once + once);
  u.codec->clearBinaryDataManager();
  EXPECT_EQ(u.codec->getReadError(), nullptr);
}

TEST(BinaryBlock, WrongBlockKeysAreRefused) {
  for (const char* key : {"BGND", "DATA", "NPIF", "XXXX"}) {
    Cache c({{1, 0, "n", BaseInt}});
    c.codec->readyRead();
    Stream s;
    s.put(concat({text(key), {0}, u32(0), {4, 0, 0, 0, 0, 0, 0, 0}, u32(0)}));
    s.rewind();
    int kind = 0;
    std::string label;
    long long size = 0;
    EXPECT_FALSE(c.codec->binaryReadData(kind, label, size, nullptr, s.f)) << key;
  }
}

TEST(BinaryBlock, KeySearchToleratesTwoBytesEitherWay) {
  struct Row {
    std::vector<unsigned char> bytes;
    int key;
    int shift;
    const char* warning;
  };
  const Row rows[] = {
      {text("STEPx"), 3, 0, ""},
      {text("?STEP"), 3, -1, "Warning: shifted binary key location -1.\n"},
      {text("??STEP"), 3, -2, "Warning: shifted binary key location -2.\n"},
      {text("??TEPx"), 3, -1, "Warning: shifted binary key location -1.\n"},
      {text("??EPxx"), 3, 0, ""},
      {text("TEPx"), 3, 1, "Warning: shifted binary key location 1.\n"},
      {text("EPxx"), 3, 2, "Warning: shifted binary key location 2.\n"},
      {text("???STEP"), -1, 0, ""},
      {text("STEX"), -1, 0, ""},
      {text("S"), 99, 0, ""},
      {{}, 99, 0, ""},
  };
  for (const Row& r : rows) {
    Stream s;
    s.put(r.bytes);
    s.rewind();
    int shift = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(BinaryDataRead::searchKey(s.f, &shift), r.key) << hex(r.bytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.warning);
    if (r.key >= 0 && r.key != 99) {
      EXPECT_EQ(shift, r.shift) << hex(r.bytes);
    }
  }
}

TEST(BinaryBlock, KeyedFileReadsWithOpenKeyOnly) {
  Cache w({{1, 0, "name", BaseString}, {2, 0, "notes[]", BaseString}});
  w.op->setData(1, 1, {}, "Secret7", true);
  // A text longer than one chunk of the string encoding, unscrambled chunk by chunk.
  std::string longNote;
  for (int i = 0; i < 100; ++i) longNote += "Ab9";
  w.op->setData(1, 2, {0}, longNote.c_str(), true);
  w.op->setData(1, 2, {1}, "z0", true);
  w.codec->setInputKey("3:door:40");
  Stream s;
  writeFile(w, s);
  const auto bytes = s.bytes();
  EXPECT_EQ(bytes[18], 3);  // key bits in the signature
  const std::string all(bytes.begin(), bytes.end());
  EXPECT_EQ(all.find("Secret7"), std::string::npos);
  EXPECT_EQ(all.find("name"), std::string::npos);

  // Open keys, the writer's own input key, or nothing.
  for (int variant = 0; variant < 3; ++variant) {
    const bool withKey = variant < 2;
    Cache r({{5, 0, "name", BaseString}, {6, 0, "notes[]", BaseString}});
    if (variant == 0) r.codec->pushOpenKeys(new std::map<std::string, int>{{"door", 40}});
    if (variant == 1) r.codec->setInputKey("3:door:40");
    r.codec->readyRead();
    s.rewind();
    ASSERT_TRUE(r.codec->binaryReadHeader(nullptr, nullptr, s.f));
    EXPECT_STREQ(r.codec->getKeyWord(), "door");
    EXPECT_EQ(r.codec->getKeyCode(), withKey ? 40 : 0);
    int kind = 0;
    std::string label;
    long long size = 0;
    ASSERT_TRUE(r.codec->binaryReadData(kind, label, size, nullptr, s.f));
    ASSERT_TRUE(r.codec->binaryReadData(kind, label, size, nullptr, s.f));
    if (withKey) {
      EXPECT_EQ(label, "#1");
      EXPECT_EQ(valueAt(r, 1, 5, {}), "Secret7");
      EXPECT_EQ(valueAt(r, 1, 6, {0}), longNote);
      EXPECT_EQ(valueAt(r, 1, 6, {1}), "z0");
    } else {
      // Without the key the names do not match and the section is skipped.
      EXPECT_EQ(r.item(5)->sequenceSize(1), 0u);
    }
    delete r.codec->popOpenKeys();
  }
}

TEST(BinaryBlock, CopyMovesBlocksAndReportsStoredLabels) {
  Cache w(kWriter);
  fillWriter(w, 1);
  w.codec->setInputKey("1:k:5");
  Stream s;
  writeFile(w, s);
  Cache c(kReader);
  c.codec->readyRead();
  Stream out;
  int kind = -1;
  std::string label;
  long long size = -1;
  std::vector<long long> sizes;
  std::vector<std::string> labels;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(c.codec->binaryCopy(out.f, s.f, &kind, &label, &size));
    sizes.push_back(size);
    labels.push_back(label);
  }
  EXPECT_EQ(out.bytes(), s.bytes());
  EXPECT_EQ(sizes[0], 0);  // header
  EXPECT_EQ(sizes[1], 0);  // name table
  EXPECT_GT(sizes[3], 0);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(labels[3], scrambleText("#1", 5));
  EXPECT_EQ(sizes[4], 0);  // end of file

  Stream part;
  long long total = 0;
  std::rewind(s.f);
  EXPECT_TRUE(BinaryDataManager::binaryCopySpec(part.f, s.f, -1, &total));
  EXPECT_EQ(total, static_cast<long long>(s.bytes().size()));
  std::rewind(s.f);
  Stream few;
  EXPECT_TRUE(BinaryDataManager::binaryCopySpec(few.f, s.f, 10, nullptr));
  EXPECT_EQ(few.bytes().size(), 10u);
  EXPECT_FALSE(BinaryDataManager::binaryCopySpec(few.f, s.f, 1 << 20, nullptr));
  EXPECT_FALSE(BinaryDataManager::binaryCopySpec(nullptr, s.f, 1, nullptr));
}

// Damaged files: every single-byte change and every truncation of a small file is read without
// a crash (the sanitizer build checks memory), and a truncated file never reads as whole.
TEST(BinaryBlock, DamagedFilesFailCleanly) {
  Cache w(kWriter);
  fillWriter(w, 0);
  fillWriter(w, 1);
  Stream s;
  writeFile(w, s);
  const auto good = s.bytes();

  auto readAll = [](const std::vector<unsigned char>& bytes) {
    Cache r(kReader);
    r.codec->readyRead();
    Stream in;
    in.put(bytes);
    in.rewind();
    if (!r.codec->binaryReadHeader(nullptr, nullptr, in.f)) return 0;
    int kind = 0, blocks = 0;
    std::string label;
    long long size = 1;
    while (blocks < 8 && r.codec->binaryReadData(kind, label, size, nullptr, in.f) && size > 0) ++blocks;
    return blocks;
  };
  ASSERT_EQ(readAll(good), 2);
  testing::internal::CaptureStderr();
  for (std::size_t cut = 0; cut < good.size(); cut += 3) {
    EXPECT_LT(readAll({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)}), 2) << cut;
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (unsigned char v : {0x00, 0xFF, 0x7F}) {
      auto bad = good;
      bad[i] = v;
      readAll(bad);
    }
  }
  // Several random changes at once (fixed seed).
  std::mt19937 random(12345);
  for (int round = 0; round < 400; ++round) {
    auto bad = good;
    for (int k = 0; k < 4; ++k) bad[random() % bad.size()] = static_cast<unsigned char>(random());
    readAll(bad);
  }
  testing::internal::GetCapturedStderr();
}

// A block the open checks from bytes held in memory passes only where the check of the stream
// passes it, with the same kind, label and size: any byte of the record block changed, or the
// block cut.
TEST(BinaryBlock, HeldCheckPassesWhatTheStreamCheckPasses) {
  for (const bool markers : {false, true}) {
    Cache w(kWriter);
    fillWriter(w, 0);
    fillWriter(w, 1);
    w.codec->readyWrite();
    w.codec->info()->nullMarker = markers ? 1 : 0;
    Stream s;
    ASSERT_TRUE(w.codec->binaryWriteHeader(s.f));
    ASSERT_TRUE(w.codec->binaryWriteData(0, nullptr, s.f));
    const auto record = static_cast<std::size_t>(std::ftell(s.f));
    ASSERT_TRUE(w.codec->binaryWriteData(1, "#1", s.f));
    s.rewind();
    const auto good = s.bytes();
    Cache r(kReader);
    r.codec->readyRead();
    ASSERT_TRUE(r.codec->binaryReadHeader(nullptr, nullptr, s.f));
    auto agree = [&](const std::vector<unsigned char>& bytes, std::size_t held) {
      // The stream's check must pass what the held one passes.
      const auto total = static_cast<long long>(bytes.size());
      int heldKind = -1;
      std::string heldLabel;
      long long heldSize = 0;
      const bool fromHeld =
          r.codec->binaryCheckHeld(bytes.data() + record, held, heldKind, heldLabel, heldSize, total);
      Stream in;
      in.put(bytes);
      std::fseek(in.f, static_cast<long>(record), SEEK_SET);
      int streamKind = -1, shift = 0;
      std::string streamLabel;
      long long streamSize = 0;
      const bool fromStream =
          r.codec->binaryCheckData(streamKind, streamLabel, streamSize, &shift, in.f, total) && streamSize > 0;
      if (!fromHeld) return true;
      return fromStream && shift == 0 && heldKind == streamKind && heldLabel == streamLabel && heldSize == streamSize;
    };
    const std::size_t block = good.size() - record;
    int kind = -1;
    std::string label;
    long long size = 0;
    ASSERT_TRUE(r.codec->binaryCheckHeld(good.data() + record, block, kind, label, size,
                                         static_cast<long long>(good.size())));
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(label, "#1");
    EXPECT_EQ(size, static_cast<long long>(block));
    testing::internal::CaptureStderr();
    for (std::size_t i = record; i < good.size(); ++i) {
      for (unsigned char v : {0x01, 0x02, 0x7F, 0x80, 0xFF}) {
        auto bad = good;
        bad[i] = static_cast<unsigned char>(bad[i] ^ v);
        EXPECT_TRUE(agree(bad, block)) << "byte " << i << " ^ " << int{v} << (markers ? " markers" : "");
      }
    }
    for (std::size_t cut = 0; cut < block; ++cut) {
      EXPECT_FALSE(r.codec->binaryCheckHeld(good.data() + record, cut, kind, label, size,
                                            static_cast<long long>(good.size())))
          << "cut " << cut;
    }
    testing::internal::GetCapturedStderr();
  }
}

// Counts and lengths that the file cannot hold, or row ends that fall back, are refused before
// anything is allocated or stored.
TEST(BinaryBlock, HostileCountsAreRefused) {
  Cache w({{1, 0, "v[]", BaseInt}});
  Stream header;
  w.codec->readyWrite();
  ASSERT_TRUE(w.codec->binaryWriteHeader(header.f));
  const auto head = header.bytes();
  auto block = [](std::vector<unsigned char> sections, unsigned count, std::uint64_t length) {
    std::vector<unsigned char> len(8);
    std::memcpy(len.data(), &length, 8);
    return concat({text("STEP"), {1, 'r'}, u32(0), len, u32(count), sections});
  };
  const auto good = concat({u32(1), u32(1), u32(2), u32(2), {5, 0, 0, 0}, {6, 0, 0, 0}});
  struct Row {
    const char* what;
    std::vector<unsigned char> bytes;
    bool ok;
  };
  const Row rows[] = {
      {"well formed", block(good, 1, 4 + good.size()), true},
      {"row ends fall back", block(concat({u32(1), u32(2), u32(5), u32(3), u32(0)}), 1, 24), false},
      {"level count beyond the file", block(concat({u32(1), u32(0xFFFFFFFFu)}), 1, 12), false},
      {"row end beyond any file", block(concat({u32(1), u32(1), u32(0xF0000000u), u32(0)}), 1, 20), false},
      {"element count beyond the file", block(concat({u32(1), u32(1), u32(7), u32(0x7FFFFFFFu)}), 1, 20), false},
      {"section count beyond the file", block(good, 0xFFFFFFF0u, 4 + good.size()), false},
      {"data length beyond the file", block(good, 1, 1ull << 40), false},
      // The last value lies past the data length, in bytes the file still has after the block.
      {"sections past the end of the block", concat({block(good, 1, good.size()), u32(0)}), false},
  };
  for (const Row& r : rows) {
    Cache c({{1, 0, "v[]", BaseInt}});
    c.codec->readyRead();
    Stream s;
    s.put(concat({head, r.bytes}));
    s.rewind();
    ASSERT_TRUE(c.codec->binaryReadHeader(nullptr, nullptr, s.f));
    int kind = 0;
    std::string label;
    long long size = 0;
    EXPECT_EQ(c.codec->binaryReadData(kind, label, size, nullptr, s.f), r.ok) << r.what;
    if (r.ok) {
      EXPECT_EQ(valueAt(c, 1, 1, {1}), "6");
    }
    int skipKind = 0;
    s.rewind();
    ASSERT_TRUE(c.codec->binaryReadHeader(nullptr, nullptr, s.f));
    if (std::string(r.what).find("data length") != std::string::npos) {
      EXPECT_FALSE(c.codec->binarySkipData(skipKind, label, size, nullptr, s.f));
    }
  }
  // A name table that claims more entries than the file holds.
  Cache c({{1, 0, "v[]", BaseInt}});
  c.codec->readyRead();
  Stream s;
  auto bad = head;
  const std::size_t at = head.size() - (1 + 3 + 4 + 4 + 2) - 4;  // the entry count, before "v[]"
  bad[at + 3] = 0x7F;
  s.put(bad);
  s.rewind();
  EXPECT_FALSE(c.codec->binaryReadHeader(nullptr, nullptr, s.f));
}

// Prepared for a read that found no header, the codec still writes every value: it takes the
// default type table and gives the items binary IDs.
TEST(BinaryBlock, WriteAfterReadPreparationKeepsValues) {
  Cache w({{1, 0, "n", BaseInt}});
  w.op->setData(1, 1, {}, 5, true);
  w.codec->readyRead();
  Stream s;
  writeFile(w, s);
  Cache r({{3, 0, "n", BaseInt}});
  r.codec->readyRead();
  ASSERT_TRUE(r.codec->binaryReadHeader(nullptr, nullptr, s.f));
  int kind = 0;
  std::string label;
  long long size = 0;
  ASSERT_TRUE(r.codec->binaryReadData(kind, label, size, nullptr, s.f));
  ASSERT_TRUE(r.codec->binaryReadData(kind, label, size, nullptr, s.f));
  EXPECT_EQ(valueAt(r, 1, 3, {}), "5");
  // The file's own table and IDs are what a reread file is written back with.
  r.codec->readyWrite();
  EXPECT_EQ(r.codec->names()->getBinaryIDfromComponentID(3), 1);
}

// The item a section's ID fills follows the name table: an ID given another name, or dropped,
// finds its new item (or none), and whether that item is an outermost array goes with it.
TEST(BinaryBlock, SectionItemFollowsTheNameTable) {
  Cache c({{1, 0, "a", BaseStructure}, {2, 1, "a.b[]", BaseInt}, {3, 0, "n", BaseInt}});
  c.codec->readyRead();
  BinaryNameManager* names = c.codec->names();
  bool outermost = true;
  names->setBinaryID(5, "n", 0, 3, 0);
  EXPECT_EQ(names->sectionItem(5, outermost), c.item(3));
  EXPECT_FALSE(outermost);
  EXPECT_EQ(names->sectionItem(5, outermost), c.item(3));
  std::string array;
  for (const auto& [name, item] : names->componentNames())
    if (item == c.item(2)) array = name;
  names->setBinaryID(5, array.c_str(), 1, 3, 1);
  EXPECT_EQ(names->sectionItem(5, outermost), c.item(2));
  EXPECT_TRUE(outermost);
  names->attributes().eraseAttribute(5);
  EXPECT_EQ(names->sectionItem(5, outermost), nullptr);
  EXPECT_FALSE(outermost);
  names->setBinaryID(5, "n", 0, 3, 0);
  names->clearName();
  EXPECT_EQ(names->sectionItem(5, outermost), nullptr);
}

// The way a binary ID's sections are read is kept from record to record: it is worked out again
// when the name table gives the ID another item or the type table gives its type another name.
TEST(BinaryBlock, RecordReadsFollowChangesOfTheNameAndTypeTables) {
  Cache w({{1, 0, "a", BaseDouble}, {2, 0, "b", BaseInt}});
  w.op->setData(1, 1, {}, 2.5, true);
  w.op->setData(1, 2, {}, 4, true);
  w.codec->readyWrite();
  Stream s;
  ASSERT_TRUE(w.codec->binaryWriteHeader(s.f));
  for (const char* label : {"#1", "#2", "#3", "#4"}) ASSERT_TRUE(w.codec->binaryWriteData(1, label, s.f));
  s.rewind();

  Cache r({{1, 0, "a", BaseDouble}, {2, 0, "b", BaseInt}, {3, 0, "c", BaseDouble}});
  r.codec->readyRead();
  ASSERT_TRUE(r.codec->binaryReadHeader(nullptr, nullptr, s.f));
  int kind = 0;
  std::string label;
  long long size = 0;
  const auto readRecord = [&] {
    r.op->clearData(1);
    return r.codec->binaryReadData(kind, label, size, nullptr, s.f);
  };
  ASSERT_TRUE(readRecord());
  EXPECT_EQ(valueAt(r, 1, 1, {}), "2.5");
  EXPECT_EQ(valueAt(r, 1, 2, {}), "4");

  // a's ID now names c: its value goes there.
  BinaryNameManager* names = r.codec->names();
  int id = 0;
  for (int k = 1; k < 16; ++k) {
    std::string name;
    if (names->getBinaryName(k, name) && name == "a") id = k;
  }
  ASSERT_GT(id, 0);
  names->setBinaryID(id, "c", 0, static_cast<unsigned>(BinaryDataInfo::defaultTypeID(BaseDouble)), 0);
  ASSERT_TRUE(readRecord());
  EXPECT_EQ(valueAt(r, 1, 3, {}), "2.5");
  EXPECT_EQ(valueAt(r, 1, 1, {}), "-");

  // The double's type ID named int: the section is c's type no longer, and the read is refused.
  BinaryDataInfo* info = r.codec->info();
  const short doubleId = BinaryDataInfo::defaultTypeID(BaseDouble);
  std::vector<DataTypeInfo> rows;
  for (const DataTypeInfo* t : info->types()) rows.push_back(*t);
  info->clearType();
  for (const DataTypeInfo& t : rows) {
    info->setType(t.id == doubleId ? BinaryDataInfo::defaultTypeName(BaseInt) : t.name.c_str(), t.id, t.bytes);
  }
  EXPECT_FALSE(readRecord());

  // The table as it was: the next record reads again.
  info->clearType();
  for (const DataTypeInfo& t : rows) info->setType(t.name.c_str(), t.id, t.bytes);
  ASSERT_TRUE(readRecord());
  EXPECT_EQ(valueAt(r, 1, 3, {}), "2.5");
}
