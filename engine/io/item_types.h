// The items the engine reads and writes in its data files, each with the type it reads it as, and
// the check that a file's definitions give them those types: a definition that makes an item
// another type (an int where the engine reads a double, a value where it reads a structure, a
// list where it reads one value) would have its values read or written as something else.
#pragma once

#include <string>
#include <vector>

class ZELManager;

enum class Item_kind { Int, Real, Word };

struct Engine_item {
  std::string path;  // "[]" marks an array level
  Item_kind kind;
};

// The parameter tree of an input, in the order the reader takes it.
const std::vector<Engine_item>& Parameter_items();
// Every item the engine reads or writes: the parameters, then the saved state and an output record's.
const std::vector<Engine_item>& Engine_items();

// The particle vectors of the saved state, in file order: the original nineteen, then fr_impulse.
extern const char* const Saved_particle_vectors[20];

// Ends the run with one line "<named>: <item> is defined as <type>, the engine reads it as <type>"
// (or the same naming the shape the file defines) for the first item of the engine's that the
// file's definitions give another type or shape; an item the file does not define is left to the
// reads, which find no value there, unless `written`: the definitions of the files the engine makes,
// which would lose an item they do not define ("<named>: <item> is not defined, the engine writes
// <item> as <type>"). named is the file as given: "-Iin.zel (input)". A failure inside the library
// that carries a cause (memory running out) leaves as "data file could not be read: <file_name>:
// <cause>".
// With `undefined` given (and not `written`), what the written check would end the run with for the
// first item the file does not define is kept there, after the name (empty when it defines them
// all): the same definitions need not be checked a second time as a written file's.
void Check_item_types(ZELManager& file, const std::string& file_name, const std::string& named, bool written,
                      std::string* undefined = nullptr);

// Ends the run with "<named>: " and what Check_item_types kept, when it kept anything.
void Refuse_undefined_item(const std::string& named, const std::string& undefined);

// Ends the run with one line "<named>: <structure> is defined as {members}, the engine writes it as
// {members}" for the first structure the engine writes whose definition in the file gives other
// members, or its members in another order: the files write a structure's values in its
// definition's order. Unless `every`, a structure the file does not define is passed over.
void Check_written_members(ZELManager& file, const std::string& named, bool every);
