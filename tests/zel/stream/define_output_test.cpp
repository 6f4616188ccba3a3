// Header, unit and definition section writers.
#include <gtest/gtest.h>

#include <sstream>

#include "writer_fixture.h"
#include "zel/define/data_attr.h"
#include "zel/stream/define_output.h"

namespace {
// The hold mode decides what happens to rows already in the set. With ATTR_HOLD_ONE a second put
// of "Comment" replaces the first value, as the header test relies on; the unit rows use
// ATTR_HOLD_APPEND to stand side by side.
void putAttr(DataAttrCache& attrs, const char* set, const char* key, const char* value,
             std::vector<std::string> strs = {}, std::vector<int> ints = {}, E_ATTR_HOLD_DATA hold = ATTR_HOLD_ONE) {
  AttrSetTable row;
  row.key = key;
  row.value = value;
  row.strs = std::move(strs);
  row.ints = std::move(ints);
  attrs.put(set, row, hold);
}
// Each call gets its own stream and writer, so one mode's text cannot run into the next. The write
// has to succeed even where the expected text is empty.
std::string header(DataAttrCache& attrs, int mode) {
  std::ostringstream out;
  CacheHeaderWriter writer(&out, &attrs);
  EXPECT_TRUE(writer.write(mode));
  return out.str();
}
}  // namespace

TEST(HeaderWriter, Modes) {
  DataAttrCache attrs;
  EXPECT_EQ(header(attrs, 0), "");
  const std::string defaults =
      "\\begin{header}\n\\begin{def}\nEngineType:string\nEngineVersion:string\nIOType:string\n"
      "ProjectName:string\nComment:string\nAction:string\n\\end{def}\n\\begin{data}\nEngineType:\"\"\n"
      "EngineVersion:\"\"\nIOType:\"\"\nProjectName:\"\"\nComment:\"\"\nAction:\"\"\n\\end{data}\n\\end{header}\n";
  // With no header rows stored, mode 0 writes nothing, while mode -1 writes the six standard
  // fields with empty values.
  EXPECT_EQ(header(attrs, -1), defaults);

  putAttr(attrs, "header", "EngineType", "");
  putAttr(attrs, "header", "Comment", "");
  // Mode 10 leaves out fields whose value is empty. Both are empty here, so the frame goes too,
  // whereas mode 0 writes them as they are.
  EXPECT_EQ(header(attrs, 10), "");
  EXPECT_EQ(header(attrs, 0),
            "\\begin{header}\n\\begin{def}\nEngineType:string\nComment:string\n\\end{def}\n"
            "\\begin{data}\nEngineType:\"\"\nComment:\"\"\n\\end{data}\n\\end{header}\n");
  // A quote inside a value is escaped, so that the file reads back.
  putAttr(attrs, "header", "Comment", "a \"b\"");
  EXPECT_EQ(header(attrs, 10),
            "\\begin{header}\n\\begin{def}\nComment:string\n\\end{def}\n"
            "\\begin{data}\nComment:\"a \\\"b\\\"\"\n\\end{data}\n\\end{header}\n");
  // Mode 1 writes the definition part alone, mode 2 the data part alone and mode 5 just the outer
  // frame. EngineType is back in modes 1 and 2, as they keep empty values.
  EXPECT_EQ(header(attrs, 1), "\\begin{def}\nEngineType:string\nComment:string\n\\end{def}\n");
  EXPECT_EQ(header(attrs, 2), "\\begin{data}\nEngineType:\"\"\nComment:\"a \\\"b\\\"\"\n\\end{data}\n");
  EXPECT_EQ(header(attrs, 5), "\\begin{header}\n\\end{header}\n");
  EXPECT_EQ(header(attrs, 11), "");

  CacheHeaderWriter unbound;
  EXPECT_FALSE(unbound.write(0));
}

TEST(UnitWriter, Rows) {
  DataAttrCache attrs;
  std::ostringstream empty;
  CacheUnitWriter none(&empty, &attrs);
  // Having no rows is a success that writes no section, not even an empty frame.
  EXPECT_TRUE(none.write());
  EXPECT_EQ(empty.str(), "");

  putAttr(attrs, "unit", "[bare]", "", {}, {}, ATTR_HOLD_APPEND);
  // A row is written as key, "=", first string, value, so this one becomes [km]=1000[m]. The bare
  // row has neither string nor value and prints its key alone.
  putAttr(attrs, "unit", "[km]", "[m]", {"1000"}, {}, ATTR_HOLD_APPEND);
  std::ostringstream out;
  CacheUnitWriter writer(&out, &attrs);
  EXPECT_TRUE(writer.write());
  EXPECT_EQ(out.str(), "\\begin{unit}\n[bare]\n[km]=1000[m]\n\\end{unit}\n");
}

TEST(DefineWriter, SectionsTypesUnitsAndHelp) {
  writertest::Store s;
  DataAttrCache attrs;
  // The second number of a pair marks a global definition. The writer keeps the order of
  // definition and opens a new section at each change of that mark, so a, b, c and the rest give
  // four sections rather than two.
  s.define({{"a", "int", {0, 1}},
            {"b", "double", {0, 0}},
            {"c", "string", {0, 1}},
            {"sel", "select"},
            {"sel2", "select"},
            {"st", "~"},
            {"st.v[]", "double"},
            {"st.in", "~"},
            {"st.in.k", "KEY"},
            {"ptr", "*"}});
  DefineTable* b = s.def("b");
  b->setUnit("m/s", true);
  // The first help text stays on the line of the definition, and the next one goes on an indented
  // line of its own.
  b->setHelp(std::vector<std::string>{"speed", "of light"});
  // The row's value names the definition that the choices belong to. No row names sel2, so it
  // prints its type without a list.
  putAttr(attrs, "select", "choice", "sel", {"x", "y"}, {}, ATTR_HOLD_APPEND);
  std::ostringstream out;
  CacheDefineWriter writer(&out, &s.defs, &attrs);
  ASSERT_TRUE(writer.write(nullptr));
  EXPECT_EQ(out.str(),
            "\\begin{global_def}\na:int\n\\end{global_def}\n"
            "\\begin{def}\nb:double [m/s] \"speed\"\n  \"of light\"\n\\end{def}\n"
            "\\begin{global_def}\nc:string\n\\end{global_def}\n"
            "\\begin{def}\nsel:select{\"x\",\"y\"}\nsel2:select\nst:{\n  v[]:double\n  in:{\n    k:KEY\n  }\n}\n"
            "ptr:<*>\n\\end{def}\n");

  std::ostringstream part;
  CacheDefineWriter children(&part, &s.defs, &attrs);
  // Given a name, the writer puts out what lies below it without the line of st itself. The
  // children keep the indentation they have inside st.
  ASSERT_TRUE(children.write("st"));
  EXPECT_EQ(part.str(), "\\begin{def}\n  v[]:double\n  in:{\n    k:KEY\n  }\n\\end{def}\n");
  EXPECT_FALSE(children.write("b"));  // no children
  CacheDefineWriter unbound;
  EXPECT_FALSE(unbound.write(nullptr));
}

TEST(DefineWriter, NamedClasses) {
  writertest::Store s;
  // The first number of the pair marks a class. p is given twice, by its class name and then as an
  // expanded structure, but it is written once as p:Point, without repeating the members.
  s.define({{"Point", "~", {1, 0}}, {"Point.x", "int"}, {"p", "Point"}, {"p", "~"}, {"p.x", "int"}});
  std::ostringstream out;
  CacheDefineWriter writer(&out, &s.defs, nullptr);
  ASSERT_TRUE(writer.write(nullptr));
  EXPECT_EQ(out.str(), "\\begin{def}\nclass Point:{\n  x:int\n}\np:Point\n\\end{def}\n");
}
