// Definition files parsed once per process: the families of definitions that the parse of an
// included file holding only definition sections handed to the cache, kept with the file's bytes.
// A later include of a file holding the same bytes, made in the same place (the first thing its
// data file reads), takes those families in place of a parse of it; each reader puts them into its
// own caches, so nothing it adds afterwards changes the kept form or another reader's definitions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zel/define/define_set_table.h"

struct ZelParsedDefinitions {
  std::string bytes;                                  // the file's text as it was parsed
  std::vector<std::vector<DefineSetTable>> families;  // each as the grammar handed it to the cache
  std::vector<std::string> declared;                  // the declared paths, in their order
  std::vector<unsigned long> declaredHashes;          // zeldef::hashPath of each, as the duplicate table hashes it
};

// Makes what the kept parse's replays take from its paths alone: the rows' shapes, the declared
// paths' hashes.
void fzel_shape_definitions(ZelParsedDefinitions& parsed);

// Whether bytes is a text whose parse can be kept: definition sections alone (every other mark,
// an include, a unit or header section among them, may make the parse depend on the reader).
bool fzel_definitions_shareable(const std::string& bytes);
// The kept parse of a file holding bytes, or null.
std::shared_ptr<const ZelParsedDefinitions> fzel_shared_definitions(const std::string& bytes);
// Keeps a parse; the oldest of the kept ones goes when too many are kept.
void fzel_share_definitions(std::shared_ptr<const ZelParsedDefinitions> parsed);
