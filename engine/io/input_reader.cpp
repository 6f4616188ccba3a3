// Parameter reader: the input file, the resume block, the fresh output and restart files that
// include the definition file, then the parameter blocks in their fixed order.
#include "engine/io/input_reader.h"

#include <sys/stat.h>
#include <algorithm>
#include <cstring>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/io/command_line.h"
#include "engine/io/data_output.h"
#include "engine/io/input_common.h"
#include "engine/io/item_types.h"
#include "engine/io/run_files.h"
#include "engine/io/run_lock.h"
#include "engine/parameters.h"
#include "zel/binary/binary_read.h"
#include "zel/reader/read_limits.h"
#include "zel/util/held_warnings.h"

namespace {

// A new data file includes its definition file by a name that the reader looks up beside the new
// file. The definition file is named on the command line relative to the working directory (or
// absolutely), so the include names it relative to the new file's directory: the same name when
// both lie in the working directory, and a name that still resolves when they do not. Both folders
// are taken with their symbolic links resolved, as the system resolves the name when it is read.
std::string definition_seen_from(const std::string& data_file, const char* definition) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path dir = fs::weakly_canonical(fs::absolute(data_file, error), error).parent_path();
  if (error) return definition;
  const fs::path def = fs::weakly_canonical(fs::absolute(definition, error), error);
  if (error) return definition;
  const fs::path relative = def.lexically_relative(dir);
  return relative.empty() ? std::string(definition) : relative.string();
}

// The reader's line for an item defined twice names the file of the second definition alone: the
// line names the first too, the files the input takes definitions from before it, or that the file
// is included twice.
void refuse_defined_twice(const char* in, const std::string& failure) {
  std::string said = Failure_text(failure);
  const std::size_t placed = said.find(":line ");
  if (said.find("definition duplication error") == std::string::npos || placed == std::string::npos) return;
  const std::string file = said.substr(0, placed);
  std::vector<std::string> before;
  bool included = false;
  for (const std::string& name : Included_files(in)) {
    std::error_code error;
    if (std::filesystem::equivalent(name, file, error)) {
      included = true;
      break;
    }
    before.push_back(name);
  }
  std::string why;
  if (included && before.empty()) {
    why = file + " is included twice";
  } else if (!before.empty()) {
    why = "it defines again an item that ";
    for (std::size_t n = 0; n < before.size(); ++n) why += (n == 0 ? "" : n + 1 == before.size() ? " or " : ", ") + before[n];
    why += " defines";
  } else {
    return;
  }
  while (!said.empty() && (said.back() == '.' || said.back() == '\n')) said.pop_back();
  std::fprintf(stderr, "%s\n", Named_as_given(said + ": " + why).c_str());
  std::fflush(stderr);
  std::exit(1);
}

// A definition that gives one of the engine's items another type or shape makes the file's value of
// it one the reader refuses: the data file's role is named with the item and both types, whether the
// definition is in a file it includes or in the file itself.
void check_included_types(const char* file, const std::string& named) {
  for (const std::string& name : Included_files(file)) {
    std::unique_ptr<ZELManager> definitions;
    try {
      definitions.reset(new ZELManager(name, 0));
    } catch (const std::exception&) {
      continue;  // its own fault is the reader's to tell
    }
    Check_item_types(*definitions, name, named, false);
  }
  // The definitions the file writes itself, read without its values.
  // Read quietly: the reader's warnings are the whole read's to tell.
  std::unique_ptr<ZELManager> definitions;
  const bool held = std::exchange(binaryio::BinaryReadWarnings::held, true);
  std::string told = std::exchange(binaryio::BinaryReadWarnings::text, std::string());
  try {
    const FzelDefinitionsOnly only;
    const FzelHeldWarnings quiet;
    definitions.reset(new ZELManager(Real_file(file), 0));
  } catch (const std::exception&) {
    // its own fault is the reader's to tell
  }
  binaryio::BinaryReadWarnings::held = held;
  binaryio::BinaryReadWarnings::text = std::move(told);
  if (definitions != nullptr) Check_item_types(*definitions, file, named, false);
}

// Opens the input. One that includes no file (its include line missing, or written without braces)
// defines none of its items, and the reader refuses each; that is told in one line, with the include
// the file lacks.
ZELManager* open_input(const char* in, const std::string& in_file, const char* def) {
  try {
    // The saved state's arrays are passed over unread: they are read once the parameters give their
    // lengths.
    const FzelReadAtOnce at_once;
    return Open_data_file(in_file,
                          [&] { return new ZELManager(in_file, 0, Saved_state_limits(false)); });
  } catch (const std::exception& e) {
    check_included_types(in, std::string("-I") + in + " (input)");
    refuse_defined_twice(in, e.what());
    if (Includes_a_file(in) || std::string(e.what()).find("No data definition[") == std::string::npos) throw;
    std::fprintf(stderr, "%s: none of its items is defined: it includes no definition file (\\include{\"%s\"} as its first line "
                 "includes the run's)\n", in, definition_seen_from(in_file, def).c_str());
    std::fflush(stderr);
    std::exit(1);
  }
}

// Reads the input once, its saved state's arrays held to Saved_state_caps: a restart whose arrays
// the parameters then bound as held needs no second read. Null where that read fails or holds what
// the reads that pass the arrays over do not (bare words among their values): the input is then
// read as open_input reads it, for the same refusals in the same order.
ZELManager* open_input_whole(const std::string& in_file) {
  const bool held = std::exchange(binaryio::BinaryReadWarnings::held, true);
  std::string told = std::exchange(binaryio::BinaryReadWarnings::text, std::string());
  ZELManager* input = nullptr;
  try {
    // The input is read whole at its open and not again: one just edited (a restart file whose
    // output.Num_snap was raised) is read at once, without waiting for its clock's tick.
    const FzelReadAtOnce at_once;
    input = new ZELManager(in_file, 0, Saved_state_caps());
  } catch (const std::exception&) {
    input = nullptr;
  }
  if (input != nullptr && !input->bareWords().empty()) {
    delete input;
    input = nullptr;
  }
  binaryio::BinaryReadWarnings::held = held;
  std::swap(binaryio::BinaryReadWarnings::text, told);
  if (input != nullptr && !told.empty()) {
    if (held) {
      binaryio::BinaryReadWarnings::text += told;
    } else {
      std::fputs(told.c_str(), stderr);
    }
  }
  return input;
}

// Whether the definitions the input was read with are those of the definition file def and no
// other: its one include read def, which includes nothing, and it defines nothing itself.
bool defined_by_definition(const ZELManager& input, const char* def) {
  std::string included;
  if (!input.definedByOneInclude(included)) return false;
  struct stat a {}, b {};
  return stat(included.c_str(), &a) == 0 && stat(def, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A structure the input or restart file writes emptied ("External_field.DC:{}"), or a word it
// writes without quotes, is given with no value: read, each of its members would keep the engine's
// start value as a missing one does. It is refused, naming it, as an emptied value is. A restart's
// saved state, which has no start value, is refused member by member as it is checked.
void refuse_values_not_stored(const ZELManager& input) {
  for (const std::string& path : input.emptiedStructures()) {
    const bool saved = path.rfind("resume.", 0) == 0 || path.rfind("resume_extra.", 0) == 0 ||
                       path.rfind("resume_constants.", 0) == 0;
    if (saved) continue;
    std::fprintf(stderr, "invalid %s: no value (written emptied, {}, it gives none of its members)\n", path.c_str());
    std::fflush(stderr);
    std::exit(1);
  }
  // A word without its quotes ("FIX_CELL.x:ON") is no value to the file reader either.
  for (const std::string& given : input.bareWords()) {
    const std::size_t colon = given.rfind(':');
    std::fprintf(stderr, "invalid %s: %s (a word without its double quotes, which gives no value: write \"%s\")\n",
                 given.substr(0, colon).c_str(), given.substr(colon + 1).c_str(), given.substr(colon + 1).c_str());
    std::fflush(stderr);
    std::exit(1);
  }
}

// What tells one state of a file from another: its file, size and time of last change.
struct File_state {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};
  bool operator==(const File_state& o) const {
    return device == o.device && inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};
File_state state_of(const std::string& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// Echoes made before the output and restart files were opened, in their order, and whether a
// resumed run's output holds what each puts into it.
std::vector<std::function<void()>> pending_echoes;
struct Output_echo {
  std::string item;
  bool carried;
  std::function<bool()> holds;
  // A carried list member in one note: the first entry the output does not hold as carried and the
  // run does not read, or empty.
  std::function<std::string(const std::set<std::string>& read)> first_unkept;
};
std::vector<Output_echo> output_echoes;

// The files that Open_run_files opens: the output and restart files as named on the command line
// and as found (Real_file), and the definition file.
struct Run_files {
  std::string in, out, res, out_file, res_file, def;
} run_files;

// Puts the input's value at the location into the output and restart files, once they are opened
// (the output only where it differs); a value the input does not hold is left out.
template <class T>
void carry_value(const Location& at, const T& value) {
  input_io::note_output_echo(at, value, true);
  input_io::defer_echo([at, value] {
    input_io::echo_output(at, value);
    ufres->put(at, value);
  });
}

// Whether the manager holds a value at the location, asked quietly.
bool holds_value(const ZELManager& file, const Location& at, Item_kind kind) {
  if (kind == Item_kind::Int) {
    int value = 0;
    return file.get(at, value);
  }
  if (kind == Item_kind::Real) {
    float probe = 0.0f;  // asks quietly: the double get of a missing value prints a line
    return file.get(at, probe);
  }
  std::string value;
  return file.get(at, value);
}

// The value at the location read quietly into value; false when the input holds none.
bool read_value(const Location& at, int& value) { return ufin->get(at, value); }
bool read_value(const Location& at, double& value) {
  float probe = 0.0f;  // asks quietly: the double get of a missing value prints a line
  return ufin->get(at, probe) && ufin->get(at, value);
}
bool read_value(const Location& at, std::string& value) { return ufin->get(at, value); }

// Carries one member of the entries of a list (path "LIST[]MEMBER"), as carry does each value, in
// one note and one deferred echo: the values are held packed, so a long list costs a few bytes an
// entry beyond the file's own text. A real member's values are read, compared and put a row (the
// entries from 0 on that a row read gives) at a time; an entry past that row goes value by value.
template <class T>
void carry_member(const std::string& head, const std::string& tail, unsigned entries, Item_kind kind) {
  struct Carried {
    std::vector<T> values;
    std::vector<bool> held;
    unsigned row = 0;  // entries 0 .. row - 1 are held, read as one row
  };
  auto carried = std::make_shared<Carried>();
  const auto at = [head, tail](unsigned n) { return Location{head + "[" + std::to_string(n) + "]" + tail}; };
  if constexpr (std::is_same_v<T, double>) {
    if (entries > 0) ufin->getDoubleRow(at(0), carried->values);
    carried->row = static_cast<unsigned>(std::min<std::size_t>(carried->values.size(), entries));
  }
  carried->values.resize(entries);
  carried->values.shrink_to_fit();
  carried->held.assign(entries, true);
  for (unsigned n = carried->row; n < entries; ++n) carried->held[n] = read_value(at(n), carried->values[n]);
  if (RESUMED) {
    output_echoes.push_back({head + "[]" + tail, true, {}, [carried, at, head, tail, kind](const std::set<std::string>& read) {
                               // The entries of this member that the run reads, by their names.
                               std::set<unsigned> read_entries;
                               const std::string open = head + "[", close = "]" + tail;
                               for (const std::string& name : read) {
                                 if (name.size() <= open.size() + close.size() || name.compare(0, open.size(), open) != 0 ||
                                     name.compare(name.size() - close.size(), close.size(), close) != 0) {
                                   continue;
                                 }
                                 const std::string digits = name.substr(open.size(), name.size() - open.size() - close.size());
                                 if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
                                 const unsigned n = static_cast<unsigned>(std::stoul(digits));
                                 if (n < carried->held.size() && at(n).str() == name) read_entries.insert(n);
                               }
                               std::vector<double> out_row;
                               if constexpr (std::is_same_v<T, double>) {
                                 if (carried->row > 0) ufout->getDoubleRow(at(0), out_row);
                               }
                               for (unsigned n = 0; n < carried->held.size(); ++n) {
                                 if (read_entries.count(n) != 0) continue;
                                 bool kept = false;
                                 if constexpr (std::is_same_v<T, double>) {
                                   // The output's row gives the entry as a get of it would.
                                   if (n < carried->row && n < out_row.size()) {
                                     kept = std::memcmp(&out_row[n], &carried->values[n], sizeof(double)) == 0;
                                     if (!kept) return at(n).str();
                                     continue;
                                   }
                                 }
                                 const Location entry = at(n);
                                 kept = carried->held[n] ? input_io::output_holds(entry, carried->values[n])
                                                         : !holds_value(*ufout, entry, kind);
                                 if (!kept) return entry.str();
                               }
                               return std::string();
                             }});
  }
  input_io::defer_echo([carried, at, head] {
    const unsigned row = carried->row;
    if constexpr (std::is_same_v<T, double>) {
      if (row > 0) {
        // The output takes the runs of entries it does not hold bit for bit, as an echo of each
        // value would; the restart file the whole row.
        std::vector<double> out_row;
        unsigned out_entries = 0;
        if (RESUMED) {
          ufout->getDoubleRow(at(0), out_row);
          out_entries = ufout->size(head + "[]");
        }
        const double* values = carried->values.data();
        const auto holds = [&](unsigned n) {
          if (n < out_row.size()) return std::memcmp(&out_row[n], &values[n], sizeof(double)) == 0;
          // Past the output's row only an entry after a gap in it may still be held.
          return n < out_entries && input_io::output_holds(at(n), values[n]);
        };
        for (unsigned n = 0; n < row;) {
          if (holds(n)) {
            ++n;
            continue;
          }
          unsigned end = n + 1;
          while (end < row && !holds(end)) ++end;
          ufout->putRow(at(n), values + n, end - n);
          n = end;
        }
      }
    }
    for (unsigned n = row; n < carried->held.size(); ++n) {
      if (carried->held[n]) input_io::echo_output(at(n), carried->values[n]);
    }
    // Made once, after the output's check. The restart file takes a row from the output once the
    // echoes made before it have put theirs: a row put makes room for every member's entries, and
    // the carried rows are gone by then.
    if (row > 0) carried->values.erase(carried->values.begin(), carried->values.begin() + row);
    carried->values.shrink_to_fit();
    input_io::defer_echo([carried, at, row] {
      if constexpr (std::is_same_v<T, double>) {
        if (row > 0) {
          std::vector<double> out_row;
          ufout->getDoubleRow(at(0), out_row);
          ufres->putRow(at(0), out_row.data(), static_cast<unsigned>(std::min<std::size_t>(row, out_row.size())));
        }
      }
      for (unsigned n = row; n < carried->held.size(); ++n) {
        if (carried->held[n]) ufres->put(at(n), carried->values[n - row]);
      }
      *carried = Carried();
    });
  });
}

void carry(const Location& at, Item_kind kind) {
  if (kind == Item_kind::Int) {
    int value = 0;
    if (ufin->get(at, value)) return carry_value(at, value);
  } else if (kind == Item_kind::Real) {
    float probe = 0.0f;  // asks quietly: the double get of a missing value prints a line
    double value = 0.0;
    if (ufin->get(at, probe) && ufin->get(at, value)) return carry_value(at, value);
  } else {
    std::string value;
    if (ufin->get(at, value)) return carry_value(at, value);
  }
  // A parameter the restart file does not hold is one its output must not hold either, unless the
  // run reads it and so puts its own value there.
  if (RESUMED) input_io::note_output_echo(at.str(), true, [at, kind] { return !holds_value(*ufout, at, kind); });
}

// A resumed run reads only the items of the kinds its words choose, and its restart file would
// hold only those: an edit that switches a kind away (the placement from "user_specify", the time
// step from "manual", the AVS files off, ...) would lose the items of the other kinds from the
// restart chain. Every parameter the input holds goes into the restart file first, and into the
// output, which so holds the parameters of its restart file; the values the run reads are put over
// them as it reads them.
void carry_parameters() {
  for (const Engine_item& p : Parameter_items()) {
    const std::string path = p.path;
    const std::size_t array = path.find("[]");
    if (array == std::string::npos) {
      carry(Location{path}, p.kind);
      continue;
    }
    const std::string list = path.substr(0, array + 2);
    const unsigned entries = ufin->size(list);
    // An output whose list holds entries past the restart file's holds values nobody gave this run.
    input_io::note_output_echo(list, true, [list, entries] { return ufout->size(list) <= entries; });
    const std::string head = path.substr(0, array), tail = path.substr(array + 2);
    if (p.kind == Item_kind::Int) {
      carry_member<int>(head, tail, entries, p.kind);
    } else if (p.kind == Item_kind::Real) {
      carry_member<double>(head, tail, entries, p.kind);
    } else {
      carry_member<std::string>(head, tail, entries, p.kind);
    }
  }
}

}  // namespace

namespace input_io {

void defer_echo(std::function<void()> put) { pending_echoes.push_back(std::move(put)); }

void note_output_echo(const std::string& item, bool carried, std::function<bool()> holds) {
  output_echoes.push_back({item, carried, std::move(holds), {}});
}

std::string output_parameter_not_kept() {
  std::set<std::string> read;
  for (const Output_echo& echo : output_echoes) {
    if (!echo.carried) read.insert(echo.item);
  }
  // An item the run reads must hold the run's own value; one it only carries, the input's. The
  // snapshot counts are what an extension changes: one killed before its restart save leaves its
  // own counts there, which the run writes over, so they need only be held.
  for (const Output_echo& echo : output_echoes) {
    if (echo.first_unkept) {
      std::string unkept = echo.first_unkept(read);
      if (!unkept.empty()) return unkept;
      continue;
    }
    if (echo.carried && read.count(echo.item) != 0) continue;
    if (echo.item == "output.GTS" || echo.item == "output.Num_snap") {
      int count = 0;
      if (!ufout->get(Location{echo.item}, count)) return echo.item;
    } else if (!echo.holds()) {
      return echo.item;
    }
  }
  return {};
}

void replay_echoes() {
  // An echo may leave a part of its work for after the others: it is made once they are.
  while (!pending_echoes.empty()) {
    std::vector<std::function<void()>> echoes;
    echoes.swap(pending_echoes);
    for (const std::function<void()>& put : echoes) put();
  }
  // A resumed output was checked against the notes before its files were opened: the values they
  // hold (a long carried list's) are not kept through the run.
  std::vector<Output_echo>().swap(output_echoes);
}

}  // namespace input_io

void Corvane_file_io(const char* in, const char* out, const char* /*sum*/, const char* def, const char* /*ctrl*/,
                     const char* res) {
  // Nothing is written before the command line is known to name four files in their roles; whether
  // the input may be the restart file (an in-place resume) the input itself tells.
  Check_file_roles(in, out, def, res, true);
  file_check(in);
  Check_included_files(in);
  Check_input_includes(in);
  const std::string in_file = Real_file(in);
  const File_state input_state = state_of(in_file);
  // A record cut short at the input's end is told once the input is known to be one: an earlier
  // run's output is refused in one line.
  std::optional<FzelHeldWarnings> input_warnings;
  input_warnings.emplace();
  ufin = open_input_whole(in_file);
  bool read_whole = ufin != nullptr;
  if (!read_whole) {
    // What the failed read held back goes with it.
    input_warnings.reset();
    input_warnings.emplace();
    ufin = open_input(in, in_file, def);
  }
  refuse_values_not_stored(*ufin);
  std::string undefined;
  Check_item_types(*ufin, in_file, std::string("-I") + in + " (input)", false, &undefined);

  std::string calculation;
  // An earlier run's output holds that run's parameters and records, and no resume block: it is
  // neither an input nor a restart file.
  const bool calculation_given = ufin->get(std::string("resume.Calculation"), calculation, INDEX());
  if (!calculation_given && (ufin->totalRecord() > 0 || ufin->endsInCutRecord())) {
    const std::string held = ufin->totalRecord() > 0 ? "the records of a run" : "a record of a run cut short";
    input_io::invalid(("-I" + std::string(in) + " (input) is an output file, not an input: it holds " + held +
                       " and no resume.Calculation (give the run's input, or its restart file to resume it)\n")
                          .c_str());
  }
  input_warnings->release();
  // Left out, it is named as any other missing item: the run can not tell whether to resume.
  if (!calculation_given) input_io::read(std::string("resume.Calculation"), calculation);
  RESUMED = input_io::keyword(calculation, {"NEW", "CONTINUE"}, "invalid Calculation\n");
  if (!RESUMED) Check_file_roles(in, out, def, res, false);

  file_check(def);
  Check_definition(def, in);
  Check_definition_seen_from(def, out, res, RESUMED);
  // The new output and restart files take their items and types from it. An input that defines
  // only through it was read with its definitions: their types were checked as the input's, and
  // what the engine writes must be defined in them: the input's check kept the first that is not.
  const std::string definition_named = std::string("-D") + def + " (definition)";
  if ((!RESUMED && Defines_only_by(in, def)) || (RESUMED && defined_by_definition(*ufin, def))) {
    Refuse_undefined_item(definition_named, undefined);
    // The input was read with the definition file's definitions: their structures are the ones the
    // new files write.
    Check_written_members(*ufin, definition_named, true);
  } else {
    const std::unique_ptr<ZELManager> definition(Open_data_file(def, [&] { return new ZELManager(def, 0); }));
    Check_item_types(*definition, def, definition_named, true);
  }
  // The earlier run's output file receives the further records; it must be there. It is opened
  // only once the parameters leave something to run: its restart file alone tells whether they do.
  if (RESUMED) file_check(out);
  // A folder, pipe or device as output or restart is refused before anything is made beside it.
  Check_target_kind("output file", out);
  Check_target_kind("restart file", res);

  ufin->get(std::string("resume.CONTINUE.Saved_Data.jikan.ts"), last_ts, INDEX());

  // The parameters are read and checked before any file is made: their echoes into the output and
  // restart files wait until the files are opened.
  // Reads the input again under limits. Both reads are of one file as it was: what the second
  // holds goes with the parameters the first gave.
  const auto read_again = [&](const std::vector<ZELManager::ReadLimit>& limits) {
    delete ufin;
    ufin = nullptr;
    const FzelReadAtOnce at_once;
    ufin = Open_data_file(in_file, [&] { return new ZELManager(in_file, 0, limits); });
    if (!(state_of(in_file) == input_state)) {
      input_io::invalid(("data file could not be read: " + std::string(in) + ": it changed while it was read\n").c_str());
    }
  };
  if (RESUMED) carry_parameters();
  Read_constitutive_eq();
  if (RESUMED) Check_species_table_size();
  {
    // A species table longer than the reads hold (a run of many species) is read again whole.
    std::string type;
    ufin->get(Location{"object_type.type"}, type);
    const std::string table = "object_type." + type + (type == "chain" ? ".Chain_spec[]" : ".Particle_spec[]");
    if (!RESUMED) Check_unused_species_table(type);
    if ((type == "chain" || type == "spherical_particle") && ufin->size(table) < ufin->writtenSize(table)) {
      // The other type's table stays held: a resume refuses it from its written length.
      std::vector<ZELManager::ReadLimit> limits = Saved_state_limits(false);
      limits.erase(std::remove_if(limits.begin(), limits.end(), [&](const ZELManager::ReadLimit& limit) {
                     return limit.path == table;
                   }), limits.end());
      read_again(limits);
      read_whole = false;
    }
  }
  Read_object_type();
  Read_particle_geometry();
  Read_mesh();
  Read_time_increment();
  Read_switches();
  Read_output();
  Derive_parameters();
  if (RESUMED && !(read_whole && Saved_state_as_limited())) {
    // Read again, the saved state's arrays now to the lengths the parameters give them: an array
    // the file writes longer is refused without being held. The user's list, read and carried with
    // the parameters, is passed over: a long one is read once.
    std::vector<ZELManager::ReadLimit> limits = Saved_state_limits(true);
    const std::string list = "switch.INIT_distribution.user_specify.Particles[]";
    limits.push_back({list, {ufin->size(list)}, true});
    read_again(limits);
  }
  if (RESUMED) {
    // The saved state's values are read for the first time here.
    refuse_values_not_stored(*ufin);
    Check_saved_state();
  }
  // Before the first step: a file the run could not write would be found only when it saves.
  // A symbolic link stays: the file it leads to is replaced, in its own folder.
  const std::string out_file = Real_file(out);
  const std::string res_file = Real_file(res);
  Check_run_targets(out_file.c_str(), res_file.c_str());
  // A restart file at the run's last step leaves nothing to run: no file is opened or changed.
  if (RESUMED && last_ts == MSTEP) {
    Check_run_file_free(out);
    Check_run_file_free(res);
    return;
  }
  if (RESUMED) {
    Check_included_files(out);
    // The output is read, not changed, to know it is the one the restart file continues before any
    // lock file is made: a resume given another output leaves its folder as it was. A run working
    // on it is told first, as in use, rather than read half-written.
    Check_run_file_free(out);
    Check_target_folder("output file", out_file);
    // A record cut short at its end is told once the output is found to be the one to continue: a
    // refusal names the output, and the cut record with it, in its one line.
    FzelHeldWarnings warnings;
    try {
      // Read at once too: what its first save takes of its bytes it reads again from the file.
      const FzelReadAtOnce at_once;
      ufout = Open_data_file(out_file, [&] { return new ZELManager(out_file, 2); });
    } catch (const std::exception&) {
      check_included_types(out, std::string("-O") + out + " (output)");
      throw;
    }
    Read_data_file(out_file, [&] {
      Check_item_types(*ufout, out_file, std::string("-O") + out + " (output)", false);
      Check_written_members(*ufout, std::string("-O") + out + " (output)", false);
      Check_resumed_output(*ufout, out, in);
    });
    warnings.release();
  }

  // Nothing of the output and restart files changes while another run works on them. The lock
  // files this run makes are its own; nothing else is made or taken over before the run goes on.
  Lock_run_file(out);
  Lock_run_file(res);
  run_files = {in, out, res, out_file, res_file, def};
}

std::string Named_as_given(std::string text) {
  // Before the run's files are known, the names of its command line.
  const auto or_empty = [](const char* name) { return name != nullptr ? std::string(name) : std::string(); };
  const Run_files f = !run_files.in.empty() ? run_files
                                            : Run_files{or_empty(In_zel), or_empty(Out_zel), or_empty(Res_zel),
                                                        Out_zel != nullptr ? Real_file(Out_zel) : std::string(),
                                                        Res_zel != nullptr ? Real_file(Res_zel) : std::string(),
                                                        or_empty(Def_zel)};
  std::vector<std::pair<std::string, std::string>> names = {{f.out_file, f.out}, {f.res_file, f.res}, {f.in, f.in},
                                                            {f.def, f.def}};
  // The input's definition files, as the reader found them from its folder.
  if (!f.in.empty()) {
    for (const std::string& name : Included_files(f.in.c_str())) names.emplace_back(name, name);
  }
  for (const auto& [file, given] : names) {
    if (file.empty() || given.empty()) continue;
    std::error_code error;
    const std::string full = std::filesystem::absolute(file, error).lexically_normal().string();
    if (error || full == given) continue;
    for (std::size_t at = text.find(full); at != std::string::npos; at = text.find(full, at + given.size())) {
      // Only the whole name: not a longer path that begins with it (out.zel of out.zelzeltmp0~).
      const std::size_t end = at + full.size();
      if (end < text.size() && text[end] != ':' && text[end] != ' ' && text[end] != ',') continue;
      text.replace(at, full.size(), given);
    }
  }
  return text;
}

void Open_run_files() {
  const Run_files& f = run_files;
  if (f.out.empty()) return;  // a run with nothing left to run opens no file
  // Each data file makes its scratch file in its folder as it is opened (a resumed run's output is
  // open since its check).
  if (!RESUMED) Check_target_folder("output file", f.out_file);
  Run_locks_taken();
  // The run goes on: what a killed run left beside the files is taken over and removed.
  Remove_scratch_leftovers("output file", f.out_file.c_str());
  Remove_scratch_leftovers("restart file", f.res_file.c_str());
  if (!RESUMED) {
    ufout = Open_data_file(f.out_file, [&] {
      return new ZELManager(f.out_file, definition_seen_from(f.out_file, f.def.c_str()), false);
    });
  }
  file_check(f.def.c_str());
  Check_target_folder("restart file", f.res_file);
  ufres = Open_data_file(f.res_file, [&] {
    return new ZELManager(f.res_file, definition_seen_from(f.res_file, f.def.c_str()), false);
  });
  input_io::replay_echoes();
}
