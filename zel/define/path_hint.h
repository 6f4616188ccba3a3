// What a lookup of a definition by path found, kept by a caller that names the same path again
// and again (a Location read record after record): it answers while the definitions it came from
// are unchanged and the path is the one it was found for, with no lookup in the definitions.
#pragma once

#include <string>

class DefineTable;

struct PathHint {
  // The definitions that answered (a serial of their own, never reused) and their generation.
  unsigned long long source = 0;
  unsigned long generation = 0;
  unsigned int option = 0;
  int mode = 0;
  DefineTable* def = nullptr;
  std::string path;
};
