// Test helper for the ion code: sets the grid and the electrolyte parameters in code, points the
// engine's global fields at storage owned here, builds the particle stencil and places particles.
// Everything is released (and the globals cleared) when the world goes out of scope.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/alloc.h"
#include "engine/fields.h"
#include "engine/parameters.h"
#include "engine/particle.h"
#include "engine/profiles.h"
#include "tests/engine/engine_grid.h"

// A set of padded fields with a stable pointer table.
class FieldSet {
 public:
  explicit FieldSet(int components)
      : data_(components, std::vector<double>(field_size(), 0.0)), ptr_(components) {
    for (int c = 0; c < components; ++c) ptr_[c] = data_[c].data();
  }
  double** get() { return ptr_.data(); }

 private:
  std::vector<std::vector<double>> data_;
  std::vector<double*> ptr_;
};

struct IonModel {
  int n = 16;                  // grid points per direction
  int n_spec = 2;              // ion species
  double radius_cells = 3.0;   // A
  double xi_cells = 2.0;       // A_XI
  std::vector<double> charges = {10.0};  // Surface_charge per particle species
};

class IonWorld {
 public:
  explicit IonWorld(const IonModel& m)
      : grid_((set_grid_fft(m.n, m.n, m.n), 0)),
        u_(3), up_(3), phi_(1), f_particle_(3), f_ns0_(2), f_ns4_(2), conc_(m.n_spec), rhs_(m.n_spec),
        normal_(3), per_spec_(4, std::vector<double>(m.n_spec, 0.0)),
        charge_(m.charges), charge_e_(m.charges.size(), 0.0), numbers_(m.charges.size(), 0) {
    u = u_.get();
    up = up_.get();
    phi = phi_.get()[0];
    f_particle = f_particle_.get();
    f_ns0 = f_ns0_.get();
    f_ns4 = f_ns4_.get();
    Concentration = conc_.get();
    Concentration_rhs0 = rhs_.get();
    Surface_normal = normal_.get();
    N_spec = m.n_spec;
    Valency = per_spec_[0].data();
    Valency_e = per_spec_[1].data();
    Onsager_coeff = per_spec_[2].data();
    Total_solute = per_spec_[3].data();
    Component_Number = static_cast<int>(m.charges.size());
    Surface_charge = charge_.data();
    Surface_charge_e = charge_e_.data();
    Particle_Numbers = numbers_.data();
    Particle_Number = 0;

    A = m.radius_cells;
    RADIUS = A * DX;
    A_XI = m.xi_cells;
    XI = A_XI * DX;
    HXI = XI / 2;
    kBT = 1.0;
    Dielectric_cst = 1.0;
    Elementary_charge = 1.0;
    RHO = 1.0;
    IRHO = 1.0;
    ETA = 1.0;
    NU = 1.0;
    External_field = 0;
    AC = 0;
    Frequency = 0.0;
    Angular_Frequency = 0.0;
    E_ext[0] = E_ext[1] = E_ext[2] = 0.0;
    Poisson_Boltzmann = 0;
    Particle_domain(Phi, NP_domain, Sekibun_cell);
  }

  ~IonWorld() {
    free_2d_int(Sekibun_cell);
    Sekibun_cell = nullptr;
    NP_domain = 0;
    u = up = f_particle = f_ns0 = f_ns4 = Concentration = Concentration_rhs0 = Surface_normal = nullptr;
    phi = nullptr;
    Valency = Valency_e = Onsager_coeff = Total_solute = Surface_charge = Surface_charge_e = nullptr;
    Particle_Numbers = nullptr;
    Particle_Number = 0;
    Component_Number = 0;
  }

  // Adds a particle of the species at x (the species table must follow array order).
  void add_particle(int species, double x, double y, double z) {
    Particle q{};
    q.species = species;
    q.x[0] = x;
    q.x[1] = y;
    q.x[2] = z;
    particles_.push_back(q);
    numbers_[species] += 1;
    Particle_Number = static_cast<int>(particles_.size());
  }
  Particle* particles() { return particles_.empty() ? &none_ : particles_.data(); }

  // One extra scratch field owned by the world.
  double* scratch(int which) {
    while (static_cast<int>(scratch_.size()) <= which) scratch_.emplace_back(field_size(), 0.0);
    return scratch_[which].data();
  }

 private:
  int grid_;
  FieldSet u_, up_, phi_, f_particle_, f_ns0_, f_ns4_, conc_, rhs_, normal_;
  std::vector<std::vector<double>> per_spec_;
  std::vector<double> charge_, charge_e_;
  std::vector<int> numbers_;
  std::vector<Particle> particles_;
  Particle none_{};
  std::vector<std::vector<double>> scratch_;
};

// Sum over the real cells of f(i, j, k, m), m the flat index.
template <typename F>
double sum_real(F f) {
  double s = 0.0;
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) s += f(i, j, k, grid_index(i, j, k));
  return s;
}

// a = f(i, j, k) over the real cells.
template <typename F>
void fill_real(double* a, F f) {
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) a[grid_index(i, j, k)] = f(i, j, k);
}
