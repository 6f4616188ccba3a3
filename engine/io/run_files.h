// The files of a run, checked before anything is written: each of the four data files of the
// command line in a role of its own, and every file the run will write one it can make or replace.
// A check that fails prints one line on the standard error stream and ends the process with status 1.
#pragma once

#include <string>

// Two of the input, output, definition and restart files may not be one file, however named (another
// spelling, a symbolic or a hard link): the run would write over the other role's file. The one
// pair allowed is the input and the restart file of a resumed run (resumed), which resumes in place.
void Check_file_roles(const char* in, const char* out, const char* def, const char* res, bool resumed);

// How the run writes a file: a complete new file replacing it in one rename (a scratch file is
// made in its folder first), written where it is, or both (the output file: replaced by its first
// save, records appended in place after that).
enum File_write : unsigned { kReplaced = 1, kWrittenInPlace = 2 };

// Why the run can not write the file at path in the ways of `how` (File_write bits), or empty when
// it can. Permissions are those of the user the run acts for.
std::string Target_problem(const std::string& path, unsigned how);
// Ends the run with "<role> <path> can not be written: <why>" when Target_problem finds a reason.
void Check_target(const char* role, const std::string& path, unsigned how);
// The same for the folder alone: a data file's scratch file is made there as soon as it is opened.
void Check_target_folder(const char* role, const std::string& path);

// Every file the run will write, known once the parameters are read: the output and restart files
// (out, res) with ZEL output on, and with AVS output on the description, coordinate and
// per-snapshot files.
void Check_run_targets(const char* out, const char* res);
