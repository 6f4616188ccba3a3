// Scratch directory for the interface tests: copies of the shipped sample files that a test may
// change, and whole-file reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "zel/api/zel_manager.h"

class ApiFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testscratch::Make_folder("zelapi").string();
  }
  void TearDown() override { testscratch::Remove_folder(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Copies tests/data/api/<name> into the scratch directory (as <as> when given).
  std::string sample(const std::string& name, const std::string& as = "") const {
    const std::string target = path(as.empty() ? name : as);
    std::filesystem::copy_file(std::string(TEST_DATA_DIR) + "/api/" + name, target,
                               std::filesystem::copy_options::overwrite_existing);
    return target;
  }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  // The text of the error an open of file gives ("" when it opens).
  static std::string openError(const std::string& file) {
    try {
      ZELManager z(file, 0);
    } catch (const ZELManager::ZELManagerException& e) {
      return e.what();
    }
    return "";
  }
  // "<label>=<t>" for every record of file, as a fresh manager reads them.
  static std::vector<std::string> stepRecords(const std::string& file) {
    ZELManager z(file, 0);
    std::vector<std::string> out;
    for (unsigned r = 0; r < z.totalRecord(); ++r) {
      z.jump(static_cast<int>(r));
      out.push_back(z.getRecLabel() + "=" + std::to_string(z.intValue("t")));
    }
    return out;
  }
  // Runs call, which must be refused with the manager's exception, its text holding fragment.
  static void expectRefused(const std::function<void()>& call, const std::string& fragment) {
    try {
      call();
      ADD_FAILURE() << "not refused: " << fragment;
    } catch (const ZELManager::ZELManagerException& e) {
      EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
    }
  }
  // z holds unsaved changes of file, which another process changed since z read it: a jump to
  // record 1 (by number and by label "#1") and a save are refused, naming the file, which stays as
  // it is.
  static void expectJumpAndSaveRefused(ZELManager& z, const std::string& file) {
    const std::string text = read(file);
    const std::string refused = file + ": changed on disk while changes to it are not saved; it is not ";
    expectRefused([&] { z.jump(1); }, refused + "read again.");
    expectRefused([&] { z.jump(std::string("#1")); }, refused + "read again.");
    expectRefused([&] { z.write(); }, refused + "written.");
    EXPECT_EQ(read(file), text);
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
};
