// Command line of the engine: names glued to their letters, echo lines, usage text and the file check.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/command_line.h"
#include "engine/io/run_files.h"
#include "engine/parameters.h"
#include "tests/engine/run_setup.h"
#include "tests/scratch_folder.h"

namespace {

const char* const kUsage =
    "Usage:\n> engine -I[input ZEL] -O[output ZEL] -D[define ZEL] -R[restart ZEL]\n\n";

// Runs file_get on the words (program name "engine" first) in a child; on return the child prints
// the six globals on standard output, a null one as "(null)".
Child_result run_file_get(std::vector<std::string> words) {
  words.insert(words.begin(), "engine");
  return Run_in_child([&words] {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    file_get(static_cast<int>(words.size()), argv.data());
    for (const char* name : {In_zel, Out_zel, Def_zel, Res_zel, Sum_zel, Ctrl_zel}) {
      std::printf("[%s]", name ? name : "(null)");
    }
    return 0;
  });
}

struct File_get_case {
  const char* name;
  std::vector<std::string> words;
  int status;
  std::string err;  // the whole standard error text
  std::string out;  // the globals I, O, D, R, S, M on success
};

void PrintTo(const File_get_case& c, std::ostream* os) { *os << c.name; }

class FileGet : public testing::TestWithParam<File_get_case> {};

TEST_P(FileGet, SetsNamesOrStopsWithUsage) {
  const File_get_case& c = GetParam();
  const Child_result r = run_file_get(c.words);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, FileGet,
    testing::Values(
        File_get_case{"four_required",
                      {"-Iin.zel", "-Oout.zel", "-Ddef.zel", "-Rres.zel"},
                      0,
                      "#using in.zel as input\n#using out.zel as output\n#using def.zel as definition\n"
                      "#using res.zel as restart\n",
                      "[in.zel][out.zel][def.zel][res.zel][(null)][(null)]"},
        File_get_case{"three_words_even_if_valid", {"-Iin.zel", "-Oout.zel", "-Ddef.zel"}, 1, kUsage, ""},
        // A name written apart from its letter leaves the letter without one: the line shows the
        // word glued to it, or the usage's placeholder when no name follows.
        File_get_case{"name_as_separate_word",
                      {"-I", "in.zel", "-Oout", "-Ddef", "-Rres"},
                      1,
                      "#using  as input\n#using out as output\n#using def as definition\n#using res as restart\n"
                      "-I lacks its file name: write it in the same word, -Iin.zel\n",
                      ""},
        File_get_case{"last_letter_without_name",
                      {"-Iin", "-Oout", "-Ddef", "-R", "-Ssum"},
                      1,
                      "#using in as input\n#using out as output\n#using def as definition\n#using  as restart\n"
                      "#using sum as summary\n-R lacks its file name: write it in the same word, -R[restart ZEL]\n",
                      ""},
        File_get_case{"empty_name_replaced_by_a_later_word",
                      {"-I", "-Iin", "-Oout", "-Ddef", "-Rres"},
                      0,
                      "#using  as input\n#using in as input\n#using out as output\n#using def as definition\n"
                      "#using res as restart\n",
                      "[in][out][def][res][(null)][(null)]"},
        File_get_case{"other_letters_and_plain_words_count_but_are_ignored",
                      {"-Iin", "-x1", "-i2", "plain", "-", "-Oout"},
                      1,
                      "#using in as input\n#using out as output\n"
                      "Program stopped because required zel file(s) is not given.\n" +
                          std::string(kUsage),
                      ""},
        File_get_case{"later_letter_wins_optional_ones_echoed",
                      {"-Oa", "-Ob", "-Iin", "-Ddef", "-Rres", "-Ssum", "-Mctl"},
                      0,
                      "#using a as output\n#using b as output\n#using in as input\n#using def as definition\n"
                      "#using res as restart\n#using sum as summary\n#using ctl as control\n",
                      "[in][b][def][res][sum][ctl]"}));

TEST(CommandLine, FileCheckAcceptsReadableFilesOnly) {
  const std::string scratch = testscratch::Make_folder("io_cmd").string();
  const char* dir = scratch.c_str();
  const std::string readable = std::string(dir) + "/ok.zel";
  const std::string locked = std::string(dir) + "/locked.zel";
  for (const std::string& p : {readable, locked}) {
    std::FILE* f = std::fopen(p.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  chmod(locked.c_str(), 0);

  const Child_result ok = Run_in_child([&] { return file_check(readable.c_str()) == 1 ? 0 : 3; });
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "");

  const std::string missing = std::string(dir) + "/none.zel";
  const Child_result gone = Run_in_child([&] { return file_check(missing.c_str()); });
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.out, "File <" + missing + "> does not exist.\nProgram terminated\n");

  // A file that is there but can not be read says why; a folder opens but holds nothing to read.
  if (geteuid() != 0) {  // the superuser reads any file
    const Child_result denied = Run_in_child([&] { return file_check(locked.c_str()); });
    EXPECT_EQ(denied.status, 1);
    EXPECT_EQ(denied.out, "File <" + locked + "> can not be read: Permission denied.\nProgram terminated\n");
  }
  const Child_result folder = Run_in_child([&] { return file_check(dir); });
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.out, "File <" + std::string(dir) + "> can not be read: Is a directory.\nProgram terminated\n");
  testscratch::Remove_folder(scratch);
}

// A file is named in the folder its path leads to at the time asked, also when a link on the path
// was followed before and leads elsewhere now, or the folder it led to was made anew elsewhere.
TEST(CommandLine, RealFileFollowsAFolderLinkThatMoved) {
  namespace fs = std::filesystem;
  const fs::path dir = testscratch::Make_folder("io_real");
  const fs::path real_dir = fs::canonical(dir);
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  fs::create_directory_symlink("a", dir / "link");
  const std::string file = (dir / "link" / "out.zel").string();
  EXPECT_EQ(Real_file(file.c_str()), (real_dir / "a" / "out.zel").string());
  fs::remove(dir / "link");
  fs::create_directory_symlink("b", dir / "link");
  EXPECT_EQ(Real_file(file.c_str()), (real_dir / "b" / "out.zel").string());
  // Folder a gone, and a new one (which may take its inode) where the link leads now.
  fs::remove(dir / "a");
  fs::remove(dir / "link");
  fs::create_directory(dir / "c");
  fs::create_directory_symlink("c", dir / "link");
  EXPECT_EQ(Real_file(file.c_str()), (real_dir / "c" / "out.zel").string());
  testscratch::Remove_folder(dir);
}

// /dev/stdin on a pipe is a link that leads to no name ("pipe:[N]"): the file it names is still
// refused for what it is, before anything is made beside it.
TEST(CommandLine, TargetOnAPipeIsNoRegularFile) {
  const Child_result piped = Run_in_child([] {
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[0], 0) < 0) return 3;
    Check_target_kind("output file", "/dev/stdin");
    return 0;
  });
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "output file /dev/stdin can not be written: it is not a regular file\n");
}

}  // namespace
