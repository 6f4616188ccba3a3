// Thermal kicks: v += IMASS*noise_intensity_v*N(0,1) per component, omega likewise with IMOI and
// noise_intensity_o, from three Gaussian pairs per particle.
#include "engine/noise.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/fields.h"

namespace {

// Shared by all calls in the process: the first Add_random_force_thermostat fills the values and
// raises set, and later calls reuse them. A change of dt_md, kBT, ETA or RADIUS therefore has no
// effect on the kicks until the reset lowers set again.
struct Thermostat_amplitudes {
  bool set = false;
  double zeta_drag = 0.0;
  double zeta_drag_rot = 0.0;
  double noise_intensity_v = 0.0;
  double noise_intensity_o = 0.0;
};

Thermostat_amplitudes amplitudes;

}  // namespace

void Gauss2_stuck() {
  std::fflush(stdout);
  std::fprintf(stderr, "the random generator is stuck: %ld pairs of draws in a row fell outside the unit disc\n",
               kMaxGaussRejections);
  std::fflush(stderr);
  std::exit(1);
}

void Reset_random_force_thermostat() { amplitudes = Thermostat_amplitudes{}; }

void Add_random_force_thermostat(Particle* p, const CTime& jikan) {
  if (!amplitudes.set) {
    // 6*pi*ETA*RADIUS, the Stokes drag of a sphere; the next line holds its rotational counterpart
    // with 8*pi and RADIUS cubed.
    amplitudes.zeta_drag = 18.84955592153876 * ETA * RADIUS;
    amplitudes.zeta_drag_rot = 25.132741228718345 * ETA * RADIUS * RADIUS * RADIUS;
    amplitudes.noise_intensity_v = kT_snap_v * std::sqrt(amplitudes.zeta_drag * alpha_v * jikan.dt_md * kBT);
    amplitudes.noise_intensity_o = kT_snap_o * std::sqrt(amplitudes.zeta_drag_rot * alpha_o * jikan.dt_md * kBT);
    amplitudes.set = true;
  }
  for (int n = 0; n < Particle_Number; n++) {
    Particle& q = p[n];
    double ga[2], gb[2], gc[2];
    // Drawn before ROTATION is looked at, so a run without rotation takes its velocity kicks from
    // the same places in the random sequence.
    Gauss2(ga);
    Gauss2(gb);
    Gauss2(gc);
    const double a = IMASS[q.species] * amplitudes.noise_intensity_v;
    const double b = IMOI[q.species] * amplitudes.noise_intensity_o;
    q.v[0] += a * ga[0];
    q.v[1] += a * ga[1];
    // The second pair is split: gb[0] ends the velocity kick and gb[1] starts the spin kick, so no
    // deviate serves twice.
    q.v[2] += a * gb[0];
    if (ROTATION) {
      q.omega[0] += b * gb[1];
      q.omega[1] += b * gc[0];
      q.omega[2] += b * gc[1];
    }
  }
}
