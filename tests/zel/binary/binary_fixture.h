// Shared helpers of the binary-form tests: a structure cache built from (id, parent, name, type)
// rows, temporary streams read back as bytes, and byte texts written as hex.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "zel/binary/binary_manager.h"
#include "zel/structure/structure_operation.h"

namespace bintest {

using namespace CacheUtilCore;

// Rows reach insertDefine in the order they are listed, with parent 0 for a top-level item, as in
// {1, 0, "a", BaseStructure}.
struct Def {
  int id;
  int parent;
  const char* name;
  BaseDataType type;
};

struct Cache {
  std::unique_ptr<StructureCacheOperation> op;
  // Built on the cache data of op, so it is declared after op and therefore destroyed before it.
  std::unique_ptr<binaryio::BinaryDataManager> codec;

  explicit Cache(const std::vector<Def>& defs) {
    op = std::make_unique<StructureCacheOperation>(StructureCacheOption{2039, 0.75f, 2, ArraySizeRigidMulti});
    for (const Def& d : defs) op->insertDefine(d.id, d.parent, d.name, d.type);
    codec = std::make_unique<binaryio::BinaryDataManager>(op->getCacheData());
  }
  StructureCacheComponent* item(int id) { return op->getCacheData()->getComponent(id); }
};

// Text of a read value: "-" for an absent one.
inline std::string infoText(const CoreCacheDataInfo& info) {
  if (!info.set) return "-";
  char buffer[64];
  // Doubles go through %g, which keeps six significant digits: -2.5 gives "-2.5".
  if (info.type == BaseDouble) {
    std::snprintf(buffer, sizeof buffer, "%g", info.value.doubleValue);
    return buffer;
  }
  const char* t = convertString(info, buffer);
  // The return copies the text into a string while the local buffer still exists.
  return t ? t : "?";
}

// Temporary binary stream, closed on destruction.
struct Stream {
  std::FILE* f = std::tmpfile();
  ~Stream() {
    if (f) std::fclose(f);
  }
  // Reads the whole stream from its start, then goes back to the earlier position, so a check in
  // mid-read doesn't disturb the next read.
  std::vector<unsigned char> bytes() {
    std::fflush(f);
    const long at = std::ftell(f);
    std::rewind(f);
    std::vector<unsigned char> out;
    // c is an int so that a byte of FF is not taken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<unsigned char>(c));
    std::fseek(f, at, SEEK_SET);
    return out;
  }
  // Writes at the current position and leaves the stream after the data; call rewind() before
  // reading it back.
  void put(const std::vector<unsigned char>& data) {
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fflush(f);
  }
  void rewind() {
    std::fflush(f);
    std::rewind(f);
  }
};

inline std::vector<unsigned char> concat(std::initializer_list<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Little-endian 4-byte number.
inline std::vector<unsigned char> u32(unsigned v) {
  // Each cast keeps the low 8 bits: 1025 (0x0401) gives 01 04 00 00.
  return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
          static_cast<unsigned char>(v >> 24)};
}

// Adds neither a length byte nor a terminator; callers put the length in front where the format
// has one.
inline std::vector<unsigned char> text(const std::string& s) { return {s.begin(), s.end()}; }

inline std::string hex(const std::vector<unsigned char>& bytes) {
  std::string out;
  // Two digits, a space and the terminating zero fill the four chars exactly.
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  // Drops the last space, so {1, 255} gives "01 FF"; no bytes give "".
  if (!out.empty()) out.pop_back();
  return out;
}

// A file that cannot be opened reads as "", the same as an empty one.
inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the file can be reopened at once;
  // earlier content is replaced.
  std::ofstream(p, std::ios::binary) << text;
}

// A directory of its own per test, removed with everything in it.
struct TempDir {
  std::filesystem::path dir;
  explicit TempDir(const std::string& tag) {
    // Null when no test is running; the name part is then left empty.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = testscratch::Make_folder(tag + "_" + (test ? test->name() : "") + "_");
  }
  ~TempDir() { testscratch::Remove_folder(dir); }
  std::string operator/(const char* name) const { return (dir / name).string(); }
};

}  // namespace bintest
