// Output record of a snapshot, restart save and restore, and the two file operations the run
// driver calls on the data files.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "engine/avs_parameters.h"
#include "engine/particle.h"
#include "zel/api/zel_manager.h"

// Appends one record to the output file: "E" = 1.0, "t" = the step, each particle's R and v; the
// record is on the disk (synced) when it returns. The first call of a resumed run first removes the
// output's records past the restart step (cutting the file back in place, or within the whole-file
// save of changed parameters) and says so on the standard error stream. A failed save throws as
// Write_data_file does.
void Output_zel(ZELManager* manager, AVS_parameters& avs, double** zeta, double* uk_dc, Particle* particles,
                CTime jikan);

// A resumed run's output as it was before the run: noted before the run first changes it, its tail
// past record kept-1 (of total) kept in memory before a cut in place (Resumed_output_cut: one took
// place) takes it off, and put back when the run diverges: records appended since are cut off, the
// tail written back, a file saved in its place replaced by the file as it was. The put back runs
// once; it returns empty, or one line naming the output and why it could not be put back.
void Note_resumed_output();
void Keep_resumed_output_tail(unsigned kept, unsigned total);
void Resumed_output_cut();
std::string Put_back_resumed_output();
// Whether the output is noted and not yet kept or put back: a failure now puts it back.
bool Resumed_output_held();
// Once the restart file that goes with it is in place, the output stays as it is: put back, it would
// be older than the restart file says, and a rerun could not mend it.
void Keep_resumed_output();

// Writes the dynamic state under resume.CONTINUE.Saved_Data of the restart file (ufres) and sets
// resume.Calculation to "CONTINUE", and what identifies the output it continues (ufout, its records
// on the disk) under resume_extra.output. The file reaches the disk at the run's final save.
void Save_Restart_zel(double** zeta, double* uk_dc, Particle* particles, CTime jikan, double** concentration);

// Before a resumed run allocates or writes anything: refuses, with one line "invalid resume: ..." and
// status 1, a saved state whose shape does not match the parameters (grid, species and particle
// counts, beads per chain, ion species, equation and object type, the arrays the equation type saves),
// and saved numbers out of range with the input's own "invalid NAME: VALUE (why)" line. The grid
// rows it reads are kept for the restores of the same file (ufin), which take them from there.
void Check_saved_state();
// The most entries the arrays of a restart's saved state are read for: what the run's grid, species
// and particles give them once the parameters are read (known); else the arrays are passed over
// unread, so that a read of the parameters costs a scan of the state's text and holds none of it
// (but the few rows of the layout's species, held to a cap).
std::vector<ZELManager::ReadLimit> Saved_state_limits(bool known);
// Refuses a resume whose species table holds more rows than its saved state's species, before the
// rows are read; for a restart read under Saved_state_caps or Saved_state_limits(false), which both
// hold the saved species to a cap.
void Check_species_table_size();
// Refuses a new run's species table of the particle type (type, "spherical_particle" or "chain")
// the run does not use that holds more rows than the reads hold of it, naming it.
void Check_unused_species_table(const std::string& type);
// Limits under which a restart is read once, before its parameters are known: its arrays are held
// to a few thousand entries a level (the grid's sides, the particles, the species).
std::vector<ZELManager::ReadLimit> Saved_state_caps();
// Whether what the file read under Saved_state_caps holds of the saved arrays is what a read under
// Saved_state_limits(true) holds: each array holds every entry the file writes, at most one past its
// limit. Otherwise the file is to be read again under those limits.
bool Saved_state_as_limited();

// Folds the output's last record, as the file holds it once appended, into the digest of its
// records that the restart file keeps (a record that can not be read back fails the restart save).
void Note_output_record(const ZELManager& out);

// Ends a resumed run with one line "invalid resume: ..." and status 1 when out, opened on the file
// out_name, is not the output the restart file restart_name (ufin) continues: it holds other records
// up to the restart step than that output held when the restart was saved, other definitions, or
// another grid, equation or object type. Records past the step (a run stopped before its end) and
// changed parameters (an extension) do not count; a restart file without the record continues any
// output. The digest of the kept records, read once here, is the one the run goes on from.
void Check_resumed_output(ZELManager& out, const char* out_name, const char* restart_name);

// Reads the saved state back from the input file (ufin), over the state the first pass computed.
void Force_restore_parameters(double** zeta, double* uk_dc, Particle* particles, CTime& jikan,
                              double** concentration);
// Reads the saved state back as Force_restore_parameters does, for the last time: the grid rows the
// check of the saved state kept for the restores, which they read in place of the file's, go.
void Restore_saved_state_again(double** zeta, double* uk_dc, Particle* particles, CTime& jikan,
                               double** concentration);

// Saves a data file to disk. A failed save throws std::runtime_error naming the file (as given on
// the command line) and the reason; the file on disk is then as it was before the save.
void Write_data_file(ZELManager* file);

// Why a call into the data-file library failed: its message, or the system's reason (errno, as the
// call left it) where the message names only the library's own step; an allocation that failed is
// told as such.
std::string Library_failure(const std::exception& e, int error);
// The reason a library's text about a file gives: the system's (error) where the text holds it;
// else the text less what the library puts before it (its own "data file saved, but ...: <file>: ",
// the reader's count, the file's full name) and its closing stop.
std::string Reason_within(std::string text, int error);
// Closes a data file without saving. The output and restart files, which the run closes as it
// ends, are left open with their stores until the process ends.
void Delete_data_file(ZELManager* file);
// Closes the input, output and restart files that are still open, without saving; their temporary
// files go with them.
void Close_data_files();
