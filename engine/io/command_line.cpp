// Command line of the engine: file names glued to their option letters ("-Iinput.zel"), echoed as
// they are accepted; the four data files of a run are required.
#include "engine/io/command_line.h"

#include <cstdio>
#include <cstdlib>

#include "engine/parameters.h"

namespace {

[[noreturn]] void usage(const char* program) {
  std::fprintf(stderr, "Usage:\n");
  std::fprintf(stderr, "> %s -I[input ZEL] -O[output ZEL] -D[define ZEL] -R[restart ZEL]\n", program ? program : "");
  std::fprintf(stderr, "\n");
  std::exit(1);
}

}  // namespace

void file_get(int argc, char* argv[]) {
  if (argc < 5) usage(argv[0]);
  In_zel = Out_zel = Def_zel = Res_zel = Sum_zel = Ctrl_zel = nullptr;
  for (int n = 1; n < argc; ++n) {
    char* word = argv[n];
    if (word == nullptr || word[0] != '-' || word[1] == '\0') continue;
    char* name = word + 2;
    switch (word[1]) {
      case 'D':
        Def_zel = name;
        std::fprintf(stderr, "#using %s as definition\n", name);
        break;
      case 'I':
        In_zel = name;
        std::fprintf(stderr, "#using %s as input\n", name);
        break;
      case 'M':
        Ctrl_zel = name;
        std::fprintf(stderr, "#using %s as control\n", name);
        break;
      case 'O':
        Out_zel = name;
        std::fprintf(stderr, "#using %s as output\n", name);
        break;
      case 'R':
        Res_zel = name;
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
  if (In_zel && Out_zel && Def_zel && Res_zel) return;
  std::fprintf(stderr, "Program stopped because required zel file(s) is not given.\n");
  usage(argv[0]);
}

int file_check(const char* path) {
  const char* name = path ? path : "";
  if (std::FILE* f = std::fopen(name, "r")) {
    std::fclose(f);
    return 1;
  }
  std::printf("File <%s> does not exist.\n", name);
  std::printf("Program terminated\n");
  std::fflush(stdout);
  std::exit(1);
}
