// ZELManager end to end on small text files: opening and making files, header texts, scalar and
// array values, records, the cursor, saving and reopening.
#include "zel/api/zel_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "api_files.h"

namespace {

using ZError = ZELManager::ZELManagerException;

// Drives ZELManager through whole sessions on files in the fixture's folder. A typical test
// changes values in an inner scope, calls write, lets the manager go and reopens the file, so that
// the later checks see what was stored and not what was in memory. Without write the changes are
// lost with the manager. Values are looked up in the record shown, with the common part, record
// -1, beneath it.
class ApiManager : public ApiFiles {};

TEST_F(ApiManager, OpensAtTheCommonPartWithHeaderTexts) {
  const std::string file = sample("sample.zel");
  // Both open modes must show the same state, and each manager is gone before the next one opens
  // the file.
  for (int mode : {0, 2}) {
    ZELManager z(file, mode);
    EXPECT_EQ(z.currentRecord(), -1);
    EXPECT_EQ(z.getRecLabel(), "");
    EXPECT_EQ(z.tell(), "");
    EXPECT_EQ(z.totalRecord(), 3u);
    EXPECT_EQ(z.getEngineType(), "flowsim");
    EXPECT_EQ(z.getEngineVersion(), "v2.1");
    EXPECT_EQ(z.getIOType(), "IN");
    EXPECT_EQ(z.getProjectName(), "demo");
    EXPECT_EQ(z.getComment(), "sample file");
    EXPECT_EQ(z.getAction(), "none");
  }
}

TEST_F(ApiManager, MissingFileIsAUserError) {
  const std::string file = path("absent.zel");
  try {
    ZELManager z(file, 0);
    FAIL() << "opened a missing file";
  } catch (const ZError& e) {
    // The parser's message carries the path exactly as it was passed in, after a fixed first line
    // for user errors.
    EXPECT_EQ(std::string(e.what()),
              "user error found. Please check your input data.:\nZELparser:" + file + " file not found.");
  }
}

TEST_F(ApiManager, NewFileIncludesTheDefinitionFile) {
  sample("defs.zel");
  // The output name is already taken, which shows that opening a new file does not touch the old
  // contents before write.
  const std::string out = write("out.zel", "old contents that stay until the new file is saved\n");
  {
    // With false as the last argument, the second names a definition file to include. With true,
    // as in the copy test below, it names a file whose contents are taken over.
    ZELManager z(out, "defs.zel", false);  // found beside the new file
    EXPECT_EQ(read(out), "old contents that stay until the new file is saved\n");
    EXPECT_EQ(z.getIOType(), "OUT");
    EXPECT_TRUE(z.put("mesh.NX", 16));
    EXPECT_TRUE(z.write());
    // Searching backwards from position 0 can match only at the start, so this tests that the file
    // begins with the include line.
    EXPECT_EQ(read(out).rfind("\\include{\"defs.zel\"}\n", 0), 0u);
  }
  ZELManager again(out, 2);
  EXPECT_EQ(again.intValue("mesh.NX"), 16);
  // Nothing but the files themselves is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 2);
}

TEST_F(ApiManager, NewFileNeverSavedLeavesTheOldFile) {
  sample("defs.zel");
  const std::string out = write("out.zel", "old\n");
  {
    ZELManager z(out, "defs.zel", false);
    EXPECT_TRUE(z.put("mesh.NX", 16));
  }
  EXPECT_EQ(read(out), "old\n");
  // The two entries are defs.zel and out.zel. A working file left behind by the unsaved manager
  // would make three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 2);
  {
    // The name is new this time, so dropping the manager unsaved must leave no file at all.
    ZELManager z(path("fresh.zel"), "defs.zel", false);
  }
  EXPECT_FALSE(std::filesystem::exists(path("fresh.zel")));
}

TEST_F(ApiManager, CopiedFileHoldsTheSourceContents) {
  const std::string source = sample("sample.zel");
  const std::string copy = path("copy.zel");
  {
    // No write follows: the copied contents must reach the new file without one, as the reopening
    // below relies on it.
    ZELManager z(copy, source, true);
    EXPECT_EQ(z.intValue("count"), 3);
    EXPECT_EQ(z.totalRecord(), 3u);
  }
  ZELManager again(copy, 0);
  EXPECT_EQ(again.stringValue("name"), "alpha");
}

TEST_F(ApiManager, ScalarReadsByType) {
  ZELManager z(sample("sample.zel"), 0);
  EXPECT_EQ(z.intValue("count"), 3);
  EXPECT_EQ(z.shortValue("small"), -2);
  // The same stored short can be read as an int, unlike the mix of int and double refused further
  // down.
  EXPECT_EQ(z.intValue("small"), -2);
  EXPECT_EQ(z.longValue("big"), 70000L);
  EXPECT_DOUBLE_EQ(z.doubleValue("length"), 1.5);
  EXPECT_FLOAT_EQ(z.floatValue("ratio"), 0.25f);
  EXPECT_EQ(z.stringValue("name"), "alpha");
  EXPECT_DOUBLE_EQ(z.doubleValue("P[1].R.y"), 3.5);
  EXPECT_EQ(z.intValue("P[2].id"), 9);

  // A stored double is no int and a stored int no double.
  int i = -7;
  // The target starts at -7 so that a refused read which still wrote something, even a zero, would
  // show.
  EXPECT_FALSE(z.get("length", i));
  EXPECT_EQ(i, -7);
  double d = -7;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(z.get("count", d));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Location Error:count\n");
  EXPECT_EQ(d, -7);
}

TEST_F(ApiManager, MissesAreFalseAndOnlyTheDoubleReadReports) {
  ZELManager z(sample("sample.zel"), 0);
  ::testing::internal::CaptureStderr();
  // The targets hold recognisable values before the reads, since a miss must leave them as they
  // are.
  float f = 4;
  int i = 4;
  std::string s = "kept";
  EXPECT_FALSE(z.get("nothing.here", f));
  EXPECT_FALSE(z.get("nothing.here", i));
  EXPECT_FALSE(z.get("nothing.here", s));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(f, 4);
  EXPECT_EQ(s, "kept");
  // The value form has no result flag: a missing string comes back empty and cannot be told from a
  // stored empty one.
  EXPECT_EQ(z.stringValue("nothing.here"), "");

  double d = 4;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(z.get(Location("nothing[3].here"), d));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Location Error:nothing[3].here\n");
  EXPECT_EQ(d, 4);

  // Too few subscripts for the definition, as a location or as a path text with an open pair.
  Location open;
  // The text is put straight into the member, leaving the subscript of P open, so no single
  // element is named.
  open.path = "P[].R.x";
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(z.get(open, d));
  EXPECT_FALSE(z.get("P[].R.x", d));
  EXPECT_FALSE(z.put("P[].R.x", 2.5));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(d, 4);
  // The same member with its subscript filled in is read, so the refusals above came from the open
  // pair and not from a missing value.
  EXPECT_TRUE(z.get("P[0].R.x", d));
  EXPECT_DOUBLE_EQ(d, 0.5);
}

// A value emptied in the file ("{}" in a list of structures or for a member) is no value: every
// typed get is false and leaves its target, as for a value the file does not hold.
TEST_F(ApiManager, EmptiedValuesAreFalse) {
  // S[1] and S[3] are emptied whole. In V, element 0 has an emptied p but q is 2, element 1 has
  // p.x 0.5 and q 5, and element 2 is emptied whole.
  const std::string file = write("emptied.zel",
                                 "\\begin{def}\nS[]: {n: int r: double w: string}\nV[]: {p: {x: double} q: int}\n"
                                 "\\end{def}\n\\begin{data}\nS[]: [{1 1.5 \"a\"}{}{3 3.5 \"c\"}{}]\n"
                                 "V[]: [{{}2}{{0.5}5}{}]\n\\end{data}\n");
  int n = -1;
  double r = -1;
  float f = -1;
  std::string w = "kept";
  ZELManager z(file, 0);
  // An emptied element counts, the last one too.
  EXPECT_EQ(z.size("S[]"), 4u);
  EXPECT_EQ(z.size("V[]"), 3u);
  EXPECT_FALSE(z.get("S[3].n", n));
  EXPECT_FALSE(z.get("V[2].q", n));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(z.get("S[1].n", n));
  // Of the five reads in this group the two into a double report, giving two lines of text. The
  // float read of the same member stays silent.
  EXPECT_FALSE(z.get("S[1].r", r));
  EXPECT_FALSE(z.get("S[1].r", f));
  EXPECT_FALSE(z.get("S[1].w", w));
  EXPECT_FALSE(z.get("V[0].p.x", r));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Location Error:S[1].r\nLocation Error:V[0].p.x\n");
  EXPECT_EQ(n, -1);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(f, -1);
  EXPECT_EQ(w, "kept");
  EXPECT_TRUE(z.get("S[2].n", n));
  EXPECT_EQ(n, 3);
  // Emptying p does not reach its sibling: V[0].q is still read as 2.
  EXPECT_TRUE(z.get("V[0].q", n));
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(z.get("V[1].p.x", r));
  EXPECT_EQ(r, 0.5);
}

TEST_F(ApiManager, GivenIndexWinsOverTheText) {
  ZELManager z(sample("sample.zel"), 0);
  double d = 0;
  // The index 2 replaces the 0 written in the text, so this reads P[2].R.x, 4.5. The next read
  // without an index gives P[0].R.x, 0.5, so the index does not carry over.
  EXPECT_TRUE(z.get("P[0].R.x", d, INDEX(2)));
  EXPECT_DOUBLE_EQ(d, 4.5);
  EXPECT_TRUE(z.get("P[0].R.x", d));
  EXPECT_DOUBLE_EQ(d, 0.5);
}

TEST_F(ApiManager, PutsStoreEveryTypeAndSurviveSaving) {
  const std::string file = sample("sample.zel");
  {
    ZELManager z(file, 0);
    EXPECT_TRUE(z.put("count", 42));
    EXPECT_TRUE(z.put("small", static_cast<short>(-9)));
    EXPECT_TRUE(z.put("big", 123456L));
    EXPECT_TRUE(z.put("length", 2.75));
    EXPECT_TRUE(z.put("ratio", 0.5f));
    EXPECT_TRUE(z.put("name", std::string("beta gamma")));
    EXPECT_TRUE(z.put(Location("P[1].R.x"), 9.25));
    // A refused put must not spoil the session: the later puts and the write still succeed.
    EXPECT_FALSE(z.put("nothing.here", 1.0));
    Location open;
    open.path = "P[].id";
    EXPECT_FALSE(z.put(open, 1));  // a subscript short
    // A float may be put into a member stored as a double. The value goes back to 2.75 afterwards
    // because the reopened file is checked for it.
    EXPECT_TRUE(z.put("length", 1.0f));
    EXPECT_DOUBLE_EQ(z.doubleValue("length"), 1.0);
    EXPECT_TRUE(z.put("length", 2.75));
    EXPECT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  EXPECT_EQ(z.intValue("count"), 42);
  EXPECT_EQ(z.shortValue("small"), -9);
  EXPECT_EQ(z.longValue("big"), 123456L);
  EXPECT_DOUBLE_EQ(z.doubleValue("length"), 2.75);
  EXPECT_FLOAT_EQ(z.floatValue("ratio"), 0.5f);
  EXPECT_EQ(z.stringValue("name"), "beta gamma");
  EXPECT_DOUBLE_EQ(z.doubleValue("P[1].R.x"), 9.25);
  EXPECT_EQ(z.totalRecord(), 3u);
  // Record 2 was not edited, so its t of 12 shows that saving the common part carried the records
  // along.
  z.jump(2);
  EXPECT_EQ(z.intValue("t"), 12);
}

TEST_F(ApiManager, DeletingWithoutWriteDiscardsChanges) {
  const std::string file = sample("sample.zel");
  const std::string before = read(file);
  {
    ZELManager z(file, 0);
    z.put("count", 99);
    z.setEngineName("other");
    // The change is visible in the manager at once, which makes the unchanged file below proof
    // that nothing was saved on the way out.
    EXPECT_EQ(z.getEngineType(), "other");
  }
  EXPECT_EQ(read(file), before);
}

TEST_F(ApiManager, HeaderChangesReachTheFileAtWrite) {
  const std::string file = sample("sample.zel");
  {
    ZELManager z(file, 0);
    z.setProjectName("renamed");
    z.setComment("two words");
    EXPECT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  EXPECT_EQ(z.getProjectName(), "renamed");
  EXPECT_EQ(z.getComment(), "two words");
  EXPECT_EQ(z.getEngineType(), "flowsim");
}

TEST_F(ApiManager, Compatibility) {
  ZELManager z(sample("sample.zel"), 0);  // EngineType "flowsim", EngineVersion "v2.1"
  // The first text is compared with the engine version and the second with the engine type, each
  // as a leading part. Against "v2.1", "v2" passes and "2.1" fails; against "flowsim", "flow"
  // passes, while "sim" and the longer "flowsimX" fail. An empty text matches.
  struct Case {
    const char* first;
    const char* second;
    bool expected;
  };
  for (const Case& c :
       {Case{"", "", true}, Case{"", "flow", true}, Case{"", "sim", false}, Case{"", "x", false},
        Case{"v2.1", "flowsim", true}, Case{"v2", "", true}, Case{"2.1", "", false}, Case{"v2.1", "flowsimX", false}}) {
    EXPECT_EQ(z.isCompatible(c.first, c.second), c.expected) << c.first << " / " << c.second;
  }
}

TEST_F(ApiManager, RecordMoves) {
  ZELManager z(sample("sample.zel"), 0);
  // From the common part this does not step to record 0; the first record has to be reached with
  // jump.
  EXPECT_FALSE(z.nextRecord());  // common part shown
  EXPECT_EQ(z.currentRecord(), -1);
  EXPECT_TRUE(z.jump(0));
  EXPECT_EQ(z.intValue("t"), 10);
  EXPECT_EQ(z.intValue("count"), 3);  // common part under the record
  EXPECT_TRUE(z.nextRecord());
  EXPECT_EQ(z.currentRecord(), 1);
  EXPECT_EQ(z.getRecLabel(), "run#1");
  EXPECT_TRUE(z.jump(2));
  // At the last record the move is refused and the position stays at 2.
  EXPECT_FALSE(z.nextRecord());
  EXPECT_EQ(z.currentRecord(), 2);
  EXPECT_TRUE(z.jump(std::string("run#0")));
  EXPECT_EQ(z.currentRecord(), 0);
  EXPECT_TRUE(z.jump(-1));
  EXPECT_EQ(z.currentRecord(), -1);
  EXPECT_EQ(z.tell(), "");
  int t = 0;
  // t belongs to the records, so it can no longer be read once the common part is shown again.
  EXPECT_FALSE(z.get("t", t));
}

TEST_F(ApiManager, JumpPastTheLastRecordClosesTheFile) {
  const std::string file = sample("sample.zel");
  ZELManager z(file, 0);
  try {
    // Records count from 0, so with three of them 3 is the first number out of range.
    z.jump(3);
    FAIL();
  } catch (const ZError& e) {
    EXPECT_EQ(std::string(e.what()),
              "user error found. Please check your input data.:\nZELparser:" + file + ": Record number is wrong.");
  }
  EXPECT_THROW(z.jump(0), std::exception);
  // Even the common part is unreadable after the failed jump: the manager cannot be used further
  // and a new one is needed.
  EXPECT_THROW(z.intValue("count"), ZError);
}

TEST_F(ApiManager, NewRecordsAreNamedAndSaved) {
  const std::string file = sample("sample.zel");
  {
    ZELManager z(file, 0);
    // Kept as a reference on purpose: the label is shared between calls, so a caller who needs it
    // past the next newRecord must copy it.
    const std::string& first = z.newRecord();
    EXPECT_EQ(first, "#3");
    EXPECT_EQ(z.currentRecord(), 3);
    EXPECT_EQ(z.totalRecord(), 4u);
    EXPECT_TRUE(z.put("t", 13));
    EXPECT_EQ(z.newRecord(), "#4");
    EXPECT_EQ(first, "#4");  // one static label
    EXPECT_TRUE(z.put("t", 14));
    // The number is the count of records before the call, five here, whatever base text is given.
    EXPECT_EQ(z.newRecord(std::string("step")), "step#5");
    EXPECT_TRUE(z.put("t", 15));
    EXPECT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  EXPECT_EQ(z.totalRecord(), 6u);
  for (int r = 0; r < 6; ++r) {
    z.jump(r);
    // Records 0 to 2 come from the sample with 10 to 12, and the three appended ones carry on with
    // 13 to 15.
    EXPECT_EQ(z.intValue("t"), 10 + r) << r;
  }
  z.jump(std::string("#4"));
  EXPECT_EQ(z.currentRecord(), 4);
}

TEST_F(ApiManager, NewRecordTakesTheShownLabelsBase) {
  ZELManager z(sample("sample.zel"), 0);
  z.jump(1);
  // The base "run" comes from the shown label "run#1". The number is the record count, 3, and not
  // the shown number plus one.
  EXPECT_EQ(z.newRecord(), "run#3");
  EXPECT_EQ(z.getRecLabel(), "run#3");
}

TEST_F(ApiManager, RecordLabelCanBeChanged) {
  const std::string file = sample("sample.zel");
  {
    ZELManager z(file, 0);
    z.jump(1);
    z.setRecLabel("middle");
    EXPECT_EQ(z.getRecLabel(), "middle");
    EXPECT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  // The new label must also work as a jump target after reopening, and still lead to the record
  // holding t 11.
  EXPECT_TRUE(z.jump(std::string("middle")));
  EXPECT_EQ(z.intValue("t"), 11);
}

TEST_F(ApiManager, CursorSeekTypeNextAndSize) {
  ZELManager z(sample("sample.zel"), 0);
  // Nothing has been sought yet, so the cursor has no path and therefore no type.
  EXPECT_EQ(z.type(), "TypeNotFound");
  EXPECT_FALSE(z.seek("nothing.here"));
  EXPECT_TRUE(z.seek("P[1].R.x"));
  EXPECT_EQ(z.tell(), "P[1].R.x");
  EXPECT_EQ(z.type(), "double");
  EXPECT_TRUE(z.seek("P[7]"));  // past the stored end: only the path is checked
  EXPECT_EQ(z.tell(), "P[7]");
  EXPECT_TRUE(z.seek("values[]"));
  // From an open pair the first step lands on subscript 0, and each further step adds one.
  EXPECT_TRUE(z.next());
  EXPECT_EQ(z.tell(), "values[0]");
  EXPECT_TRUE(z.next());
  EXPECT_EQ(z.tell(), "values[1]");
  // Without an argument the size is that of the array the cursor stands in, here three although
  // the cursor is at element 1.
  EXPECT_EQ(z.size(), 3u);

  EXPECT_EQ(z.size("values[]"), 3u);
  // A subscript in the path does not narrow the count: the whole array is measured.
  EXPECT_EQ(z.size("values[2]"), 3u);
  EXPECT_EQ(z.size("P[]"), 3u);
  EXPECT_EQ(z.size("words[]"), 2u);
  EXPECT_EQ(z.size("nothing[]"), 0u);
  try {
    // An unknown name counts as zero elements, but a known value that is no array is an error.
    z.size("count");
    FAIL();
  } catch (const ZError& e) {
    EXPECT_STREQ(e.what(), "illegal use of Location:count");
  }
  z.seek("count");
  // Here the location error itself comes out, not the manager's exception as with size, and the
  // cursor keeps its place.
  EXPECT_THROW(z.next(), Location::LocationException);
  EXPECT_EQ(z.tell(), "count");
}

TEST_F(ApiManager, ArrayReads) {
  ZELManager z(sample("sample.zel"), 0);
  std::vector<double> values = {-1, -2};
  // Reading into a vector appends: the two values already there stay in front of the three stored
  // ones. Clear the vector first to get the array alone.
  EXPECT_TRUE(z.getArray("values[]", values));
  EXPECT_EQ(values, (std::vector<double>{-1, -2, 1, 2, 3}));

  int buffer[4] = {0, 0, 0, 99};
  // The subscript 2 does not set a start: reading begins at element 0, so buffer[0] is 4. The 99
  // in the fourth slot shows that three ints write three slots.
  EXPECT_TRUE(z.getArray("ints[2]", buffer));
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[2], 6);
  EXPECT_EQ(buffer[3], 99);

  EXPECT_EQ(z.stringArray("words[]"), (std::vector<std::string>{"a", "b"}));
  std::vector<double> untouched = {5};
  EXPECT_FALSE(z.getArray("nothing[]", untouched));
  EXPECT_EQ(untouched, std::vector<double>{5});
  EXPECT_TRUE(z.doubleArray("nothing[]").empty());

  // The reference leads to a result that the next intArray call reuses, so the second call empties
  // what first refers to. Copy the vector to keep it.
  const std::vector<int>& first = z.intArray("ints[]");
  EXPECT_EQ(first, (std::vector<int>{4, 5, 6}));
  z.intArray("P[]");  // not an int array: no elements
  EXPECT_TRUE(first.empty());

  try {
    std::vector<double> v;
    z.getArray("length", v);
    FAIL();
  } catch (const ZError& e) {
    EXPECT_STREQ(e.what(), "illegal use of Location:length");
  }
}

TEST_F(ApiManager, ArrayWritesReplaceTheContents) {
  const std::string file = sample("sample.zel");
  {
    ZELManager z(file, 0);
    EXPECT_TRUE(z.putArray("values[]", std::vector<double>{7, 8}));
    EXPECT_EQ(z.doubleArray("values[]"), (std::vector<double>{7, 8}));
    // Five values over three stored ones cover growth, as the two doubles above cover shrinking:
    // no old tail may remain.
    EXPECT_TRUE(z.putArray("ints[]", std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(z.intArray("ints[]"), (std::vector<int>{1, 2, 3, 4, 5}));
    // An empty vector is a valid write that leaves the array with no elements, which differs from
    // the refusal for an unknown name.
    EXPECT_TRUE(z.putArray("words[]", std::vector<std::string>{}));
    EXPECT_EQ(z.size("words[]"), 0u);
    EXPECT_FALSE(z.putArray("nothing[]", std::vector<int>{1}));
    EXPECT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  EXPECT_EQ(z.doubleArray("values[]"), (std::vector<double>{7, 8}));
  EXPECT_EQ(z.intArray("ints[]"), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(z.stringArray("words[]").empty());
}

TEST_F(ApiManager, ArrayWriteFromAGivenSubscript) {
  ZELManager z(sample("sample.zel"), 0);
  // Writing starts after the given subscript: with 1, elements 0 and 1 keep 4 and 5, and 50 takes
  // the place of the 6 at subscript 2.
  EXPECT_TRUE(z.putArray(Location("ints[]", INDEX(1)), std::vector<int>{50}));
  EXPECT_EQ(z.intArray("ints[]"), (std::vector<int>{4, 5, 50}));
}

TEST_F(ApiManager, NewFileRecordsHoldParticles) {
  sample("defs.zel");
  const std::string out = path("out.zel");
  {
    ZELManager z(out, "defs.zel", false);
    EXPECT_TRUE(z.put("mesh.NX", 32));  // common part, before the first record
    for (int snapshot = 0; snapshot < 2; ++snapshot) {
      // From here on the puts go into the new record, which is why mesh.NX had to be set before
      // the loop.
      z.newRecord();
      EXPECT_TRUE(z.put("E", 1.0));
      EXPECT_TRUE(z.put("t", snapshot * 10));
      for (unsigned int p = 0; p < 2; ++p) {
        // The index fills the open pair and sub appends the member, so p of 1 addresses R[1].x,
        // R[1].y and R[1].z.
        const Location r("R[]", INDEX(p));
        for (const char* member : {"x", "y", "z"}) EXPECT_TRUE(z.put(r.sub(member), 0.5 + p + snapshot));
      }
    }
    EXPECT_TRUE(z.write());
  }
  {
    ZELManager z(out, 2);
    EXPECT_EQ(z.totalRecord(), 2u);
    EXPECT_EQ(z.intValue("mesh.NX"), 32);
    z.jump(1);
    EXPECT_EQ(z.getRecLabel(), "#1");
    EXPECT_EQ(z.intValue("t"), 10);
    // Particle 1 of snapshot 1 was stored as 0.5 + 1 + 1.
    EXPECT_DOUBLE_EQ(z.doubleValue("R[1].x"), 2.5);
    EXPECT_EQ(z.size("R[]"), 2u);

    // A resumed run reopens the output and appends after the records it holds.
    EXPECT_EQ(z.newRecord(), "#2");
    EXPECT_TRUE(z.put("t", 20));
    EXPECT_TRUE(z.write());
  }
  ZELManager z(out, 0);
  EXPECT_EQ(z.totalRecord(), 3u);
  EXPECT_EQ(z.intValue("mesh.NX"), 32);
  for (int r = 0; r < 3; ++r) {
    z.jump(r);
    EXPECT_EQ(z.intValue("t"), 10 * r) << r;
  }
}

// Records deleted from the end and saved, or cut back in place (as a resume does: the same file, no
// copy, at once), leave the file as it was before they were appended, byte for byte, so that
// appending them again gives the same file. A file with unsaved changes is not cut.
TEST_F(ApiManager, RecordsDeletedFromTheEndLeaveTheFileAsBeforeTheirAppend) {
  sample("defs.zel");
  const std::string out = path("out.zel");
  // Indexed by record count, so texts[first] is what the file must equal once records from first
  // on are gone.
  std::vector<std::string> texts;  // the file after 0, 1, 2, 3 records
  {
    ZELManager z(out, "defs.zel", false);
    EXPECT_TRUE(z.put("mesh.NX", 32));
    EXPECT_TRUE(z.write());
    texts.push_back(read(out));
    for (int t = 0; t < 3; ++t) {
      z.newRecord();
      EXPECT_TRUE(z.put("t", t));
      EXPECT_TRUE(z.write());
      texts.push_back(read(out));
    }
  }
  // Tells a file changed in place from one replaced under the same name, which the contents alone
  // could not show.
  auto inode = [&] {
    struct stat info {};
    stat(out.c_str(), &info);
    return info.st_ino;
  };
  // Each pass ends with all three records appended again, so the next one starts from the same
  // file.
  for (const bool cut : {false, true}) {
    for (int first : {2, 0}) {
      const ino_t before = inode();
      {
        ZELManager z(out, 2);
        // Record 3 does not exist, so there is nothing to remove and both calls return false.
        EXPECT_FALSE(cut ? z.cutRecordsFrom(3) : z.deleteRecordsFrom(3));
        // Shows a record that is about to go. The position must then fall back to the last one
        // left: 1 when two remain, or -1, the common part, when none do.
        z.jump(2);
        EXPECT_TRUE(cut ? z.cutRecordsFrom(first) : z.deleteRecordsFrom(first));
        EXPECT_EQ(z.totalRecord(), static_cast<unsigned>(first));
        EXPECT_EQ(z.currentRecord(), first - 1);
        // Deleting takes effect in the file at write, while a cut has already changed it by the
        // time the call returns.
        if (!cut) {
          EXPECT_TRUE(z.write());
        }
        EXPECT_EQ(read(out), texts[first]) << first << " " << cut;
        if (cut) {
          EXPECT_EQ(inode(), before) << first;
        }
        // The same manager goes on appending, so its own idea of where the file ends must have
        // followed the removal.
        for (int t = first; t < 3; ++t) {
          z.newRecord();
          EXPECT_TRUE(z.put("t", t));
          EXPECT_TRUE(z.write());
        }
      }
      EXPECT_EQ(read(out), texts[3]) << first << " " << cut;
    }
  }
  ZELManager z(out, 2);
  EXPECT_TRUE(z.put("mesh.NX", 64));
  // The unsaved mesh.NX blocks the cut. The count stays at three and the file keeps its bytes,
  // since the put is never written.
  EXPECT_FALSE(z.cutRecordsFrom(1));
  EXPECT_EQ(z.totalRecord(), 3u);
  EXPECT_EQ(read(out), texts[3]);
}

// A common part saved again over records keeps the file's layout: the file is the one written with
// that common part from the start.
TEST_F(ApiManager, CommonPartSavedAgainKeepsTheLayout) {
  sample("defs.zel");
  // Saves after the common part and after each record, so both files are built by the same steps
  // and differ in mesh.NX alone.
  auto make = [&](const std::string& name, int nx) {
    ZELManager z(path(name), "defs.zel", false);
    EXPECT_TRUE(z.put("mesh.NX", nx));
    EXPECT_TRUE(z.write());
    for (int t = 0; t < 2; ++t) {
      z.newRecord();
      EXPECT_TRUE(z.put("t", t));
      EXPECT_TRUE(z.write());
    }
  };
  make("edited.zel", 32);
  make("straight.zel", 64);
  {
    ZELManager z(path("edited.zel"), 2);
    EXPECT_TRUE(z.put("mesh.NX", 64));
    EXPECT_TRUE(z.write());
  }
  // A comparison of whole files also catches shifted or reordered records, which reading the
  // values back could miss.
  EXPECT_EQ(read(path("edited.zel")), read(path("straight.zel")));
}

TEST_F(ApiManager, FileWithoutRecords) {
  ZELManager z(sample("defs.zel"), 0);
  EXPECT_EQ(z.totalRecord(), 0u);
  EXPECT_FALSE(z.nextRecord());
  // With no records the numbering starts at 0, and the new record is shown straight away.
  EXPECT_EQ(z.newRecord(std::string("step")), "step#0");
  EXPECT_EQ(z.currentRecord(), 0);
}

}  // namespace
