// Saving: the quick append, the whole-file merge in place and to another file, the append-only
// path, the record search, and the export manager's naming and record pieces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "stream_fixture.h"
#include "writer_fixture.h"
#include "zel/define/data_attr.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/stream/cache_export_manager.h"
#include "zel/stream/divided_records.h"

namespace {

// One record as the writer lays it out, with its leading blank line: six line breaks in all, which
// the line counts of the append tests rely on.
std::string recordText(const std::string& label, int value) {
  return std::string("\n\\begin{record}{\"") + label + "\"}\n\\begin{data}\nt:" + std::to_string(value) +
         "\n\\end{data}\n\\end{record}\n";
}

const char kHead[] = "\\begin{def}\nt:int\n\\end{def}\n\\begin{data}\nt:1\n\\end{data}\n";

// An open data file of n records labelled r1..rn holding t = 10, 20, ..., as the reader leaves it.
struct SavedFile {
  // Brings the store to the state after a read without running the reader: a text of n records on
  // disk, the same records registered by number and label, and the end of the file noted. Line and
  // offset of each record stay 0, so saves cannot take positions from the index.
  explicit SavedFile(unsigned n, const std::string& head = kHead) {
    std::string text = head;
    for (unsigned r = 1; r <= n; ++r) text += recordText(std::string("r") + std::to_string(r), static_cast<int>(r) * 10);
    data = dir.file("data.zel", text);
    store.define({{"t", "int"}});
    EXPECT_TRUE(store.fsm.setFile(data.c_str(), 0));
    for (unsigned r = 1; r <= n; ++r) {
      const std::string label = std::string("r") + std::to_string(r);
      store.fsm.setRecInfo(r, label.c_str(), 0, 0, nullptr);
    }
    // Closes the first parse, so it has to come after all the records are registered.
    store.fsm.callAtEndOfFirstParse();
    store.fsm.endLine = static_cast<unsigned>(std::count(text.begin(), text.end(), '\n'));
    store.fsm.endOffset = static_cast<std::int64_t>(text.size());
  }
  // A new manager each time; the edits live in the fixture's members, which it only points to, so
  // the fixture must outlive it.
  CacheExportManager exporter() { return CacheExportManager(&events, &store.fsm, &store.defs, &attrs, &store.sco); }
  // The log counts records from 0, while events, edit() and getRecInfo count from 1:
  // eraseRecord(1, 1) drops r2, and edit(2, ...) changes r2.
  CacheRecordWork* log() { return store.fsm.getRecordOperation()->log(); }
  // Makes record n current with value t and writes it to its temporary record file.
  void edit(unsigned n, int value) {
    events.currentRecord = n;
    // Slot 0 of the store holds the common part, slot 1 the current record whatever its number, so
    // a record's value must be written out before the next one is edited.
    store.set(n == 0 ? 0 : 1, "t", {}, value);
    CacheExportManager em = exporter();
    ASSERT_TRUE(em.outputCurrentRecMultiways(nullptr, 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
  }
  // The null name means the data file itself. In these tests changed becomes 1 after a merge and 0
  // when the records were only appended.
  bool save(int& changed) {
    CacheExportManager em = exporter();
    return em.transFile(nullptr, changed, true, true);
  }
  TempDir dir;
  writertest::Store store;
  CacheEventController events;
  DataAttrCache attrs;
  std::string data;
};

// The text without its empty lines: the merge keeps the old file's blank lines around records it
// replaces, so only the order and content of the other lines are compared.
std::string solid(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // An empty line has end equal to start and is dropped; a last line without a break gets one.
    // "a\n\nb" becomes "a\nb\n". A line holding only CR is not empty and stays.
    if (end > start) out += text.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return out;
}

// A header entry as the reader makes it: a string not yet defined in the file, so that the writer
// defines it with the header it writes.
void putHeaderEntry(DataAttrSet* header, const char* key, const char* value) {
  AttrSetTable row;
  row.group = 1;
  row.key = key;
  row.value = value;
  row.ints = {8, 0};
  header->put(row);
}

// Looks at the top level of the directory only, which is enough to catch scratch files, backups
// and the work folder beside the data file.
bool noLeftovers(const TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    if (entry.path().filename() != "data.zel") return false;
  }
  return true;
}

}  // namespace

TEST(QuickAppend, AppendsOnlyTheNewRecord) {
  SavedFile f(2);
  const std::string before = slurp(f.data);
  // The record must exist in the log before edit(3, ...) can make it current and write its text.
  // It is then the only change, which is what the quick append asks for.
  f.log()->appendRecord(1);
  f.edit(3, 30);
  const unsigned endLine = f.store.fsm.endLine;
  CacheExportManager em = f.exporter();
  ASSERT_TRUE(em.saveQuickCurrentRecord(nullptr));
  // No label was set, so record 3 is written as "Step 2". The old bytes are compared as well,
  // since they must stay untouched.
  EXPECT_EQ(slurp(f.data), before + recordText("Step 2", 30));
  unsigned line = 0;
  std::int64_t offset = 0;
  ASSERT_TRUE(f.store.fsm.getRecInfo(3, &line, &offset));
  // The position is that of the record's leading blank line, the old end of the file, not that of
  // its \begin{record} line.
  EXPECT_EQ(line, endLine);
  EXPECT_EQ(offset, static_cast<std::int64_t>(before.size()));
  EXPECT_EQ(f.store.fsm.endLine, endLine + 6);
  EXPECT_TRUE(noLeftovers(f.dir));  // temporary files and work directory are gone

  // A second one starts at the new end.
  f.store.fsm.setRecordCount(3);
  f.log()->appendRecord(1);
  f.edit(4, 40);
  CacheExportManager again = f.exporter();
  ASSERT_TRUE(again.saveQuickCurrentRecord(f.data.c_str()));
  ASSERT_TRUE(f.store.fsm.getRecInfo(4, &line, &offset));
  EXPECT_EQ(line, endLine + 6);
}

// Each row starts with one appended record that is current and then changes one thing. The quick
// path must return false without touching the file, so that the caller can still take the full
// save.
TEST(QuickAppend, DeclinesWhenMoreChanged) {
  struct Row {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(SavedFile&);
  };
  const Row rows[] = {
      {"earlier record edited", [](SavedFile& f) { f.log()->setEditRecord(0, "x", nullptr); }},
      {"two appended", [](SavedFile& f) { f.log()->appendRecord(1); }},
      {"common part changed", [](SavedFile& f) { f.events.commonChanged = 1; }},
      {"other record current", [](SavedFile& f) { f.events.currentRecord = 1; }},
  };
  for (const Row& row : rows) {
    SavedFile f(2);
    f.log()->appendRecord(1);
    f.events.currentRecord = 3;
    row.change(f);
    CacheExportManager em = f.exporter();
    const std::string before = slurp(f.data);
    EXPECT_FALSE(em.saveQuickCurrentRecord(nullptr)) << row.name;
    EXPECT_EQ(slurp(f.data), before) << row.name;
  }
}

TEST(WholeFileSave, ErasedRecordIsDropped) {
  SavedFile f(3);
  // Position 1 is r2, counted from 0.
  ASSERT_TRUE(f.log()->eraseRecord(1, 1));
  int changed = 0;
  ASSERT_TRUE(f.save(changed));
  EXPECT_EQ(changed, 1);
  // Compared byte for byte: the dropped record takes its leading blank line along, so no gap
  // remains between r1 and r3.
  EXPECT_EQ(slurp(f.data), std::string(kHead) + recordText("r1", 10) + recordText("r3", 30));
  EXPECT_TRUE(noLeftovers(f.dir));
  // After a save in place the log starts again from the two records now in the file.
  EXPECT_EQ(f.store.fsm.getRecordOperation()->originalCount, 2u);
}

TEST(WholeFileSave, EditedInsertedAndDeletedTail) {
  SavedFile f(4);
  // Done before the insertion, while r2 is still record 2. Its temporary file has to follow it
  // when the insertion moves it to record 3.
  f.edit(2, 99);                          // r2 rewritten from its temporary file
  ASSERT_TRUE(f.log()->insertRecord(0, 1, true));  // a new first record, never written: saved empty
  ASSERT_TRUE(f.log()->setRecordLabel(0, "new"));
  // With the new record at position 0, r1 to r4 stand at positions 1 to 4, so 4 is the last one.
  ASSERT_TRUE(f.log()->eraseRecord(4, 1));         // r4 goes
  int changed = 0;
  ASSERT_TRUE(f.save(changed));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(solid(slurp(f.data)), solid(std::string(kHead) +
                               "\n\\begin{record}{\"new\"}\n\\begin{data}\n\\end{data}\n\\end{record}\n" +
                               recordText("r1", 10) + recordText("r2", 99) + recordText("r3", 30)));
  EXPECT_TRUE(noLeftovers(f.dir));
}

// Two new records are too many for the quick append, but as no old record changed the full save
// still only adds to the end. Record 3 is never written, so it comes out with its label and an
// empty data block.
TEST(WholeFileSave, AppendOnlyUsesTheAppendPath) {
  SavedFile f(1);
  const std::string before = slurp(f.data);
  f.log()->appendRecord(2);
  f.log()->setRecordLabel(1, "a");
  f.log()->setRecordLabel(2, "b");
  f.edit(2, 5);
  CacheExportManager em = f.exporter();
  EXPECT_FALSE(em.saveQuickCurrentRecord(nullptr));
  // Starts at 1 so that the 0 checked below must have been set by the save.
  int changed = 1;
  ASSERT_TRUE(f.save(changed));
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(slurp(f.data), before + recordText("a", 5) +
                               "\n\\begin{record}{\"b\"}\n\\begin{data}\n\\end{data}\n\\end{record}\n");
  unsigned line = 0;
  std::int64_t offset = 0;
  ASSERT_TRUE(f.store.fsm.getRecInfo(2, &line, &offset));
  EXPECT_EQ(offset, static_cast<std::int64_t>(before.size()));
}

TEST(WholeFileSave, ReadOnlyFileIsLeftAlone) {
  // Permission bits do not stop root, so the save would succeed and the test would prove nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  SavedFile f(2);
  f.log()->eraseRecord(0, 1);
  chmod(f.data.c_str(), 0444);
  int changed = 0;
  EXPECT_FALSE(f.save(changed));
  // The erased record is still gone from the log: a failed save keeps the pending edits instead of
  // going back to the two records of the file.
  EXPECT_EQ(f.log()->getRecordNumber(), 1u);
}

// A merge puts a new file in the place of the old one, so the mode has to be carried over. 0640 is
// neither the usual default 0644 nor the 0600 of a private scratch file, so it cannot come out by
// chance.
TEST(WholeFileSave, KeepsPermissionsOfTheDataFile) {
  SavedFile f(2);
  chmod(f.data.c_str(), 0640);
  f.log()->eraseRecord(0, 1);
  int changed = 0;
  ASSERT_TRUE(f.save(changed));
  struct stat info {};
  ASSERT_EQ(stat(f.data.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(WholeFileSave, MarkersInCommentsAndStringsAreText) {
  // Puts the record marker in a block comment, a line comment and a quoted string, where it must
  // not count as the start of a record. The line of 9000 characters has to be copied whole as
  // well.
  const std::string head = std::string(kHead) +
                           "/* \\begin{record}{\"c\"} */\n// \\begin{record}\n"
                           "\\begin{data}\ns:\"\\begin{record}\" x\n\\end{data}\n" + std::string(9000, 'x') + "\n";
  SavedFile f(2, head);
  // Erasing r1 makes the merge find the real first record; were one of the markers above taken for
  // it, the wrong text would be dropped.
  f.log()->eraseRecord(0, 1);
  int changed = 0;
  ASSERT_TRUE(f.save(changed));
  EXPECT_EQ(slurp(f.data), head + recordText("r2", 20));
}

TEST(WholeFileSave, EditedCommonPartWithoutRecords) {
  SavedFile f(0);
  f.edit(0, 7);
  int changed = 0;
  ASSERT_TRUE(f.save(changed));
  // The blank line after \end{def} is not in the old file: the whole common part is written anew,
  // definitions included, not just the value patched.
  EXPECT_EQ(slurp(f.data), "\\begin{def}\nt:int\n\\end{def}\n\n\\begin{data}\nt:7\n\\end{data}\n");
}

TEST(WholeFileSave, EditedCommonPartKeepsTheHeader) {
  // The header has its own def and data blocks. The merge must not take them for the common part
  // it replaces, though they come first in the file.
  const std::string header =
      "\\begin{header}\n\\begin{def}\nComment:string\n\\end{def}\n\\begin{data}\nComment:\"keep\"\n\\end{data}\n"
      "\\end{header}\n";
  SavedFile f(1, header + kHead);
  f.edit(0, 8);
  int changed = 0;
  ASSERT_TRUE(f.save(changed));
  EXPECT_EQ(solid(slurp(f.data)), solid(header + "\\begin{def}\nt:int\n\\end{def}\n\\begin{data}\nt:8\n\\end{data}\n" +
                                        recordText("r1", 10)));
}

// Past the last change the merge copies the old text as it stands: after an edited common part
// or an edited first record, the records after it (CR LF lines, marks in comments and strings
// between and after them) come out byte for byte.
TEST(WholeFileSave, RecordsAfterTheLastChangeAreCopiedAsTheyStand) {
  const std::string tail = "\n\\begin{record}{\"r2\"}\r\n\\begin{data}\r\nt:20 // \\end{record}\r\n\\end{data}\r\n"
                           "\\end{record}\r\n/* \\begin{record}{\"c\"}\n\\end{record} */\n" +
                           recordText("r3", 30) + "// \\begin{record}{\"d\"}\n";
  // 0 edits the common part, 1 the first record; in both cases r2 is the first record past the
  // last change.
  for (const unsigned edited : {0u, 1u}) {
    SavedFile f(3);
    const std::string old = slurp(f.data);
    // Cuts the text before the blank line that leads r2, and puts the tail in its place. The file
    // then differs from what the fixture wrote, but still holds three records as registered.
    const std::string text = old.substr(0, old.find("\n\\begin{record}{\"r2\"}")) + tail;
    std::ofstream(f.data, std::ios::binary | std::ios::trunc) << text;
    f.edit(edited, 7);
    int changed = 0;
    ASSERT_TRUE(f.save(changed)) << edited;
    const std::string saved = slurp(f.data);
    // Without this check a shorter result would make the unsigned subtraction below wrap round and
    // substr throw.
    ASSERT_GE(saved.size(), tail.size()) << edited;
    EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail) << edited;
    // With the common part edited, r1 is unchanged but lies before the tail, so it is expected
    // here with its old value 10.
    const std::string head = edited == 0 ? "\\begin{def}\nt:int\n\\end{def}\n\\begin{data}\nt:7\n\\end{data}\n" +
                                               recordText("r1", 10)
                                         : std::string(kHead) + recordText("r1", 7);
    EXPECT_EQ(solid(saved.substr(0, saved.size() - tail.size())), solid(head)) << edited;
  }
}

// A merge whose new file would not read (here an edited common part spoilt on its way) replaces
// nothing: the save fails, the data file stays as it was and no scratch file is left beside it.
TEST(WholeFileSave, NewFileThatDoesNotReadReplacesNothing) {
  // An open bracket, an open string and a data block without its end; each leaves the block
  // unfinished.
  for (const char* spoilt : {"\\begin{data}\nt: [\n", "\\begin{data}\nt: \"open\n", "\\begin{data}\nt:2\n"}) {
    SavedFile f(2);
    const std::string before = slurp(f.data);
    f.edit(0, 8);
    // Overwrites the text that edit() has just stored for the common part, so the merge picks up
    // the spoilt version.
    std::ofstream(f.store.fsm.getRecordOperation()->common->getFile(), std::ios::binary) << spoilt;
    int changed = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.save(changed)) << spoilt;
    const std::string message = testing::internal::GetCapturedStderr();
    // The message names the data file the user knows, not the scratch file in which the fault was
    // found.
    EXPECT_NE(message.find(f.data + ": "), std::string::npos) << message;
    EXPECT_EQ(slurp(f.data), before) << spoilt;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.path)) {
      EXPECT_TRUE(entry.is_directory() || entry.path() == f.data) << entry.path();  // the edits' folder stays
    }
  }
}

TEST(WholeFileSave, EditedHeaderIsWrittenBeforeTheFirstRecord) {
  SavedFile f(1);
  DataAttrSet* header = f.attrs.dataset("header", ATTR_HOLD_ONE);
  putHeaderEntry(header, "Comment", "old");
  // Only changes made after this call count as edits, so the first value is put before it and the
  // new one after.
  f.attrs.beginEditWatch();
  header->put("Comment", "new", 0);
  int changed = 0;
  ASSERT_TRUE(f.save(changed));
  EXPECT_EQ(changed, 1);
  // The file had no header, so a whole one is written, with its definition block. It goes between
  // the blank line of r1 and its \begin{record}, which is why no blank line follows \end{header}.
  EXPECT_EQ(slurp(f.data), std::string(kHead) +
                               "\n\\begin{header}\n\\begin{def}\nComment:string\n\\end{def}\n\\begin{data}\n"
                               "Comment:\"new\"\n\\end{data}\n\\end{header}\n"
                               "\\begin{record}{\"r1\"}\n\\begin{data}\nt:10\n\\end{data}\n\\end{record}\n");
}

TEST(WholeFileSave, CopyToAnotherFileKeepsTheEditLog) {
  SavedFile f(2);
  f.edit(1, 11);
  const std::string copy = f.dir.path + "/copy.zel";
  const std::string before = slurp(f.data);
  // With another target and both last arguments false the save is a plain copy: the edit goes into
  // the copy, while the log and its temporary file stay for a later save of the data file itself.
  CacheExportManager em = f.exporter();
  int changed = 0;
  ASSERT_TRUE(em.transFile(copy.c_str(), changed, false, false));
  EXPECT_EQ(solid(slurp(copy)), solid(std::string(kHead) + recordText("r1", 11) + recordText("r2", 20)));
  EXPECT_EQ(slurp(f.data), before);
  EXPECT_TRUE(f.log()->isEdited());
  EXPECT_NE(f.log()->getEditedRecordFilePath(0), nullptr);
}

TEST(WholeFileSave, DefinitionFile) {
  SavedFile f(2);
  const std::string defs = f.dir.path + "/defs.zel";
  CacheExportManager em = f.exporter();
  ASSERT_TRUE(em.writeDefineFile(defs.c_str(), false));
  // With false only the definitions are written.
  EXPECT_EQ(slurp(defs), "\\begin{def}\nt:int\n\\end{def}\n\n");
  ASSERT_TRUE(em.writeDefineFile(defs.c_str(), true));
  // With true the common data follows. The value 1 stands only in the data file, as this test puts
  // nothing into the store.
  EXPECT_EQ(slurp(defs), std::string(kHead) + "\n");
  EXPECT_FALSE(em.writeDefineFile(nullptr, true));
}

TEST(RecordSearch, FirstRealMarker) {
  TempDir dir;
  struct Row {
    const char* text;
    bool found;
    std::int64_t offset;
  };
  const Row rows[] = {
      {"a\n\\begin{record}{\"x\"}\n", true, 2},
      {"/*\n\\begin{record}\n*/\n\\begin{record}\n", true, 21},
      {"// \\begin{record}\nq\n", false, 0},
      {"\\begin{data}\ns:\"\\begin{record}\"\n\\end{data}\n", false, 0},
      {"\\begin{binary}\n\\begin{record}\n", false, 0},
  };
  for (const Row& row : rows) {
    const std::string path = dir.file("f.zel", row.text);
    std::int64_t offset = 0;
    EXPECT_EQ(fcmgr_search_begin_record(path.c_str(), offset), row.found) << row.text;
    // The offset is compared only on success; for the other rows the table's 0 is just a filler.
    if (row.found) {
      EXPECT_EQ(offset, row.offset) << row.text;
    }
  }
  std::int64_t offset = 0;
  EXPECT_FALSE(fcmgr_search_begin_record((dir.path + "/missing").c_str(), offset));
}

TEST(ExportPieces, NamesAndStubs) {
  SavedFile f(1);
  CacheExportManager em = f.exporter();
  // The request is both input and result: it goes in as the way to choose a name and comes back as
  // what was found, so it has to be set again before each call.
  int request = CACHE_OUTPUT_NAMED;
  std::string out;
  ASSERT_TRUE(em.outputFilename(request, f.data.c_str(), out));
  EXPECT_EQ(request, CACHE_OUTPUT_OVERWRITE);
  request = CACHE_OUTPUT_NAMED;
  ASSERT_TRUE(em.outputFilename(request, (f.dir.path + "/new.zel").c_str(), out));
  EXPECT_EQ(request, CACHE_OUTPUT_READY);
  // This way of naming needs a file that already exists, and fails when there is none.
  request = CACHE_OUTPUT_BESIDE;
  EXPECT_FALSE(em.outputFilename(request, (f.dir.path + "/missing.zel").c_str(), out));
  EXPECT_EQ(request, CACHE_OUTPUT_NOT_FOUND);
  request = 7;
  EXPECT_FALSE(em.outputFilename(request, f.data.c_str(), out));

  // Takes the first candidate name, so that fnext_name has to add a second "~".
  f.dir.file("data.zel~", "");
  ASSERT_TRUE(em.fnext_name(f.data.c_str(), out));
  EXPECT_EQ(out, f.data + "~~");
  struct stat info {};
  // The name returned is already a file: fnext_name creates it, readable and writable by its owner
  // only.
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_TRUE(em.fbackup_name(f.data.c_str(), out));
  // The backup name puts "~" in front of the file name, not of the whole path.
  EXPECT_EQ(out, f.dir.path + "/~data.zel");

  const std::string stub = f.dir.path + "/stub";
  std::FILE* file = std::fopen(stub.c_str(), "w+");
  std::int64_t bytes = 0;
  unsigned lines = 0;
  // A divided record without the name of its record file cannot be written.
  EXPECT_FALSE(em.outputDividedRecord(file, "x", nullptr, &bytes, &lines));
  ASSERT_TRUE(em.outputDividedRecord(file, nullptr, "rec00000001.zp", &bytes, &lines));
  // The leading blank line, the begin, the link and the end; the null label is written as an empty
  // string.
  EXPECT_EQ(lines, 4u);
  // Joining: after three line breaks the source's leading ones are dropped.
  std::fputs("\n\n", file);
  const std::string source = f.dir.file("src", "\n\nbody\n");
  ASSERT_TRUE(em.copyOneTextFile(file, source.c_str(), &bytes, &lines, true));
  // The source has 7 bytes, of which its two leading breaks are dropped. The counts are those of
  // this call, not added to the 4 lines before.
  EXPECT_EQ(bytes, 5);
  EXPECT_EQ(lines, 1u);
  EXPECT_FALSE(em.copyOneTextFile(file, (f.dir.path + "/missing").c_str(), &bytes, &lines, true));
  // Closed first, so that buffered output is on disk when the file is read back.
  std::fclose(file);
  const std::string expected = "\n\\begin{record}{\"\"}\n\\link{\"rec00000001.zp\"}\n\\end{record}\n\n\nbody\n";
  EXPECT_EQ(slurp(stub), expected);
  // The failed copy above left the count as it was.
  EXPECT_EQ(bytes, 5);
}

// A data file of three divided records r1..r3 (files rec00000001.zp..rec00000003.zp in its
// directory) whose first record is erased.
struct DividedFile {
  // The data file holds only this link for a divided record; the record's content is in the file
  // the link names.
  static std::string stub(const std::string& label, const std::string& file) {
    return "\n\\begin{record}{\"" + label + "\"}\n\\link{\"" + file + "\"}\n\\end{record}\n";
  }
  DividedFile() {
    std::string text = kHead;
    for (unsigned r = 1; r <= 3; ++r) {
      text += stub(std::string("r") + std::to_string(r), std::string("rec0000000") + std::to_string(r) + ".zp");
    }
    data = dir.file("data.zel", text);
    // Record files live in a folder named after the data file, and the links give only the name
    // within it.
    folder = data + ".directory/";
    std::filesystem::create_directory(data + ".directory");
    store.define({{"t", "int"}});
    EXPECT_TRUE(store.fsm.setFile(data.c_str(), 0));
    for (unsigned r = 1; r <= 3; ++r) {
      const std::string name = std::string("rec0000000") + std::to_string(r) + ".zp";
      // The content tells which record a file came from, so a test can follow it through a
      // renaming.
      dir.file("data.zel.directory/" + name, std::string("record ") + std::to_string(r));
      store.fsm.setRecInfo(r, (std::string("r") + std::to_string(r)).c_str(), 0, 0, name.c_str());
    }
    store.fsm.callAtEndOfFirstParse();
    store.fsm.setDividedRecord(true);
    store.fsm.getRecordOperation()->log()->eraseRecord(0, 1);
  }
  TempDir dir;
  std::string data, folder;
  writertest::Store store;
};

TEST(WholeFileSave, DividedRecordsFollowTheNewOrder) {
  DividedFile f;
  CacheEventController events;
  CacheExportManager em(&events, &f.store.fsm, &f.store.defs, nullptr, &f.store.sco);
  int changed = 0;
  ASSERT_TRUE(em.transFile(nullptr, changed, true, true));
  // The files are numbered by new position: r2 becomes record 1. Since rec00000001.zp is still in
  // use by the old data file, the new name gets an "A", and both can exist until the old file is
  // replaced.
  EXPECT_EQ(solid(slurp(f.data)), solid(std::string(kHead) + DividedFile::stub("r2", "rec00000001A.zp") +
                                        DividedFile::stub("r3", "rec00000002A.zp")));
  EXPECT_EQ(slurp(f.folder + "rec00000001A.zp"), "record 2");
  EXPECT_EQ(slurp(f.folder + "rec00000002A.zp"), "record 3");
  for (const char* gone : {"rec00000001.zp", "rec00000002.zp", "rec00000003.zp"}) EXPECT_FALSE(exists(f.folder + gone));
}

// The merge that writes the new data file beside the old one leaves the record files the old one
// links to in place and hands them over for deletion, which the save does once the new file has
// replaced the old (were the replacing to fail, the old file would still find its records).
TEST(WholeFileSave, ObsoleteRecordFilesOutliveTheMerge) {
  DividedFile f;
  CacheEventController events;
  CacheExportManager em(&events, &f.store.fsm, &f.store.defs, nullptr, &f.store.sco);
  const std::string beside = f.data + ".new";
  unsigned records = 0;
  int edited = 0;
  std::unique_ptr<CacheDividedRecordOperation> obsolete;
  // Calls the merge itself, not transFile, so the replacing step is left out and the deletion is
  // up to the test.
  ASSERT_TRUE(
      fcmgr_output_trans_files(beside.c_str(), f.data.c_str(), &em, true, 0, false, records, edited, &obsolete));
  ASSERT_NE(obsolete, nullptr);
  const char* old_files[] = {"rec00000001.zp", "rec00000002.zp", "rec00000003.zp"};
  // Old and new record files exist side by side at this point, so either data file would find its
  // records.
  for (const char* kept : old_files) EXPECT_TRUE(exists(f.folder + kept)) << kept;
  EXPECT_EQ(slurp(f.folder + "rec00000001A.zp"), "record 2");
  EXPECT_TRUE(obsolete->deleteFiles());
  for (const char* gone : old_files) EXPECT_FALSE(exists(f.folder + gone)) << gone;
  EXPECT_EQ(slurp(f.folder + "rec00000002A.zp"), "record 3");
}

TEST(WholeFileSave, EditedHeaderReplacesItsDataBlock) {
  const std::string header = "\\begin{header}\n\\begin{def}\nComment:string\n\\end{def}\n\\begin{data}\nComment:\"old\"\n"
                             "\\end{data}\n\\end{header}\n";
  SavedFile f(1, header + kHead);
  DataAttrSet* set = f.attrs.dataset("header", ATTR_HOLD_ONE);
  set->put("Comment", "old", 0);
  f.attrs.beginEditWatch();
  set->put("Comment", "new", 0);
  int changed = 0;
  ASSERT_TRUE(f.save(changed));
  // Only the header's data block differs from the old text; its definition block, the common part
  // and the record are kept byte for byte.
  EXPECT_EQ(slurp(f.data), "\\begin{header}\n\\begin{def}\nComment:string\n\\end{def}\n\\begin{data}\nComment:\"new\"\n"
                           "\\end{data}\n\\end{header}\n" + std::string(kHead) + recordText("r1", 10));
  std::vector<DataAttrSet*> edited;
  EXPECT_EQ(f.attrs.getEdited(edited), 0);  // the edit marks are cleared by the save
}

TEST(WholeFileSave, FailedSavesLeaveTheDataFileAsItWas) {
  {
    // Append path: the second new record's text is gone.
    SavedFile f(1);
    const std::string before = slurp(f.data);
    f.log()->appendRecord(2);
    f.edit(2, 5);
    f.edit(3, 6);
    // Position 2 is record 3, so the text of record 2 is still there. The save must not leave
    // record 2 appended on its own when the next one fails.
    std::remove(f.log()->getEditedRecordFilePath(2));
    int changed = 0;
    EXPECT_FALSE(f.save(changed));
    EXPECT_EQ(slurp(f.data), before);
  }
  {
    // Merge: an edited record's text is gone; the header edit is still pending afterwards.
    SavedFile f(2);
    const std::string before = slurp(f.data);
    DataAttrSet* header = f.attrs.dataset("header", ATTR_HOLD_ONE);
    header->put("Comment", "old", 0);
    f.attrs.beginEditWatch();
    header->put("Comment", "new", 0);
    f.edit(1, 11);
    // Removes the stored text of r1, without which the merge cannot be completed.
    std::remove(f.log()->getEditedRecordFilePath(0));
    int changed = 0;
    EXPECT_FALSE(f.save(changed));
    EXPECT_EQ(slurp(f.data), before);
    std::vector<DataAttrSet*> edited;
    // The edit marks may be cleared only by a save that succeeds, or the header change would be
    // lost to the next one.
    EXPECT_EQ(f.attrs.getEdited(edited), 1);
    EXPECT_FALSE(exists(f.data + "~"));
  }
}

TEST(WholeFileSave, EditedHeaderOfAFileWithoutRecordsGoesAtTheEnd) {
  SavedFile f(0);
  DataAttrSet* header = f.attrs.dataset("header", ATTR_HOLD_ONE);
  putHeaderEntry(header, "Action", "");
  f.attrs.beginEditWatch();
  header->put("Action", "run", 0);
  int changed = 0;
  ASSERT_TRUE(f.save(changed));
  // With no record to go in front of, the header follows the common part directly, without a blank
  // line.
  EXPECT_EQ(slurp(f.data), std::string(kHead) + "\\begin{header}\n\\begin{def}\nAction:string\n\\end{def}\n"
                                                "\\begin{data}\nAction:\"run\"\n\\end{data}\n\\end{header}\n");
}

TEST(ExportPieces, TemporaryRecordFileNames) {
  SavedFile f(3);
  f.events.currentRecord = 2;
  CacheExportManager em = f.exporter();
  const std::string first = em.createOutputFileName(nullptr);
  // The name comes from the current record's number, in a work folder next to the data file.
  EXPECT_EQ(first, f.data + "tmpdir0/rec2~");
  EXPECT_STREQ(f.log()->getRecordLabel(1), "r2");  // registered with the record's label
  EXPECT_EQ(em.createOutputFileName(nullptr), first);  // an edited record keeps its file
  EXPECT_EQ(em.createOutputFileName("/given/path"), "/given/path");

  // The work directory has gone away: naming a new file fails with the fixed text.
  f.log()->deleteFiles();
  std::filesystem::remove_all(f.data + "tmpdir0");
  // Record 3 has no temporary file yet, so a new name is needed, unlike for record 2 above.
  f.events.currentRecord = 3;
  try {
    em.createOutputFileName(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "No permission to write in or no temporary directory.\n");
  }
}

namespace {
// (label, t) of every record of a saved text, in file order.
std::vector<std::pair<std::string, int>> recordsOf(const std::string& text) {
  // Reads the saved text by plain searching, independent of the library's reader, so that a fault
  // in that reader cannot hide one in the writer.
  std::vector<std::pair<std::string, int>> out;
  std::size_t at = 0;
  const std::string begin = "\\begin{record}{\"";
  while ((at = text.find(begin, at)) != std::string::npos) {
    at += begin.size();
    const std::size_t close = text.find('"', at);
    const std::size_t end = text.find("\\end{record}", at);
    const std::size_t value = text.find("t:", at);
    // The "t:" found may belong to a later record, or be npos when there is none. Both lie beyond
    // this record's end and give -1, which stands for a record without a value.
    out.emplace_back(text.substr(at, close - at),
                     value < end ? std::atoi(text.c_str() + value + 2) : -1);
  }
  return out;
}
}  // namespace

// Random inserts, erases and edits, saved in place, against a plain list of records.
TEST(WholeFileSave, RandomEditsMatchAModel) {
  // A fixed seed, so a failing trial comes up again with the same C library.
  std::srand(12345);
  for (int trial = 0; trial < 100; ++trial) {
    // From 0 to 5 records, so an empty file is tried too.
    const unsigned n = static_cast<unsigned>(std::rand() % 6);
    SavedFile f(n);
    std::vector<std::pair<std::string, int>> model;
    for (unsigned r = 1; r <= n; ++r) model.emplace_back(std::string("r") + std::to_string(r), static_cast<int>(r) * 10);
    std::string ops;
    const int count = 1 + std::rand() % 5;
    for (int k = 0; k < count; ++k) {
      // 0 erases, 1 inserts, 2 edits. While the list is empty an erase or an edit does nothing, so
      // a trial may end with no change at all, and its save must still succeed.
      const int kind = std::rand() % 3;
      const unsigned size = static_cast<unsigned>(model.size());
      if (kind == 0 && size > 0) {
        const unsigned p = static_cast<unsigned>(std::rand()) % size;
        ASSERT_TRUE(f.log()->eraseRecord(p, 1));
        model.erase(model.begin() + p);
        ops += " erase " + std::to_string(p);
      } else if (kind == 1) {
        // One more place than there are records, so that inserting after the last one is also
        // tried.
        const unsigned p = static_cast<unsigned>(std::rand()) % (size + 1);
        ASSERT_TRUE(f.log()->insertRecord(p, 1, true));
        const std::string label = std::string("n") + std::to_string(k);
        ASSERT_TRUE(f.log()->setRecordLabel(p, label.c_str()));
        // The log position p is record p + 1. Inserted values start at 1000, edited ones at 500
        // and the original ones are at most 50, so a wrong value shows where it came from.
        f.edit(p + 1, 1000 + k);
        model.insert(model.begin() + p, {label, 1000 + k});
        ops += " insert " + std::to_string(p);
      } else if (size > 0) {
        const unsigned p = static_cast<unsigned>(std::rand()) % size;
        f.edit(p + 1, 500 + k);
        model[p].second = 500 + k;
        ops += " edit " + std::to_string(p);
      }
    }
    int changed = 0;
    ASSERT_TRUE(f.save(changed)) << "records " << n << ":" << ops;
    // Labels, values and order must all agree; the list of steps in the message allows a failure
    // to be traced by hand.
    EXPECT_EQ(recordsOf(slurp(f.data)), model) << "records " << n << ":" << ops;
    EXPECT_TRUE(noLeftovers(f.dir)) << ops;
  }
}

TEST(MergePieces, IgnoreRulesAndVirtualRecords) {
  struct Row {
    int flags[4];
    int kind;
    bool withCurrent;
    bool ignored;
  };
  // The rows follow one rule: a set flag leads to ignoring unless it is the flag whose index
  // equals kind. {0,0,1,0} with kind 2 is kept, {0,0,1,1} is not, because of flag 3. Kind 9
  // matches no flag, so for it one set flag is enough.
  const Row rows[] = {
      {{0, 0, 0, 0}, 9, true, false}, {{1, 0, 0, 0}, 9, true, true},  {{0, 0, 0, 1}, 2, false, true},
      {{1, 0, 0, 0}, 0, true, false}, {{0, 1, 0, 0}, 0, true, true},  {{1, 0, 1, 0}, 0, true, true},
      {{0, 0, 1, 0}, 2, true, false}, {{0, 0, 1, 1}, 2, true, true},  {{0, 1, 1, 0}, 2, true, true},
      {{0, 0, 0, 1}, 3, true, false}, {{0, 0, 1, 1}, 3, true, true},  {{1, 0, 0, 1}, 3, true, true},
  };
  for (const Row& row : rows) {
    const int current = 1;
    EXPECT_EQ(is_ignore(row.flags, row.kind, row.withCurrent ? &current : nullptr), row.ignored)
        << row.flags[0] << row.flags[1] << row.flags[2] << row.flags[3] << " kind " << row.kind;
  }
  const std::vector<const char*> list{"a", "b", "c", "d"};
  // The walk gives item 0, then goes on from item 2 up to the bound 4, leaving out "b" at position
  // 1; a null result ends it.
  unsigned i = 0;
  unsigned j = 2;
  std::string walked;
  while (const char* item = fcmgr_get_virtual_record(i, j, 1, 4, list)) walked += item;
  EXPECT_EQ(walked, "acd");
  EXPECT_EQ(WriteError(nullptr, nullptr, nullptr), 0);
}

TEST(WholeFileSave, AppendedBinaryRecord) {
  // With 2 the binary part already began at record 2, so the appended record 3 just continues it;
  // with 3 the appended record is the one that opens it.
  for (unsigned binaryStart : {2u, 3u}) {
    SavedFile f(2);
    f.store.fsm.startBinary();
    f.store.fsm.setBinaryStartRecord(binaryStart);
    const std::string before = slurp(f.data);
    f.log()->appendRecord(1);
    // The length is given because the block contains a zero byte, at which a plain C string would
    // end.
    const std::string block = f.dir.file("block", std::string("BLK\0\1", 5));
    // The block is registered directly instead of going through edit(), which would write the
    // record from the store. Position 2 is record 3.
    f.log()->setEditedRecordFilePath(2, block.c_str());
    int changed = 0;
    ASSERT_TRUE(f.save(changed)) << binaryStart;
    const std::string after = slurp(f.data);
    unsigned line = 9;
    std::int64_t offset = 0;
    ASSERT_TRUE(f.store.fsm.getRecInfo(3, &line, &offset));
    // A binary record has no line number. The 9 set before shows that the 0 was really stored.
    EXPECT_EQ(line, 0u);
    EXPECT_EQ(after.substr(static_cast<std::size_t>(offset)), std::string("BLK\0\1", 5));
    if (binaryStart == 2) {
      EXPECT_EQ(after, before + std::string("BLK\0\1", 5));  // no second header
    } else {
      // The first binary record of the file: the binary part begins before it.
      EXPECT_EQ(after.compare(before.size(), 15, std::string("\\begin{binary}\0", 15)), 0);
      // More bytes stand between this mark and the block, so the record's offset is that of its
      // own block and not of the start of the binary part.
      EXPECT_GT(offset, static_cast<std::int64_t>(before.size() + 15));
    }
  }
}

TEST(ExportPieces, ExtractTextRecord) {
  SavedFile f(2);
  const std::string text = slurp(f.data);
  // One byte back from the marker, to take in the blank line that leads the record.
  const std::int64_t second = static_cast<std::int64_t>(text.find("\\begin{record}{\"r2\"}")) - 1;
  f.store.fsm.setRecInfo(2, "r2", 0, second, nullptr);
  const std::string outPath = f.dir.path + "/out";
  std::FILE* out = std::fopen(outPath.c_str(), "w");
  ASSERT_TRUE(f.exporter().extractOneRecord(out, 1));  // offset unknown: found by the record search
  ASSERT_TRUE(f.exporter().extractOneRecord(out, 2));  // the last record: the rest of the file
  // The file has two records, so number 3 is refused.
  EXPECT_FALSE(f.exporter().extractOneRecord(out, 3));
  std::fclose(out);
  const std::string got = slurp(outPath);
  EXPECT_EQ(solid(got), solid(recordText("r1", 10) + recordText("r2", 20)));
}
