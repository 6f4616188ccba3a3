// File tests, copy and delete, directories, temporary names and path forms, in a scratch directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/scratch_folder.h"
#include "zel/util/file_utility.h"

namespace {

// Runs the file helpers against real files in a scratch folder that is made anew for each test and
// removed afterwards. The fixture turns short names into paths in that folder, and its write and
// read go through C++ streams, so results are checked independently of the functions under test.
// The path-form tests need no folder and use plain tests instead. Most checks pair a return code
// with the state left on disk, because several functions report failure after doing part of the
// work, or must leave a target as it was.
class FileUtility : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testscratch::Make_folder("zelutil").string();
  }
  void TearDown() override { testscratch::Remove_folder(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
    return path(name);
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
};

// Root passes permission checks whatever the mode bits say, so tests that rely on chmod cannot
// hold for it.
bool running_as_root() { return geteuid() == 0; }

}  // namespace

TEST_F(FileUtility, ExistenceAndAccess) {
  const std::string file = write("f", "x");
  EXPECT_EQ(fcache_file_ok(nullptr), -1);
  EXPECT_EQ(fcache_file_exist(nullptr), -1);
  EXPECT_EQ(fcache_file_access(nullptr), -1);
  EXPECT_EQ(fcache_file_ok(path("missing").c_str()), 0);
  EXPECT_EQ(fcache_file_exist(path("missing").c_str()), 0);
  EXPECT_EQ(fcache_file_access(path("missing").c_str()), -1);
  EXPECT_EQ(fcache_file_ok(file.c_str()), 1);
  EXPECT_EQ(fcache_file_exist(file.c_str()), 1);
  EXPECT_EQ(fcache_file_access(file.c_str()), 6);
}

TEST_F(FileUtility, UnreadableFiles) {
  if (running_as_root()) GTEST_SKIP() << "root reads every file";
  const std::string write_only = write("w", "x");
  chmod(write_only.c_str(), 0200);
  EXPECT_EQ(fcache_file_ok(write_only.c_str()), 1);
  // The first check asks only whether the name is there; this one also needs the file to be
  // readable, so 0 can mean either missing or unreadable.
  EXPECT_EQ(fcache_file_exist(write_only.c_str()), 0);
  // Write access alone gives 4 and both kinds give 6, the reverse of the Unix mode bits, where 4
  // stands for reading.
  EXPECT_EQ(fcache_file_access(write_only.c_str()), 4);
  const std::string closed = write("c", "x");
  chmod(closed.c_str(), 0);
  EXPECT_EQ(fcache_file_access(closed.c_str()), 0);
  // Unlinking asks for rights on the directory, not on the file, so the refusal comes from the
  // access test made beforehand.
  EXPECT_EQ(fcache_file_delete(closed.c_str()), -1);
  EXPECT_EQ(fcache_file_ok(closed.c_str()), 1);
  EXPECT_EQ(fcache_file_copy(closed.c_str(), path("t").c_str()), -1);
}

TEST_F(FileUtility, DeleteReportsFailure) {
  const std::string file = write("f", "x");
  EXPECT_EQ(fcache_file_delete(file.c_str()), 0);
  EXPECT_EQ(fcache_file_ok(file.c_str()), 0);
  EXPECT_EQ(fcache_file_delete(file.c_str()), -1);
  EXPECT_EQ(fcache_file_delete(nullptr), -1);
  // A non-empty directory passes the access test but cannot be removed.
  write("f2", "x");
  EXPECT_EQ(fcache_file_delete(dir_.c_str()), -1);
}

TEST_F(FileUtility, CopyFiles) {
  std::string content;
  // The cast keeps the low eight bits, and as 7 is odd, 3000 steps run through all 256 byte
  // values, zero bytes and line ends among them. A copy that treated the data as text would show
  // up.
  for (int i = 0; i < 3000; ++i) content.push_back(static_cast<char>(i * 7));
  const std::string source = write("s", content);
  EXPECT_EQ(fcache_file_copy(source.c_str(), path("t").c_str()), 0);
  EXPECT_EQ(read(path("t")), content);
  // The codes tell the causes apart: -2 for a null name, -1 for a source without access, -20 for a
  // target that cannot be used.
  EXPECT_EQ(fcache_file_copy(nullptr, path("t").c_str()), -2);
  EXPECT_EQ(fcache_file_copy(source.c_str(), nullptr), -2);
  EXPECT_EQ(fcache_file_copy(path("missing").c_str(), path("t").c_str()), -1);
  EXPECT_EQ(fcache_file_copy(source.c_str(), path("no/such/dir").c_str()), -20);
  EXPECT_EQ(read(path("t")), content);
}

TEST_F(FileUtility, CopyNeverDestroysTheTarget) {
  const std::string source = write("s", "precious");
  EXPECT_EQ(fcache_file_copy(source.c_str(), source.c_str()), -20);
  // The same file under another spelling: comparing the two names as text would miss it, and
  // opening the target for writing would empty the source before it was read.
  EXPECT_EQ(fcache_file_copy(source.c_str(), (dir_ + "/./s").c_str()), -20);
  EXPECT_EQ(read(source), "precious");
  mkdir(path("d").c_str(), 0700);
  EXPECT_EQ(fcache_file_copy(path("d").c_str(), source.c_str()), -10);  // a source that cannot be read as a file
  EXPECT_EQ(read(source), "precious");
}

TEST_F(FileUtility, ReadQuotedText) {
  // The file holds two quoted texts, the first with an escaped quote and an escaped backslash. The
  // escaped quote must not end the text, while the quote after the backslash pair must.
  const std::string file = write("q", "ab \"x\\\"y\\\\\" tail \"second\" rest");
  std::FILE* in = std::fopen(file.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::string text;
  EXPECT_EQ(fcache_read_string(text, in), 6);
  EXPECT_EQ(text, "x\\\"y\\\\");
  // The stream is left just behind the closing quote, which lets the next call find the following
  // text.
  EXPECT_EQ(std::fgetc(in), ' ');
  EXPECT_EQ(fcache_read_string(text, in), 6);
  EXPECT_EQ(text, "second");
  EXPECT_EQ(fcache_read_string(text, in), 0);
  EXPECT_EQ(text, "");
  std::fclose(in);
  EXPECT_EQ(fcache_read_string(text, nullptr), -1);
}

TEST_F(FileUtility, Directories) {
  const std::string file = write("f", "x");
  // 2 means a directory, with or without a closing delimiter, -1 a name that is something else,
  // and 0 no name at all.
  EXPECT_EQ(fcache_directory((dir_ + "/").c_str()), 2);
  EXPECT_EQ(fcache_directory(file.c_str()), -1);
  EXPECT_EQ(fcache_directory(""), 0);
  EXPECT_EQ(fcache_directory(nullptr), 0);

  const std::string sub = path("sub");
  EXPECT_EQ(fcache_dir_create(sub.c_str(), 0700), 0);
  EXPECT_EQ(fcache_dir_create(sub.c_str(), 0700), -1);
  write("sub/a", "1");
  write("sub/.keep", "1");
  EXPECT_EQ(fcache_dir_delete(sub.c_str(), false), -1);
  EXPECT_EQ(fcache_file_ok(path("sub/a").c_str()), 1);
  // Plain files go, but names that begin with a dot stay, and leaving them is no failure.
  EXPECT_EQ(fcache_undir_delete(sub.c_str()), 0);
  EXPECT_EQ(fcache_file_ok(path("sub/a").c_str()), 0);
  EXPECT_EQ(fcache_file_ok(path("sub/.keep").c_str()), 1);

  mkdir(path("sub/inner").c_str(), 0700);
  write("sub/b", "1");
  EXPECT_EQ(fcache_undir_delete(sub.c_str()), -1);  // a subdirectory is left and reported
  // The failure caused by the subdirectory does not stop the sweep: the plain file beside it is
  // gone all the same.
  EXPECT_EQ(fcache_file_ok(path("sub/b").c_str()), 0);
  EXPECT_EQ(fcache_directory(path("sub/inner").c_str()), 2);

  const std::string empty = path("empty");
  fcache_dir_create(empty.c_str(), 0777);
  EXPECT_EQ(fcache_dir_delete(empty.c_str(), false), 0);
  EXPECT_EQ(fcache_dir_delete(empty.c_str(), false), -1);
}

TEST(FilePaths, ArrangeDelimiter) {
  struct Case { const char* path; bool trailing; const char* out; };
  // The root keeps its only delimiter, and an empty path gets none, since adding one would turn it
  // into the root. A backslash is an ordinary character here, so a '/' still follows it.
  const Case cases[] = {{"/", false, "/"}, {"a/b/", false, "a/b"}, {"a/b", true, "a/b/"},
                        {"", false, ""},   {"", true, ""},         {"a\\b\\", true, "a\\b\\/"}};
  for (const auto& c : cases) {
    char* out = fcache_arrange_delimiter(c.path, c.trailing);
    EXPECT_STREQ(out, c.out) << c.path;
    // The result is a block of its own that the caller must free, even when the text is unchanged.
    std::free(out);
  }
  EXPECT_EQ(fcache_arrange_delimiter(nullptr, true), nullptr);
  EXPECT_EQ(fcache_is_delimiter('/'), 1);
  EXPECT_EQ(fcache_is_delimiter('\\'), 0);
  EXPECT_STREQ(fcache_get_delimiter(), "/");
  EXPECT_STREQ(fcache_env_delimiter(), ":");
  EXPECT_STREQ(fcache_file_get_newline(), "\n");
}

TEST(FilePaths, NormalForm) {
  struct Case { const char* path; const char* out; int count; };
  // The count is that of the parts kept, where a leading '/' counts as an empty part: "/a/c" has 3
  // and "//srv/x" has 4. A ".." cancels the named part before it and stays when there is none, as
  // in "../a" and "/../a". "a\b" is one part, so a single ".." removes it.
  const Case cases[] = {
      {"./a", "a", 1},          {"a/..", "", 0},           {"a/b/../../c", "c", 1},
      {"../a", "../a", 2},      {"/../a", "/../a", 3},     {"/a/./b/../c/", "/a/c", 3},
      {"a//b", "a/b", 2},       {"../x/../../y", "../../y", 3}, {"//srv/x", "//srv/x", 4},
      {"/", "/", 1},            {"/.", "/", 1},            {"", "", 1},
      {"a\\b/../c", "c", 1},
  };
  for (const auto& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(futl_string_normpath(out, c.path), c.count) << c.path;
    EXPECT_EQ(out, c.out) << c.path;
  }
}

TEST(FilePaths, AbsoluteForm) {
  std::string cwd;
  ASSERT_EQ(fcache_current_directory(cwd), 1);
  char buffer[8192];
  ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
  EXPECT_EQ(cwd, buffer);
  std::string expected;
  // The expected path goes through the same normal form, because the working directory itself need
  // not be in it.
  futl_string_normpath(expected, (cwd + "/y").c_str());
  std::string out;
  futl_string_abspath(out, "x/../y");
  EXPECT_EQ(out, expected);
  EXPECT_EQ(futl_string_abspath(out, "/a/b/../c"), 3);
  EXPECT_EQ(out, "/a/c");
  EXPECT_EQ(futl_is_abspath("  /a"), 1);
  EXPECT_EQ(futl_is_abspath("a/b"), 0);
  EXPECT_EQ(futl_is_abspath("\\a"), 0);

  std::string header = "x", rest;
  EXPECT_EQ(futl_split_pathheader(header, rest, "/a/b"), 0);
  EXPECT_EQ(header, "");
  EXPECT_EQ(rest, "/a/b");
  EXPECT_EQ(futl_string_yenpath(out, "\\\\\\\\"), 2);
  EXPECT_EQ(out, "\\\\");
  // Each pair of backslashes becomes one, from left to right, and an odd one stays: three become
  // two, which with a and b makes 4.
  EXPECT_EQ(futl_string_yenpath(out, "a\\\\\\b"), 4);
  EXPECT_EQ(out, "a\\\\b");
}

TEST_F(FileUtility, TemporaryDirectory) {
  const char* saved = std::getenv("TMPDIR");
  // The value is copied because the pointer from getenv may no longer hold it once the variable is
  // changed; it is put back at the end for the tests that follow in this process.
  const std::string saved_value = saved != nullptr ? saved : "";
  std::string text;
  unsetenv("TMPDIR");
  EXPECT_EQ(fcache_temporary_directory(text), 3);
  EXPECT_EQ(text, "/tmp");
  setenv("TMPDIR", dir_.c_str(), 1);
  // Emptied first, because a directory already in the text can itself be the answer, as the result
  // 1 below shows.
  text.clear();
  EXPECT_EQ(fcache_temporary_directory(text), 2);
  EXPECT_EQ(text, dir_);
  setenv("TMPDIR", path("missing").c_str(), 1);
  text = dir_;
  EXPECT_EQ(fcache_temporary_directory(text), 1);
  EXPECT_EQ(text, dir_);
  if (saved != nullptr) {
    setenv("TMPDIR", saved_value.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST_F(FileUtility, TemporaryNamesShapeAndPrivateGenerator) {
  std::srand(5);
  // Draws the number that seed 5 yields first, then seeds again; if the name generator used rand,
  // the draw after the loop would differ.
  const int expected_draw = std::rand();
  std::srand(5);
  for (int i = 0; i < 200; ++i) {
    std::string name;
    // "/tmp/" has 5 characters, '~' 1, the random part 6 and ".zel" 4, which makes 16. The random
    // part therefore fills positions 6 to 11 and begins with a letter.
    ASSERT_EQ(fcache_tempfile_name(name, "/tmp", ".zel"), 16);
    EXPECT_EQ(name.compare(0, 6, "/tmp/~"), 0) << name;
    EXPECT_GE(name[6], 'b');
    EXPECT_LE(name[6], 'z');
    for (int k = 7; k < 12; ++k) EXPECT_TRUE((name[k] >= 'b' && name[k] <= 'z') || (name[k] >= '0' && name[k] <= '9')) << name;
    EXPECT_EQ(name.substr(12), ".zel");
  }
  EXPECT_EQ(std::rand(), expected_draw);  // the C library's sequence is left alone

  std::string name;
  EXPECT_GT(fcache_tempfile_name(name, (dir_ + "/").c_str(), nullptr), 0);
  EXPECT_EQ(name.compare(0, dir_.size() + 2, dir_ + "/~"), 0);
  EXPECT_EQ(fcache_file_ok(name.c_str()), 0);  // a name only: nothing is created

  name = "unchanged";
  EXPECT_EQ(fcache_rand_string(0, name, "h", "s"), 0);
  EXPECT_EQ(name, "unchanged");
  EXPECT_EQ(fcache_rand_string(3, name, nullptr, nullptr), 3);

  // Added to the folder are a delimiter, "rec", 4 random characters and ".t": 1 + 3 + 4 + 2 = 10.
  EXPECT_EQ(fcache_temporary_path(4, name, dir_.c_str(), "rec", ".t"), static_cast<int>(dir_.size()) + 10);
  EXPECT_EQ(name.compare(0, dir_.size() + 4, dir_ + "/rec"), 0);
  EXPECT_EQ(fcache_temporary_path(4, name, "", nullptr, nullptr), 4);

  name = write("taken", "x");
  // Without random characters there is a single candidate, so a taken name fails at once.
  EXPECT_EQ(fcache_temporary_file(0, name, nullptr, nullptr), -1);
  name = path("free");
  EXPECT_EQ(fcache_temporary_file(0, name, nullptr, nullptr), 0);
}

TEST_F(FileUtility, TemporaryNameDrawsEndWhenAllNamesAreTaken) {
  // With one character there are only 25 names; once all exist the draw gives up instead of hanging.
  for (char c = 'b'; c <= 'z'; ++c) write(std::string("p") + c, "x");
  std::string name;
  EXPECT_EQ(fcache_temporary_file(1, name, path("p").c_str(), nullptr), 0);
}

TEST(FilePaths, RandRange) {
  EXPECT_EQ(rand_range(25, 0), 1);
  EXPECT_EQ(rand_range(25, 2147483647), 25);
  EXPECT_EQ(rand_range(35, 2147483647), 35);
  // 35 * 2^30 / 2^31 is 17.5, cut to 17, plus 1 gives 18. Results run from 1 to the given count,
  // and the largest draw must not go beyond it.
  EXPECT_EQ(rand_range(35, 1073741824), 18);
}
