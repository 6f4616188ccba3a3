// Numbers at the edges of the interface: declared sizes and data past them, subscripts near the
// largest one, and record numbers near the largest int are refused, never cut or wrapped.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class NumberEdges : public ApiFiles {};

// The text of the error an open of text gives ("" when it opens).
std::string openError(const std::string& file) {
  try {
    ZELManager z(file, 0);
  } catch (const ZELManager::ZELManagerException& e) {
    return e.what();
  }
  return "";
}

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
      {def + "p[2]:{v[]:int};\n\\end{def}\n\\begin{data}\np[]:[{[1]} {[2]} {[3]}]\n\\end{data}\n",
       "Data beyond the array size[p[].v[]]"},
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
