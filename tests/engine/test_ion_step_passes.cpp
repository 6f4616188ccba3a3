// The ion steps and the Coulomb force run their passes combined: the field of the charge density
// formed without transforms where there are no particles, the concentrations stepped inside the
// flux pass, the solvent left out where the fluid does not move, the force added to the velocity
// between the transform stages. Each must give what the routines give taken one field at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/charge.h"
#include "engine/coulomb.h"
#include "engine/fluid_operators.h"
#include "engine/derivatives.h"
#include "engine/fft.h"
#include "engine/ion_steps.h"
#include "engine/solute.h"
#include "engine/vorticity.h"
#include "tests/engine/ion_world.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Fields offset by one double from the engine's alignment: the transform stages cannot take them,
// so the routines that get them as scratch run field at a time.
class UnalignedFields {
 public:
  explicit UnalignedFields(int count) : data_(count * field_size() + 1, 0.0), ptr_(count) {
    for (int f = 0; f < count; ++f) ptr_[f] = data_.data() + 1 + f * field_size();
  }
  double** get() { return ptr_.data(); }

 private:
  std::vector<double> data_;
  std::vector<double*> ptr_;
};

struct State {
  std::vector<double> c[2], zeta[2], rhs[2], f_ns[2];
  double uk_dc[3];
};

void Euler_blocks(double* a, const double* rhs, double dt, const std::array<Index_range, 4>& blocks) {
  for (const Index_range& r : blocks)
    for (int i = r.istart; i <= r.iend; ++i)
      for (int j = r.jstart; j <= r.jend; ++j)
        for (int k = r.kstart; k <= r.kend; ++k) a[grid_index(i, j, k)] += dt * rhs[grid_index(i, j, k)];
}

// E = grad psi - E(t) in real space, psi of the charge density cut by the 2/3 rule, field at a time.
void Reference_field(Particle* p, double** E, double* rho, double* phi_p, double* work, const CTime& jikan) {
  Conc_k2charge_field(p, Concentration, rho, phi_p, work);
  A2a_k(rho);
  Charge_field_k2Coulomb_potential_k_PBC(rho);
  Truncate_two_third_rule(rho);
  A_k2dxa_k(rho, E[0]);
  A_k2dya_k(rho, E[1]);
  A_k2dza_k(rho, E[2]);
  Add_constant_field_k(E, jikan);
  for (int d = 0; d < 3; ++d) A_k2a(E[d]);
}

struct StepCase {
  const char* name;
  bool particle;
  bool fluid;  // fluid-and-ion step, else the ion-only step
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class IonStepPasses : public ::testing::TestWithParam<StepCase> {};

// A salt with unequal mobilities, ripples in every direction and beyond the 2/3 rule, a flow, an
// applied field: every term of the step is at work.
TEST_P(IonStepPasses, MatchTheFieldAtATimeWay) {
  IonModel m;
  m.charges = {-4.0};
  IonWorld w(m);
  Valency[0] = Valency_e[0] = 1.0;
  Valency[1] = Valency_e[1] = -1.0;
  Onsager_coeff[0] = 0.8;
  Onsager_coeff[1] = 0.45;
  kBT = 1.1;
  NU = 0.7;
  Dielectric_cst = 1.3;
  External_field = 1;
  E_ext[0] = 0.2;
  E_ext[1] = -0.1;
  E_ext[2] = 0.3;
  if (GetParam().particle) {
    Surface_charge_e[0] = -4.0;
    w.add_particle(0, 7.3, 8.6, 9.1);
  }
  const double K = kTwoPi / LX;
  State start;
  for (int s = 0; s < 2; ++s) {
    fill_real(Concentration[s], [&](int i, int j, int k) {
      return 1.0 + 0.1 * std::cos(K * (i + j - 2 * k + s)) + 0.05 * std::sin(K * (7 * k + s * i)) +
             0.02 * std::cos(K * 7 * (i + j));
    });
    A2a_k(Concentration[s]);
    start.c[s].assign(Concentration[s], Concentration[s] + field_size());
    Total_solute[s] = 1000.0 + 10.0 * s;
  }
  fill_real(u[0], [&](int, int j, int k) { return 0.2 * std::sin(K * (j + k)); });
  fill_real(u[1], [&](int i, int, int k) { return 0.1 * std::cos(K * (i - k)); });
  fill_real(u[2], [&](int i, int j, int) { return 0.15 * std::sin(K * (i + 2 * j)); });
  for (int d = 0; d < 3; ++d) A2a_k(u[d]);
  std::vector<double> zeta_store[2] = {std::vector<double>(field_size()), std::vector<double>(field_size())};
  double* zeta[2] = {zeta_store[0].data(), zeta_store[1].data()};
  U_k2zeta_k(u, zeta, start.uk_dc);
  for (int c = 0; c < 2; ++c) start.zeta[c] = zeta_store[c];

  CTime jikan{};
  jikan.dt_fluid = jikan.dt_md = 0.03;
  jikan.hdt_fluid = jikan.hdt_md = 0.015;
  jikan.time = 0.4;
  AC = 1;
  Angular_Frequency = 2.0;
  const std::array<Index_range, 4> blocks = kept_blocks();
  const double dt = jikan.dt_fluid;

  auto restore = [&](double* uk_dc) {
    for (int s = 0; s < 2; ++s) std::copy(start.c[s].begin(), start.c[s].end(), Concentration[s]);
    for (int c = 0; c < 2; ++c) std::copy(start.zeta[c].begin(), start.zeta[c].end(), zeta[c]);
    std::copy(start.uk_dc, start.uk_dc + 3, uk_dc);
  };

  // Field at a time.
  State ref;
  double uk_dc[3];
  restore(uk_dc);
  {
    UnalignedFields work(3), rhs(2);
    double* rho = w.scratch(0);
    Reference_field(w.particles(), f_particle, rho, w.scratch(1), w.scratch(2), jikan);
    double uk_dc_rhs[3];
    if (GetParam().fluid) {
      // Without the fluid the ion-only step's zeta shares up, which is also the flux scratch.
      Rhs_NS_solute(w.particles(), zeta, uk_dc, u, Concentration, f_ns4, rhs.get(), blocks.data(), 4, work.get(),
                    f_particle, Surface_normal, uk_dc_rhs);
      for (int c = 0; c < 2; ++c) {
        ref.f_ns[c].assign(f_ns4[c], f_ns4[c] + field_size());
        Euler_blocks(zeta[c], f_ns4[c], dt, blocks);
      }
      for (int d = 0; d < 3; ++d) uk_dc[d] += dt * uk_dc_rhs[d];
    } else {
      for (int c = 0; c < 2; ++c) std::copy(zeta[c], zeta[c] + field_size(), work.get()[c]);
      Rhs_NS_solute(w.particles(), work.get(), uk_dc, u, Concentration, f_ns0, rhs.get(), blocks.data(), 4,
                    work.get(), f_particle, Surface_normal, uk_dc_rhs);
    }
    for (int s = 0; s < 2; ++s) {
      ref.rhs[s].assign(rhs.get()[s], rhs.get()[s] + field_size());
      Euler_blocks(Concentration[s], rhs.get()[s], dt, blocks);
    }
    if (!GetParam().fluid) {
      double factors[2];
      Rescale_solute(factors, Total_solute, Concentration, w.particles(), up[0], up[1]);
    }
    for (int s = 0; s < 2; ++s) ref.c[s].assign(Concentration[s], Concentration[s] + field_size());
    for (int c = 0; c < 2; ++c) ref.zeta[c] = zeta_store[c];
    std::copy(uk_dc, uk_dc + 3, ref.uk_dc);
  }
  const std::vector<double> ref_field(f_particle[1], f_particle[1] + field_size());

  // The combined passes.
  restore(uk_dc);
  if (GetParam().fluid) {
    NSsolute_solver_Euler(zeta, jikan, uk_dc, Concentration, w.particles(), blocks.data(), 4);
  } else {
    for (int c = 0; c < 2; ++c) std::copy(zeta[c], zeta[c] + field_size(), up[c]);
    Ion_diffusion_solver_Euler(up, jikan, uk_dc, Concentration, w.particles(), blocks.data(), 4);
  }

  for (int s = 0; s < 2; ++s) {
    double scale = 0.0, change = 0.0;
    for (std::size_t e = 0; e < field_size(); ++e) {
      scale = std::max(scale, std::fabs(ref.c[s][e]));
      change = std::max(change, std::fabs(ref.c[s][e] - start.c[s][e]));
    }
    ASSERT_GT(change, 1e-6 * scale);  // the step did move the ions
    for (std::size_t e = 0; e < field_size(); ++e)
      ASSERT_NEAR(Concentration[s][e], ref.c[s][e], 1e-12 * scale) << "species " << s << " entry " << e;
  }
  if (GetParam().fluid) {
    for (int c = 0; c < 2; ++c) {
      double scale = 0.0;
      for (double v : ref.zeta[c]) scale = std::max(scale, std::fabs(v));
      for (std::size_t e = 0; e < field_size(); ++e)
        ASSERT_NEAR(zeta[c][e], ref.zeta[c][e], 1e-12 * scale) << "zeta " << c << " entry " << e;
    }
    for (int d = 0; d < 3; ++d) EXPECT_EQ(uk_dc[d], ref.uk_dc[d]);

    // The step that ends with the real-space velocity of the new state, its mean flow fixed.
    restore(uk_dc);
    NSsolute_solver_Euler_real_velocity(zeta, jikan, uk_dc, Concentration, w.particles(), blocks.data(), 4,
                                        [](double* dc) { dc[2] = 0.0; });
    double ref_dc[3] = {ref.uk_dc[0], ref.uk_dc[1], 0.0};
    for (int d = 0; d < 3; ++d) EXPECT_EQ(uk_dc[d], ref_dc[d]);
    std::vector<double> vel_store(3 * field_size()), cut_store(2 * field_size());
    double* vel[3] = {vel_store.data(), vel_store.data() + field_size(), vel_store.data() + 2 * field_size()};
    double* cut[2] = {cut_store.data(), cut_store.data() + field_size()};
    for (int c = 0; c < 2; ++c) {
      std::copy(ref.zeta[c].begin(), ref.zeta[c].end(), cut[c]);
      double scale = 0.0;
      for (double v : ref.zeta[c]) scale = std::max(scale, std::fabs(v));
      for (std::size_t e = 0; e < field_size(); ++e)
        ASSERT_NEAR(zeta[c][e], ref.zeta[c][e], 1e-12 * scale) << "zeta " << c << " entry " << e;
    }
    Truncate_zeta_k2u_k_kept(cut, ref_dc, vel);
    for (int d = 0; d < 3; ++d) A_k2a_cut(vel[d]);
    for (int d = 0; d < 3; ++d) {
      double scale = 0.0;
      for (double v : vel_store) scale = std::max(scale, std::fabs(v));
      for (int i = 0; i < NX; ++i)
        for (int j = 0; j < NY; ++j)
          for (int k = 0; k < NZ; ++k)
            ASSERT_NEAR(u[d][grid_index(i, j, k)], vel[d][grid_index(i, j, k)], 1e-12 * scale) << "velocity " << d;
    }
  }
  if (GetParam().fluid) {
    // The right-hand sides alone, through the transform stages.
    restore(uk_dc);
    double uk_dc_rhs[3];
    Rhs_NS_Nernst_Planck(w.particles(), zeta, uk_dc, u, Concentration, f_ns4, Concentration_rhs0, blocks.data(), 4,
                         up, f_particle, Surface_normal, uk_dc_rhs, jikan);
    const std::vector<double>* refs[4] = {&ref.rhs[0], &ref.rhs[1], &ref.f_ns[0], &ref.f_ns[1]};
    double* const got[4] = {Concentration_rhs0[0], Concentration_rhs0[1], f_ns4[0], f_ns4[1]};
    for (int f = 0; f < 4; ++f) {
      double scale = 0.0;
      for (double v : *refs[f]) scale = std::max(scale, std::fabs(v));
      for (std::size_t e = 0; e < field_size(); ++e)
        ASSERT_NEAR(got[f][e], (*refs[f])[e], 1e-12 * scale) << "right-hand side " << f << " entry " << e;
    }
  }
  // f_particle is left holding grad psi - E(t) in real space
  double scale = 0.0;
  for (double v : ref_field) scale = std::max(scale, std::fabs(v));
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k)
        ASSERT_NEAR(f_particle[1][grid_index(i, j, k)], ref_field[grid_index(i, j, k)], 1e-12 * scale);
}

INSTANTIATE_TEST_SUITE_P(Steps, IonStepPasses,
                         ::testing::Values(StepCase{"FluidAndIons", false, true},
                                           StepCase{"FluidAndIonsWithParticle", true, true},
                                           StepCase{"IonsOnly", false, false},
                                           StepCase{"IonsOnlyWithParticle", true, false}),
                         [](const ::testing::TestParamInfo<StepCase>& c) { return std::string(c.param.name); });

// The Coulomb force of ions around a charged particle under an applied field, added to a flow: the
// combined routine (staged) and the same routine on fields the stages cannot take must both equal
// the force, u += dt/rho f, the 2/3 rule and the projection taken one field at a time.
TEST(CoulombForcePasses, AddedToTheVelocityMatchesTheFieldAtATimeWay) {
  IonModel m;
  m.charges = {-5.0};
  IonWorld w(m);
  Valency[0] = Valency_e[0] = 1.0;
  Valency[1] = Valency_e[1] = -2.0;
  Dielectric_cst = 0.9;
  External_field = 1;
  E_ext[0] = -0.3;
  E_ext[2] = 0.2;
  Surface_charge_e[0] = -5.0;
  w.add_particle(0, 6.2, 9.5, 8.4);
  const double K = kTwoPi / LX;
  for (int s = 0; s < 2; ++s) {
    fill_real(Concentration[s], [&](int i, int j, int k) {
      return 1.0 + 0.2 * std::cos(K * (i + 2 * j - k + s)) + 0.1 * std::sin(K * 7 * (k + s * j));
    });
    A2a_k(Concentration[s]);
  }
  std::vector<double> u0[3];
  fill_real(u[0], [&](int, int j, int k) { return 0.2 * std::sin(K * (j + k)); });
  fill_real(u[1], [&](int i, int, int k) { return 0.1 * std::cos(K * (i - k)); });
  fill_real(u[2], [&](int i, int j, int) { return 0.15 * std::sin(K * (i + 2 * j)); });
  for (int d = 0; d < 3; ++d) u0[d].assign(u[d], u[d] + field_size());
  CTime jikan{};
  jikan.dt_fluid = 0.05;
  jikan.time = 1.1;
  const double scale = 0.05 / 1.3;

  // Field at a time: charge density, potential, its gradient, force; u += dt/rho f, the 2/3 rule
  // and the projection.
  double* rho = w.scratch(0);
  double* psi = w.scratch(1);
  Conc_k2charge_field(w.particles(), Concentration, rho, w.scratch(2), w.scratch(3));
  std::copy(rho, rho + field_size(), psi);
  A2a_k(psi);
  Charge_field_k2Coulomb_potential_k_PBC(psi);
  const std::vector<double> ref_rho(rho, rho + field_size()), ref_psi(psi, psi + field_size());
  A_k2dxa_k(psi, f_particle[0]);
  A_k2dya_k(psi, f_particle[1]);
  A_k2dza_k(psi, f_particle[2]);
  double E[3];
  External_field_at(jikan.time, E);
  std::vector<double> ref_force[3], ref_u[3];
  for (int d = 0; d < 3; ++d) {
    A_k2a(f_particle[d]);
    for (std::size_t e = 0; e < field_size(); ++e) f_particle[d][e] = (E[d] - f_particle[d][e]) * rho[e];
    ref_force[d].assign(f_particle[d], f_particle[d] + field_size());
    for (int i = 0; i < NX; ++i)
      for (int j = 0; j < NY; ++j)
        for (int k = 0; k < NZ; ++k) u[d][grid_index(i, j, k)] += scale * f_particle[d][grid_index(i, j, k)];
    A2a_k(u[d]);
    Truncate_two_third_rule(u[d]);
  }
  Solenoidal_uk(u);
  for (int d = 0; d < 3; ++d) {
    A_k2a(u[d]);
    ref_u[d].assign(u[d], u[d] + field_size());
  }

  // |a - b| within 1e-12 of b's largest value, over the real cells (or every entry).
  auto expect_near = [](const double* a, const std::vector<double>& b, bool real_cells, const char* what) {
    double size = 0.0;
    for (double v : b) size = std::max(size, std::fabs(v));
    for (int i = 0; i < NX; ++i)
      for (int j = 0; j < NY; ++j)
        for (int k = 0; k < (real_cells ? NZ : NZ_); ++k) {
          const std::size_t e = grid_index(i, j, k);
          ASSERT_NEAR(a[e], b[e], 1e-12 * size) << what << " " << i << " " << j << " " << k;
        }
  };
  UnalignedFields unaligned(8);
  double* const aligned[8] = {u[0], u[1], u[2], f_particle[0], f_particle[1], f_particle[2], up[0], up[1]};
  for (double* const* fields : {static_cast<double* const*>(aligned), static_cast<double* const*>(unaligned.get())}) {
    double* vel[3] = {fields[0], fields[1], fields[2]};
    double* force[3] = {fields[3], fields[4], fields[5]};
    Make_Coulomb_force_x_on_fluid(force, w.particles(), Concentration, fields[6], fields[7], jikan);
    expect_near(fields[6], ref_rho, true, "rho_e");
    expect_near(fields[7], ref_psi, false, "psi");
    for (int d = 0; d < 3; ++d) expect_near(force[d], ref_force[d], true, "force");

    for (int d = 0; d < 3; ++d) std::copy(u0[d].begin(), u0[d].end(), vel[d]);
    Add_Coulomb_force_to_velocity(vel, force, w.particles(), Concentration, fields[6], fields[7], jikan, scale);
    for (int d = 0; d < 3; ++d) {
      double change = 0.0, size = 0.0;
      for (std::size_t e = 0; e < field_size(); ++e) {
        change = std::max(change, std::fabs(ref_u[d][e] - u0[d][e]));
        size = std::max(size, std::fabs(ref_u[d][e]));
      }
      ASSERT_GT(change, 1e-4 * size);  // the force does move the fluid
      expect_near(vel[d], ref_u[d], true, "u");
      expect_near(force[d], ref_force[d], true, "force");
    }
  }
}

}  // namespace
