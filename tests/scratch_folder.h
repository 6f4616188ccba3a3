// Scratch folders of the tests: each made new, with a name no other run (of any user) holds, under
// $TMPDIR (else /tmp), and removed with everything in it, also entries a test left without
// permissions.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testscratch {

// A new folder named after tag and six random characters. A '/' in the tag (a parameterised test's
// name) becomes '_', so that no folder is made above it.
inline std::filesystem::path Make_folder(std::string tag) {
  for (char& c : tag) {
    if (c == '/') c = '_';
  }
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / (tag + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder could be made as " + pattern);
  return pattern;
}

// Removes dir and all below it; folders a test closed to its owner are opened first.
inline void Remove_folder(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(dir, error))) {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      if (it->is_directory(error) && !it->is_symlink(error)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
      }
    }
  }
  fs::remove_all(dir, error);
}

// A folder for the files of one test process, removed when the process ends.
inline const std::filesystem::path& Process_folder() {
  struct Held {
    std::filesystem::path dir = Make_folder("zeltests_");
    ~Held() { Remove_folder(dir); }
  };
  static const Held held;
  return held.dir;
}

}  // namespace testscratch
