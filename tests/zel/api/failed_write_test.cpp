// Saves that fail part way, as on a full disk: a file size limit (RLIMIT_FSIZE, SIGXFSZ ignored) set
// in a child process at many points of a whole-file save and of an append, below, at and past the
// writers' buffer sizes. The save reports the failure (false or the library's exception, with the
// write's error), the data file is unchanged byte for byte, and the child lives on to exit normally.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api_files.h"
#include "tests/zel/file_size_limit.h"
#include "zel/api/zel_manager.h"

namespace fs = std::filesystem;

namespace {

// How a child's save ended.
enum Outcome { kFailedTooLarge = 0, kSaved = 1, kFailedOtherwise = 2 };

class FailedWrite : public ApiFiles, public testing::WithParamInterface<const char*> {
 protected:
  // Every file below the scratch folder with its contents.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (entry.is_regular_file()) files[entry.path().string()] = read(entry.path().string());
    }
    return files;
  }
  // The files that differ between two snapshots, one line each; empty when none does.
  static std::string differences(const std::map<std::string, std::string>& a,
                                 const std::map<std::string, std::string>& b) {
    std::string out;
    for (const auto& [name, text] : a) {
      const auto found = b.find(name);
      if (found == b.end()) {
        out += name + " only before (" + std::to_string(text.size()) + " bytes)\n";
      } else if (found->second != text) {
        out += name + " changed: " + std::to_string(text.size()) + " -> " + std::to_string(found->second.size()) +
               " bytes\n";
      }
    }
    for (const auto& [name, text] : b) {
      if (a.find(name) == a.end()) out += name + " only after (" + std::to_string(text.size()) + " bytes)\n";
    }
    return out;
  }
  static std::size_t largest(const std::map<std::string, std::string>& files) {
    std::size_t size = 0;
    for (const auto& [name, text] : files) size = std::max(size, text.size());
    return size;
  }
  // Puts the files back as the snapshot holds them. The data file is the very file read first (a
  // second link of it, kept in kept, goes back under its name) with the time it had then.
  void restore(const std::map<std::string, std::string>& files, const std::string& data, const std::string& kept,
               const timespec& time) const {
    fs::remove_all(dir_);
    for (const auto& [name, text] : files) {
      fs::create_directories(fs::path(name).parent_path());
      if (name == data) fs::create_hard_link(kept, name);
      std::FILE* out = std::fopen(name.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
      ASSERT_EQ(std::fclose(out), 0);
    }
    const timespec times[2] = {time, time};
    ASSERT_EQ(utimensat(AT_FDCWD, data.c_str(), times, 0), 0);
  }

  // Runs save() in a child whose files may grow to limit bytes (no limit when 0); its outcome.
  static Outcome inChild(rlim_t limit, const std::function<bool()>& save) {
    const int status = filelimit::inChild(limit, [&] {
      errno = 0;
      try {
        return save() ? kSaved : errno == EFBIG ? kFailedTooLarge : kFailedOtherwise;
      } catch (const std::exception& e) {
        return std::string(e.what()).find("File too large") != std::string::npos ? kFailedTooLarge
                                                                                 : kFailedOtherwise;
      }
    });
    EXPECT_GE(status, 0) << "the child ended by signal " << -status;
    return status >= 0 ? static_cast<Outcome>(status) : kFailedOtherwise;
  }

  // A file with the common part and one record of a few values.
  std::string smallFile() {
    write("defs.zel",
          "\\begin{def}\nt:int;\nmesh:{NX:int};\nZeta[][]:{zeta0:double zeta1:double};\nv[]:double;\n\\end{def}\n");
    const std::string file = path(GetParam());
    ZELManager z(file, "defs.zel", false);
    z.put(std::string("mesh.NX"), 8);
    z.newRecord();
    z.put(std::string("t"), 1);
    EXPECT_TRUE(z.write());
    return file;
  }
  // Fills the current record with rows of structure elements of real members and a real array:
  // about 1.5 MB of text, 340 KB in binary form.
  static void fill(ZELManager& z) {
    std::vector<double> row(2000);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = 1.0 / (3.0 + static_cast<double>(i));
    EXPECT_TRUE(z.putArray("v[]", row));
    for (int i = 0; i < 100; ++i) {
      for (int j = 0; j < 200; ++j) {
        const std::string element = "Zeta[" + std::to_string(i) + "][" + std::to_string(j) + "]";
        z.put(element + ".zeta0", -1.0 / (7.0 + i + j));
        z.put(element + ".zeta1", 1e5 / (11.0 + i * j));
      }
    }
  }

  // Runs the save of edit() at limits stepping through and past the buffers and the files'
  // sizes: each fails cleanly and leaves every file as it was, or saves what a save without limit
  // saves. A save must fail when a file it writes is larger than the limit.
  void everyLimit(const std::function<void(ZELManager&)>& edit) {
    const std::string file = path(GetParam());
    const auto before = snapshot();
    struct stat read {};
    ASSERT_EQ(stat(file.c_str(), &read), 0);
    const std::string kept = dir_ + "-kept";
    fs::create_hard_link(file, kept);
    // Each child opens and edits the file afresh: a file put back is another status change, which
    // a manager that had read it before would take for another process's rewrite.
    const auto save = [&] {
      ZELManager z(file, 2);
      edit(z);
      return z.write();
    };
    ASSERT_EQ(inChild(0, save), kSaved);
    const auto saved = snapshot();
    ASSERT_NE(saved, before);
    const std::size_t needed = largest(saved);
    ASSERT_GT(needed, std::size_t{300000});
    std::vector<rlim_t> limits{1, 100, 4095, 4096, 8192, 65535, 65536, 262143, 262144, 262145, 524288};
    for (std::size_t step = needed / 23, l = step / 3; l < needed + 70000; l += step) limits.push_back(l);
    limits.push_back(needed - 1);
    limits.push_back(needed);
    for (const rlim_t limit : limits) {
      SCOPED_TRACE("limit " + std::to_string(limit) + " of " + std::to_string(needed) + " bytes");
      restore(before, file, kept, read.st_mtim);
      const Outcome outcome = inChild(limit, save);
      if (outcome == kSaved) {
        EXPECT_GE(limit, needed);
        EXPECT_EQ(differences(saved, snapshot()), "");
      } else {
        EXPECT_EQ(outcome, kFailedTooLarge);
        EXPECT_LT(limit, needed);
        EXPECT_EQ(differences(before, snapshot()), "");
      }
    }
    fs::remove(kept);
  }
};

// A new record appended to the file.
TEST_P(FailedWrite, Append) {
  smallFile();
  everyLimit([](ZELManager& z) {
    z.newRecord();
    z.put(std::string("t"), 2);
    fill(z);
  });
}

// The common part and the record edited: the whole file is written anew.
TEST_P(FailedWrite, WholeFileSave) {
  smallFile();
  everyLimit([](ZELManager& z) {
    z.put(std::string("mesh.NX"), 9);
    z.jump(0);
    fill(z);
  });
}

// Leaving a record with unsaved changes saves them first: when that save fails the move is refused
// naming the file and the reason, as a save is, and the manager keeps the record and its changes.
TEST_P(FailedWrite, LeavingAnEditedRecordWhoseSaveFailsNamesTheFileAndWhy) {
  const std::string file = smallFile();
  {
    ZELManager z(file, 0);
    z.newRecord();
    z.put(std::string("t"), 2);
    ASSERT_TRUE(z.write());
  }
  const std::string text = read(file);
  struct Move {
    const char* name;
    std::function<bool(ZELManager&)> run;
  };
  const Move moves[] = {{"jump(-1)", [](ZELManager& z) { return z.jump(-1); }},
                        {"jump(1)", [](ZELManager& z) { return z.jump(1); }},
                        {"nextRecord()", [](ZELManager& z) { return z.nextRecord(); }}};
  for (const Move& move : moves) {
    SCOPED_TRACE(move.name);
    ZELManager z(file, 0);
    ASSERT_TRUE(z.jump(0));
    z.put(std::string("t"), 5);
    fill(z);
    const int status = filelimit::inChild(static_cast<rlim_t>(text.size()) + 1, [&] {
      std::string why;
      try {
        if (move.run(z)) return 3;
      } catch (const std::exception& e) {
        why = e.what();
      }
      if (why.find(file + ": not saved: File too large") == std::string::npos || why.find("internal") != std::string::npos) {
        std::fprintf(stderr, "refused as: %s\n", why.c_str());
        return 1;
      }
      // The record and its change are held: a save without the limit would write them.
      return z.currentRecord() == 0 && z.intValue("t") == 5 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(file), text);
  }
}

// Text records, binary records, and divided records (each record in a file of its own).
INSTANTIATE_TEST_SUITE_P(Forms, FailedWrite, testing::Values("out.zel", "out.zlb", "out.lez"),
                         [](const testing::TestParamInfo<const char*>& form) {
                           const std::string name = form.param;
                           return name.substr(name.size() - 3);
                         });

}  // namespace
