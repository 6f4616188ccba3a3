// A data file reached through a symbolic link is saved into the link's target: every kind of save
// (a record appended, the file written whole, a copy under the link's name, a new file made through
// the link) leaves the link a link, and the file it leads to holds what was saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace fs = std::filesystem;

namespace {

class LinkSave : public ApiFiles, public testing::WithParamInterface<const char*> {};

struct Save {
  const char* name;
  // Saves t = 7 in a record through link (leading to real), which holds one record t = 0 unless new.
  std::function<void(const std::string& link, const std::string& real)> run;
  bool fresh;  // makes the file anew
};

const Save kSaves[] = {
    {"record appended",
     [](const std::string& link, const std::string&) {
       ZELManager z(link, 0);
       z.newRecord();
       z.put(std::string("t"), 7);
       ASSERT_TRUE(z.write());
     },
     false},
    {"file written whole",
     [](const std::string& link, const std::string&) {
       ZELManager z(link, 0);
       z.put(std::string("mesh.NX"), 9);
       z.newRecord();
       z.put(std::string("t"), 7);
       ASSERT_TRUE(z.write());
     },
     false},
    {"saved under the link's name",
     [](const std::string& link, const std::string& real) {
       ZELManager z(real, 0);
       z.put(std::string("mesh.NX"), 9);
       z.newRecord();
       z.put(std::string("t"), 7);
       ASSERT_TRUE(z.write(link));
     },
     false},
    {"new file made through the link",
     [](const std::string& link, const std::string&) {
       ZELManager z(link, fs::path(link).replace_filename("defs.zel").string(), false);
       z.newRecord();
       z.put(std::string("t"), 0);
       z.newRecord();
       z.put(std::string("t"), 7);
       ASSERT_TRUE(z.write());
     },
     true},
};

TEST_P(LinkSave, SavesIntoTheLinksTarget) {
  for (const Save& s : kSaves) {
    SCOPED_TRACE(s.name);
    fs::remove_all(path("data"));
    fs::create_directories(path("data"));
    sample("defs.zel");
    sample("defs.zel", "data/defs.zel");
    const std::string real = path(std::string("data/") + GetParam());
    const std::string link = path(std::string("link") + fs::path(GetParam()).extension().string());
    fs::remove(link);
    if (!s.fresh) {
      ZELManager z(real, "defs.zel", false);
      z.newRecord();
      z.put(std::string("t"), 0);
      ASSERT_TRUE(z.write());
    }
    fs::create_symlink(fs::path("data") / GetParam(), link);
    s.run(link, real);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(stepRecords(real), (std::vector<std::string>{"#0=0", "#1=7"}));
    for (const auto& entry : fs::directory_iterator(dir_))
      EXPECT_TRUE(entry.path() == link || entry.is_directory() || entry.path().filename() == "defs.zel")
          << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, LinkSave, testing::Values("out.zel", "out.zlb"),
                         [](const auto& p) { return std::string(p.param).substr(4); });

}  // namespace
