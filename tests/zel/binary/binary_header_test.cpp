// Header block and name table: exact bytes of a default header, signature and byte-order checks,
// version texts, the type table, key texts of keyed files and the name-table entries.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/zel/binary/binary_fixture.h"
#include "zel/binary/binary_read.h"
#include "zel/binary/binary_write.h"

using namespace binaryio;
using namespace bintest;

namespace {

// a (structure) and a.b (2-D int array).
const std::vector<Def> kTree = {{1, 0, "a", BaseStructure}, {2, 1, "a.b[][]", BaseInt}};

std::vector<unsigned char> defaultTypeTable() {
  return concat({{7},
                 {4}, text("byte"), {1, 1},
                 {5}, text("short"), {2, 2},
                 {3}, text("int"), {3, 4},
                 {4}, text("long"), {4, 4},
                 {5}, text("float"), {5, 8},
                 {6}, text("double"), {6, 8},
                 {6}, text("string"), {7, 1},
                 {0, 0, 0, 0}});
}

std::vector<unsigned char> headerWith(const std::vector<unsigned char>& checker, unsigned char letter) {
  return concat({text("DATA"), text("01.00.00"), checker, {letter}, defaultTypeTable()});
}

const std::vector<unsigned char> kChecker = {0x00, 0x0D, 0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

TEST(BinaryHeader, DefaultHeaderAndNameTableBytes) {
  Cache c(kTree);
  c.codec->readyWrite();
  Stream s;
  ASSERT_TRUE(c.codec->binaryWriteHeader(s.f));
  const auto names = concat({text("NPIF"), {2, 0, 0, 0},
                             {1}, text("a"), {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0},
                             {5}, text("b[][]"), {2, 0, 0, 0}, {1, 0, 0, 0}, {3, 2}});
  EXPECT_EQ(hex(s.bytes()), hex(concat({headerWith(kChecker, 'L'), names})));
}

TEST(BinaryHeader, SignatureByteOrderAndVersionChecks) {
  struct Row {
    std::vector<unsigned char> checker;
    const char* version;
    unsigned char letter;
    bool ok;
    const char* error;  // read error text kept by the codec, or null
  };
  const Row rows[] = {
      {kChecker, "01.00.00", 'L', true, nullptr},
      {kChecker, "01.00.00", 'B', true, nullptr},
      {{0x00, 0x0D, 0x0A, 0x00, 0xFF, 0xFF, 0x03, 0xFF}, "01.00.00", 'L', true, nullptr},
      {{0x00, 0x0D, 0x0A, 0x00, 0xFF, 0xFF, 0x05, 0xFF}, "01.00.00", 'L', false, "Binary data is collapsed"},
      {{0x00, 0x0D, 0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0x00}, "01.00.00", 'L', false, "Binary data is collapsed"},
      {kChecker, "01.00.00", 'X', false, nullptr},
      {kChecker, "1.000.00", 'L', false, nullptr},
  };
  for (const Row& r : rows) {
    Cache c(kTree);
    c.codec->readyRead();
    Stream s;
    auto header = concat({text("DATA"), text(r.version), r.checker, {r.letter}, defaultTypeTable()});
    // The name table in the header's byte order.
    const bool big = r.letter == 'B';
    auto n32 = [big](unsigned v) {
      std::vector<unsigned char> b = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                      static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
      if (big) std::reverse(b.begin(), b.end());
      return b;
    };
    s.put(concat({header, text("NPIF"), n32(1), {1}, text("a"), n32(1), n32(0), {0, 0}}));
    s.rewind();
    int shift = 9;
    EXPECT_EQ(c.codec->binaryReadHeader(nullptr, &shift, s.f), r.ok) << hex(r.checker) << r.letter << r.version;
    if (r.error)
      EXPECT_STREQ(c.codec->getReadError(), r.error);
    else
      EXPECT_EQ(c.codec->getReadError(), nullptr);
    if (r.ok) {
      EXPECT_EQ(shift, 0);
      EXPECT_EQ(c.codec->info()->endian(), r.letter);
      std::string name;
      EXPECT_TRUE(c.codec->names()->getBinaryName(1, name));
      EXPECT_EQ(name, "a");
    }
  }
}

TEST(BinaryHeader, TypeTableKeepsFirstEntryPerId) {
  BinaryDataInfo info;
  info.setType("int", 3, 4);
  info.setType("long", 3, 8);
  info.setType(nullptr, 9, 1);
  EXPECT_STREQ(info.getTypeName(3), "int");
  EXPECT_EQ(info.getTypeByteFromID(3), 4);
  EXPECT_EQ(info.getTypeByteFromID(9), -1);
  EXPECT_EQ(info.aboutTypeFromID(3), 1);
  EXPECT_EQ(info.aboutTypeFromID(4), 0);
  // long has a name entry of its own (first for that name), though its ID went to int.
  EXPECT_EQ(info.getTypeByteFromBase(BaseLong), 8);
  EXPECT_EQ(info.getTypeByteFromBase(BaseStructure), 0);
  EXPECT_EQ(info.getTypeByteFromBase(BaseDouble), -1);
  EXPECT_EQ(info.getTypeIDFromBase(BaseId), 3);
  EXPECT_EQ(BinaryDataInfo::defaultTypeID(BaseKeyRef), 7);
  EXPECT_EQ(BinaryDataInfo::defaultTypeByte(BaseFloat), 8);
  EXPECT_EQ(BinaryDataInfo::defaultTypeName(BaseNone), nullptr);
  EXPECT_TRUE(BinaryDataInfo::dataTypeNameComp(BaseIdRef, "int"));
  EXPECT_FALSE(BinaryDataInfo::dataTypeNameComp(BaseInt, "double"));
  // A cleared table answers no width or group for its IDs; one set again answers its own.
  info.clearType();
  EXPECT_EQ(info.getTypeByteFromID(3), -1);
  EXPECT_EQ(info.aboutTypeFromID(3), 0);
  info.setType("double", 3, 8);
  info.setType("mine", 300, 2);
  EXPECT_EQ(info.getTypeByteFromID(3), 8);
  EXPECT_EQ(info.aboutTypeFromID(3), 2);
  EXPECT_EQ(info.getTypeByteFromID(300), 2);
  EXPECT_EQ(info.aboutTypeFromID(300), 0);
}

// The match kept per ID answers as the names do, and follows the table when it is read again
// with other IDs.
TEST(BinaryHeader, TypeMatchFollowsTheTable) {
  BinaryDataInfo info;
  info.setType("double", 3, 8);
  info.setType("int", 3, 4);     // ID taken: the first entry stays
  info.setType("custom", 9, 2);  // a name no storage type has
  info.setType("string", 200, 1);
  const BaseDataType bases[] = {BaseByte, BaseInt, BaseLong, BaseDouble, BaseFloat, BaseString,
                                BaseId, BaseKeyRef, BaseStructure, BaseNone};
  for (int id : {0, 3, 4, 9, 200, 255}) {
    for (BaseDataType base : bases) {
      EXPECT_EQ(info.typeNameMatches(static_cast<unsigned char>(id), base),
                BinaryDataInfo::dataTypeNameComp(base, info.getTypeName(static_cast<short>(id))))
          << "id " << id << " base " << base;
    }
  }
  EXPECT_TRUE(info.typeNameMatches(3, BaseDouble));
  EXPECT_TRUE(info.typeNameMatches(200, BaseKey));
  info.clearType();
  EXPECT_FALSE(info.typeNameMatches(3, BaseDouble));
  EXPECT_EQ(info.getTypeByteFromBase(BaseDouble), -1);
  info.setType("int", 3, 4);
  EXPECT_TRUE(info.typeNameMatches(3, BaseId));
  EXPECT_FALSE(info.typeNameMatches(3, BaseDouble));
  // Widths and IDs by storage type follow the table read again too.
  EXPECT_EQ(info.getTypeByteFromBase(BaseInt), 4);
  EXPECT_EQ(info.getTypeIDFromBase(BaseInt), 3);
  EXPECT_EQ(info.getTypeByteFromBase(BaseDouble), -1);
  info.setType("double", 5, 4);
  info.setType("double", 6, 8);  // name taken: the first entry stays
  EXPECT_EQ(info.getTypeByteFromBase(BaseDouble), 4);
  EXPECT_EQ(info.getTypeIDFromBase(BaseDouble), 5);
}

// The binary ID of an item, found by its name, follows the entries as they are set, dropped and
// cleared between writes.
TEST(BinaryNameTable, ItemIdFollowsTheEntries) {
  Cache c(kTree);
  c.codec->readyWrite();
  BinaryNameManager* names = c.codec->names();
  const int id = names->getBinaryIDfromComponentID(2);
  std::string full;
  ASSERT_TRUE(names->getBinaryName(id, full));
  EXPECT_EQ(names->getBinaryIDfromComponentID(2), id);
  names->attributes().eraseAttribute(id);
  EXPECT_EQ(names->getBinaryIDfromComponentID(2), -1);
  names->setBinaryID(40, full.c_str(), 1, 3, 2);
  EXPECT_EQ(names->getBinaryIDfromComponentID(2), 40);
  names->clearBinaryID();
  EXPECT_EQ(names->getBinaryIDfromComponentID(2), -1);
}

TEST(BinaryHeader, VersionTexts) {
  BinaryDataInfo info;
  EXPECT_TRUE(info.setVersion("02.13.07"));
  EXPECT_EQ(info.version(0), 2);
  EXPECT_EQ(info.version(1), 13);
  EXPECT_EQ(info.version(2), 7);
  EXPECT_EQ(info.version(3), 0);
  for (const char* bad : {"2.13.007", "02.13.7", "02-13-07", "", "02.13.077"}) {
    EXPECT_FALSE(info.setVersion(bad)) << bad;
  }
  EXPECT_FALSE(info.setVersion(nullptr));
}

TEST(BinaryHeader, OptionMessagesAndCopy) {
  BinaryDataInfo a;
  a.setOptionMessage(1, "note");
  a.setOptionMessage(2, "ignored");
  EXPECT_EQ(a.messageLength[1], 4);
  EXPECT_STREQ(a.getOptionMessage(1), "note");
  EXPECT_EQ(a.getOptionMessage(2), nullptr);
  a.setEndian('B');
  BinaryDataInfo b;
  b.copyInfo(a);
  EXPECT_STREQ(b.getOptionMessage(1), "note");
  EXPECT_EQ(a.getOptionMessage(1), nullptr);
  EXPECT_TRUE(b.needEndianSwap());
  // A message whose length disagrees with its length byte counts as absent, and the stream stays
  // after it; a message cut short by the end of the file fails.
  Stream s;
  s.put({2, 'o', 'k', 'X', 5, 'a', 'b'});
  s.rewind();
  BinaryDataInfo c;
  c.messageLength[0] = 3;
  EXPECT_TRUE(c.readOptionMessage(0, s.f));
  EXPECT_EQ(c.messageLength[0], 0);
  EXPECT_EQ(c.getOptionMessage(0), nullptr);
  EXPECT_EQ(std::fgetc(s.f), 'X');
  c.messageLength[1] = 5;
  EXPECT_FALSE(c.readOptionMessage(1, s.f));
  EXPECT_EQ(c.messageLength[1], 0);
}

// A header whose key word is longer than its length byte says still reads, without a key word.
TEST(BinaryHeader, MismatchedOptionMessageLeavesHeaderReadable) {
  Cache c(kTree);
  c.codec->readyRead();
  Stream s;
  auto table = defaultTypeTable();
  table[table.size() - 2] = 3;  // length byte of message 0
  s.put(concat({text("DATA"), text("01.00.00"), kChecker, {'L'}, table, {5}, text("abcde"),
                text("NPIF"), u32(1), {1}, text("a"), u32(1), u32(0), {0, 0}}));
  s.rewind();
  EXPECT_TRUE(c.codec->binaryReadHeader(nullptr, nullptr, s.f));
  EXPECT_EQ(c.codec->getKeyWord(), nullptr);
  std::string name;
  EXPECT_TRUE(c.codec->names()->getBinaryName(1, name));
  // The copier steps over the message the same way.
  s.rewind();
  Stream out;
  ASSERT_TRUE(c.codec->binaryCopy(out.f, s.f, nullptr, nullptr, nullptr));
  ASSERT_TRUE(c.codec->binaryCopy(out.f, s.f, nullptr, nullptr, nullptr));
  EXPECT_EQ(hex(out.bytes()), hex(s.bytes()));
}

TEST(BinaryHeader, KeyTexts) {
  struct Row {
    const char* key;
    unsigned char bits;
    int code;
    const char* word;
  };
  const Row rows[] = {
      {"2:secret:45", 2, 45, "secret"},
      {"3:a:b:7", 3, 7, "a:b"},
      {"w0rd:12", kDefaultKeyBits, 12, "w0rd"},
      {"nocolon", kDefaultKeyBits, kDefaultKeyCode, kDefaultKeyWord},
      {"::", kDefaultKeyBits, kDefaultKeyCode, kDefaultKeyWord},
  };
  for (const Row& r : rows) {
    Cache c(kTree);
    c.codec->setInputKey(r.key);
    c.codec->readyWrite();
    EXPECT_EQ(c.codec->info()->getChecker()[6], r.bits) << r.key;
    EXPECT_EQ(c.codec->getKeyCode(), r.code) << r.key;
    EXPECT_EQ(unscrambleText(c.codec->getKeyWord(), kKeyWordShift), r.word) << r.key;
  }
  Cache none(kTree);
  none.codec->setInputKey("");
  EXPECT_EQ(none.codec->getInputKey(), nullptr);
  none.codec->readyWrite();
  EXPECT_EQ(none.codec->getKeyCode(), 0);
  EXPECT_EQ(none.codec->getKeyWord(), nullptr);
}

TEST(BinaryNameTable, EntriesReadBackAndBadParentFails) {
  BinaryAttributeMap map;
  map.setAttribute(5, "x", 0, 3, 0);
  map.setAttribute(5, "y", 0, 6, 1);
  EXPECT_EQ(map.sizeAttribute(), 1u);
  EXPECT_EQ(map.getAttribute("x"), nullptr);
  EXPECT_EQ(map.getAttribute(5)->name, "y");
  EXPECT_EQ(map.getAttributeAt(0)->type, 6);
  EXPECT_EQ(map.getAttributeAt(1), nullptr);

  Cache c(kTree);
  c.codec->readyRead();
  Stream bad;
  bad.put(concat({text("NPIF"), {2, 0, 0, 0}, {1}, text("a"), {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0},
                  {1}, text("b"), {2, 0, 0, 0}, {7, 0, 0, 0}, {3, 1}}));
  bad.rewind();
  BinaryDataRead r(bad.f, c.codec->info(), c.codec->names(), c.item(0));
  EXPECT_FALSE(r.readNameID(true));

  // An empty cache writes no name table, and its header reads back refused at the missing key.
  Cache empty({});
  empty.codec->readyWrite();
  Stream s;
  ASSERT_TRUE(empty.codec->binaryWriteHeader(s.f));
  EXPECT_EQ(s.bytes().size(), 21u + defaultTypeTable().size());
  s.rewind();
  Cache reader({});
  reader.codec->readyRead();
  EXPECT_FALSE(reader.codec->binaryReadHeader(nullptr, nullptr, s.f));

  BinaryNameManager names(nullptr);
  names.setBinaryID(1, "a", 0, 0, 0);
  names.setBinaryPartNameID(2, "b[]", 1, 3, 1);
  names.setBinaryPartNameID(3, "c", 9, 3, 0);
  std::string full;
  ASSERT_TRUE(names.getBinaryName(2, full));
  EXPECT_EQ(full, "a.b[]");
  ASSERT_TRUE(names.getBinaryName(3, full));
  EXPECT_EQ(full, "c");
  EXPECT_FALSE(names.getBinaryName(4, full));
}

// A table whose IDs or parents were changed: an ID that is not positive or names a second entry, a
// parent that no earlier entry has (a later one, the entry itself, one unknown) is refused, so that
// no name goes to another item. The same table with parent and ID as written reads.
TEST(BinaryNameTable, DamagedIdsAndParentsAreRefused) {
  struct Row {
    const char* what;
    int id_a, parent_a, id_b, parent_b, id_c, parent_c;
    bool reads;
  };
  const Row rows[] = {
      {"as written", 1, 0, 2, 1, 3, 1, true},
      {"child of the entry before", 1, 0, 2, 1, 3, 2, true},
      {"a second top-level entry", 1, 0, 2, 1, 3, 0, true},
      {"a parent that comes later", 1, 0, 2, 3, 3, 1, false},
      {"the entry its own parent", 1, 0, 2, 2, 3, 1, false},
      {"an unknown parent", 1, 0, 2, 1, 3, 1025, false},
      {"an ID twice", 1, 0, 2, 1, 2, 1, false},
      {"an ID of 0", 1, 0, 0, 1, 3, 1, false},
      {"a negative ID", 1, 0, 2, 1, -2147483645, 1, false},
  };
  for (const Row& row : rows) {
    Cache c(kTree);
    c.codec->readyRead();
    Stream s;
    s.put(concat({text("NPIF"), u32(3), {1}, text("a"), u32(row.id_a), u32(row.parent_a), {0, 0}, {1}, text("b"),
                  u32(row.id_b), u32(row.parent_b), {3, 0}, {1}, text("c"), u32(row.id_c), u32(row.parent_c), {3, 0}}));
    s.rewind();
    BinaryDataRead r(s.f, c.codec->info(), c.codec->names(), c.item(0));
    EXPECT_EQ(r.readNameID(true), row.reads) << row.what;
  }
}

// Entries that each name the one before as parent: full names grow with the chain, and the table
// is refused before they outgrow what the file could hold.
TEST(BinaryNameTable, ChainedParentsAreBounded) {
  const unsigned n = 20000;
  std::vector<unsigned char> table = concat({text("NPIF"), u32(n)});
  for (unsigned id = 1; id <= n; ++id) {
    const auto entry = concat({{1, 'x'}, u32(id), u32(id - 1), {3, 0}});
    table.insert(table.end(), entry.begin(), entry.end());
  }
  Cache c(kTree);
  c.codec->readyRead();
  Stream s;
  s.put(table);
  s.rewind();
  BinaryDataRead r(s.f, c.codec->info(), c.codec->names(), c.item(0));
  EXPECT_FALSE(r.readNameID(true));
  EXPECT_EQ(r.errorMessage(), "Binary data may be collapsed or reading was refused.");
}

// Odd entries that the reader and copier must step over exactly: a type name of 255 bytes, and
// name-table entries without a name or with an empty last part.
TEST(BinaryNameTable, OddEntriesKeepReaderAndCopierInStep) {
  Cache w(kTree);
  w.codec->readyWrite();
  w.codec->info()->setType(std::string(255, 't').c_str(), 8, 1);
  w.codec->names()->setBinaryID(7, "a.", 1, 3, 0);
  w.codec->names()->setBinaryID(8, nullptr, 0, 3, 0);
  w.codec->names()->setBinaryID(9, "z", 0, 3, 0);
  Stream s;
  ASSERT_TRUE(w.codec->binaryWriteHeader(s.f));
  s.put(text("STEP"));

  s.rewind();
  Cache r(kTree);
  r.codec->readyRead();
  ASSERT_TRUE(r.codec->binaryReadHeader(nullptr, nullptr, s.f));
  std::string name;
  ASSERT_TRUE(r.codec->names()->getBinaryName(9, name));
  EXPECT_EQ(name, "z");
  EXPECT_EQ(r.codec->info()->getTypeByteFromID(8), 1);
  const auto header = s.bytes();
  EXPECT_EQ(std::ftell(s.f), static_cast<long>(header.size()) - 4);

  s.rewind();
  Stream out;
  ASSERT_TRUE(r.codec->binaryCopy(out.f, s.f, nullptr, nullptr, nullptr));
  ASSERT_TRUE(r.codec->binaryCopy(out.f, s.f, nullptr, nullptr, nullptr));
  EXPECT_EQ(hex(out.bytes()), hex(std::vector<unsigned char>(header.begin(), header.end() - 4)));
}
