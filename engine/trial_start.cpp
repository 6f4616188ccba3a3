// The first steps tried apart: a forked copy of the run takes them with its output held back, and
// the run goes on only when the copy got through.
#include "engine/trial_start.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// The memory the copy would have to add, its pages written again: the resident pages of the run.
double resident_bytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0.0;
  unsigned long size = 0, resident = 0;
  const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
  std::fclose(statm);
  return read ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0.0;
}

// The memory the machine can still give without swapping, or a negative number when it can not be
// told.
double available_bytes() {
  std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
  if (meminfo == nullptr) return -1.0;
  char line[256];
  double bytes = -1.0;
  while (std::fgets(line, sizeof line, meminfo) != nullptr) {
    unsigned long kb = 0;
    if (std::sscanf(line, "MemAvailable: %lu kB", &kb) == 1) {
      bytes = static_cast<double>(kb) * 1024.0;
      break;
    }
  }
  std::fclose(meminfo);
  return bytes;
}

void untried(const char* why, int error) {
  std::fprintf(stderr, "#the first steps are not tried before the files are made: %s%s%s\n", why,
               error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
  std::fflush(stderr);
}

// Every end of the copy, std::exit included, leaves at once with its status: the exit handlers
// and destructors of the run (scratch files, a leak report) are the parent's business.
void leave_copy(int status, void*) {
  std::fflush(stderr);
  _exit(status);
}

// The copy's last line once it got through its steps: the verdict also when its end can not be waited for.
constexpr const char* kPassed = "#the first steps went through\n";

// The last line of text that is not empty.
std::string last_line(const std::string& text) {
  std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const std::size_t begin = text.rfind('\n', end);
  return text.substr(begin == std::string::npos ? 0 : begin + 1, end + 1 - (begin == std::string::npos ? 0 : begin + 1));
}

[[noreturn]] void run_copy(int write_end, pid_t parent, const std::function<void()>& steps) {
  // The copy never outlives the run that waits for it.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(write_end, STDERR_FILENO) < 0) _exit(1);
  close(null);
  close(write_end);
  on_exit(leave_copy, nullptr);
  steps();
  std::fputs(kPassed, stderr);
  leave_copy(0, nullptr);
  _exit(0);
}

// A signal that asks the run to stop, received while the copy takes its steps: the copy is ended at
// once, and the run ends as a refused one does, its lock files removed.
volatile std::sig_atomic_t stop_signal = 0;
volatile pid_t running_copy = 0;

void stop_trial(int signal) {
  stop_signal = signal;
  if (running_copy > 0) kill(running_copy, SIGKILL);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The signal dispositions the trial changes, restored as it ends.
struct Dispositions {
  struct sigaction child {};
  struct sigaction stops[std::size(kStopSignals)] {};
};

// The wait needs the copy's status: a SIGCHLD that the run inherited as ignored would have the
// system reap the copy unseen.
void take_signals(Dispositions& saved) {
  struct sigaction plain {};
  sigemptyset(&plain.sa_mask);
  plain.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &plain, &saved.child);
  struct sigaction stop {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = stop_trial;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], nullptr, &saved.stops[i]);
    // A signal the run was started to ignore stays ignored.
    if (saved.stops[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &stop, nullptr);
  }
}

void give_back_signals(const Dispositions& saved) {
  running_copy = 0;
  sigaction(SIGCHLD, &saved.child, nullptr);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &saved.stops[i], nullptr);
}

}  // namespace

void Try_first_steps(const std::function<void()>& steps) {
  const double available = available_bytes();
  if (available >= 0.0 && resident_bytes() > available) {
    untried("the machine has no memory free for a copy of the run", 0);
    return;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    untried("no pipe", errno);
    return;
  }
  const pid_t parent = getpid();
  Dispositions saved;
  take_signals(saved);
  const pid_t copy = fork();
  if (copy < 0) {
    const int error = errno;
    give_back_signals(saved);
    close(ends[0]);
    close(ends[1]);
    untried("no process", error);
    return;
  }
  if (copy == 0) {
    give_back_signals(saved);
    close(ends[0]);
    run_copy(ends[1], parent, steps);
  }
  running_copy = copy;
  if (stop_signal != 0) kill(copy, SIGKILL);
  close(ends[1]);
  std::string said;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(ends[0], buffer, sizeof buffer);
    if (got > 0) {
      said.append(buffer, static_cast<std::size_t>(got));
      // Only the last line is told: the rest need not be kept.
      if (said.size() > (1u << 16)) said.erase(0, said.size() - (1u << 15));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(ends[0]);
  int status = 0;
  pid_t waited = 0;
  while ((waited = waitpid(copy, &status, 0)) < 0 && errno == EINTR) {
  }
  const int wait_error = errno;
  give_back_signals(saved);
  if (stop_signal != 0) {
    // Nothing is written yet: the run stops as asked, as a refused run does.
    std::fprintf(stderr, "the run stopped on signal %d (%s) while it tried its first steps; nothing was written\n",
                 static_cast<int>(stop_signal), strsignal(stop_signal));
    std::fflush(stderr);
    std::exit(128 + stop_signal);
  }
  const std::string line = last_line(said);
  if (waited < 0) {
    // The copy's end not seen: its last line tells whether it got through.
    if (line + "\n" == kPassed) return;
    if (line.empty()) {
      std::fprintf(stderr, "the run's first steps, tried before any file is written, could not be waited for: %s\n",
                   std::strerror(wait_error));
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
    std::exit(1);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "the run's first steps, tried before any file is written, ended by signal %d (%s)\n",
                 WTERMSIG(status), strsignal(WTERMSIG(status)));
  } else if (line.empty()) {
    std::fprintf(stderr, "the run's first steps, tried before any file is written, ended with status %d\n",
                 WEXITSTATUS(status));
  }
  std::fflush(stderr);
  std::exit(1);
}
