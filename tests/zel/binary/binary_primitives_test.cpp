// Primitives of the binary form: string encodings, byte order, short reads, skip and copy of
// STRINGNL texts, the signature judge and the scrambler.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "tests/zel/binary/binary_fixture.h"
#include "zel/binary/binary_common.h"

using namespace binaryio;
using bintest::Stream;

TEST(BinaryPrimitives, StringL8CutsAt255AndReadsBackWhole) {
  for (std::size_t len : {300u, 255u}) {
    Stream s;
    BinaryInterface io;
    const std::string t(len, 'q');
    ASSERT_TRUE(io.writeSTRINGL8(t.c_str(), s.f));
    // This extra byte stands right behind the string, so reading it back later shows that
    // readSTRINGL8 consumed exactly the encoded string and nothing after it.
    std::fputc('!', s.f);
    const auto b = s.bytes();
    // One length byte, 255 text bytes and the '!' make 257, for the 300 character input as well,
    // because the text is cut at what one length byte can count.
    ASSERT_EQ(b.size(), 257u);
    EXPECT_EQ(b[0], 255);
    s.rewind();
    char* back = nullptr;
    ASSERT_TRUE(io.readSTRINGL8(&back, s.f));
    EXPECT_EQ(std::string(back), std::string(255, 'q'));
    EXPECT_EQ(std::fgetc(s.f), '!');
    // The reader hands over a new[] buffer that the caller has to release.
    delete[] back;
  }
}

TEST(BinaryPrimitives, StringNLChunksAndSizes) {
  struct Row {
    std::size_t len;
    std::vector<std::size_t> lengthByteAt;  // positions of length bytes
    std::vector<unsigned char> lengthBytes;
    std::size_t encoded;
  };
  // A length byte of 255 means that another chunk follows, so a text of exactly 255 characters
  // still needs a closing zero length: 1 + 255 + 1 = 257 bytes. 600 characters split into 255 +
  // 255 + 90 with three length bytes, 603 in all, and those bytes stand 256 apart.
  const Row rows[] = {
      {0, {0}, {0x00}, 1},
      {255, {0, 256}, {0xFF, 0x00}, 257},
      {256, {0, 256}, {0xFF, 0x01}, 258},
      {600, {0, 256, 512}, {0xFF, 0xFF, 90}, 603},
  };
  for (const Row& r : rows) {
    Stream s;
    const std::string t(r.len, 'x');
    ASSERT_TRUE(BinaryInterface::writePlainSTRINGNL(t.c_str(), s.f));
    const auto b = s.bytes();
    ASSERT_EQ(b.size(), r.encoded) << r.len;
    EXPECT_EQ(lengthBinarySTRINGNL(t.c_str()), r.encoded);
    for (std::size_t i = 0; i < r.lengthBytes.size(); ++i) EXPECT_EQ(b[r.lengthByteAt[i]], r.lengthBytes[i]);
    s.rewind();
    std::string back;
    BinaryInterface io;
    ASSERT_TRUE(io.readSTRINGNL(back, s.f));
    EXPECT_EQ(back, t);
    s.rewind();
    // The result counts text bytes without the length bytes, while the stream moves over the whole
    // encoding: for 256 characters it returns 256 and stops at 258.
    EXPECT_EQ(skipBinarySTRINGNL(s.f), r.len);
    EXPECT_EQ(std::ftell(s.f), static_cast<long>(r.encoded));
    s.rewind();
    Stream out;
    unsigned count = 0;
    ASSERT_TRUE(copyBinarySTRINGNL(out.f, s.f, &count));
    EXPECT_EQ(count, r.len);
    EXPECT_EQ(out.bytes(), b);
  }
  // A null text is measured like an empty one, as a single length byte.
  EXPECT_EQ(lengthBinarySTRINGNL(static_cast<const char*>(nullptr)), 1u);
  EXPECT_EQ(lengthBinarySTRINGL8(nullptr), 1u);
  // Two length bytes plus 7 text bytes.
  EXPECT_EQ(lengthBinarySTRINGL16(7u), 9u);
}

TEST(BinaryPrimitives, SwappedNumbersRoundTripAndReverseBytes) {
  Stream s;
  BinaryInterface big(true);
  ASSERT_TRUE(big.writeREAL64(1.5, s.f));
  ASSERT_TRUE(big.writeINT32(0x01020304, s.f));
  ASSERT_TRUE(big.writeINT16(0x0506, s.f));
  EXPECT_EQ(bintest::hex(s.bytes()), "3F F8 00 00 00 00 00 00 01 02 03 04 05 06");
  s.rewind();
  double d = 0;
  int i = 0;
  short h = 0;
  ASSERT_TRUE(big.readREAL64(d, s.f));
  ASSERT_TRUE(big.readINT32(i, s.f));
  ASSERT_TRUE(big.readINT16(h, s.f));
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(i, 0x01020304);
  EXPECT_EQ(h, 0x0506);
  s.rewind();
  BinaryInterface little;
  std::uint64_t raw = 0;
  ASSERT_TRUE(little.readUINT64(raw, s.f));
  // Read without swapping, the stored bytes 3F F8 00 ... put 3F lowest and F8 next, which gives
  // 0xF83F on a little-endian host.
  EXPECT_EQ(raw, 0x000000000000F83Full);
}

TEST(BinaryPrimitives, ShortReadsFailAndLeaveValues) {
  Stream s;
  BinaryInterface io;
  unsigned char c = 7;
  EXPECT_FALSE(io.readUCHAR(c, s.f));
  EXPECT_EQ(c, 7);
  s.put({1, 2, 3});
  s.rewind();
  int i = 0;
  // Three bytes are there where four are needed.
  EXPECT_FALSE(io.readINT32(i, s.f));
  // A STRINGNL whose chunk is cut short is refused.
  Stream cut;
  // The length byte promises five characters but only two follow.
  cut.put({5, 'a', 'b'});
  cut.rewind();
  std::string t;
  EXPECT_FALSE(io.readSTRINGNL(t, cut.f));
}

TEST(BinaryPrimitives, SignatureJudge) {
  const unsigned char good[8] = {0x00, 0x0D, 0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  unsigned char keyed[8];
  std::memcpy(keyed, good, 8);
  // Each variant differs from the good signature in one byte, so its result code comes from that
  // byte alone.
  keyed[6] = 3;
  unsigned char first[8];
  std::memcpy(first, good, 8);
  first[0] = 1;
  EXPECT_EQ(checkBinaryChecker(nullptr), 0);
  EXPECT_EQ(checkBinaryChecker(good), 1);
  EXPECT_EQ(checkBinaryChecker(keyed), 14);
  EXPECT_EQ(checkBinaryChecker(first), 8);
  EXPECT_TRUE(checkBinaryBit(1));
  EXPECT_TRUE(checkBinaryBit(4));
  EXPECT_FALSE(checkBinaryBit(0));
  EXPECT_FALSE(checkBinaryBit(5));
  EXPECT_STREQ(getKey(3), "STEP");
  EXPECT_EQ(getKey(5), nullptr);
  char buf[24];
  // The value lies outside the 32-bit range, and its 14 characters and terminator fit the buffer.
  EXPECT_STREQ(IntegerToString(-1234567890123LL, buf), "-1234567890123");
}

TEST(BinaryScrambler, RoundTripKeepsOtherBytes) {
  // The z after \xA9 also ends the hex escape; a hex digit in its place would be taken into it.
  const std::string plain = "Item_7.name[] x\xC3\xA9z09AZaz";
  for (int shift : {1, 17, 61, 62, 125}) {
    const std::string s = scrambleText(plain, shift);
    EXPECT_EQ(unscrambleText(s, shift), plain) << shift;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(plain[i]);
      if (!std::isalnum(c) || c >= 0x80) {
        EXPECT_EQ(s[i], plain[i]) << shift << " at " << i;
      }
    }
    // Letters and digits form a cycle of 62, so a shift of 62 changes nothing.
    if (shift % 62 == 0)
      EXPECT_EQ(s, plain);
    else
      EXPECT_NE(s, plain);
  }
}

TEST(BinaryScrambler, KeyedStringNLScramblesTextBytesOnly) {
  Stream s;
  BinaryInterface io;
  io.setupCrypt(63);  // shift 1
  ASSERT_TRUE(io.writeSTRINGNL("ab9", s.f));
  // The length 03 stays plain; a becomes b, b becomes c, and 9 steps on to A (0x41).
  EXPECT_EQ(bintest::hex(s.bytes()), "03 62 63 41");
  s.rewind();
  char out[3];
  ASSERT_EQ(fread2(out, 1, 1, s.f, nullptr), 1u);  // the length byte read plain
  ASSERT_EQ(fread2(out, 1, 3, s.f, io.getCrypt()), 3u);
  EXPECT_EQ(std::string(out, 3), "ab9");
  // Code 0 or less makes no scrambler.
  BinaryInterface plain;
  plain.setupCrypt(0);
  EXPECT_EQ(plain.getCrypt(), nullptr);
}
