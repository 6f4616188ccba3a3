// Run summaries: the mean shear stress of the shear runs, split into the forcing, inertial and
// particle (hydrodynamic and Lennard-Jones) parts, and the free energy, charge and ion amounts of
// the electrolyte runs.
#include "engine/run_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/coulomb.h"
#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/fluid_solver.h"
#include "engine/forces.h"
#include "engine/grid.h"
#include "engine/parameters.h"
#include "engine/profiles.h"
#include "engine/solute.h"

namespace {

// "#" followed by "<first + n>:<name> " for every name.
std::string numbered_labels(int first, const std::vector<const char*>& names) {
  std::string label = "#";
  char buf[128];
  for (std::size_t n = 0; n < names.size(); ++n) {
    std::snprintf(buf, sizeof buf, "%d:%s ", first + static_cast<int>(n), names[n]);
    label += buf;
  }
  return label;
}

// Calls f(j, index) for every real-space cell, x slowest, z fastest.
template <class F>
void for_real_cells(F&& f) {
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j < NY; ++j) {
      const std::size_t row = grid_index(i, j, 0);
      for (int k = 0; k < NZ; ++k) f(j, row + k);
    }
  }
}

// Sum over the real-space cells of f(j, index), in the same order.
template <class F>
double sum_real_cells(F&& f) {
  double sum = 0.0;
  for_real_cells([&](int j, std::size_t m) { sum += f(j, m); });
  return sum;
}

void shear_labels(FILE* stream) {
  const bool oscillatory = (SW_EQ == 1 && Shear_AC == 1);
  const std::string label =
      oscillatory ? numbered_labels(1, {"time", "shear_rate_temporal", "shear_strain_temporal",
                                        "shear_stress_temporal", "shear_inertia_stress_temporal",
                                        "apparent_shear_stress"})
                  : numbered_labels(1, {"time", "shear_rate_temporal", "shear_strain_temporal",
                                        "shear_stress_temporal", "viscosity"});
  std::fprintf(stream, "%s\n", label.c_str());
}

// The stresses below are momentum per time and volume. Their DX and RHO factors are right only for
// DX = 1 and RHO = 1; they are left as they are so that summary lines stay comparable between runs.

// Oblique grid: the particles' stress, from the field the hydrodynamic force left, with and
// without the Lennard-Jones part. Hydro_force holds y times the force of the particles on the
// fluid, and dev_shear_stress the pair virial r_x*F_y: both are minus the stress the particles
// add, so the line reports them negated (particles add positive viscosity).
void oblique_shear_data(FILE* stream, const CTime& jikan, const double& shear_rate) {
  const double c3 = Ivolume * DX * DX * DX;
  const double hydro_stress = -(c3 / jikan.dt_fluid) * Sum_hydro_force();
  std::fprintf(stream, "%g %g %g %g %g\n", jikan.time, shear_rate, Shear_strain_realized, hydro_stress,
               (hydro_stress - dev_shear_stress) / shear_rate);
}

// The oscillatory forcing resets the whole x velocity at the end of every step, and the force it
// records is the impulse that undoes one step's decay: per mode (1 - E) times the profile held, with
// E = exp(-NU*K2*dt). A steady force f acting over the exponential step gives that same new state
// with f = NU*K2*dt/(1 - E) times the impulse, the gain below; that rate, over dt, is the force per
// time the fluid takes, whatever dt: for a profile held still it is the viscous force of the profile
// itself. The forcing keeps the fluid band-limited: the modes the 2/3 rule removes are left out.
//
// E - 1 of a mode is composed from that of its wave number along each axis without cancellation
// ((1 + a)(1 + b) - 1 = a + b(1 + a), both terms of one sign), accurate for small K2.
struct Force_rate_gain {
  double nu_dt;
  std::vector<double> ex, ey, ez;  // E - 1 of each kept |k| along x, y, z
  explicit Force_rate_gain(double dt)
      : nu_dt(NU * dt), ex(axis(TRN_X, WAVE_X)), ey(axis(TRN_Y, WAVE_Y)), ez(axis(TRN_Z, WAVE_Z)) {}
  std::vector<double> axis(int trn, double wave) const {
    std::vector<double> em1(static_cast<std::size_t>(std::max(trn, 1)));
    for (int q = 0; q < trn; ++q) em1[q] = std::expm1(-nu_dt * (q * wave) * (q * wave));
    return em1;
  }
  // The gain of the kept mode (|kx|, |ky|, |kz|) of squared wave number k2.
  double operator()(int kx, int ky, int kz, double k2) const {
    double em1 = ex[kx] + ey[ky] * (1.0 + ex[kx]);
    em1 += ez[kz] * (1.0 + em1);
    return em1 < 0.0 ? nu_dt * k2 / -em1 : 1.0;
  }
};

// The force per time of the recorded impulse, in place (see Force_rate_gain).
void oscillatory_force_rate(double* force, const Force_rate_gain& gain) {
  A2a_k_kept(force);
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j < NY; ++j) {
      const std::size_t row = grid_index(i, j, 0);
      for (int k = 0; k < NZ_; ++k) {
        const std::size_t m = row + static_cast<std::size_t>(k);
        const int kx = std::abs(KX_int[m]), ky = std::abs(KY_int[m]), kz = std::abs(KZ_int[m]);
        if (kx >= TRN_X || ky >= TRN_Y || kz >= TRN_Z) {
          force[m] = 0.0;
        } else {
          force[m] *= gain(kx, ky, kz, K2[m]);
        }
      }
    }
  }
  A_k2a_cut(force);
}

// Whether the density field is RHO everywhere: no particle differs in density from the fluid.
bool uniform_density(const Particle* particles) {
  for (int n = 0; n < Particle_Number; ++n) {
    if (RHO_particle[particles[n].species] != RHO) return false;
  }
  return true;
}

// The forcing stress of oscillatory shear: (c2/dt) * sum of rho * (force per time) * w over the cells,
// w the unit zigzag of each row. Where the density is RHO everywhere the sum is RHO times that of the
// recorded impulse against the rows' weight g = gain applied to w (the gain is a symmetric operator,
// and only the kept modes of w meet the band-limited force): no transform of the force is needed.
// g is kept for the run's NY, NU and dt.
double oscillatory_forcing_stress(double* force_x, const double* rho, const std::vector<double>& w, bool uniform,
                                  double dt) {
  const double c2 = Ivolume * DX * DX * DX;
  const Force_rate_gain gain(dt);
  if (uniform) {
    static std::vector<double> g, g_w;
    static double g_nu_dt = 0.0, g_wave = 0.0;
    if (g_w != w || g_nu_dt != gain.nu_dt || g_wave != WAVE_Y) {
      g = Kept_y_modes(w, [&](int ky) { return gain(0, std::abs(ky), 0, (ky * WAVE_Y) * (ky * WAVE_Y)); });
      g_w = w;
      g_nu_dt = gain.nu_dt;
      g_wave = WAVE_Y;
    }
    return (c2 / dt) * RHO * sum_real_cells([&](int j, std::size_t m) { return force_x[m] * g[j]; });
  }
  oscillatory_force_rate(force_x, gain);
  return (c2 / dt) * sum_real_cells([&](int j, std::size_t m) { return rho[m] * force_x[m] * w[j]; });
}

// Rectangular grid: the stress of the mean-shear forcing and, for oscillatory shear, the inertial
// stress, both weighted by the density field of fluid and particles (built in phi).
void forced_shear_data(FILE* stream, Particle* particles, const CTime& jikan, const double& shear_rate) {
  const std::size_t n = field_size();
  for (std::size_t m = 0; m < n; ++m) phi[m] = 0.0;
  Make_rho_field(phi, particles);

  const double dt = jikan.dt_fluid;
  const double c2 = Ivolume * DX * DX * DX;
  double* force_x = Shear_force[0];
  const double t = jikan.time;
  const double e = Shear_strain_realized;
  if (Shear_AC == 1) {
    // The oscillatory forcing acts on every row, so the stress is read where the rate is, over the
    // rows between the kinks: the moments are taken against the imposed zigzag at unit rate, w(y),
    // whose slope is +1 there and -1 outside. The forcing's moment is its work per unit rate, and
    // goes into the fluid's momentum moment and the stress (S = d/dt(moment) + stress): the
    // inertial share of the stress is minus the moment's rate. rhop keeps rho*u_x of the step
    // before. (w sums to zero over the rows: a uniform force does no work against it.)
    std::vector<double> w(NY);
    for (int j = 0; j < NY; ++j) w[j] = Zigzag_unit_row(j);
    const double c1 = Ivolume / dt;
    Inertia_stress =
        c1 * sum_real_cells([&](int j, std::size_t m) { return w[j] * (rhop[m] - phi[m] * ucp[0][m]); });
    for_real_cells([&](int, std::size_t m) { rhop[m] = phi[m] * ucp[0][m]; });
    const double forcing_stress = oscillatory_forcing_stress(force_x, phi, w, uniform_density(particles), dt);
    std::fprintf(stream, "%g %g %g %g %g %g\n", t, shear_rate, e, forcing_stress, Inertia_stress,
                 forcing_stress + Inertia_stress);
    return;
  }

  // Stress of the steady forcing: the first moment in y of the density-weighted force, less its
  // mean. The forcing pulls the fluid back at y = LY/4 and forward at 3LY/4, so a positive moment
  // is a positive stress.
  const double force_sum = sum_real_cells([&](int, std::size_t m) {
    force_x[m] *= phi[m];
    return force_x[m];
  });
  const double mean = c2 * force_sum;
  const double forcing_stress =
      (c2 / dt) * sum_real_cells([&](int j, std::size_t m) { return (force_x[m] - mean) * j * DX; });
  std::fprintf(stream, "%g %g %g %g %g\n", t, shear_rate, e, forcing_stress, forcing_stress / shear_rate);
}

}  // namespace

void Mean_shear_stress(const int& count, FILE* stream, double* /*stress*/, Particle* particles, const CTime& jikan,
                       const double& shear_rate) {
  if (count == Count_SW_labels) {
    shear_labels(stream);
  } else if (count == Count_SW_data) {
    if (SW_EQ == 2) {
      oblique_shear_data(stream, jikan, shear_rate);
    } else {
      forced_shear_data(stream, particles, jikan, shear_rate);
    }
  } else {
    std::fprintf(stderr, "invalid OPERATION in Mean_shear_stress().\n");
    std::exit(1);
  }
}

void Electrolyte_free_energy(const int& count, FILE* stream, Particle* particles, double** conc_k,
                             const CTime& jikan) {
  if (count == Count_SW_labels) return;  // the labels are composed when they are printed
  if (count != Count_SW_parameters && count != Count_SW_data) {
    std::fprintf(stderr, "invalid OPERATION in Electrolyte_free_energy().\n");
    std::exit(1);
  }

  std::string text;
  if (count == Count_SW_parameters) {
    text += numbered_labels(1, {"nu", "radius", "xi", "M", "I", "kBT", "kBT/M"});
    text += '\n';
    // The particle parameters are those of particle 0's species (species 0 in a run without particles).
    const int s = Particle_Number > 0 ? particles[0].species : 0;
    const bool known = s < Component_Number;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%g %g %g %g %g %g %g\n", NU, RADIUS, XI, known ? MASS[s] : 0.0,
                  known ? MOI[s] : 0.0, kBT, known ? kBT * IMASS[s] : 0.0);
    text += buf;
  }

  double free_energy[3];
  Calc_free_energy_PB(conc_k, particles, free_energy, up[0], up[1], up[2], jikan);

  // Amounts of every ion species in the fluid part of the box, and the charge they carry.
  const std::size_t n = field_size();
  for (std::size_t m = 0; m < n; ++m) phi[m] = 0.0;
  Make_phi_particle(phi, particles, RADIUS);
  std::vector<double> amount(static_cast<std::size_t>(N_spec));
  double liquid_charge = 0.0;
  for (int s = 0; s < N_spec; ++s) {
    for (std::size_t m = 0; m < n; ++m) up[0][m] = conc_k[s][m];
    A_k2a(up[0]);
    amount[s] = Count_single_solute(up[0], phi);
    liquid_charge += amount[s] * Valency_e[s];
  }

  std::vector<const char*> names = {"total", "ideal_gas", "electrostatic", "liquid_charge"};
  if (N_spec == 1) {
    names.push_back("total_counterion");
  } else {
    names.push_back("total_positive_ion");
    names.push_back("total_negative_ion");
  }
  std::string data;
  char buf[64];
  if (count == Count_SW_data) {
    text += "#1:time ";
    text += numbered_labels(2, names).substr(1);
    std::snprintf(buf, sizeof buf, "%d ", jikan.ts);
    data += buf;
  } else {
    text += numbered_labels(1, names);
  }
  std::vector<double> values = {free_energy[0], free_energy[1], free_energy[2], liquid_charge};
  values.insert(values.end(), amount.begin(), amount.end());
  for (std::size_t v = 0; v < values.size(); ++v) {
    std::snprintf(buf, sizeof buf, v == 0 ? "%.15g" : " %.15g", values[v]);
    data += buf;
  }
  text += '\n';
  text += data;
  text += '\n';
  std::fputs(text.c_str(), stream);
}
