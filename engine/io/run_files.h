// The files of a run, checked before anything is written: each of the four data files of the
// command line in a role of its own, and every file the run will write one it can make or replace.
// A check that fails prints one line on the standard error stream and ends the process with status 1.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

class ZELManager;

// Two of the input, output, definition and restart files may not be one file, however named (another
// spelling, a symbolic or a hard link): the run would write over the other role's file. The one
// pair allowed is the input and the restart file of a resumed run (resumed), which resumes in place.
// Nor may the output or restart file be a file the input includes. A name holding a backslash or
// a newline, which no data file's include can name, is refused.
void Check_file_roles(const char* in, const char* out, const char* def, const char* res, bool resumed);

// file_check of every file that the data file `file` includes, before the file is read through them.
void Check_included_files(const char* file);
// Whether the data file `file` includes a file (an include line before its values).
bool Includes_a_file(const char* file);
// The one line told for a failure of the data-file library. The library heads a reader's text as a
// fault in the input, which is untrue when a call of the system failed (a failed read, seek or
// open): then "data file could not be read: <file>: <reason>". A fault in the input is the reader's
// first diagnostic alone, which names the file, the line, the text there and why; the faults after
// it are mostly its consequences. Any other text is given with its lines joined.
std::string Failure_text(std::string text);
// The cause of a failure inside the data-file library, which it carries nested in it, or is
// ("Cannot allocate memory" for memory that ran out); empty when it carries none.
std::string Nested_cause(const std::exception& failure);
// Runs open, which opens the data file `file`; a failure inside the library that names neither the
// file nor its cause (memory running out while the file is read) leaves as one line naming both:
// "data file could not be read: <file>: <cause>".
ZELManager* Open_data_file(const std::string& file, const std::function<ZELManager*()>& open);
// Runs read, which reads the data file `file`, opened before. A failure naming the file and why it
// could not be read (a failed call, a damaged file) leaves as that one line, the file named as
// given; a failure with a cause nested in it as for Open_data_file.
void Read_data_file(const std::string& file, const std::function<void()>& read);
// Refuses, naming both, a file that the input in includes as its definitions but that holds values
// (an earlier run's output or restart file): the input would take that run's values, or define its
// items twice.
void Check_input_includes(const char* in);
// The files that the data file `file` includes, as the reader finds them, included files of
// included files following.
std::vector<std::string> Included_files(const char* file);
// Reads the definition file on its own, so that one holding no definitions is named in the error;
// not when the input file in, read before, includes it.
void Check_definition(const char* def, const char* in);
// Refuses, naming it, an include of the definition file def (or of a file it includes) that the
// new output or restart file (out, res; not a resumed output) would resolve to another file than
// def read on its own does: the reader looks up every include beside the data file it reads, so
// the files written would read other definitions than the run's.
void Check_definition_seen_from(const char* def, const char* out, const char* res, bool resumed);
// Whether the definitions of the text data file `in` are those of the definition file `def` and no
// other: its one include names def, and it defines nothing of its own. Then what in was read with
// holds def's definitions, and no second read of def is needed to know them.
bool Defines_only_by(const char* in, const char* def);

// The file that path leads to: the end of its chain of symbolic links, in its folder with the
// links resolved (relative to the working directory where it lies below it). The data files
// look up their includes beside this file, and a write replaces it, keeping the links.
std::string Real_file(const char* path);

// How the run writes a file: a complete new file replacing it in one rename (a scratch file is
// made in its folder first), written where it is, or both (the output file: replaced by its first
// save, records appended in place after that).
enum File_write : unsigned { kReplaced = 1, kWrittenInPlace = 2 };

// Why the run can not write the file at path in the ways of `how` (File_write bits), or empty when
// it can. Permissions are those of the user the run acts for.
std::string Target_problem(const std::string& path, unsigned how);
// Ends the run with "<role> <path> can not be written: <why>" when Target_problem finds a reason.
void Check_target(const char* role, const std::string& path, unsigned how);
// Ends the run the same way when path (as named, its links followed) is a folder, pipe or device;
// /dev/stdout on a pipe is one, though its link leads to no name.
void Check_target_kind(const char* role, const char* path);
// The same for the folder alone: a data file's scratch file is made there as soon as it is opened.
void Check_target_folder(const char* role, const std::string& path, unsigned how = kReplaced);

// Every file the run will write, known once the parameters are read: the output and restart files
// (out, res) with ZEL output on, and with AVS output on the description, coordinate and
// per-snapshot files, each also checked against the run's other files (the four of the command
// line, the files the input includes, and the output's includes when it resumes).
void Check_run_targets(const char* out, const char* res);

// Removes the scratch entries that a killed run left beside the data file `file` (a path from
// Real_file): "<file>zeltmp<N>~" files and "<file>tmpdir<N>" folders that are this user's and that
// no live process holds. Called once the run goes on, before it opens the file; a folder that can
// not be listed ends the run with a line naming the file in its role ("output file", "restart file").
void Remove_scratch_leftovers(const char* role, const char* file);
