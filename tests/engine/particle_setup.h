// Test helper: particle parameters of a run set in code (as the input reader derives them), the
// profile stencil, and a zeroed particle array.
#pragma once

#include <cmath>
#include <vector>

#include "engine/alloc.h"
#include "engine/fields.h"
#include "engine/parameters.h"
#include "engine/profiles.h"
#include "tests/engine/engine_grid.h"

struct Species_setup {
  int count;
  double mass_ratio = 1.0;
  int beads = 0;   // chains only
  int chains = 0;  // chains only
};

struct Particle_tables {
  std::vector<int> numbers, beads, chains;
  std::vector<double> mass_ratios, rho_particle, mass, imass, moi, imoi;
};

inline Particle_tables& particle_tables() {
  static Particle_tables tables;
  return tables;
}

// Radius a and interface thickness a_xi in grid units; fluid density and viscosity 1; rotation on;
// Lennard-Jones 12:6 cut at the minimum with EPSILON 1; no gravity, no noise; the stencil is built.
inline void set_particles(double a, double a_xi, const std::vector<Species_setup>& species) {
  Particle_tables& t = particle_tables();
  t = Particle_tables{};
  A = a;
  A_XI = a_xi;
  RADIUS = A * DX;
  SIGMA = 2 * RADIUS;
  XI = A_XI * DX;
  HXI = XI / 2;
  RHO = 1.0;
  IRHO = 1.0;
  ETA = 1.0;
  NU = 1.0;
  kBT = 0.0;
  G = 0.0;
  G_direction = 2;
  EPSILON = 1.0;
  LJ_powers = 0;
  LJ_truncate = 1;
  LJ_dia = SIGMA;
  A_R_cutoff = std::pow(2.0, 1.0 / 6.0);
  ROTATION = 1;
  Angular2v = Angular2v_rot_on;
  Shear_rate_eff = 0.0;
  degree_oblique = 0.0;
  SW_PT = 0;
  Component_Number = static_cast<int>(species.size());
  Particle_Number = 0;
  for (const Species_setup& s : species) {
    const int count = s.beads > 0 ? s.beads * s.chains : s.count;
    if (s.beads > 0) SW_PT = 1;
    t.numbers.push_back(count);
    t.beads.push_back(s.beads);
    t.chains.push_back(s.chains);
    t.mass_ratios.push_back(s.mass_ratio);
    t.rho_particle.push_back(RHO * s.mass_ratio);
    t.mass.push_back(4.0 / 3.0 * M_PI * t.rho_particle.back() * RADIUS * RADIUS * RADIUS);
    t.imass.push_back(1.0 / t.mass.back());
    t.moi.push_back(0.4 * t.mass.back() * RADIUS * RADIUS);
    t.imoi.push_back(1.0 / t.moi.back());
    Particle_Number += count;
  }
  Particle_Numbers = t.numbers.data();
  Beads_Numbers = t.beads.data();
  Chain_Numbers = t.chains.data();
  MASS_RATIOS = t.mass_ratios.data();
  RHO_particle = t.rho_particle.data();
  MASS = t.mass.data();
  IMASS = t.imass.data();
  MOI = t.moi.data();
  IMOI = t.imoi.data();
  if (Sekibun_cell != nullptr) free_2d_int(Sekibun_cell);
  Sekibun_cell = nullptr;
  Particle_domain(Phi, NP_domain, Sekibun_cell);
}

// Particle_Number zeroed records, species assigned species by species, hydro_factor 1.
inline std::vector<Particle> make_particles() {
  std::vector<Particle> p(static_cast<std::size_t>(Particle_Number), Particle{});
  int n = 0;
  for (int s = 0; s < Component_Number; s++) {
    for (int i = 0; i < Particle_Numbers[s]; i++, n++) {
      p[n].species = s;
      p[n].hydro_factor = 1.0;
    }
  }
  return p;
}

inline void set_position(Particle& q, double x, double y, double z) {
  q.x[0] = x;
  q.x[1] = y;
  q.x[2] = z;
}

// A vector field of three zeroed grid fields, freed with the object.
struct Vector_field {
  double* c[3];
  Vector_field() {
    for (double*& f : c) f = alloc_1d_double(field_size());
  }
  ~Vector_field() {
    for (double* f : c) free_1d_double(f);
  }
  Vector_field(const Vector_field&) = delete;
  Vector_field& operator=(const Vector_field&) = delete;
  double** data() { return c; }
};

// One zeroed scalar grid field, freed with the object.
struct Scalar_field {
  std::vector<double> v = std::vector<double>(field_size(), 0.0);
  double* data() { return v.data(); }
  double& at(int i, int j, int k) { return v[grid_index(i, j, k)]; }
};
