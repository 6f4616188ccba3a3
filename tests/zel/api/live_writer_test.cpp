// Saves beside a writer that is still appending a record: the record it has begun is a cut-short
// tail to this process, which any save of the file would replace or leave out. While the writer
// holds the writers' lock of the file, every save, cut and new record is refused, naming the file,
// and the file stays byte for byte; once the writer is killed its lock is gone, and the same calls
// replace its record cut short, as a resumed run needs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/util/writer_lock.h"

namespace {

// A writer process that holds the lock of file and has appended the first bytes of a record; it
// stays until killed.
class LiveWriter {
 public:
  LiveWriter(const std::string& file, const std::string& bytes) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const FzelWriterLock lock(file.c_str());
      const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
      const bool wrote = lock.state() == FzelWriterLock::State::held && fd >= 0 &&
                         ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
      const char said = wrote ? '1' : '0';
      if (::write(ready[1], &said, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char said = '0';
    started_ = pid_ > 0 && read(ready[0], &said, 1) == 1 && said == '1';
    close(ready[0]);
  }
  ~LiveWriter() { kill(); }
  bool started() const { return started_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

struct Save {
  const char* name;
  std::function<void(ZELManager&)> run;
  std::vector<std::string> records;  // what the file holds once the save went through
};

const Save kSaves[] = {
    {"new record",
     [](ZELManager& z) {
       z.newRecord();
       z.put(std::string("t"), 30);
       z.write();
     },
     {"#0=0", "#1=10", "#2=30"}},
    {"common part saved whole",
     [](ZELManager& z) {
       z.put(std::string("mesh.NX"), 9);
       z.write();
     },
     {"#0=0", "#1=10"}},
    {"records deleted and saved",
     [](ZELManager& z) {
       if (z.totalRecord() == 2) z.deleteRecordsFrom(1);
       z.write();
     },
     {"#0=0"}},
    {"records cut (binary records: deleted and saved)",
     [](ZELManager& z) {
       if (!z.cutRecordsFrom(1)) {
         z.deleteRecordsFrom(1);
         z.write();
       }
     },
     {"#0=0"}},
};

class LiveWriterSave : public ApiFiles, public testing::WithParamInterface<const char*> {
 protected:
  // The file with records t = 0, 10 (text), and the bytes a third record, t = 20, appends to it.
  std::string twoRecords(std::string& third) {
    sample("defs.zel");
    const std::string file = path(GetParam());
    std::string two;
    {
      ZELManager z(file, "defs.zel", false);
      z.put(std::string("mesh.NX"), 8);
      for (int t = 0; t < 3; ++t) {
        z.newRecord();
        z.put(std::string("t"), 10 * t);
        EXPECT_TRUE(z.write());
        if (t == 1) two = read(file);
      }
    }
    const std::string three = read(file);
    EXPECT_EQ(three.compare(0, two.size(), two), 0) << "a record is appended after the others";
    third = three.substr(two.size());
    write(GetParam(), two);
    return file;
  }
};

TEST_P(LiveWriterSave, RefusedWhileTheWriterLivesAndReplacesItsTailOnceKilled) {
  for (const Save& s : kSaves) {
    SCOPED_TRACE(s.name);
    std::string third;
    const std::string file = twoRecords(third);
    LiveWriter writer(file, third.substr(0, third.size() / 2));
    ASSERT_TRUE(writer.started());
    const std::string torn = read(file);
    ZELManager z(file, 0);
    ASSERT_EQ(z.totalRecord(), 2u);
    expectRefused([&] { s.run(z); }, file + ": is being written by another process; it is not written.");
    EXPECT_EQ(read(file), torn);
    writer.kill();
    s.run(z);
    EXPECT_EQ(stepRecords(file), s.records);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, LiveWriterSave, testing::Values("out.zel", "out.zlb"),
                         [](const auto& p) { return std::string(p.param).substr(4); });

}  // namespace
