// Stored start of a record in the record index: the line the lexer counts from and the byte it seeks to,
// and where its text ends as the index knows it (-1 not known): the bytes the lexer reads first, and
// those bytes when they were read already (the lexer then takes them and reads the file only past them).
#pragma once

#include <cstdint>
#include <string>

struct REC_POSITION_DATA {
  unsigned line = 0;
  std::int64_t offset = 0;
  std::int64_t end = -1;
  const std::string* bytes = nullptr;
};
