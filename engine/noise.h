// Thermal noise: random velocity and angular-velocity kicks drawn from Gaussian pairs of the run's
// MT19937 generator, once per step at positive temperature.
#pragma once

#include <cmath>

#include "engine/mt19937.h"
#include "engine/particle.h"


// Two independent standard normal deviates by the polar Box-Muller method:
//   x1, x2 uniform in (-1, 1) with 0 < rsq = x1^2 + x2^2 < 1, pair = (x1, x2)*sqrt(-2*ln(rsq)/rsq).
// A generator that keeps giving pairs outside the disc (a broken state) ends the run with one line
// instead of drawing forever; a working one has a pair refused 2^24 times in a row with a
// probability of about 10^-11000000.
constexpr long kMaxGaussRejections = 1L << 24;
[[noreturn]] void Gauss2_stuck();

inline void Gauss2(double* g) {
  double x1, x2, rsq;
  long rejected = -1;
  do {
    if (++rejected == kMaxGaussRejections) Gauss2_stuck();
    const double u1 = genrand_real3();
    x1 = (u1 - 1.0) + u1;
    const double u2 = genrand_real3();
    x2 = (u2 - 1.0) + u2;
    rsq = x1 * x1 + x2 * x2;
  } while (rsq >= 1.0 || rsq == 0.0);
  const double factor = std::sqrt(-2.0 * std::log(rsq) / rsq);
  g[0] = x1 * factor;
  g[1] = x2 * factor;
}

// Adds one random kick to every particle's velocity and, with rotation on, angular velocity:
// three Gaussian pairs per particle, always all three. The amplitudes
//   kT_snap_v*sqrt(6*pi*ETA*RADIUS*alpha_v*dt_md*kBT),  kT_snap_o*sqrt(8*pi*ETA*RADIUS^3*alpha_o*dt_md*kBT)
// are fixed by the first call.
void Add_random_force_thermostat(Particle* p, const CTime& jikan);

// Forgets the amplitudes fixed by the first call, so the next call computes them from the parameters
// then in force (for a process that sets up more than one run, as the tests do).
void Reset_random_force_thermostat();
