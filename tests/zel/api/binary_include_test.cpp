// A text file that includes a file whose records are in binary form: the included records are
// neither counted nor read, and the data after the include would be lost, so the open is refused,
// naming the included file and its line, and nothing is changed.
#include <gtest/gtest.h>

#include <string>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class BinaryInclude : public ApiFiles {};

TEST_F(BinaryInclude, IsRefusedNamingTheInclude) {
  write("defs.zel", "\\begin{def}\nk:int\nn:int\n\\end{def}\n\\begin{data}\nn:1\n\\end{data}\n");
  for (const int records : {0, 1, 2}) {
    SCOPED_TRACE(std::to_string(records) + " binary records");
    const std::string binary = path("inc" + std::to_string(records) + ".zlb");
    {
      ZELManager b(binary, path("defs.zel"), true);
      for (int r = 0; r < records; ++r) {
        b.newRecord();
        b.put(std::string("k"), 5 + r);
      }
      ASSERT_TRUE(b.write());
    }
    const std::string text = "\\include{\"" + binary + "\"}\n\\begin{data}\nn:2\n\\end{data}\n";
    const std::string file = write("main.zel", text);
    const std::string failure = openError(file);
    if (failure.empty()) {
      // Read, then all of it: the file's own data after the include, and no record of the include.
      ZELManager z(file, 0);
      EXPECT_EQ(z.intValue("n"), 2);
      EXPECT_EQ(z.totalRecord(), 0u);
      EXPECT_EQ(records, 0);
    } else {
      EXPECT_NE(failure.find(binary + ":line "), std::string::npos) << failure;
      EXPECT_NE(failure.find(": binary records in an included file are not read."), std::string::npos) << failure;
    }
    EXPECT_EQ(read(file), text);
  }
}

}  // namespace
