// The engine's command line: the six data-file names taken from "-<letter><name>" words, and the
// check that a file can be opened for reading.
#pragma once

// Opens /dev/null onto each of the standard descriptors 0, 1 and 2 that the process was started
// without (a launcher that closed them, as cron and daemons do): otherwise the first files the run
// opens (its lock, output and restart files) would take those numbers, and the lines printed on the
// standard streams would go into them. Called first thing; a process that can not open /dev/null
// then ends with status 1 before it opens anything.
void Open_standard_streams();

// Fills In_zel, Out_zel, Def_zel, Res_zel, Sum_zel and Ctrl_zel from the words after the program
// name, echoing each accepted name on the standard error stream. Too few words or a missing
// input, output, definition or restart name prints the usage text and ends the process with status 1;
// so does one of them left empty (its letter ended its word), with a line saying so.
void file_get(int argc, char* argv[]);

// Returns 1 when the file opens for reading and is not a folder; otherwise prints "File <path> does
// not exist." (or, for a file that is there, "File <path> can not be read: <reason>.", a pipe or
// device among them, which is not opened) and
// "Program terminated" on the standard output stream and ends the process with status 1.
int file_check(const char* path);
