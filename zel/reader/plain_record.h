// A record read on its own whose text is the writer's plain form (a head, one data section of lines
// "path:value" with numbers, plain strings and the braces and brackets of one array level) is read
// straight into the cache, with no lexer or parser made for it. Any other text is left to the full
// parse, which then reads the record as if this reader had not looked at it.
#pragma once

#include <string_view>

class MasterCacheMaker;

class ZELPlainRecord {
 public:
  // Reads the record's text (its head to its end mark) into the record slot of the caches: true
  // when every line was read so; false, with nothing stored, when the full parse must read it.
  // emptied: the record slot was emptied just before, so that an item's first line drops nothing.
  static bool read(MasterCacheMaker* maker, std::string_view text, bool emptied = false);
  // Off, every record goes through the full parse (the tests compare the readings both ways).
  static bool enabled;
};
