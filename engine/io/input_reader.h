// The engine's parameter reader: opens the input, output and restart files, reads every parameter
// block of the input file into the engine's globals, echoes each value read into the output and
// restart files, and derives the dependent quantities.
#pragma once

#include <string>

#include "engine/particle.h"

// in, out, def and res name the input, output, definition and restart files; sum and ctrl are
// accepted and not used. An invalid input value ends the process with one line on the standard
// error stream and status 1. Once every parameter and file has passed its checks, the output and
// restart files are locked (not when a resumed run has nothing left to run: its restart file is at
// the last step, and its output is not read), and Open_run_files opens them; a resumed run's output
// must be the one its restart file continues. ufin stays open only when the run resumes or the
// particles are placed from the input file.
void Corvane_file_io(const char* in, const char* out, const char* sum, const char* def, const char* ctrl,
                     const char* res);
// Opens the output and restart files of Corvane_file_io when the run goes on (its start-up has
// passed): a resumed run's output is opened and checked first, then the scratch entries and lock
// files that killed runs left beside the files are taken over, the files made and the parameters
// echoed into them. Until then the files are not opened (ufout and ufres are null) and nothing is made but
// the run's own lock files.
void Open_run_files();
// The text with the full path of each of the run's files (as the data-file library names them)
// replaced by the file's name as the command line gave it.
std::string Named_as_given(std::string text);

// The blocks of the reader in their order; each reads from ufin and echoes into ufout, then ufres
// (kept until Open_run_files opens them).
void Read_constitutive_eq();
void Read_object_type();
void Read_particle_geometry();  // A_XI, A, gravity, EPSILON, LJ_powers
void Read_mesh();
void Read_time_increment();
void Read_switches();
void Read_output();
// Releases the input file unless it is still needed, checks the numbers read, then computes the
// derived quantities and checks them.
void Derive_parameters();
// Refuse numbers out of range with "invalid NAME: VALUE (why)" and status 1: the values read, and
// then the time step, what it must resolve, and the saved step of a resumed run.
void Check_parameters();
void Check_derived_parameters();
// Refuses an entry of the user's list of positions that gives some of its six numbers and not the
// others, or none ({}): the files keep the list as given, and could not write such an entry. The
// entries a new run places are checked with the placement.
void Check_user_list();
// Refuses particles as placed (or restored) whose first push from the Lennard-Jones, gravity and
// bond forces carries one past the reach of its profile: the steps could not follow them.
void Check_placed_particles(Particle* particles);
