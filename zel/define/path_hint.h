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
  // Where the last read of the path found its element, a row of a one-level array or a scalar's
  // own section: the section, with the store, slot and walk order it answers for, the section
  // count it was kept at (no section made or deleted since) and the count of subscripts it was
  // found with (one for a row, none for a scalar).
  const void* store = nullptr;
  void* row = nullptr;
  unsigned depth = 0;
  int slot = -1;
  int order = -1;
  unsigned long long epoch = 0;
  // The same section where it is a row of doubles, read through it with no call through its table.
  void* doubles = nullptr;
};
