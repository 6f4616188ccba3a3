// Output record of a snapshot, restart save and restore, and the two file operations the run
// driver calls on the data files.
#pragma once

#include "engine/avs_parameters.h"
#include "engine/particle.h"

class ZELManager;

// Appends one record to the output file: "E" = 1.0, "t" = the step, each particle's R and v.
void Output_zel(ZELManager* manager, AVS_parameters& avs, double** zeta, double* uk_dc, Particle* particles,
                CTime jikan);

// Writes the dynamic state under resume.CONTINUE.Saved_Data of the restart file (ufres) and sets
// resume.Calculation to "CONTINUE". The file reaches the disk at the run's final save.
void Save_Restart_zel(double** zeta, double* uk_dc, Particle* particles, CTime jikan, double** concentration);

// Reads the saved state back from the input file (ufin), over the state the first pass computed.
void Force_restore_parameters(double** zeta, double* uk_dc, Particle* particles, CTime& jikan,
                              double** concentration);

// Saves a data file to disk. A failed save is reported on the standard error stream and counted, so
// that the run still saves its other file and then ends with status 1.
void Write_data_file(ZELManager* file);
int Data_file_save_failures();
// Closes a data file without saving.
void Delete_data_file(ZELManager* file);
