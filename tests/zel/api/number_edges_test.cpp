// Numbers at the edges of the interface: declared sizes and data past them, subscripts near the
// largest one, and record numbers near the largest int are refused, never cut or wrapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class NumberEdges : public ApiFiles {};

TEST_F(NumberEdges, SizesAndDataPastThemAreRefusedNamingTheItem) {
  struct Case {
    std::string text;
    std::string error;  // a fragment of the open's error; empty when the file opens
  };
  const std::string def = "\\begin{def}\n";
  const std::vector<Case> cases = {
      {def + "a[99999999999999]:int;\n\\end{def}\n", "Array size is too large[a]"},
      {def + "a[4294967296]:int;\n\\end{def}\n", "Array size is too large[a]"},
      {def + "b:{a[100000][100000]:int};\n\\end{def}\n", "Array size is too large[a]"},
      {"\\def a[18446744073709551617]: int\n", "Array size is too large[a]"},
      {def + "a[4294967295]:int;\n\\end{def}\n", ""},
      {def + "a[3]:int;\n\\end{def}\n\\begin{data}\na[]:[1,2,3,4]\n\\end{data}\n", "Data beyond the array size[a[]]"},
      {def + "a[3][3]:int;\n\\end{def}\n\\begin{data}\na[][]:[[1,2,3][4,5,6][7,8,9][10,11,12]]\n\\end{data}\n",
       "Data beyond the array size[a[][]]"},
      {def + "a[3][3]:int;\n\\end{def}\n\\begin{data}\na[][]:[[1,2,3,4][4,5,6]]\n\\end{data}\n",
       "Data beyond the array size[a[][]]"},
      // The array that overflowed is named, and an empty element past it is refused as a full one.
      {def + "p[2]:{v[]:int};\n\\end{def}\n\\begin{data}\np[]:[{[1]} {[2]} {[3]}]\n\\end{data}\n",
       "Data beyond the array size[p[]]"},
      {def + "p[2]:{v[2]:int};\n\\end{def}\n\\begin{data}\np[]:[{[1 2]} {[3 4]} {[5 6]}]\n\\end{data}\n",
       "Data beyond the array size[p[]]"},
      {def + "p[2]:{v[2]:int};\n\\end{def}\n\\begin{data}\np[]:[{[1 2 3]}]\n\\end{data}\n",
       "Data beyond the array size[p[].v[]]"},
      {def + "s[1]:{a:int b:int};\n\\end{def}\n\\begin{data}\ns[]:[{1 2} {} {}]\n\\end{data}\n",
       "Data beyond the array size[s[]]"},
      {def + "s[1]:{a:{c:int} b:{d:int}};\n\\end{def}\n\\begin{data}\ns[]:[{{1} {2}} {{} {}}]\n\\end{data}\n",
       "Data beyond the array size[s[]]"},
      {def + "s[1]:{v[]:int};\n\\end{def}\n\\begin{data}\ns[]:[{[1]} {[]}]\n\\end{data}\n",
       "Data beyond the array size[s[]]"},
      {def + "a[2][2]:int;\n\\end{def}\n\\begin{data}\na[][]:[[1 2] [] []]\n\\end{data}\n",
       "Data beyond the array size[a[][]]"},
      {def + "s[2]:{a:int b:int};\n\\end{def}\n\\begin{data}\ns[]:[{1 2} {}]\n\\end{data}\n", ""},
      {def + "a[3][3]:int;\n\\end{def}\n\\begin{data}\na[][]:[[1,2,3][4,5,6][7,8,9]]\n\\end{data}\n", ""},
      {def + "p[2]:{v[]:int};\n\\end{def}\n\\begin{data}\np[]:[{[1,2,3]} {[2]}]\n\\end{data}\n", ""},
      // Sized and open levels in one declarator.
      {def + "a[3][]:int;\n\\end{def}\n", "array specification error"},
      {def + "a[][3]:int;\n\\end{def}\n\\begin{data}\na[][]:[[1,2,3][4,5,6]]\n\\end{data}\n",
       "array specification error"},
      {def + "s:{a[2][]:string};\n\\end{def}\n", "array specification error"},
      {def + "p[][2]:{x:int};\n\\end{def}\n", "array specification error"},
      {def + "class P:{x:int};\nq[2][]:P;\n\\end{def}\n", "array specification error"},
      {"\\def a[][3]: double\n", "array specification error"},
  };
  for (const Case& c : cases) {
    const std::string error = openError(write("sizes.zel", c.text));
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.text;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n" << error;
    }
  }
}

// The elements of a put go from one past the given subscript on: ones that would pass the largest
// subscript are refused with nothing stored, not wrapped onto the first elements.
TEST_F(NumberEdges, PutArrayPastTheLargestSubscriptIsRefused) {
  ZELManager z(write("v.zel", "\\begin{def}\nv[]:double;\n\\end{def}\n"), 0);
  ASSERT_TRUE(z.putArray("v[]", std::vector<double>{5, 6, 7}));
  EXPECT_FALSE(z.putArray("v[]", std::vector<double>{1, 2}, INDEX(4294967295u)));
  EXPECT_FALSE(z.putArray("v[]", std::vector<double>{1, 2}, INDEX(4294967294u)));
  EXPECT_EQ(z.doubleArray("v[]"), (std::vector<double>{5, 6, 7}));
  EXPECT_TRUE(z.putArray("v[]", std::vector<double>{8}, INDEX(0u)));
  EXPECT_EQ(z.doubleArray("v[]"), (std::vector<double>{5, 8, 7}));
}

TEST_F(NumberEdges, RecordNumbersPastTheLastIntAreWrong) {
  const std::string file =
      write("r.zel", "\\begin{def}\nt:int;\n\\end{def}\n\\begin{record}{\"#0\"}\n\\begin{data}\nt:1\n\\end{data}\n"
                     "\\end{record}\n");
  for (int record : {INT_MAX, INT_MAX - 1, 1}) {
    ZELManager z(file, 0);
    try {
      z.jump(record);
      ADD_FAILURE() << record;
    } catch (const ZELManager::ZELManagerException& e) {
      EXPECT_NE(std::string(e.what()).find("Record number is wrong."), std::string::npos) << e.what();
    }
  }
}

const char kItems[] =
    "\\begin{def}\nh:short;\ni:int;\nl:long;\nd:double;\nt:string;\na[]:int;\ng[][]:int;\n"
    "s[]:{n:int v[]:double};\nf:float; fa[]:float; r:{w:string};\n\\end{def}\n";

// A data text is stored only when it is a number its item holds as written: anything else is
// refused at its line, with the text as written, named as a data line gives it: the item (with
// the subscripts of the element) and the number, its sign too where it stands apart.
TEST_F(NumberEdges, DataTextsAreTheNumbersWrittenOrRefused) {
  struct Case {
    std::string line;
    std::string error;  // the end of the open's diagnostic; empty when the file opens
  };
  const std::string shorts = ": the item takes whole numbers from -32768 to 32767.";
  const std::string ints = ": the item takes whole numbers from -2147483648 to 2147483647.";
  const std::vector<Case> cases = {
      {"h:40000", "near \"40000\": h:40000 is out of range" + shorts},
      {"h:-32769", "near \"32769\": h:-32769 is out of range" + shorts},
      {"i:2147483648", "near \"2147483648\": i:2147483648 is out of range" + ints},
      {"l:4294967296", "near \"4294967296\": l:4294967296 is out of range" + ints},
      {"i:5.7", "near \"5.7\": i:5.7 is a fraction" + ints},
      {"i:-0.5", "near \"-0.5\": i:-0.5 is a fraction" + ints},
      {"i:1e308", "near \"1e308\": i:1e308 is out of range" + ints},
      // Fractions a double rounds to a whole number.
      {"i:5.0000000000000001", "near \"5.0000000000000001\": i:5.0000000000000001 is a fraction" + ints},
      {"i:4.99999999999999999999", "near \"4.99999999999999999999\": i:4.99999999999999999999 is a fraction" + ints},
      {"i:1.0000000000000001e1", "near \"1.0000000000000001e1\": i:1.0000000000000001e1 is a fraction" + ints},
      {"i:2147483647.0000000001", "near \"2147483647.0000000001\": i:2147483647.0000000001 is a fraction" + ints},
      {"a[]:[1,2.00000000000000001,3]", "near \"2.00000000000000001\": a[1]:2.00000000000000001 is a fraction" + ints},
      {"i:nan", "near \"nan\": i:nan is not a finite number" + ints},
      {"a[]:[1 -inf 3]", "near \"inf\": a[1]:-inf is not a finite number" + ints},
      {"i:5abc", "near \"5abc\": i:5abc is a malformed number."},
      {"i:0x10", "near \"0x10\": i:0x10 is a malformed number."},
      {"d:0.05xyz", "near \"0.05xyz\": d:0.05xyz is a malformed number."},
      {"d:1.5e", "near \"1.5e\": d:1.5e is a malformed number."},
      {"d:1.5.2", "near \"1.5.2\": d:1.5.2 is a malformed number."},
      // An exponent's sign with no digits after it is part of the one malformed number.
      {"d:1e+", "near \"1e+\": d:1e+ is a malformed number."},
      {"a[]:[1 -2.5e- 3]", "near \"-2.5e-\": a[1]:-2.5e- is a malformed number."},
      {"d:1.5E+x", "near \"1.5E+x\": d:1.5E+x is a malformed number."},
      {"d:1e+-5", "near \"1e+-5\": d:1e+-5 is a malformed number."},
      // A syntax error right after a refused number on its line is not told again.
      {"d:1e- 3", "near \"1e-\": d:1e- is a malformed number."},
      {"i:4.5-", "near \"4.5\": i:4.5 is a fraction" + ints},
      // A word is no number.
      {"d:inf2", "near \"inf2\": d:inf2 is a malformed number."},
      {"a[]:[1 -abc 3]", "near \"abc\": parse error."},
      // A sign token before a number with a sign of its own.
      {"d:- -0.5", "near \"-0.5\": d:--0.5 is a malformed number."},
      {"d:+-0.5", "near \"+-0.5\": d:+-0.5 is a malformed number."},
      {"a[]:[1 --2.5 3]", "near \"--2.5\": a[1]:--2.5 is a malformed number."},
      {"i:--7", "near \"--7\": i:--7 is a malformed number."},
      {"d:-+0.5", "near \"-+0.5\": d:-+0.5 is a malformed number."},
      {"a[]:[1 a.b.5 3]", "near \"a.b.5\": a[1]:a.b.5 is a malformed number."},
      // A word past the last member of a structure, or where a structure goes.
      {"s[]:[{7 [0.5] abc}]", "near \"abc\": s[0].v[0]:abc is a malformed number."},
      {"s[]:[abc {7 [0.5]}]", "near \"abc\": s[]:abc is a word where a structure goes."},
      {"a[]:[1 2x 3]", "near \"2x\": a[1]:2x is a malformed number."},
      {"a[]:[1,2,3,4,0x5]", "near \"0x5\": a[4]:0x5 is a malformed number."},
      {"a[2x]:5", "near \"2x\": the subscript of a[2x] is a malformed number."},
      {"g[1][0x1]:5", "near \"0x1\": the subscript of g[1][0x1] is a malformed number."},
      {"d:1e999", "near \"1e999\": d:1e999 is beyond the range of a double."},
      {"d:-1e-999", "near \"-1e-999\": d:-1e-999 is beyond the range of a double."},
      // A float item holds its value at float precision: past its range, or so small that it would
      // read as 0, the number is refused as a double's is.
      {"f:1e39", "near \"1e39\": f:1e39 is beyond the range of a float."},
      {"f:-3.5e38", "near \"-3.5e38\": f:-3.5e38 is beyond the range of a float."},
      {"f:1e-60", "near \"1e-60\": f:1e-60 is beyond the range of a float."},
      {"fa[]:[1 2.5 -7e-46]", "near \"-7e-46\": fa[2]:-7e-46 is beyond the range of a float."},
      {"f:3.4028235e38", ""},
      {"f:1e-45", ""},
      {"f:-inf", ""},
      {"f:0.0", ""},
      {"d:1e-60", ""},
      // Rows of lists and structures name the element and the member.
      {"g[][]:[[1 2][3 4.5]]", "near \"4.5\": g[1][1]:4.5 is a fraction" + ints},
      {"g[][]:[[1 2][3 4]\n[5 6 7e20]]", "near \"7e20\": g[2][2]:7e20 is out of range" + ints},
      {"s[]:[{1 [0.5]} {nan [1.0]}]", "near \"nan\": s[1].n:nan is not a finite number" + ints},
      {"s[]:[{1 [0.5]} {2 [1.0]} {3 [2.0 1e999]}]", "near \"1e999\": s[2].v[1]:1e999 is beyond the range of a double."},
      {"s[]:[{1,[0.5]},{2,[1.0, 2.5q]}]", "near \"2.5q\": s[1].v[1]:2.5q is a malformed number."},
      {"s[]:[{7 [0.5]} {- 3.25 [1.0]}]", "near \"3.25\": s[1].n:-3.25 is a fraction" + ints},
      {"h:-32768", ""},
      {"i:-2147483648", ""},
      {"i:1e3", ""},
      {"i:50e-1", ""},
      {"i:5.5e1", ""},
      {"i:-7.000", ""},
      {"d:nan", ""},
  };
  for (const Case& c : cases) {
    const std::string error = openError(write("n.zel", std::string(kItems) + "\\begin{data}\n" + c.line + "\n\\end{data}\n"));
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.line;
      continue;
    }
    const auto line = 13 + std::count(c.line.begin(), c.line.end(), '\n');
    const std::string want = ":line " + std::to_string(line) + " " + c.error + "\n";
    EXPECT_NE(error.find(want), std::string::npos) << c.line << "\n" << error << "want\n" << want;
    EXPECT_EQ(error.find("[error 2]"), std::string::npos) << c.line << ": one refusal, not\n" << error;
  }
  ZELManager z(write("edges.zel", std::string(kItems) + "\\begin{data}\nh:-32768\ni:1e3\n\\end{data}\n"), 0);
  EXPECT_EQ(z.shortValue("h"), -32768);
  EXPECT_EQ(z.intValue("i"), 1000);
}

// A bare non-finite word is read after the token that follows it: that token keeps its own value, in
// the common part as in a record, in a plain list as among the members of a structure.
TEST_F(NumberEdges, BareNonFiniteWordsLeaveTheNextValueAsWritten) {
  const std::string data = "s[]:[{1 [nan 2.5 inf 4]} {2 [-inf 6 NaN]}]\nfa[]:[inf 7 nan 8]\n";
  ZELManager z(write("nf.zel", std::string(kItems) + "\\begin{data}\n" + data + "\\end{data}\n" +
                                   "\\begin{record}{\"r\"}\n\\begin{data}\n" + data + "\\end{data}\n\\end{record}\n"),
              0);
  for (int record : {-1, 0}) {
    if (record >= 0) {
      ASSERT_TRUE(z.jump(record));
    }
    const std::vector<double> want0 = {NAN, 2.5, INFINITY, 4}, want1 = {-INFINITY, 6, NAN};
    for (int e = 0; e < 2; ++e) {
      const std::vector<double>& want = e == 0 ? want0 : want1;
      for (unsigned i = 0; i < want.size(); ++i) {
        double v = 0;
        ASSERT_TRUE(z.get("s[].v[]", v, INDEX(e, i))) << record << " " << e << " " << i;
        if (std::isnan(want[i])) {
          EXPECT_TRUE(std::isnan(v)) << record << " " << e << " " << i;
        } else {
          EXPECT_EQ(v, want[i]) << record << " " << e << " " << i;
        }
      }
    }
    float f = 0;
    ASSERT_TRUE(z.get("fa[]", f, INDEX(1)));
    EXPECT_EQ(f, 7.0f) << record;
    ASSERT_TRUE(z.get("fa[]", f, INDEX(3)));
    EXPECT_EQ(f, 8.0f) << record;
  }
}

// A put of a value its item can not hold returns false and keeps the stored value; a text put
// takes one whole number only, and a text holding a NUL byte (stored, it would end there) is refused.
TEST_F(NumberEdges, PutsTheItemCanNotHoldAreRefused) {
  ZELManager z(write("p.zel", std::string(kItems) + "\\begin{data}\nh:7\ni:7\nl:7\nf:7\nfa[]:[1 2]\n"
                                                    "t:\"keep\"\nr.w:\"kept\"\n\\end{data}\n"), 0);
  EXPECT_FALSE(z.put("h", 40000));
  EXPECT_FALSE(z.put("h", -32769L));
  EXPECT_FALSE(z.put("i", 4294967297L));
  EXPECT_FALSE(z.put("l", 4294967296L));
  EXPECT_FALSE(z.put("i", 9.75));
  EXPECT_FALSE(z.put("i", std::nan("")));
  EXPECT_FALSE(z.put("i", 1e308));
  for (const char* text : {"40000", "5abc", "0x10", "1e3x", "", "nan"}) EXPECT_FALSE(z.put("h", std::string(text))) << text;
  EXPECT_FALSE(z.put("i", std::string("2147483648")));
  EXPECT_FALSE(z.put("i", std::string("5.0000000000000001")));
  EXPECT_EQ(z.shortValue("h"), 7);
  EXPECT_EQ(z.intValue("i"), 7);
  EXPECT_EQ(z.longValue("l"), 7);
  EXPECT_TRUE(z.put("h", -32768));
  EXPECT_TRUE(z.put("l", -2147483648L));
  EXPECT_TRUE(z.put("i", std::string(" 1e3 ")));
  EXPECT_TRUE(z.put("d", std::string("-2.5e-3")));
  EXPECT_FALSE(z.put("d", std::string("0.5x")));
  EXPECT_EQ(z.shortValue("h"), -32768);
  EXPECT_EQ(z.longValue("l"), -2147483648L);
  EXPECT_EQ(z.intValue("i"), 1000);
  EXPECT_EQ(z.doubleValue("d"), -2.5e-3);
  // A float item: finite reals that would become an infinity or 0 at float precision.
  EXPECT_FALSE(z.put("f", 1e300));
  EXPECT_FALSE(z.put("f", 3.5e38));
  EXPECT_FALSE(z.put("f", -1e-60));
  for (const char* text : {"1e39", "-1e-50", "1000000000000000000000000000000000000000"})
    EXPECT_FALSE(z.put("f", std::string(text))) << text;
  EXPECT_FALSE(z.putArray("fa[]", std::vector<double>{1e300, 1}));
  EXPECT_FALSE(z.putRow(Location("fa[]", INDEX(0)), std::vector<double>{1, 1e-50}.data(), 2));
  EXPECT_EQ(z.floatValue("f"), 7.0f);
  EXPECT_EQ(z.floatArray("fa[]"), (std::vector<float>{1, 2}));
  // A text holding a NUL byte, in a put, an array put or a member put.
  EXPECT_FALSE(z.put("t", std::string("a\0b", 3)));
  EXPECT_FALSE(z.put("r.w", std::string("\0", 1)));
  EXPECT_FALSE(z.putArray("s[].v[]", std::vector<std::string>{std::string("1\0", 2)}, INDEX(0)));
  EXPECT_FALSE(z.put("i", std::string("5\0x", 3)));
  EXPECT_EQ(z.stringValue("t"), "keep");
  EXPECT_EQ(z.stringValue("r.w"), "kept");
  EXPECT_EQ(z.intValue("i"), 1000);
  EXPECT_TRUE(z.put("f", 3.4e38));
  EXPECT_TRUE(z.put("fa[]", 1e-45, INDEX(1)));
  EXPECT_TRUE(z.put("d", 1e-300));
  EXPECT_TRUE(z.write());
  ZELManager y(path("p.zel"), 0);
  EXPECT_EQ(y.floatValue("f"), 3.4e38f);
  EXPECT_EQ(y.floatArray("fa[]"), (std::vector<float>{1, 1e-45f}));
  EXPECT_EQ(y.doubleValue("d"), 1e-300);
  EXPECT_EQ(y.stringValue("t"), "keep");
}

// An array or row put refused for any one value, or for more elements than a declared size takes,
// stores none of them: every element (and the length) stays as it was, in memory and once saved.
TEST_F(NumberEdges, RefusedArrayPutsKeepEveryElement) {
  using Put = std::function<bool(ZELManager&)>;
  struct Case {
    std::string what;
    Put put;
    std::string path;  // the array read back, at row
    unsigned row;
    std::vector<double> kept;
  };
  const std::vector<Case> cases = {
      {"int <- fraction last", [](ZELManager& z) { return z.putArray("ia[]", std::vector<double>{10, 20, 2.5}); },
       "ia[]", 0, {1, 2, 3}},
      {"int <- shorter, fraction last", [](ZELManager& z) { return z.putArray("ia[]", std::vector<double>{9, 0.5}); },
       "ia[]", 0, {1, 2, 3}},
      {"int <- text last", [](ZELManager& z) { return z.putArray("ia[]", std::vector<std::string>{"4", "x"}); },
       "ia[]", 0, {1, 2, 3}},
      {"int <- long past 32 bits", [](ZELManager& z) { return z.putArray("ia[]", std::vector<long>{4, 1L << 40}); },
       "ia[]", 0, {1, 2, 3}},
      {"int <- text with NUL", [](ZELManager& z) { return z.putArray("ia[]", std::vector<std::string>{"4", std::string("5\0", 2)}); },
       "ia[]", 0, {1, 2, 3}},
      {"short <- int past 16 bits", [](ZELManager& z) { return z.putArray("sa[]", std::vector<int>{1, 70000}); },
       "sa[]", 0, {4, 5}},
      {"float <- double past float", [](ZELManager& z) { return z.putArray("fa[]", std::vector<double>{1, 1e300}); },
       "fa[]", 0, {0.5, 1.5}},
      {"declared size 3 <- 5", [](ZELManager& z) { return z.putArray("fx[]", std::vector<int>{1, 2, 3, 4, 5}); },
       "fx[]", 0, {7, 8, 9}},
      {"declared size 3 <- 3 from 1", [](ZELManager& z) { return z.putArray("fx[]", std::vector<int>{1, 2, 3}, INDEX(0u)); },
       "fx[]", 0, {7, 8, 9}},
      {"row of m[][] <- fraction last", [](ZELManager& z) { return z.putArray("m[][]", std::vector<double>{5, 6.5}, INDEX(1)); },
       "m[][]", 1, {3, 4}},
      {"member row declared size", [](ZELManager& z) { return z.putArray("p[].v[]", std::vector<double>{1, 2, 3}, INDEX(0)); },
       "p[].v[]", 0, {1, 2}},
      {"member row int <- fraction", [](ZELManager& z) { return z.putArray("p[].k[]", std::vector<double>{0, 0.25}, INDEX(0)); },
       "p[].k[]", 0, {6}},
      {"putRow past declared size", [](ZELManager& z) { return z.putRow(Location("fx[]", INDEX(1)), std::vector<double>{5, 6, 7}.data(), 3); },
       "fx[]", 0, {7, 8, 9}},
  };
  const std::string text =
      "\\begin{def}\nia[]:int; sa[]:short; fa[]:float; fx[3]:int; m[][]:int; p[]:{v[2]:double k[]:int};\n\\end{def}\n"
      "\\begin{data}\nia[]:[1 2 3]\nsa[]:[4 5]\nfa[]:[0.5 1.5]\nfx[]:[7 8 9]\nm[][]:[[1 2] [3 4]]\n\\end{data}\n";
  const auto read = [](ZELManager& z, const Case& c) {
    std::vector<double> values;
    EXPECT_TRUE(z.getArray(c.path, values, INDEX(c.row))) << c.what;
    return values;
  };
  for (const Case& c : cases) {
    const std::string file = write("refused.zel", text);
    {
      ZELManager z(file, 0);
      ASSERT_TRUE(z.putArray("p[].v[]", std::vector<double>{1, 2}, INDEX(0)));
      ASSERT_TRUE(z.putArray("p[].k[]", std::vector<int>{6}, INDEX(0)));
      EXPECT_FALSE(c.put(z)) << c.what;
      EXPECT_EQ(read(z, c), c.kept) << c.what;
      EXPECT_TRUE(z.write()) << c.what;
    }
    ZELManager z(file, 0);
    EXPECT_EQ(read(z, c), c.kept) << c.what << " (saved)";
  }
}

// Subscripts of a path text past the largest, or not wholly a number, are refused as the largest
// one is, never wrapped or cut onto another element; an array grown by a put may not hold more
// elements than a declared size may.
TEST_F(NumberEdges, SubscriptsAndGrowthPastTheLargestAreRefused) {
  ZELManager z(write("s.zel", std::string(kItems) + "\\begin{data}\na[]:[1,2,3]\n\\end{data}\n"), 0);
  for (const char* path : {"a[4294967296]", "a[4294967295]", "a[1e3]", "a[2x]", "a[-2]", "a[18446744073709551616]"}) {
    EXPECT_FALSE(z.put(std::string(path), 99)) << path;
  }
  EXPECT_EQ(z.intArray("a[]"), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(z.put(std::string("a[2 ]"), 9));
  EXPECT_EQ(z.intValue("a[2]"), 9);
  EXPECT_FALSE(z.put(std::string("g[0][4294967294]"), 1));
  EXPECT_EQ(z.size(std::string("g[0][]")), 0u);
  // Rows keep their own lengths: a far row grows alone, the rows before it stay empty.
  EXPECT_TRUE(z.put(std::string("g[1][0]"), 1));
  EXPECT_TRUE(z.put(std::string("g[70000][0]"), 1));
  EXPECT_EQ(z.size(std::string("g[1][]")), 1u);
  EXPECT_EQ(z.size(std::string("g[2][]")), 0u);
  EXPECT_EQ(z.size(std::string("g[70000][]")), 1u);
  // A place past a row's end would leave the places before it without a value.
  EXPECT_FALSE(z.put(std::string("g[1][2]"), 1));
  EXPECT_EQ(z.size(std::string("g[1][]")), 1u);
}

// A definition of structures nested 600 deep opens, and its deepest member takes and keeps a
// value (each part of its path is found once along the path).
TEST_F(NumberEdges, DeeplyNestedDefinitionOpens) {
  const int depth = 600;
  std::string text = "\\begin{def}\na:";
  for (int i = 1; i < depth; ++i) text += "{b:";
  text += "int" + std::string(depth - 1, '}') + ";\n\\end{def}\n";
  std::string path = "a";
  for (int i = 1; i < depth; ++i) path += ".b";
  const std::string file = write("deep.zel", text);
  {
    ZELManager z(file, 0);
    EXPECT_TRUE(z.put(path, 42));
    EXPECT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  EXPECT_EQ(z.intValue(path), 42);
}

}  // namespace

// A zero written with a minus keeps its sign in a real item, in every spelling and place: as a
// scalar, in an array, in a structure, in the common part and in a record.
TEST_F(NumberEdges, AMinusZeroReadsNegative) {
  const std::string file = write(
      "z.zel",
      "\\begin{def}\nd:double;\nf:float;\ni:int;\na[]:double;\ns:{x:double};\n\\end{def}\n"
      "\\begin{data}\nd:-0\nf:-0\ni:-0\na[]:[-0,-0.0,0,-00]\ns:{-0}\n\\end{data}\n"
      "\\begin{record}{\"#0\"}\n\\begin{data}\nd:-0\na[]:[1,-0]\n\\end{data}\n\\end{record}\n");
  ZELManager z(file, 0);
  double d = 1;
  float f = 1;
  int i = 1;
  ASSERT_TRUE(z.get("d", d));
  EXPECT_TRUE(d == 0 && std::signbit(d));
  ASSERT_TRUE(z.get("f", f));
  EXPECT_TRUE(f == 0 && std::signbit(f));
  ASSERT_TRUE(z.get("i", i));
  EXPECT_EQ(i, 0);
  const std::vector<double> a = z.doubleArray("a[]");
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ((std::vector<bool>{std::signbit(a[0]), std::signbit(a[1]), std::signbit(a[2]), std::signbit(a[3])}),
            (std::vector<bool>{true, true, false, true}));
  ASSERT_TRUE(z.get("s.x", d));
  EXPECT_TRUE(std::signbit(d));
  ASSERT_TRUE(z.jump(0));
  d = 1;
  ASSERT_TRUE(z.get("d", d));
  EXPECT_TRUE(d == 0 && std::signbit(d));
  const std::vector<double> r = z.doubleArray("a[]");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(std::signbit(r[1]));
}
