// Scratch directory and small file helpers for the stream tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/scratch_folder.h"

struct TempDir {
  TempDir() : path(testscratch::Make_folder("zelstream").string()) {}
  ~TempDir() { testscratch::Remove_folder(path); }
  // Writes a file below the directory and returns its path.
  std::string file(const std::string& name, const std::string& text) const {
    const std::string full = path + "/" + name;
    std::ofstream(full, std::ios::binary) << text;
    return full;
  }
  std::string path;
};

inline bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
