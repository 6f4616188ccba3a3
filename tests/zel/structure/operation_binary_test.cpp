// Binary form through the structure-cache facade: a small cache written and read back in both
// byte orders, plain and keyed, into a cache with other identities; header size, key word and
// code, collected read errors, and what clearing the structure forgets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/zel/binary/binary_fixture.h"

using namespace CacheUtilCore;
using bintest::Stream;

namespace {

std::unique_ptr<StructureCacheOperation> makeCache(const std::vector<bintest::Def>& defs) {
  auto op = std::make_unique<StructureCacheOperation>(StructureCacheOption{2039, 0.75f, 2, ArraySizeRigidMulti});
  for (const auto& d : defs) op->insertDefine(d.id, d.parent, d.name, d.type);
  return op;
}

// "-" for an absent value, "?" for a missing element.
std::string valueAt(StructureCacheOperation& op, int id, const StructureCacheOperation::Index& index,
                    SectionPriorityType order) {
  CoreCacheDataInfo info{};
  if (!op.getData(id, index, info, order, nullptr)) return "?";
  return bintest::infoText(info);
}

const std::vector<bintest::Def> kWriter = {
    {1, 0, "n", BaseInt},         {2, 0, "x", BaseDouble},     {3, 0, "v[]", BaseDouble},
    {4, 0, "s", BaseString},      {5, 0, "p[]", BaseStructure}, {6, 5, "p[].q", BaseInt},
    {7, 5, "p[].t[]", BaseString}, {8, 0, "gone", BaseInt},
};
// Other identities and order, no "gone".
const std::vector<bintest::Def> kReader = {
    {10, 0, "p[]", BaseStructure}, {11, 10, "p[].t[]", BaseString}, {12, 10, "p[].q", BaseInt},
    {13, 0, "s", BaseString},      {14, 0, "v[]", BaseDouble},      {15, 0, "x", BaseDouble},
    {16, 0, "n", BaseInt},
};

void fill(StructureCacheOperation& op, int slot, int base) {
  op.setData(slot, 1, {}, base, true);
  op.setData(slot, 2, {}, base + 0.5, true);
  op.setData(slot, 3, {0}, 1.25, true);
  op.setData(slot, 3, {2}, -3.5, true);
  op.setData(slot, 4, {}, (std::string("Secret") + std::to_string(base)).c_str(), true);
  op.setData(slot, 6, {1}, base + 1, true);
  op.setData(slot, 7, {1, 0}, "Hidden", true);
  op.setData(slot, 8, {}, 99, true);
}

void expectFilled(StructureCacheOperation& op, SectionPriorityType order, int base) {
  EXPECT_EQ(valueAt(op, 16, {}, order), std::to_string(base));
  EXPECT_EQ(valueAt(op, 15, {}, order), std::to_string(base) + ".5");
  EXPECT_EQ(valueAt(op, 14, {0}, order), "1.25");
  EXPECT_EQ(valueAt(op, 14, {2}, order), "-3.5");
  EXPECT_EQ(valueAt(op, 13, {}, order), "Secret" + std::to_string(base));
  EXPECT_EQ(valueAt(op, 12, {1}, order), std::to_string(base + 1));
  EXPECT_EQ(valueAt(op, 11, {1, 0}, order), "Hidden");
}

bool contains(const std::vector<unsigned char>& bytes, const char* text) {
  return std::search(bytes.begin(), bytes.end(), text, text + std::strlen(text)) != bytes.end();
}

struct RoundTrip {
  bool big;
  bool keyed;
};

class OperationBinaryRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(OperationBinaryRoundTrip, CacheWrittenAndReadBackThroughTheFacade) {
  const RoundTrip p = GetParam();
  auto w = makeCache(kWriter);
  fill(*w, 0, 10);
  fill(*w, 1, 20);
  if (p.keyed) w->setInputKey("3:door:40");
  p.big ? w->setBigEndian() : w->setLittleEndian();

  Stream s;
  ASSERT_TRUE(w->writeBinaryHeader(s.f));
  ASSERT_TRUE(w->writeBinaryData(0, nullptr, s.f, false));
  ASSERT_TRUE(w->writeBinaryData(1, "Step#1", s.f, false));
  ASSERT_TRUE(w->writeBinaryData(2, "Void#2", s.f, true));
  const auto bytes = s.bytes();
  ASSERT_GT(bytes.size(), 21u);
  EXPECT_EQ(bytes[20], p.big ? 'B' : 'L');
  EXPECT_EQ(bytes[18], p.keyed ? 3 : 0xFF);
  // Names, labels and strings are substituted in a keyed file only.
  for (const char* t : {"Secret10", "Hidden", "Step", "gone"}) EXPECT_EQ(contains(bytes, t), !p.keyed) << t;

  auto r = makeCache(kReader);
  if (p.keyed) {
    r->pushOpenKeys(new std::map<std::string, int>{{"door", 40}});
    r->pushOpenKeys(nullptr);  // ignored: the map handed over before stays
  }
  s.rewind();
  unsigned headerSize = 7;
  int shift = 5;
  ASSERT_TRUE(r->readBinaryHeader(&headerSize, &shift, s.f));
  EXPECT_EQ(headerSize, 23u);
  EXPECT_EQ(shift, 0);
  EXPECT_EQ(r->getKeyCode(), p.keyed ? 40 : 0);
  if (p.keyed) {
    ASSERT_NE(r->getKeyWord(), nullptr);
    EXPECT_STREQ(r->getKeyWord(), "door");
  } else {
    EXPECT_EQ(r->getKeyWord(), nullptr);
  }

  int kind = -1;
  std::string label = "x";
  long long length = -1;
  ASSERT_TRUE(r->readBinaryData(kind, label, length, nullptr, s.f));
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(label, "");
  EXPECT_GT(length, 0);
  r->currentSlot = 1;
  const long long recordAt = std::ftell(s.f);
  ASSERT_TRUE(r->readBinaryData(kind, label, length, nullptr, s.f));
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(label, "Step#1");
  expectFilled(*r, PriorityCommon, 10);
  expectFilled(*r, PriorityCurrent, 20);
  const std::string block(bytes.begin() + recordAt, bytes.begin() + std::ftell(s.f));

  // The empty block is indexed by skipping; its header alone can be read as a series too.
  const long long at = std::ftell(s.f);
  ASSERT_TRUE(r->skipBinaryData(kind, label, length, nullptr, s.f));
  EXPECT_EQ(label, "Void#2");
  EXPECT_EQ(length, static_cast<long long>(bytes.size()) - at);
  std::fseek(s.f, at, SEEK_SET);
  kind = -1;
  ASSERT_TRUE(r->readBinarySeries(kind, label, length, s.f));
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(label, "Void#2");

  // End of file: true with length 0; nothing went wrong, so no error text.
  ASSERT_TRUE(r->readBinaryData(kind, label, length, nullptr, s.f));
  EXPECT_EQ(length, 0);
  EXPECT_EQ(r->getBinaryReadError(), nullptr);

  // The same block held in memory is decoded in place; bytes that do not begin with its key are
  // left to the stream read, and a block cut short fails.
  r->clearData(1);
  bool held = false;
  ASSERT_TRUE(r->readBinaryHeld(block, held));
  EXPECT_TRUE(held);
  expectFilled(*r, PriorityCurrent, 20);
  r->clearData(1);
  EXPECT_FALSE(r->readBinaryHeld(" " + block, held));
  EXPECT_FALSE(held);
  EXPECT_FALSE(r->readBinaryHeld(block.substr(0, block.size() / 2), held));
  EXPECT_TRUE(held);
  EXPECT_NE(r->getBinaryReadError(), nullptr);
  r->clearData(1);
  ASSERT_TRUE(r->readBinaryHeld(block, held));
  expectFilled(*r, PriorityCurrent, 20);
}

INSTANTIATE_TEST_SUITE_P(Orders, OperationBinaryRoundTrip,
                         ::testing::Values(RoundTrip{false, false}, RoundTrip{true, false}, RoundTrip{false, true},
                                           RoundTrip{true, true}));

TEST(OperationBinary, ReadErrorsCollectAndClearStructureForgetsCodecState) {
  auto w = makeCache({{1, 0, "n", BaseInt}});
  w->setData(0, 1, {}, 7, true);
  w->setInputKey("2:word:7");
  Stream s;
  ASSERT_TRUE(w->writeBinaryHeader(s.f));
  const long block = std::ftell(s.f);
  ASSERT_TRUE(w->writeBinaryData(0, nullptr, s.f, false));
  // Binary ID of the only section ("COMN", label, series length, data length, section count).
  auto bytes = s.bytes();
  bytes[static_cast<std::size_t>(block) + 4 + 1 + 4 + 8 + 4] = 99;
  Stream damaged;
  damaged.put(bytes);
  damaged.rewind();

  auto r = makeCache({{1, 0, "n", BaseInt}});
  EXPECT_EQ(r->getBinaryReadError(), nullptr);
  ASSERT_TRUE(r->readBinaryHeader(nullptr, nullptr, damaged.f));
  EXPECT_STREQ(r->getKeyWord(), "word");
  int kind = -1;
  std::string label;
  long long length = 0;
  EXPECT_FALSE(r->readBinaryData(kind, label, length, nullptr, damaged.f));
  ASSERT_NE(r->getBinaryReadError(), nullptr);
  const std::string first = r->getBinaryReadError();
  EXPECT_FALSE(first.empty());

  // Clearing the structure drops the codec's header, key word, input key and errors.
  r->clearStructure();
  EXPECT_EQ(r->getBinaryReadError(), nullptr);
  EXPECT_EQ(r->getKeyWord(), nullptr);
  w->clearStructure();
  w->insertDefine(1, 0, "n", BaseInt);
  Stream plain;
  ASSERT_TRUE(w->writeBinaryHeader(plain.f));
  const auto header = plain.bytes();
  ASSERT_GT(header.size(), 20u);
  EXPECT_EQ(header[18], 0xFF);
  EXPECT_EQ(w->getKeyCode(), 0);

  // A failed header read on a stream without one leaves the size untouched.
  Stream empty;
  unsigned size = 5;
  EXPECT_FALSE(r->readBinaryHeader(&size, nullptr, empty.f));
  EXPECT_EQ(size, 5u);
}

TEST(OperationBinary, CopiesBlocksAndRawBytes) {
  auto w = makeCache({{1, 0, "n", BaseInt}, {2, 0, "s", BaseString}});
  w->setData(1, 1, {}, 3, true);
  w->setData(1, 2, {}, "copy me", true);
  Stream src;
  ASSERT_TRUE(w->writeBinaryHeader(src.f));
  const long block = std::ftell(src.f);
  ASSERT_TRUE(w->writeBinaryData(1, "#7", src.f, false));
  const auto all = src.bytes();

  // Header and name table carry no record: size 0; the record reports kind, label and total size.
  src.rewind();
  Stream out;
  auto c = makeCache({});
  int kind = -1;
  std::string label;
  long long size = -1;
  ASSERT_TRUE(c->binaryCopy(out.f, src.f, &kind, &label, &size));
  EXPECT_EQ(size, 0);
  ASSERT_TRUE(c->binaryCopy(out.f, src.f, &kind, &label, &size));
  EXPECT_EQ(size, 0);
  ASSERT_TRUE(c->binaryCopy(out.f, src.f, &kind, &label, &size));
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(label, "#7");
  EXPECT_EQ(size, static_cast<long long>(all.size()) - block);
  EXPECT_EQ(out.bytes(), all);

  src.rewind();
  Stream raw;
  long long copied = 0;
  ASSERT_TRUE(c->binaryCopySpec(raw.f, src.f, -1, &copied));
  EXPECT_EQ(copied, static_cast<long long>(all.size()));
  EXPECT_EQ(raw.bytes(), all);
}

}  // namespace
