// Scratch directory for the interface tests: copies of the shipped sample files that a test may
// change, and whole-file reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
};
