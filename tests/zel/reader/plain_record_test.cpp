// A record read on its own, read both ways: by the plain-line reader where it takes the record, and
// by the full parse. Every record of the table gives the same result, message and values both ways;
// the plain reader takes exactly the rows marked plain, and leaves nothing stored where it does not.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/zel/reader/reader_fixture.h"
#include "zel/reader/plain_record.h"

namespace {

const char* kDefs =
    "\\begin{global_def}\ng:int\n\\end{global_def}\n"
    "\\begin{def}\n"
    "n:int\ns:short\nE:double\nf:float\nname:string\n"
    "v[]:double\niv[]:int\nnames[]:string\nfix[2]:double\n"
    "P[]:{R:{x:double y:double z:double} v:{x:double y:double z:double}}\n"
    "q:{a:int b:double c:string}\n"
    "m[][]:int\n"
    "\\end{def}\n";

struct Probe {
  const char* path;
  std::vector<unsigned> index;
};

// Every place a record of the table may give a value, and one past each row.
const std::vector<Probe> kProbes = {
    {"n", {}},         {"s", {}},         {"E", {}},         {"f", {}},         {"name", {}},
    {"g", {}},         {"v[]", {0}},      {"v[]", {1}},      {"v[]", {2}},      {"v[]", {3}},
    {"iv[]", {0}},     {"iv[]", {1}},     {"iv[]", {2}},     {"iv[]", {3}},     {"names[]", {0}},
    {"names[]", {1}},  {"names[]", {2}},  {"names[]", {3}},  {"fix[]", {0}},    {"fix[]", {2}},
    {"q.a", {}},       {"q.b", {}},       {"q.c", {}},       {"m[][]", {0, 0}}, {"m[][]", {0, 1}},
    {"P[].R.x", {0}},  {"P[].R.y", {0}},  {"P[].R.z", {0}},  {"P[].v.x", {0}},  {"P[].v.y", {0}},
    {"P[].v.z", {0}},  {"P[].R.x", {1}},  {"P[].v.z", {1}},  {"P[].R.x", {2}},
};

struct Case {
  const char* name;
  const char* lines;  // the record's data lines
  bool plain;         // read by the plain-line reader
  const char* atOpen = nullptr;  // the open's refusal of the file, when it refuses it
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"scalars", "n:-42\ns:-32768\nE:1.5\nf:3.25\nname:\"a b,{c}\"\n", true},
    {"a string holding comment marks", "name:\"// a /* b \xC3\xA9\"\nnames[]:[\"*/\",\"#\"]\n", true},
    {"rows", "v[]:[1.0,2.5e-3,-0.0]\niv[]:[1,-2,999999999]\nnames[]:[\"x\",\"\",\"y z\"]\n", true},
    {"structures side by side", "P[]:[{{1.0,2.0,3.0}{4.0,5.0,6.0}}{{7.0,8.0,9.0}{1e300,-2.5,6.02e-23}}]\n", true},
    {"structures with commas", "P[]:[{{1.0,2.0,3.0},{4.0,5.0,6.0}},{{7.0,8.0,9.0},{1.0, 2.0, 3.0}}]\n", true},
    {"a structure and its member", "q:{7,0.5,\"w\"}\nq.a:8\n", true},
    {"blanks after the colon", "E: 2.0\nn:\t0\n", true},
    {"an item given twice", "E:1.0\nE:2.0\nv[]:[1.0,2.0,3.0]\nv[]:[4.0]\n", true},
    {"structures given twice", "P[]:[{{1.0,2.0,3.0}{4.0,5.0,6.0}}{{7.0,8.0,9.0}{1.0,2.0,3.0}}]\nP[]:[{{0.5,0.5,0.5}{0.5,0.5,0.5}}]\n", true},
    {"an empty data section", "", true},
    {"int past its range", "n:2147483648\n", false, "line 21 near \"2147483648\": a number its item can not hold[n]"},
    {"ten digits in range", "n:2147483647\n", false},
    {"short past its range", "s:40000\n", false, "line 21 near \"40000\": a number its item can not hold[s]"},
    {"an octal form", "n:007\n", false},
    {"a hexadecimal form", "n:0x1F\n", false, "line 21 near \"0x1F\": a number its item can not hold[n]"},
    {"a fraction for an int", "n:1.5\n", false, "line 21 near \"1.5\": a number its item can not hold[n]"},
    {"a whole real for an int", "n:2.0\n", false},
    {"an integer for a double", "E:1\n", false},
    {"beyond a float", "f:1e300\n", false, "line 21 near \"1e300\": a number its item can not hold[f]"},
    {"beyond a double", "E:1e999\n", false, "line 21 near \"1e999\": a number its item can not hold[E]"},
    {"a malformed number", "E:1.5x\n", false, "line 21 near \"1.5x\": a number its item can not hold[E]"},
    {"an exponent with no digits", "E:-1.0e\n", false, "line 21 near \"-1.0e\": a number its item can not hold[E]"},
    {"a name for a number", "E:abc\n", false, "line 21 near \"abc\": a number its item can not hold[E]"},
    {"a non-finite word", "E:inf\n", false},
    {"a string for a number", "E:\"1.0\"\n", false, "line 21: a value of another kind than its item[E]"},
    {"a number for a string", "name:5\n", false, "line 21: a value of another kind than its item[name]"},
    {"an escape in a string", "name:\"a\\\"b\"\n", false},
    {"an apostrophe string", "name:'x'\n", false},
    {"a line comment", "E:1.0 // c\n", false},
    {"a block comment", "E:1.0\n/* c */\nn:1\n", false},
    {"a semicolon", "E:1.0;\n", false},
    {"two items on a line", "E:1.0 n:1\n", false},
    {"a blank before the colon", "E :1.0\n", false},
    {"a blank at the line end", "E:1.0 \n", false},
    {"a carriage return", "E:1.0\r\nn:1\r\n", false},
    {"rows of one closed after a blank",
     "v[]:[1.5 ]\niv[]:[-3\t ]\nnames[]:[\"x\" ]\nP[]:[{{1.0,2.0,3.0}{4.0,5.0,6.0}} ]\n", true},
    {"a blank in a row", "v[]:[1.0 2.0]\n", false},
    {"a blank before a comma", "v[]:[1.0 ,2.0]\n", false},
    {"a blank closing a structure", "q:{7,0.5,\"w\" }\n", false},
    {"an empty row", "v[]:[]\n", false},
    {"a comma ending a row", "v[]:[1.0,]\n", false},
    {"two commas", "v[]:[1.0,,2.0]\n", false},
    {"an unclosed row", "v[]:[1.0,2.0\n", false},
    {"too few members", "P[]:[{{1.0,2.0}{4.0,5.0,6.0}}]\n", false},
    {"too many members", "P[]:[{{1.0,2.0,3.0,4.0}{4.0,5.0,6.0}}]\n", false},
    {"an empty element", "P[]:[{}]\n", false},
    {"past a fixed size", "fix[]:[1.0,2.0,3.0]\n", false, "line 21: Data beyond the array size[fix[]]"},
    {"within a fixed size", "fix[]:[1.0,2.0]\n", false},
    {"two array levels", "m[][]:[[1,2]]\n", false},
    {"a member of an array", "P[].R.x:1.0\n", false},
    {"no definition", "E:1.0\nnodef:1.0\n", false, "line 22: No data definition[nodef]"},
    {"a global item", "g:1\nE:1.0\n", false},
    {"a unit", "E:1.0[m]\n", false, "line 21 near \"m\": a number its item can not hold[E]"},
    {"a later failure undoes the earlier lines", "E:1.0\nv[]:[1.0,2.0]\nn:1.5\n", false,
     "line 23 near \"1.5\": a number its item can not hold[n]"},
};

int type_of(ReaderFixture& f, const char* path) {
  DefineTable* d = nullptr;
  f.maker.defineCache->get_def(path, &d, 0x4008);
  return d ? static_cast<int>(d->type) : 0;
}

// A probe's value in the record slot, as text.
std::string probed(ReaderFixture& f, const Probe& probe) {
  bool set = false;
  const CacheUtilCore::CoreCacheUnionType v = f.value(probe.path, probe.index, 1, &set);
  const int type = f.id(probe.path) > 0 ? type_of(f, probe.path) : 0;
  char text[160];
  std::string index;
  for (unsigned i : probe.index) {
    index += '[';
    index += std::to_string(i);
    index += ']';
  }
  if (!set) {
    std::snprintf(text, sizeof text, "%s%s unset", probe.path, index.c_str());
  } else if (type == 8) {
    std::string out = probe.path;
    out += index;
    out += " \"";
    out += v.stringValue ? v.stringValue : "(null)";
    out += '"';
    return out;
  } else if (type >= 5 && type <= 7) {
    std::snprintf(text, sizeof text, "%s%s %a%s", probe.path, index.c_str(), v.doubleValue,
                  std::signbit(v.doubleValue) ? " (negative)" : "");
  } else {
    std::snprintf(text, sizeof text, "%s%s %d", probe.path, index.c_str(), v.intValue);
  }
  return text;
}

// The result and message of a read of the record and every probe's value.
std::string reading(ReaderFixture& f, int result) {
  std::string out = std::to_string(result);
  out += ' ';
  out += f.message;
  for (const Probe& probe : kProbes) {
    out += '\n';
    out += probed(f, probe);
  }
  return out;
}

class PlainRecords : public TempDirTest, public testing::WithParamInterface<Case> {
 protected:
  std::string recordText() const {
    return std::string("\\begin{record}{\"#0\"}\n\\begin{data}\n") + GetParam().lines + "\\end{data}\n\\end{record}\n";
  }
  std::string readBothWays(bool plain) {
    ZELPlainRecord::enabled = plain;
    ReaderFixture f(file);
    EXPECT_EQ(f.open(), 0) << f.message;
    const int result = f.read(1u);
    ZELPlainRecord::enabled = true;
    return reading(f, result);
  }
  std::string file;
};

TEST_P(PlainRecords, ReadTheSameBothWays) {
  file = write("r.zel", std::string(kDefs) + "\n" + recordText());
  if (GetParam().atOpen != nullptr) {
    // No read of the record: the open refuses the file.
    ReaderFixture refused(file);
    EXPECT_EQ(refused.open(), -1);
    EXPECT_NE(refused.message.find(GetParam().atOpen), std::string::npos) << refused.message;
    file = write("r.zel", std::string(kDefs) + "\n");
  } else {
    const std::string full = readBothWays(false);
    const std::string plain = readBothWays(true);
    EXPECT_EQ(plain, full) << GetParam().name;
  }

  // The plain reader alone: it takes the record or stores nothing.
  ReaderFixture f(file);
  ASSERT_EQ(f.open(), 0) << f.message;
  f.maker.clearCache(1, false);
  EXPECT_EQ(ZELPlainRecord::read(&f.maker, recordText()), GetParam().plain) << GetParam().name;
  if (!GetParam().plain) {
    for (const Probe& probe : kProbes) {
      bool set = false;
      f.value(probe.path, probe.index, 1, &set);
      EXPECT_FALSE(set) << GetParam().name << ": " << probe.path;
    }
  }
}

// A head or end mark in any other form than the writer's is the full parse's too.
TEST_F(TempDirTest, RecordMarksOfOtherFormsAreTheFullParses) {
  const std::string body = "\\begin{data}\nE:1.0\n\\end{data}\n";
  const std::vector<std::string> records = {
      "\\begin{record}\n" + body + "\\end{record}\n",
      "\\begin{record}{\"a\" }\n" + body + "\\end{record}\n",
      "\\begin{record}{\"a\"} // c\n" + body + "\\end{record}\n",
      "\\begin{record}{\"a\"}\n\n" + body + "\\end{record}\n",
      "\\begin{record}{\"a\"}\n" + body + "\\end{ record}\n",
      "\\begin{record}{\"a\"}\n\\begin{data}\nE:1.0\n\\end{data}\n\\begin{data}\nn:1\n\\end{data}\n\\end{record}\n",
      "\\begin{record}{\"a\"}\n\\link{\"r1.zel\"}\n\\end{record}\n",
  };
  const std::string file = write("h.zel", kDefs);
  for (const std::string& record : records) {
    ReaderFixture f(file);
    ASSERT_EQ(f.open(), 0) << f.message;
    f.maker.clearCache(1, false);
    EXPECT_FALSE(ZELPlainRecord::read(&f.maker, record)) << record;
    bool set = false;
    f.value("E", {}, 1, &set);
    EXPECT_FALSE(set) << record;
  }
}

// Records read one after another on one reader: a record shows its own values and none of the
// record read before it, whichever items and array lengths each gives and whichever way (plain
// lines or the full parse) read it; each reading equals that of the record read alone.
TEST_F(TempDirTest, ARecordShowsNoneOfTheRecordBefore) {
  const char* const records[] = {
      // every item: scalars, rows, a structure, structures in a row, a fixed size and two levels
      "n:-4\ns:7\nE:1.5\nf:0.25\nname:\"a\"\nv[]:[1.0,2.0,3.0,4.0]\niv[]:[1,2,3,4]\nnames[]:[\"p\",\"q\",\"r\",\"s\"]\n"
      "fix[]:[1.0,2.0]\nq:{7,0.5,\"w\"}\nm[][]:[[1,2]]\n"
      "P[]:[{{1.0,2.0,3.0}{4.0,5.0,6.0}}{{7.0,8.0,9.0}{1.0,2.0,3.0}}{{0.5,0.5,0.5}{0.5,0.5,0.5}}]\n",
      "n:1\n",
      "",
      // shorter rows, a member alone
      "v[]:[9.0]\niv[]:[-9 ]\nnames[]:[\"z\"]\nP[]:[{{2.0,2.0,2.0}{3.0,3.0,3.0}}]\nq.b:2.5\n",
      // the same items by the full parse (a comment makes the record its)
      "E:2.5 // c\nv[]:[5.0,6.0]\nnames[]:[\"y\",\"x\"]\nP[]:[{{1.0,1.0,1.0}{1.0,1.0,1.0}}]\n",
      "name:\"b\"\nf:0.5\ns:-1\n",
  };
  const std::size_t count = sizeof records / sizeof records[0];
  std::string text = std::string(kDefs) + "\n";
  for (std::size_t r = 0; r < count; ++r) {
    text += "\\begin{record}{\"#" + std::to_string(r) + "\"}\n\\begin{data}\n" + records[r] +
            "\\end{data}\n\\end{record}\n";
  }
  const std::string file = write("seq.zel", text);
  std::vector<std::string> alone;
  for (unsigned r = 1; r <= count; ++r) {
    ReaderFixture f(file);
    EXPECT_EQ(f.open(), 0) << f.message;
    alone.push_back(reading(f, f.read(r)));
  }
  // Every record after every other, and each again after itself read twice over.
  ReaderFixture f(file);
  ASSERT_EQ(f.open(), 0) << f.message;
  for (unsigned before = 1; before <= count; ++before) {
    for (unsigned r = 1; r <= count; ++r) {
      if (r == before) continue;
      ASSERT_EQ(f.read(before), 0) << f.message;
      EXPECT_EQ(reading(f, f.read(r)), alone[r - 1]) << "record " << r << " after " << before;
    }
  }
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Records, PlainRecords, testing::ValuesIn(kCases), caseName);

}  // namespace
