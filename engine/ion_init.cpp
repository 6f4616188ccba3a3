// Initial ion distributions: uniform and Poisson-Boltzmann counterions or salt, and the relaxation
// of the ions under the ion steps with the fluid at rest.
#include "engine/ion_init.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/alloc.h"
#include "engine/charge.h"
#include "engine/coulomb.h"
#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/ion_steps.h"
#include "engine/parameters.h"
#include "engine/profiles.h"
#include "engine/solute.h"
#include "engine/vorticity.h"

namespace {

const double Four_pi = 12.566370614359172;

[[noreturn]] void Invalid_number_of_species() {
  std::fprintf(stderr, "invalid (number of ion spencies) = %d\n", N_spec);
  std::exit(1);
}

// The potential divides by the dielectric constant, and a Poisson-Boltzmann distribution weighs the
// ions by exp(-z e psi / kBT): without positive values the fields would fill with infinities and NaN.
void Check_solvent() {
  if (!(Dielectric_cst > 0)) {
    std::fprintf(stderr, "invalid (Dielectric_cst) = %g\n", Dielectric_cst);
    std::exit(1);
  }
  if (Poisson_Boltzmann == 1 && !(kBT > 0)) {
    std::fprintf(stderr, "invalid (kBT) = %g\n", kBT);
    std::exit(1);
  }
}

// A Poisson-Boltzmann start diverges when its residual is no longer finite or has grown tenfold
// beyond where it started (at least 0.1): the relaxation cannot carry ion clouds this thin over
// a box this long. The run ends, naming both.
bool Diverges(double residual, double first) {
  return !std::isfinite(residual) || residual > 10.0 * std::max(first, 0.1);
}

[[noreturn]] void Poisson_Boltzmann_diverged(double debye_length) {
  std::fprintf(stderr, "Poisson-Boltzmann start diverges: Debye length %g on the %dx%dx%d mesh (DX %g)\n",
               debye_length, NX, NY, NZ, DX);
  std::exit(1);
}

// The counterions' Debye length 1/(4 pi Bjerrum_length rho_c Zc^2)^(1/2) at density rho_c.
double Counterion_debye_length(double rho_c) {
  return 1.0 / std::sqrt(Four_pi * Bjerrum_length * rho_c * Valency[0] * Valency[0]);
}

// phi = profile of the particles at RADIUS; returns the fluid volume DX3 * sum (1 - phi).
double Build_phi_fluid_volume(double* profile, Particle* p) {
  std::fill(profile, profile + field_size(), 0.0);
  Make_phi_particle(profile, p, RADIUS);
  double v = 0.0;
  for (int i = 0; i < NX; i++) {
    for (int j = 0; j < NY; j++) {
      const std::size_t row = grid_index(i, j, 0);
      for (int k = 0; k < NZ; k++) v += 1.0 - profile[row + k];
    }
  }
  return v * DX3;
}

void Set_real_cells(double* a, double value) {
  for (int i = 0; i < NX; i++) {
    for (int j = 0; j < NY; j++) {
      const std::size_t row = grid_index(i, j, 0);
      std::fill(a + row, a + row + NZ, value);
    }
  }
}

// Real-space potential of the real-space charge density held in rho, in place.
void Charge_to_potential_real(double* rho) {
  A2a_k(rho);
  Charge_field_k2Coulomb_potential_k_PBC(rho);
  A_k2a(rho);
}

// g = sum over species of valence^2 times bulk density for the salt's Debye length.
double Salt_strength() {
  const double el = Elementary_charge * Debye_length;
  return kBT * Dielectric_cst / (el * el);
}

// The four blocks of wave indices kept by the 2/3 rule.
void Kept_blocks(Index_range blocks[4]) {
  const int ilo[2] = {0, NX - TRN_X + 1}, ihi[2] = {TRN_X - 1, NX - 1};
  const int jlo[2] = {0, NY - TRN_Y + 1}, jhi[2] = {TRN_Y - 1, NY - 1};
  int b = 0;
  for (int a = 0; a < 2; a++) {
    for (int c = 0; c < 2; c++) blocks[b++] = Index_range{ilo[a], ihi[a], jlo[c], jhi[c], 0, 2 * TRN_Z - 1};
  }
}

// Repeats ion steps with the fluid at rest until the free energy changes by less than 1e-4; a
// free energy that is no longer finite ends the run (the ions' Debye length is debye_length).
void Relax_ions(double** conc_k, Particle* p, CTime& jikan, double debye_length) {
  double F[3];
  Calc_free_energy_PB(conc_k, p, F, up[0], up[1], up[2], jikan);
  double F0 = F[0];
  Index_range blocks[4];
  Kept_blocks(blocks);
  const std::size_t n = field_size();
  for (int it = 0; it < 9999; it++) {
    double mean_flow[3] = {0.0, 0.0, 0.0};
    for (int d = 0; d < 3; d++) std::fill(u[d], u[d] + n, 0.0);
    U_k2zeta_k(u, up, mean_flow);
    Ion_diffusion_solver_Euler(up, jikan, mean_flow, conc_k, p, blocks, 4);
    Calc_free_energy_PB(conc_k, p, F, up[0], up[1], up[2], jikan);
    const double F1 = F[0];
    if (!std::isfinite(F1)) Poisson_Boltzmann_diverged(debye_length);
    if (std::fabs(F1 - F0) < 1e-4) break;
    F0 = F1;
  }
}

}  // namespace

void Set_uniform_ion_charge_density_nosalt(double* c0, double* total, Particle* p) {
  if (N_spec != 1) Invalid_number_of_species();
  const double volume = Build_phi_fluid_volume(phi, p);
  Set_real_cells(c0, Counterion_number / volume);
  total[0] = Count_single_solute(c0, phi);
  A2a_k(c0);
}

void Set_uniform_ion_charge_density_salt(double** conc, double* total, Particle* p) {
  if (N_spec != 2) Invalid_number_of_species();
  const double volume = Build_phi_fluid_volume(phi, p);
  const double zp = Valency[0], zm = Valency[1];
  // counterions of the particles: negative particles bring positive ions and vice versa
  double n_plus = 0.0, n_minus = 0.0;
  for (int j = 0; j < Component_Number; j++) {
    const double nz = Surface_charge[j] * Particle_Numbers[j];
    if (Surface_charge[j] < 0) n_plus += std::fabs(nz / zp);
    if (Surface_charge[j] > 0) n_minus += std::fabs(nz / zm);
  }
  // neutral salt zp rho+ + zm rho- = 0 with zp^2 rho+ + zm^2 rho- = g
  const double g = Salt_strength();
  const double rho_p = n_plus / volume + g / (zp * (zp - zm));
  const double rho_m = n_minus / volume - g / (zm * (zp - zm));
  Set_real_cells(conc[0], rho_p);
  Set_real_cells(conc[1], rho_m);
  total[0] = Count_single_solute(conc[0], phi);
  total[1] = Count_single_solute(conc[1], phi);
  A2a_k(conc[0]);
  A2a_k(conc[1]);
  std::fprintf(stderr, "# density of positive and negative ions %g %g\n", rho_p, rho_m);
}

void Set_Poisson_Boltzmann_ion_charge_density_nosalt(double** conc, double* total, Particle* p) {
  if (N_spec != 1) Invalid_number_of_species();
  const double volume = Build_phi_fluid_volume(phi, p);
  const double beta = Valency[0] * Elementary_charge / kBT;
  std::vector<double> factors(N_spec);
  double* psi = up[2];
  double first = 0.0;
  for (int pass = 1; pass < 100000; pass++) {
    Conc_k2charge_field(p, conc, psi, up[0], up[1]);
    Charge_to_potential_real(psi);

    // c_pb = A exp(-beta psi) with A fixing the number of counterions in the fluid
    double Z = 0.0;
    for (int i = 0; i < NX; i++) {
      for (int j = 0; j < NY; j++) {
        const std::size_t row = grid_index(i, j, 0);
        for (int k = 0; k < NZ; k++) Z += std::exp(-beta * psi[row + k]) * (1.0 - phi[row + k]);
      }
    }
    const double amp = Counterion_number / (Z * DX3);

    // c <- 0.01 c_pb + 0.99 c
    double* c = conc[0];
    A_k2a(c);
    double norm = 0.0, diff = 0.0;
    for (int i = 0; i < NX; i++) {
      for (int j = 0; j < NY; j++) {
        const std::size_t row = grid_index(i, j, 0);
        for (int k = 0; k < NZ; k++) {
          const std::size_t m = row + k;
          const double c_pb = amp * std::exp(-beta * psi[m]);
          c[m] = 0.01 * c_pb + 0.99 * c[m];
          norm += std::fabs(c_pb);
          diff += std::fabs(c[m] - c_pb);
        }
      }
    }
    A2a_k(c);
    Rescale_solute(factors.data(), total, conc, p, up[0], up[1]);
    // No counterions at all (uncharged system): nothing to relax.
    if (norm == 0.0 || diff / norm < 1e-4) break;
    if (pass == 1) first = diff / norm;
    if (Diverges(diff / norm, first)) Poisson_Boltzmann_diverged(Counterion_debye_length(Counterion_number / volume));
  }
  std::copy(conc[0], conc[0] + field_size(), up[0]);
  A_k2a(up[0]);
  total[0] = Count_single_solute(up[0], phi);
}

void Set_Poisson_Boltzmann_ion_charge_density_salt(double** conc, double* total, Particle* p) {
  if (N_spec != 2) Invalid_number_of_species();
  const double zp = Valency[0], zm = Valency[1];
  if (zp != -zm) {
    std::fprintf(stderr, "invalid (Valency_positive_ion, Valency_negative_ion) = %g %g\n", zp, zm);
    std::fprintf(stderr, "set Valency_positive_ion = - Valency_negative_ion\n");
    std::exit(1);
  }
  const double g = Salt_strength();
  const double rho_p_inf = g / (zp * (zp - zm));
  const double rho_m_inf = -g / (zm * (zp - zm));
  std::fprintf(stderr, "# bulk density of positive and negative ions  %g %g\n", rho_p_inf, rho_m_inf);
  const double beta_p = zp * Elementary_charge / kBT;
  const double beta_m = zm * Elementary_charge / kBT;
  Build_phi_fluid_volume(phi, p);

  const std::size_t n = field_size();
  double* psi = up[0];
  std::fill(psi, psi + n, 0.0);
  double* profile = f_particle[0];
  double* rho = f_particle[1];
  double first = 0.0;
  for (int pass = 0; pass < 99999; pass++) {
    double s_p = 0.0, s_m = 0.0;
    for (int i = 0; i < NX; i++) {
      for (int j = 0; j < NY; j++) {
        const std::size_t row = grid_index(i, j, 0);
        for (int k = 0; k < NZ; k++) {
          const std::size_t m = row + k;
          s_p += std::exp(-beta_p * psi[m]) * (1.0 - phi[m]);
          s_m += std::exp(-beta_m * psi[m]) * (1.0 - phi[m]);
        }
      }
    }
    // lambda: positive root of a l^2 + b l + c = 0, so that the ions carry Surface_ion_number
    const double a = DX3 * s_p * rho_p_inf * zp;
    const double b = -Surface_ion_number;
    const double c = DX3 * s_m * rho_m_inf * zm;
    const double lambda = (std::sqrt(b * b - 4.0 * a * c) - b) / (2.0 * a);

    for (int i = 0; i < NX; i++) {
      for (int j = 0; j < NY; j++) {
        const std::size_t row = grid_index(i, j, 0);
        for (int k = 0; k < NZ; k++) {
          const std::size_t m = row + k;
          conc[0][m] = rho_p_inf * lambda * std::exp(-beta_p * psi[m]);
          conc[1][m] = rho_m_inf * std::exp(-beta_m * psi[m]) / lambda;
        }
      }
    }

    // new potential psi' of surface charge plus ions; psi <- psi + 0.01 (psi' - psi)
    std::fill(profile, profile + n, 0.0);
    std::fill(rho, rho + n, 0.0);
    Make_phi_qq_particle(profile, rho, p);
    for (int s = 0; s < 2; s++) {
      const double z = Valency_e[s];
      for (int i = 0; i < NX; i++) {
        for (int j = 0; j < NY; j++) {
          const std::size_t row = grid_index(i, j, 0);
          for (int k = 0; k < NZ; k++) rho[row + k] += z * conc[s][row + k] * (1.0 - profile[row + k]);
        }
      }
    }
    Charge_to_potential_real(rho);
    double diff = 0.0, norm = 0.0;
    for (int i = 0; i < NX; i++) {
      for (int j = 0; j < NY; j++) {
        const std::size_t row = grid_index(i, j, 0);
        for (int k = 0; k < NZ; k++) {
          const std::size_t m = row + k;
          const double d = 0.01 * (rho[m] - psi[m]);
          psi[m] += d;
          diff += std::fabs(d);
          norm += std::fabs(psi[m]);
        }
      }
    }
    // A potential that stays zero everywhere has nothing left to converge.
    if (norm == 0.0 || diff / norm < 1e-4) break;
    if (pass == 0) first = diff / norm;
    if (Diverges(diff / norm, first)) Poisson_Boltzmann_diverged(Debye_length);
  }
  total[0] = Count_single_solute(conc[0], phi);
  total[1] = Count_single_solute(conc[1], phi);
  A2a_k(conc[0]);
  A2a_k(conc[1]);
}

void Init_rho_ion(double** conc_k, Particle* p, CTime& jikan) {
  const double e = Elementary_charge;
  if (Surface_charge_e == nullptr) Surface_charge_e = alloc_1d_double(Component_Number);
  for (int j = 0; j < Component_Number; j++) {
    if (Surface_charge[j] == 0.0) {
      std::fprintf(stderr, "invalid (Surface_charge) = %g\n", Surface_charge[j]);
      std::exit(1);
    }
    Surface_charge_e[j] = e * Surface_charge[j];
  }
  // A uniform start places no charge before the first step: an empty shell is refused here instead.
  Check_charge_shells(p);
  Bjerrum_length = e * e / (kBT * Four_pi * Dielectric_cst);
  Surface_ion_number = 0.0;
  for (int j = 0; j < Component_Number; j++) Surface_ion_number -= Particle_Numbers[j] * Surface_charge[j];

  if (N_spec == 1) {
    Valency[0] = Valency_counterion;
    Onsager_coeff[0] = Onsager_coeff_counterion;
    Counterion_number = Surface_ion_number / Valency_counterion;
  } else {
    Valency[0] = Valency_positive_ion;
    Valency[1] = Valency_negative_ion;
    Onsager_coeff[0] = Onsager_coeff_positive_ion;
    Onsager_coeff[1] = Onsager_coeff_negative_ion;
  }
  for (int s = 0; s < N_spec; s++) Valency_e[s] = e * Valency[s];

  if (N_spec == 1) {
    for (int j = 1; j < Component_Number; j++) {
      if (Surface_charge[j] * Surface_charge[0] <= 0) {
        std::fprintf(stderr, "invalid (number of ion spencies) = %d\n", N_spec);
        std::fprintf(stderr, "select salt in Add_salt\n");
        std::exit(1);
      }
    }
    // The counterions must carry the particles' opposite sign, whatever the number of particle
    // species; otherwise their number would come out negative.
    if (Component_Number > 0 && Surface_charge[0] * Valency_counterion >= 0) {
      std::fprintf(stderr, "invalid (Valency_counterion) = %g\n", Valency_counterion);
      std::exit(1);
    }
    Check_solvent();

    const double volume = Build_phi_fluid_volume(phi, p);
    const double rho_c = Counterion_number / volume;
    const double debye_length = Counterion_debye_length(rho_c);
    std::fprintf(stderr, "############################ initial state for counterions\n");
    std::fprintf(stderr, "# counterion_density %g\n", rho_c);
    std::fprintf(stderr, "# Debye length (1/(4 pi Bjerrum_length rho_c)^{1/2}) %g\n", debye_length);
    std::fprintf(stderr, "# radius of particle / Debye length  %g\n", RADIUS / debye_length);
    if (Poisson_Boltzmann != 1) {
      Set_uniform_ion_charge_density_nosalt(conc_k[0], Total_solute, p);
      std::fprintf(stderr, "# initialized by uniform distribution\n");
    } else {
      Set_uniform_ion_charge_density_nosalt(conc_k[0], Total_solute, p);
      Set_Poisson_Boltzmann_ion_charge_density_nosalt(conc_k, Total_solute, p);
      std::fprintf(stderr, "# initialized by Poisson-Boltzmann distribution\n");
      if (External_field == 1) {
        Relax_ions(conc_k, p, jikan, debye_length);
        std::fprintf(stderr, "# initialized by Poisson-Boltzmann distribution under external field\n");
      }
    }
  } else {
    if (Valency_positive_ion <= 0) {
      std::fprintf(stderr, "invalid (Valency_positive_ion) = %g\n", Valency_positive_ion);
      std::exit(1);
    }
    if (Valency_negative_ion >= 0) {
      std::fprintf(stderr, "invalid (Valency_negative_ion) = %g\n", Valency_negative_ion);
      std::exit(1);
    }
    // The salt's densities follow from its Debye length, which must be a length.
    if (Debye_length <= 0) {
      std::fprintf(stderr, "invalid (Debye_length) = %g\n", Debye_length);
      std::exit(1);
    }
    Check_solvent();
    std::fprintf(stderr, "############################ initial state for positive and negative ions\n");
    std::fprintf(stderr, "# radius of particle / Debye length  %g\n", RADIUS / Debye_length);
    if (Poisson_Boltzmann != 1) {
      Set_uniform_ion_charge_density_salt(conc_k, Total_solute, p);
      std::fprintf(stderr, "# initialized by uniform distribution\n");
    } else if (Particle_Number == 1) {
      Set_Poisson_Boltzmann_ion_charge_density_salt(conc_k, Total_solute, p);
      std::fprintf(stderr, "# initialized by Poisson-Boltzmann distribution\n");
    } else {
      Set_uniform_ion_charge_density_salt(conc_k, Total_solute, p);
      Relax_ions(conc_k, p, jikan, Debye_length);
      if (External_field == 1) {
        std::fprintf(stderr, "# initialized by Poisson-Boltzmann distribution under external field\n");
      } else {
        std::fprintf(stderr, "# initialized by Poisson-Boltzmann distribution\n");
      }
    }
  }

  std::fprintf(stderr, "############################\n");
  Build_phi_fluid_volume(phi, p);
  const std::size_t n = field_size();
  for (int s = 0; s < N_spec; s++) {
    std::copy(conc_k[s], conc_k[s] + n, up[0]);
    A_k2a(up[0]);
    Total_solute[s] = Count_single_solute(up[0], phi);
  }
}
