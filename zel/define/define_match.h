// Path hashing and the three path-match modes of the definition lookups:
// 0 exact; 1 blanks and square brackets ignored; 2 equal apart from trailing bracket pairs.
#pragma once

namespace zeldef {

// A hash of the character codes (unsigned bytes) in order; mode 1 leaves out blanks, '[' and ']'.
// Paths that differ in a few characters (i0 .. i99999) spread over the table.
unsigned long hashPath(const char* text, int hashMode);

// True when the text holds only blanks and bracket pairs that do not nest; with openEnd an opening
// bracket left open at the very end is accepted.
bool onlyBracketPairs(const char* rest, bool openEnd = true);

// Whether the stored key matches the asked text under the match mode (0, 1 or 2). openEnd: whether
// the unmatched rest may end in an unclosed bracket (the definition cache allows it, the virtual
// definitions want whole pairs).
bool matchPath(const char* key, const char* text, int mode, bool openEnd = true);

}  // namespace zeldef
