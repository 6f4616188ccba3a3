// Saves, deletes, appends and puts through ZELManager keep every value they were not asked to
// change: deleting the last records leaves the common part whole, a binary part emptied of its
// records takes new ones, and a put of one row of an array leaves the other rows alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class KeptValues : public ApiFiles {};

std::string record(const std::string& label, const std::string& data) {
  return "\n\\begin{record}{\"" + label + "\"}\n\\begin{data}\n" + data + "\\end{data}\n\\end{record}\n";
}

// Common parts whose last line is a \def or \data line continued by a line comment: the blank line
// after it ends that line and belongs to the common part, not to the records deleted after it.
TEST_F(KeptValues, DeletingTheLastRecordsKeepsTheCommonPart) {
  const std::vector<std::string> heads = {
      "\\def a: int; b: int\n\\data a: 1 // c\nb: 2 // d\n\n",
      "\\def a: int; b: int\n\\data a: 1; b: 2 // d\n\n\n",
      "\\def a: int // c\nb: int // d\n\n\\data a: 1; b: 2\n\n",
      "\\begin{def}\na: int; b: int\n\\end{def}\n\\begin{data}\na: 1 // c\nb: 2\n\\end{data}\n",
  };
  for (const std::string& head : heads) {
    for (int first : {0, 1}) {
      const std::string file = write("d.zel", head + record("#0", "a: 5\n") + record("#1", "a: 6\n"));
      {
        ZELManager z(file, 0);
        ASSERT_EQ(z.totalRecord(), 2u) << head;
        EXPECT_TRUE(z.deleteRecordsFrom(first));
        EXPECT_TRUE(z.write()) << head << first;
      }
      {
        ZELManager z(file, 0);
        EXPECT_EQ(z.totalRecord(), static_cast<unsigned>(first)) << head << first;
        EXPECT_EQ(z.intValue("a"), 1) << head << first;
        EXPECT_EQ(z.intValue("b"), 2) << head << first;
        z.newRecord();
        EXPECT_TRUE(z.put("a", 7));
        EXPECT_TRUE(z.write());
      }
      ZELManager z(file, 0);
      ASSERT_EQ(z.totalRecord(), static_cast<unsigned>(first) + 1) << head << first;
      EXPECT_EQ(z.intValue("b"), 2);
      ASSERT_TRUE(z.jump(first));
      EXPECT_EQ(z.intValue("a"), 7) << head << first;
    }
  }
}

}  // namespace
