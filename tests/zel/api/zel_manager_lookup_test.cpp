// ZELManager ID and KEY lookups, file modes, and the texts into which library failures are turned.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/api/zel_manager_guard.h"

namespace {

using ZError = ZELManager::ZELManagerException;

// Looks up elements of a stored class by ID or by key, switches the file mode, and checks how
// failures are worded. The lookup tests share state beyond their own manager, because found
// locations stay for the whole process, so their order in the file matters. The failure texts need
// no file and go straight through the zelapi wrappers.
class ApiLookup : public ApiFiles {};

TEST_F(ApiLookup, IdAndKeyLists) {
  ZELManager z(sample("particle_kinds.zel"), 0);
  EXPECT_EQ(z.getIdList("Species"), (std::vector<int>{1, 2, 3}));
  std::vector<std::string> keys = z.getKeyList("Colour");
  std::sort(keys.begin(), keys.end());  // in the store's order
  EXPECT_EQ(keys, (std::vector<std::string>{"blue", "red"}));
  EXPECT_TRUE(z.getIdList("Unknown").empty());
  EXPECT_TRUE(z.getKeyList("Unknown").empty());
}

TEST_F(ApiLookup, LocationsAreKeptPerFormUntilTheNextHit) {
  ZELManager z(sample("particle_kinds.zel"), 0);
  // This holds only while no ID lookup has succeeded in the process. A test placed earlier that
  // finds something by ID would make this miss return that location instead of null.
  EXPECT_EQ(z.getLocation("Species", 99), nullptr);  // no hit yet

  // The ID is a stored value and not a position: ID 2 belongs to the second element, hence
  // subscript 1.
  Location* byId = z.getLocation("Species", 2);
  ASSERT_NE(byId, nullptr);
  EXPECT_EQ(byId->str(), "S[1].id");
  EXPECT_EQ(z.getLocation("Species", 99), byId);  // a miss returns the last hit

  Location* byKey = z.getLocation("Colour", std::string("blue"));
  ASSERT_NE(byKey, nullptr);
  EXPECT_EQ(byKey->str(), "C[1].name");
  EXPECT_EQ(byId->str(), "S[1].id");  // the other form's location is untouched

  // The checks on byId come before this call, because a second hit by ID replaces the location
  // kept for that form.
  Location* next = z.getLocation("Species", 3);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->str(), "S[2].id");
  // A found location points at the ID member. Going up from S[2].id gives S[2], and down again
  // gives its sibling S[2].mass.
  EXPECT_DOUBLE_EQ(z.doubleValue(next->up().down("mass")), 342.3);
}

// Runs after the first-lookup test above: the found locations are kept process-wide.
// One class holding both an ID and a KEY member: each lookup answers from its own member.
TEST_F(ApiLookup, ClassWithIdAndKeyAnswersBoth) {
  ZELManager z(sample("tagged.zel"), 0);
  EXPECT_EQ(z.getIdList("Tag"), (std::vector<int>{1, 2, 3}));
  std::vector<std::string> keys = z.getKeyList("Tag");
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"blue", "green", "red"}));

  // The two lookups hit different elements, T[2] by key and T[1] by ID, so an answer taken from
  // the wrong member would show.
  Location* byKey = z.getLocation("Tag", std::string("green"));
  ASSERT_NE(byKey, nullptr);
  EXPECT_EQ(byKey->str(), "T[2].name");
  Location* byId = z.getLocation("Tag", 2);
  ASSERT_NE(byId, nullptr);
  EXPECT_EQ(byId->str(), "T[1].id");
}

TEST_F(ApiLookup, ModesFollowTheFileNameAndCanBeSwitched) {
  ZELManager text(sample("particle_kinds.zel"), 0);
  EXPECT_FALSE(text.isBinaryMode());
  EXPECT_FALSE(text.isDivideMode());
  EXPECT_TRUE(text.setDivideMode());
  EXPECT_TRUE(text.isDivideMode());
  EXPECT_TRUE(text.setBinaryMode());
  EXPECT_TRUE(text.isBinaryMode());

  // Nothing is switched by hand here: the .zlb name alone must give binary mode, and .lez below
  // divide mode.
  ZELManager binary(sample("particle_kinds.zel", "particle_kinds.zlb"), 0);
  EXPECT_TRUE(binary.isBinaryMode());
  ZELManager divided(sample("particle_kinds.zel", "particle_kinds.lez"), 0);
  EXPECT_TRUE(divided.isDivideMode());
}

// A library failure named after the cache-manager operation becomes the public operation's text.
TEST(ApiFailureTexts, CauseLocationAndPrefix) {
  // Returns a callable that throws when run. The inner return type is spelled out because a body
  // that only throws would be deduced as void.
  auto fail = [](const char* cause) { return [cause]() -> bool { throw CoreLibraryException(cause); }; };
  struct Case {
    std::function<bool()> run;
    const char* text;
  };
  const Location where("a[2].b");
  for (const Case& c : {Case{[&] { return zelapi::on_location("getDouble", where, fail("getDouble")); },
                             "Kestrine core library Error:at getDouble:a[2].b in getDouble"},
                        Case{[&] { return zelapi::without_location("save", fail("saveSelf")); },
                             "Kestrine core library Error:at save:saveSelf"},
                        Case{[&] {
                               // A location failure keeps its own text: neither the operation
                               // "get" nor the library prefix is added.
                               return zelapi::on_location("get", where, []() -> bool {
                                 throw Location::LocationException("illegal use of Location:x");
                               });
                             },
                             "illegal use of Location:x"},
                        Case{[&] {
                               // The handle's text follows a fixed first line, and the code 3 does
                               // not appear in the result.
                               return zelapi::from_handle(
                                   []() -> bool { throw KSException(3, "Kestrine core library Error:at readRec:"); });
                             },
                             "core library internal error. Please report to the developer.:\nKestrine core library "
                             "Error:at readRec:"}}) {
    try {
      // Each case must throw. A normal return reaches FAIL, and an exception of another type
      // escapes the catch and fails the test as well.
      c.run();
      FAIL() << c.text;
    } catch (const ZError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

}  // namespace
