// Runs a piece of a test in a child process whose files may grow to a limit (RLIMIT_FSIZE, with
// SIGXFSZ ignored, so that a write past the limit fails with EFBIG as on a full disk).
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace filelimit {

// body's result as the child's exit status (0-255), or -N when signal N ended the child. A limit of
// 0 sets none. The child ends through exit(), so that exit handlers remove scratch files as at the
// end of a process.
inline int inChild(rlim_t limit, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1000;
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    if (limit > 0) {
      const rlimit r{limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(100);
    }
    std::exit(body());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1001;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace filelimit
