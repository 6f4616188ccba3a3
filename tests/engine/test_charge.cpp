// Surface-charge shells, charge density and the periodic Poisson solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/alloc.h"
#include "engine/charge.h"
#include "engine/fft.h"
#include "tests/engine/ion_world.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Dielectric_cst lap psi = -rho for rho = cos(K.x) with one wave vector: psi = rho / (eps K^2),
// and a uniform part of rho leaves no trace in psi.
TEST(CoulombPotential, SingleModeMatchesAnalyticSolution) {
  IonModel m;
  IonWorld w(m);
  Dielectric_cst = 2.5;
  const int kx = 1, ky = 2, kz = 3;
  double* rho = w.scratch(0);
  auto phase = [&](int i, int j, int k) { return kTwoPi * (kx * i / double(NX) + ky * j / double(NY) + kz * k / double(NZ)); };
  fill_real(rho, [&](int i, int j, int k) { return 0.7 + std::cos(phase(i, j, k)); });
  A2a_k(rho);
  Charge_field_k2Coulomb_potential_k_PBC(rho);
  EXPECT_EQ(rho[0], 0.0);
  EXPECT_EQ(rho[1], 0.0);
  A_k2a(rho);
  const double K2 = (kx * kx + ky * ky + kz * kz) * (kTwoPi / LX) * (kTwoPi / LX);
  const double err = sum_real([&](int i, int j, int k, std::size_t idx) {
    return std::fabs(rho[idx] - std::cos(phase(i, j, k)) / (Dielectric_cst * K2));
  });
  EXPECT_LT(err, 1e-10);
}

double shell_charge(const double* q) {
  return sum_real([&](int, int, int, std::size_t m) { return q[m]; }) * DX3;
}
double shell_magnitude(const double* q) {
  return sum_real([&](int, int, int, std::size_t m) { return std::fabs(q[m]); }) * DX3;
}

// The rescaled shell carries exactly the particle's charge, on any grid, and sits across the surface.
TEST(SurfaceCharge, ShellCarriesTheParticleChargeOnAnyGrid) {
  for (int n : {16, 32}) {
    IonModel m;
    m.n = n;
    IonWorld w(m);
    Surface_charge_e[0] = -7.5;
    w.add_particle(0, 8.3, 7.9, 8.6);
    double* q = w.scratch(0);
    Make_phi_qq_particle(phi, q, w.particles());
    EXPECT_NEAR(shell_charge(q), -7.5, 1e-12) << n;
    EXPECT_NEAR(shell_magnitude(q), 7.5, 1e-12) << n;
    // the profile is 1 at the centre and the shell holds nothing there
    const std::size_t centre = grid_index(8, 8, 9);
    EXPECT_DOUBLE_EQ(phi[centre], 1.0);
    EXPECT_EQ(q[centre], 0.0);
  }
}

// Opposite charges: the magnitudes add up to |Z1| + |Z2| and each shell keeps its sign.
TEST(SurfaceCharge, OppositeChargesKeepTheirSigns) {
  IonModel m;
  m.charges = {4.0, -2.0};
  IonWorld w(m);
  Surface_charge_e[0] = 4.0;
  Surface_charge_e[1] = -2.0;
  w.add_particle(0, 4.0, 8.0, 8.0);
  w.add_particle(1, 12.0, 8.0, 8.0);
  double* q = w.scratch(0);
  Make_phi_qq_particle(phi, q, w.particles());
  EXPECT_NEAR(shell_magnitude(q), 6.0, 1e-12);
  const double left = sum_real([&](int i, int, int, std::size_t idx) { return i < 8 ? q[idx] : 0.0; }) * DX3;
  const double right = sum_real([&](int i, int, int, std::size_t idx) { return i >= 8 ? q[idx] : 0.0; }) * DX3;
  EXPECT_NEAR(left, 4.0, 1e-12);
  EXPECT_NEAR(right, -2.0, 1e-12);
}

// A particle whose shell crosses the box faces gives the same fields as one in the middle, shifted
// periodically by the same whole number of cells.
TEST(SurfaceCharge, ShellCrossingTheBoxFaceWrapsPeriodically) {
  IonModel m;
  IonWorld w(m);
  Surface_charge_e[0] = 3.0;
  w.add_particle(0, 8.25, 8.5, 8.0);
  double* q_mid = w.scratch(0);
  double* phi_mid = w.scratch(1);
  Make_phi_qq_particle(phi_mid, q_mid, w.particles());
  Particle& p = w.particles()[0];
  p.x[0] = 0.25;  // shifted by (-8, +7, 0) cells
  p.x[1] = 15.5;
  double* q_edge = w.scratch(2);
  Make_phi_qq_particle(phi, q_edge, w.particles());
  double worst = 0.0;
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) {
        const std::size_t a = grid_index(i, j, k), b = grid_index((i + 8) % NX, (j + 9) % NY, k);
        worst = std::max({worst, std::fabs(q_edge[a] - q_mid[b]), std::fabs(phi[a] - phi_mid[b])});
      }
  EXPECT_LT(worst, 1e-12);
}

// No particle, no charge: the shell field stays zero instead of dividing zero by zero.
TEST(SurfaceCharge, NoParticlesGiveAZeroField) {
  IonModel m;
  IonWorld w(m);
  double* q = w.scratch(0);
  Make_phi_qq_particle(phi, q, w.particles());
  EXPECT_EQ(shell_magnitude(q), 0.0);
}

// A shell too thin to hold any grid cell cannot carry the particle's charge: the run stops rather
// than dropping the charge or dividing by zero.
TEST(SurfaceCharge, ShellWithoutGridCellsStops) {
  IonModel m;
  m.xi_cells = 0.02;
  IonWorld w(m);
  Surface_charge_e[0] = 2.0;
  w.add_particle(0, 8.5, 8.5, 8.5);  // every cell lies at sqrt(j + 0.75) cells, none within 0.01 of 3
  double* q = w.scratch(0);
  EXPECT_EXIT(Make_phi_qq_particle(phi, q, w.particles()), ::testing::ExitedWithCode(1),
              "^invalid \\(XI\\) = 0.02: the surface-charge shell holds no grid cell\n$");
}

// rho_e = q + sum_s z_s c_s (1 - phi): ions count only in the fluid, so inside the particle only the
// shell remains, and the total is the particle's charge plus the ions' charge in the fluid.
TEST(ChargeDensity, IonsCountOnlyInTheFluid) {
  IonModel m;
  IonWorld w(m);
  Surface_charge_e[0] = 5.0;
  Valency_e[0] = 1.0;
  Valency_e[1] = -2.0;
  w.add_particle(0, 8.0, 8.0, 8.0);
  fill_real(Concentration[0], [](int, int, int) { return 0.3; });
  fill_real(Concentration[1], [](int i, int, int) { return 0.1 + 0.01 * i; });
  A2a_k(Concentration[0]);
  A2a_k(Concentration[1]);
  double* rho = w.scratch(0);
  double* profile = w.scratch(1);
  double* work = w.scratch(2);
  Conc_k2charge_field(w.particles(), Concentration, rho, profile, work);
  const double fluid_charge = sum_real([&](int i, int, int, std::size_t idx) {
    return (0.3 - 2.0 * (0.1 + 0.01 * i)) * (1.0 - profile[idx]);
  });
  EXPECT_NEAR(shell_charge(rho), 5.0 + fluid_charge * DX3, 1e-9);
  EXPECT_NEAR(rho[grid_index(8, 8, 8)], 0.0, 1e-12);
  EXPECT_NEAR(work[grid_index(3, 0, 0)], 0.13, 1e-12);  // last species in real space
}

// The charge density through the transform stages, built slab by slab, is the whole-field one to
// the letter, profile included, whatever the fields held before: with shells that overlap and cross
// the box faces, with one or two ion species, and with uncharged particles (no rescaling).
TEST(ChargeDensity, SlabPassMatchesTheWholeFieldPass) {
  struct Case {
    int n_spec;
    double charge;
  };
  for (const Case& c : {Case{2, 5.0}, Case{1, -3.0}, Case{2, 0.0}}) {
    SCOPED_TRACE(testing::Message() << c.n_spec << " species, charge " << c.charge);
    IonModel m;
    m.n_spec = c.n_spec;
    m.charges = {c.charge};
    IonWorld w(m);
    Surface_charge_e[0] = c.charge;
    for (int s = 0; s < N_spec; ++s) Valency_e[s] = s == 0 ? 1.0 : -2.0;
    w.add_particle(0, 8.0, 8.0, 8.0);
    w.add_particle(0, 10.5, 9.0, 7.5);  // overlaps the first
    w.add_particle(0, 0.5, 15.25, 1.0);  // crosses three faces
    for (int s = 0; s < N_spec; ++s) {
      fill_real(Concentration[s], [s](int i, int j, int k) { return 0.2 + 0.01 * (i + 2 * j - k) * (s + 1); });
      A2a_k(Concentration[s]);
    }
    const std::size_t n = field_size();
    double* fields[6];
    for (double*& f : fields) {
      f = alloc_1d_double(n);
      std::fill_n(f, n, 7.0);  // stale values
    }
    double *rho = fields[0], *profile = fields[1], *work = fields[2], *rho_k = fields[3];
    Conc_k2charge_field(w.particles(), Concentration, rho, profile, work);
    double *rho_s = fields[4], *profile_s = fields[5];
    ASSERT_TRUE(Fft_stageable(work) && Fft_stageable(rho_k));
    Conc_k2charge_field_k(w.particles(), Concentration, rho_s, profile_s, work, rho_k, false);
    for (std::size_t m_ = 0; m_ < n; ++m_) {
      if (static_cast<int>(m_ % NZ_) >= NZ) continue;
      ASSERT_EQ(rho_s[m_], rho[m_]) << m_;
      ASSERT_EQ(profile_s[m_], profile[m_]) << m_;
    }
    for (double* f : fields) free_1d_double(f);
  }
}

}  // namespace
