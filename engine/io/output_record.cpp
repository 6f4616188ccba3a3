// One output record per snapshot: a constant, the step number and every particle's position and
// velocity; and the save and close of a data file at the end of the run.
#include <cstdio>
#include <exception>
#include <string>

#include "engine/io/data_output.h"
#include "engine/parameters.h"
#include "zel/api/zel_location.h"
#include "zel/api/zel_manager.h"

void Output_zel(ZELManager* manager, AVS_parameters& /*avs*/, double** /*zeta*/, double* /*uk_dc*/,
                Particle* particles, CTime jikan) {
  manager->newRecord();
  manager->put(std::string("E"), 1.0, INDEX());
  manager->put(std::string("t"), jikan.ts, INDEX());
  static const char* const kMembers[6] = {"R.x", "R.y", "R.z", "v.x", "v.y", "v.z"};
  for (int i = 0; i < Particle_Number; ++i) {
    char path[32];
    std::snprintf(path, sizeof path, "Particles[%d]", i);
    const Location particle{std::string(path)};
    const Particle& p = particles[i];
    const double values[6] = {p.x[0], p.x[1], p.x[2], p.v[0], p.v[1], p.v[2]};
    for (int m = 0; m < 6; ++m) manager->put(particle.sub(kMembers[m]), values[m]);
  }
}

namespace {
int failed_saves = 0;
}

void Write_data_file(ZELManager* file) {
  if (file == nullptr) return;
  bool saved = false;
  try {
    saved = file->write();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  if (!saved) {
    // The run goes on to save its other file; the process then ends with status 1.
    std::fprintf(stderr, "# data file not saved\n");
    ++failed_saves;
  }
}

int Data_file_save_failures() { return failed_saves; }

void Delete_data_file(ZELManager* file) { delete file; }
