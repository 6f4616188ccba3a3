// Whole electrolyte time steps: a charged particle with its counterions under an applied field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/fft.h"
#include "engine/ion_init.h"
#include "engine/profiles.h"
#include "engine/solute.h"
#include "tests/engine/step_harness.h"

namespace {

// Largest relative deviation of the species' amounts in the fluid from Total_solute.
double amount_drift(Particle* particles) {
  double worst = 0.0;
  std::vector<double> c(field_size()), profile(field_size(), 0.0);
  Make_phi_particle(profile.data(), particles, RADIUS);
  for (int s = 0; s < N_spec; ++s) {
    std::copy(Concentration[s], Concentration[s] + field_size(), c.begin());
    A_k2a(c.data());
    worst = std::max(worst, std::fabs(Count_single_solute(c.data(), profile.data()) / Total_solute[s] - 1.0));
  }
  return worst;
}

// A positive particle in a field along +x moves along the field while its counterions drift the
// other way; every step ends with the ion amounts restored.
TEST(ElectrolyteStep, ChargedParticleMovesAlongTheAppliedField) {
  const Child_result child = Run_in_child([] {
    Run_setup s;
    s.sw_eq = 3;
    s.a = 3.0;
    s.species = {{1, 1.0, 20.0}};
    s.dt = 0.05;
    s.onsager_counterion = 0.5;
    Prepared_run r = Prepare_run(s);
    Particle& p = r.particles[0];
    p.species = 0;
    p.x[0] = p.x[1] = p.x[2] = 8.0;
    External_field = 1;
    E_ext[0] = 0.2;
    Init_rho_ion(Concentration, r.particles.data(), r.jikan);
    double worst = 0.0;
    for (int n = 0; n < 10; ++n) {
      Step(r);
      worst = std::max(worst, amount_drift(r.particles.data()));
    }
    std::printf("vx=%.17g\nvy=%.17g\namount_drift=%.17g\n", p.v[0], p.v[1], worst);
    return 0;
  });
  ASSERT_EQ(child.status, 0) << child.err;
  const double vx = Value_of(child.out, "vx"), vy = Value_of(child.out, "vy");
  EXPECT_GT(vx, 0.0) << child.out;
  EXPECT_LT(std::fabs(vy), 1e-2 * vx) << child.out;
  EXPECT_LT(Value_of(child.out, "amount_drift"), 1e-10) << child.out;
}

// A charged sphere on a grid node in salt, by symmetry, moves only along the applied field, and as
// fast along x, y or z. The charge shell's short waves reach the Coulomb force unfiltered, so the
// grid's Nyquist modes take part: a derivative that gives them a slope along one axis and not along
// another pushes the sphere sideways (a field along z moved it along (-1, -1, 0) by 6%).
TEST(ElectrolyteStep, SphereOnANodeMovesAlongTheFieldAlike) {
  double v[3][3];
  for (int d = 0; d < 3; ++d) {
    const Child_result child = Run_in_child([d] {
      Run_setup s;
      for (int& n : s.n) n = 8;
      s.sw_eq = 3;
      s.a = 2.0;
      s.a_xi = 1.0;
      s.species = {{1, 1.0, 10.0}};
      s.dt = 0.05;
      s.n_spec = 2;
      s.onsager_positive = s.onsager_negative = 1.0;
      s.debye_length = 1.0;
      Prepared_run r = Prepare_run(s);
      Particle& p = r.particles[0];
      p.x[0] = p.x[1] = p.x[2] = 4.0;
      External_field = 1;
      E_ext[d] = 0.01;
      Init_rho_ion(Concentration, r.particles.data(), r.jikan);
      for (int n = 0; n < 5; ++n) Step(r);
      std::printf("vx=%.17g\nvy=%.17g\nvz=%.17g\n", p.v[0], p.v[1], p.v[2]);
      return 0;
    });
    ASSERT_EQ(child.status, 0) << child.err;
    for (int c = 0; c < 3; ++c) v[d][c] = Value_of(child.out, std::string("v") + "xyz"[c]);
  }
  const double U = v[0][0];
  ASSERT_GT(U, 0.0);
  for (int d = 0; d < 3; ++d) {
    for (int c = 0; c < 3; ++c) {
      const double expected = c == d ? U : 0.0;
      EXPECT_NEAR(v[d][c], expected, 1e-12 * U) << "field along " << "xyz"[d] << ", v" << "xyz"[c];
    }
  }
}

}  // namespace
