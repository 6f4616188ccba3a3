// Test support for single time steps: the driver's start-up up to the time loop, in the calling
// process (tests call it inside Run_in_child), and reading key=value results back from a child.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/parameters.h"
#include "engine/placement.h"
#include "engine/run_driver.h"
#include "engine/time_step.h"
#include "tests/engine/run_setup.h"

struct Prepared_run {
  double** zeta = nullptr;
  double uk_dc[3] = {0.0, 0.0, 0.0};
  std::vector<Particle> particles;
  CTime jikan{};
};

// Parameters, transforms, fields, particles at rest (placed by the setup's distribution) and the
// fluid at rest, with the step function of the equation type.
inline Prepared_run Prepare_run(const Run_setup& s) {
  Apply_run_setup(s);
  Init_fft();
  Prepared_run r;
  r.zeta = Mem_alloc_run_fields();
  r.particles.assign(static_cast<std::size_t>(Particle_Number), Particle{});
  if (Particle_Number > 0) Init_Particle(r.particles.data());
  Init_zeta_k(r.zeta, r.uk_dc);
  r.jikan.dt_fluid = r.jikan.dt_md = DT;
  r.jikan.hdt_fluid = r.jikan.hdt_md = DT / 2.0;
  Time_evolution = (SW_EQ == 2) ? Time_evolution_hydro_OBL : Time_evolution_hydro;
  return r;
}

// One step of the run, with the clock advanced as the driver does.
inline void Step(Prepared_run& r) {
  Time_evolution(r.zeta, r.uk_dc, f_particle, r.particles.data(), r.jikan);
  r.jikan.time += r.jikan.dt_fluid;
  ++r.jikan.ts;
}

// The value of the last "key=value" line of a text; NaN when there is none.
inline double Value_of(const std::string& text, const std::string& key) {
  double value = std::nan("");
  for (const std::string& line : Lines_of(text)) {
    if (line.compare(0, key.size() + 1, key + "=") == 0) value = std::strtod(line.c_str() + key.size() + 1, nullptr);
  }
  return value;
}
