// Event controller: the reset state, which part an edit marks, the record-change bracket, the label
// cache and the row-table notice sent to the value store.
#include "zel/manager/cache_event_controller.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "manager_fixture.h"

namespace {

using namespace managertest;

// Each field first gets a value the reset has to change, so one that initializeEvent() skipped
// would fail its check. head.record is the exception: its 7 must survive.
TEST(EventController, InitializeResetsEverythingButTheEventRecord) {
  CacheEventController ev;
  ev.head.record = 7;
  ev.currentRecord = 3;
  ev.loadedRecord = 3;
  ev.lastRecord = 3;
  ev.commonModified = ev.recordModified = ev.commonChanged = ev.recordChanged = 1;
  ev.changeCounter = 4;
  ev.recordShift = 5;
  ev.labelCacheValid = 1;
  ev.cachedOffset = 99;
  ev.initializeEvent();
  EXPECT_EQ(ev.loadedRecord, -999);
  EXPECT_EQ(ev.recordShift, 1);
  EXPECT_EQ(ev.currentRecord, 0u);
  EXPECT_EQ(ev.lastRecord, 0u);
  // The flags hold 0 or 1, so a sum of 0 means that all four are clear.
  EXPECT_EQ(ev.commonModified + ev.recordModified + ev.commonChanged + ev.recordChanged, 0);
  EXPECT_EQ(ev.changeCounter, 0);
  EXPECT_EQ(ev.labelCacheValid, 0);
  EXPECT_EQ(ev.cachedOffset, 0);
  EXPECT_EQ(ev.head.record, 7u);
  EXPECT_EQ(ev.owner, nullptr);
}

// current is the controller's currentRecord before the edit, record is the argument passed to
// editData(), and recordFlags tells whether the record pair of flags must be set instead of the
// common pair.
struct EditCase {
  unsigned current;
  int record;
  bool recordFlags;
};

class EditPart : public ::testing::TestWithParam<EditCase> {};

// Checking both pairs shows that an edit marks one part and leaves the other alone.
TEST_P(EditPart, MarksTheChosenPartChangedAndModified) {
  const EditCase c = GetParam();
  CacheEventController ev;
  ev.currentRecord = c.current;
  ev.editData(CACHE_EVENT_DONE, c.record);
  EXPECT_EQ(ev.recordModified, c.recordFlags ? 1 : 0);
  EXPECT_EQ(ev.recordChanged, c.recordFlags ? 1 : 0);
  EXPECT_EQ(ev.commonModified, c.recordFlags ? 0 : 1);
  EXPECT_EQ(ev.commonChanged, c.recordFlags ? 0 : 1);
  EXPECT_EQ(ev.head.kind, CACHE_EVENT_KIND_EDIT);
  // A reference clears the changed flag only.
  ev.referData(CACHE_EVENT_BEGIN, c.record);
  EXPECT_EQ(ev.recordChanged + ev.commonChanged, 0);
  EXPECT_EQ(ev.recordModified + ev.commonModified, 1);
  EXPECT_EQ(ev.head.kind, CACHE_EVENT_KIND_REFER);
}

// Record -1 defers to currentRecord: 4 marks the record part, 0 the common part. An explicit
// record wins over currentRecord, so {4, 0} marks the common part and {0, 3} the record part.
INSTANTIATE_TEST_SUITE_P(Parts, EditPart,
                         ::testing::Values(EditCase{4, -1, true}, EditCase{0, -1, false}, EditCase{4, 0, false},
                                           EditCase{0, 3, true}));

TEST(EventController, EditsWithOtherStatusesMarkNothing) {
  CacheEventController ev;
  // Record 2 would mark the record part under CACHE_EVENT_DONE; with CACHE_EVENT_BEGIN only the
  // event head takes the status.
  ev.editData(CACHE_EVENT_BEGIN, 2);
  EXPECT_EQ(ev.recordModified + ev.commonModified, 0);
  EXPECT_EQ(ev.head.status, CACHE_EVENT_BEGIN);
}

TEST(EventController, RecordChangeBracketKeepsCurrentAndLoadedRecord) {
  CacheEventController ev;
  ev.currentRecord = 2;
  ev.recordChanged = 1;
  ev.recordModified = 1;
  ev.changeRecord(3u, CACHE_EVENT_BEGIN);
  EXPECT_EQ(ev.head.kind, CACHE_EVENT_KIND_RECORD);
  EXPECT_EQ(ev.head.record, 3u);
  EXPECT_EQ(ev.head.value, 0);
  // Without an owner there is no file stream to write to: the flag stays.
  EXPECT_EQ(ev.recordModified, 1);
  ev.changeRecord(3u, CACHE_EVENT_DONE);
  EXPECT_EQ(ev.recordChanged, 0);
  ev.changeRecord(3u, CACHE_EVENT_END);
  EXPECT_EQ(ev.head.status, CACHE_EVENT_END);
  // The bracket names record 3 in the head only. Moving currentRecord is not part of sending these
  // events, so it is still 2.
  EXPECT_EQ(ev.currentRecord, 2u);
  EXPECT_EQ(ev.loadedRecord, -999);
}

TEST(EventController, UnknownLabelSendsNoEventAndEndDropsTheLabelCache) {
  CacheManager m;
  CacheEventController& ev = *m.getEventController();
  // Clearing the kind first makes an event sent for the unknown label visible.
  ev.head.kind = 0;
  ev.changeRecord("nowhere", CACHE_EVENT_BEGIN);
  EXPECT_EQ(ev.head.kind, 0);
  EXPECT_EQ(ev.labelCacheValid, 0);
  // A valid cache is used as it is, and an end event drops it.
  ev.labelCacheValid = 1;
  // With the cache marked valid the label is not looked up: 5 reaches the head although no record
  // is called "anything".
  ev.cachedRecord = 5;
  ev.changeRecord("anything", CACHE_EVENT_DONE);
  EXPECT_EQ(ev.head.record, 5u);
  ev.changeRecord("anything", CACHE_EVENT_END);
  EXPECT_EQ(ev.labelCacheValid, 0);
  // The end event has dropped the cache, so the label is unknown again. Unlike the begin event
  // above, a failed one is still sent, with record 0.
  ev.changeRecord("anything", CACHE_EVENT_FAILED);
  EXPECT_EQ(ev.head.record, 0u);
  EXPECT_EQ(ev.head.status, CACHE_EVENT_FAILED);
}

TEST(EventController, EditsMakeTheValueStoreRebuildItsRowTable) {
  CacheManager m;
  load(m, {{"v[]", "int"}});
  for (unsigned k = 0; k < 3; ++k) ASSERT_TRUE(m.setInt("v[]", {k}, 1, 0));
  unsigned rows = 0;
  ASSERT_TRUE(m.getRow("v[]", {}, &rows, 0));
  EXPECT_EQ(rows, 3u);
  // Writing element 4 also brings element 3 into being, so the count goes from 3 to 5. A row table
  // kept from the first getRow() would still answer 3.
  ASSERT_TRUE(m.setInt("v[]", {4}, 1, 0));
  ASSERT_TRUE(m.getRow("v[]", {}, &rows, 0));
  EXPECT_EQ(rows, 5u);
  std::vector<int> index;
  ASSERT_TRUE(m.getIndexFromRow("v[]", {}, 4, index, 0));
  EXPECT_EQ(index, std::vector<int>{4});
}

}  // namespace

namespace {

// Every member replaces what escapes it by an exception named after itself, whatever was thrown.
TEST(ErrorRule, OuterNameReplacesWhatWasThrown) {
  auto expectName = [](auto thrower, const char* name) {
    try {
      fcmgr_guarded(name, thrower);
      ADD_FAILURE() << "nothing thrown";
    } catch (const CoreLibraryException& e) {
      EXPECT_STREQ(e.what(), name);
    }
  };
  expectName([]() -> bool { throw 3; }, "getSize");
  expectName([]() -> bool { throw std::runtime_error("x"); }, "save");
  expectName([]() -> bool { throw "no temporary directory"; }, "saveAs");
  // Guards nest: the inner one turns the int into its own name, then the outer one replaces that,
  // so the caller sees the outermost name.
  expectName([]() -> bool { return fcmgr_guarded("Exception:getMasterSize", []() -> bool { throw 1; }); }, "getSize");
  EXPECT_TRUE(fcmgr_guarded("getSize", [] { return true; }));
  // The string is a temporary that dies with this statement, so what() has to read text the
  // exception keeps, and a copy has to carry it along.
  CoreLibraryException copy(std::string("readRec"));
  CoreLibraryException second = copy;
  EXPECT_STREQ(second.what(), "readRec");
}

}  // namespace
