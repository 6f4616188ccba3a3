// Settings record shared by the AVS field and particle writers: grid sizes, file names built from the
// output directory and base name, bounds of the written block and the number of snapshots plus one.
#pragma once

struct AVS_parameters {
  int nx, ny, nz;
  char fld_name[128];
  char cod_name[128];
  char data_prefix[128];
  char fld_path[128];
  char cod_path[128];
  char step_path[128];
  char particle_fld_name[128];
  char particle_data_prefix[128];
  char particle_fld_path[128];
  int istart, iend, jstart, jend, kstart, kend;
  int nstep;
};
