// Opens data files through the read driver with a cache builder that owns its parts, and reads values back
// from the structure cache.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "zel/define/define_cache.h"
#include "zel/define/define_table.h"
#include "zel/define/master_cache_maker.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/reader/zel_parser.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/structure/structure_operation.h"

struct ReaderFixture {
  MasterCacheMaker maker;
  std::string message;

  explicit ReaderFixture(const std::string& path) {
    maker.createObject();
    maker.file(path.c_str());
    maker.clearCache(-1, false);
  }

  // Runs a read through the driver; keeps its message.
  template <class... A>
  int read(A... args) {
    ZELParser parser(&maker);
    char* text = nullptr;
    const int r = parser.read_zel_file(args..., &text, 0);
    message = text ? text : "(null)";
    std::free(text);
    return r;
  }
  int open() { return read(0u); }

  int id(const char* path) {
    DefineTable* d = nullptr;
    maker.defineCache->get_def(path, &d, 0x4008);
    return d ? d->id : -1;
  }
  // The value at path and index in the slot (0 common part, 1 current record); set false when unset.
  CacheUtilCore::CoreCacheUnionType value(const char* path, const std::vector<unsigned>& index, int slot,
                                          bool* set = nullptr) {
    CacheUtilCore::CoreCacheUnionType v{};
    bool isSet = false;
    maker.operation->currentSlot = slot;
    const bool ok = maker.operation->getData(id(path), index, v, isSet, CacheUtilCore::PriorityCurrent, nullptr);
    if (set) *set = ok && isSet;
    return v;
  }
  int intValue(const char* path, const std::vector<unsigned>& index = {}, int slot = 0) {
    bool set = false;
    const int v = value(path, index, slot, &set).intValue;
    EXPECT_TRUE(set) << path;
    return v;
  }
  double realValue(const char* path, const std::vector<unsigned>& index = {}, int slot = 0) {
    bool set = false;
    const double v = value(path, index, slot, &set).doubleValue;
    EXPECT_TRUE(set) << path;
    return v;
  }
  std::string textValue(const char* path, const std::vector<unsigned>& index = {}, int slot = 0) {
    bool set = false;
    const char* v = value(path, index, slot, &set).stringValue;
    EXPECT_TRUE(set) << path;
    return v ? v : "";
  }
};

inline std::string data_path(const char* name) { return std::string(TEST_DATA_DIR) + "/reader/" + name; }

// A test that writes its files into a fresh directory of its own, removed afterwards.
class TempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = testscratch::Make_folder("zel_reader_");
  }
  void TearDown() override { testscratch::Remove_folder(dir); }
  std::string write(const std::string& name, const std::string& text) {
    const std::filesystem::path p = dir / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::filesystem::path dir;
};
