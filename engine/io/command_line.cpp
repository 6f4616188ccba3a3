// Command line of the engine: file names glued to their option letters ("-Iinput.zel"), echoed as
// they are accepted; the four data files of a run are required.
#include "engine/io/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/parameters.h"

namespace {

[[noreturn]] void usage(const char* program) {
  std::fprintf(stderr, "Usage:\n");
  std::fprintf(stderr, "> %s -I[input ZEL] -O[output ZEL] -D[define ZEL] -R[restart ZEL]\n", program ? program : "");
  std::fprintf(stderr, "\n");
  std::exit(1);
}

// A letter followed by a blank leaves its name empty: the name is the word after the blank, if
// there is one, and the message shows how to write it.
[[noreturn]] void name_missing(char letter, const char* next, const char* placeholder) {
  const bool named = next != nullptr && next[0] != '\0' && next[0] != '-';
  std::fprintf(stderr, "-%c lacks its file name: write it in the same word, -%c%s\n", letter, letter,
               named ? next : placeholder);
  std::exit(1);
}

}  // namespace

void Open_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the one closed: open gives it.
    int opened = -1;
    do {
      opened = open("/dev/null", O_RDWR);
    } while (opened < 0 && errno == EINTR);
    if (opened == fd) continue;
    // The standard error stream, when it is there, says why; nothing is opened after this.
    if (opened < 0 && fd != 2 && fcntl(2, F_GETFD) != -1) {
      std::fprintf(stderr, "standard stream %d is closed, and /dev/null can not be opened in its place: %s\n", fd,
                   std::strerror(errno));
    }
    _exit(1);
  }
}

void file_get(int argc, char* argv[]) {
  if (argc < 5) usage(argv[0]);
  In_zel = Out_zel = Def_zel = Res_zel = Sum_zel = Ctrl_zel = nullptr;
  // The word after each required letter's last word, for a name written apart from its letter.
  const char* after_I = nullptr;
  const char* after_O = nullptr;
  const char* after_D = nullptr;
  const char* after_R = nullptr;
  for (int n = 1; n < argc; ++n) {
    char* word = argv[n];
    if (word == nullptr || word[0] != '-' || word[1] == '\0') continue;
    char* name = word + 2;
    switch (word[1]) {
      case 'D':
        Def_zel = name;
        after_D = argv[n + 1];
        std::fprintf(stderr, "#using %s as definition\n", name);
        break;
      case 'I':
        In_zel = name;
        after_I = argv[n + 1];
        std::fprintf(stderr, "#using %s as input\n", name);
        break;
      case 'M':
        Ctrl_zel = name;
        std::fprintf(stderr, "#using %s as control\n", name);
        break;
      case 'O':
        Out_zel = name;
        after_O = argv[n + 1];
        std::fprintf(stderr, "#using %s as output\n", name);
        break;
      case 'R':
        Res_zel = name;
        after_R = argv[n + 1];
        std::fprintf(stderr, "#using %s as restart\n", name);
        break;
      case 'S':
        Sum_zel = name;
        std::fprintf(stderr, "#using %s as summary\n", name);
        break;
      default:
        break;
    }
  }
  if (!(In_zel && Out_zel && Def_zel && Res_zel)) {
    std::fprintf(stderr, "Program stopped because required zel file(s) is not given.\n");
    usage(argv[0]);
  }
  if (In_zel[0] == '\0') name_missing('I', after_I, "[input ZEL]");
  if (Out_zel[0] == '\0') name_missing('O', after_O, "[output ZEL]");
  if (Def_zel[0] == '\0') name_missing('D', after_D, "[define ZEL]");
  if (Res_zel[0] == '\0') name_missing('R', after_R, "[restart ZEL]");
}

int file_check(const char* path) {
  const char* name = path ? path : "";
  // Empty when the file is not there. A folder opens for reading too, but holds no data to read;
  // opening a pipe waits for a writer, and a device holds no data file: neither is opened.
  std::string reason;
  struct stat seen {};
  if (stat(name, &seen) == 0 && S_ISDIR(seen.st_mode)) {
    reason = std::strerror(EISDIR);
  } else if (stat(name, &seen) == 0 && !S_ISREG(seen.st_mode)) {
    reason = "it is not a regular file";
  } else {
    errno = 0;
    if (std::FILE* f = std::fopen(name, "r")) {
      std::fclose(f);
      return 1;
    }
    if (errno != ENOENT && errno != 0) reason = std::strerror(errno);
  }
  if (reason.empty()) {
    std::printf("File <%s> does not exist.\n", name);
  } else {
    std::printf("File <%s> can not be read: %s.\n", name, reason.c_str());
  }
  std::printf("Program terminated\n");
  std::fflush(stdout);
  std::exit(1);
}
