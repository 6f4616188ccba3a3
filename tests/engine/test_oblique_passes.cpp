// The combined passes of the oblique-grid step against the same work done field at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/fft.h"
#include "engine/fluid_operators.h"
#include "engine/time_step.h"
#include "engine/vorticity.h"
#include "tests/engine/engine_grid.h"
#include "tests/engine/step_harness.h"

namespace {

void random_field(double* a, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (std::size_t m = 0; m < field_size(); ++m) a[m] = dist(gen);
}

bool kept_by_rule(std::size_t m) {
  const std::size_t row = m / NZ_;
  const int i = static_cast<int>(row / NY), j = static_cast<int>(row % NY), k = static_cast<int>(m % NZ_);
  return std::abs(Calc_KX(i, j, k)) < TRN_X && std::abs(Calc_KY(i, j, k)) < TRN_Y && Calc_KZ(i, j, k) < TRN_Z;
}

class ObliquePasses : public ::testing::Test {
 protected:
  void TearDown() override {
    degree_oblique = 0.0;
    Shear_rate_eff = 0.0;
    set_grid_fft(16, 8, 8, 0.5);  // rectangular wave tables again
  }
};

// The plane-by-plane fluid pass that ends with the real-space velocity gives the state of the
// slaved Euler step, the real-space velocity of the advanced state with the given mean flow, and
// the term where the 2/3 rule keeps modes, on even and odd grids at two strains (zeta starts uncut,
// u and the scratch fields with junk). Left to stop before the slab stages of the velocity and not
// to cut zeta, it leaves zeta's entries outside the kept region as they were.
TEST_F(ObliquePasses, SlavedEulerToRealVelocityEqualsFieldAtATime) {
  NU = 0.3;
  const int grids[][3] = {{16, 8, 8}, {9, 10, 7}, {8, 12, 16}};
  for (const auto& n : grids) {
    for (const double g : {0.3, 0.85}) {
      for (const bool cut_zeta : {true, false}) {
        SCOPED_TRACE(testing::Message() << n[0] << "x" << n[1] << "x" << n[2] << " g=" << g << " cut=" << cut_zeta);
        set_grid_fft(n[0], n[1], n[2], 0.5);
        alloc_fluid_fields();
        degree_oblique = g;
        Shear_rate_eff = -0.7;
        Update_K2_OBL();
        TestFields zeta(2), ref_zeta(2), ref_adv(2), ref_u(3);
        double** adv = alloc_fields(2);
        for (int c = 0; c < 2; ++c) {
          random_field(zeta[c], 90 + c);
          zeta[c][0] = zeta[c][1] = 0.0;
          ref_zeta.data[c] = zeta.data[c];
        }
        const TestFields start = zeta;
        double uk_dc[3] = {0.2, -0.1, 0.3}, ref_dc[3] = {0.2, -0.1, 0.3};
        const double mean[3] = {0.2, 0.0, 0.3};
        Zeta_k2advection_k_OBL_slaved_euler_velocity(ref_zeta(), ref_dc, ref_adv(), 0.05);
        for (int d = 0; d < 3; ++d) {
          u[d][0] = mean[d];
          A_k2a_cut(u[d]);
          std::copy_n(u[d], field_size(), ref_u[d]);
          std::fill_n(u[d], field_size(), 7.0);
          std::fill_n(work_v3[d], field_size(), -3.0);
        }
        ASSERT_TRUE(Fft_stageable(u[0]) && Fft_stageable(adv[0]));
        if (cut_zeta) {
          Zeta_k2advection_k_OBL_slaved_euler_real_velocity(zeta(), uk_dc, adv, 0.05, mean);
        } else {
          ASSERT_TRUE(Zeta_k2advection_k_OBL_slaved_euler_velocity_x_staged(zeta(), uk_dc, adv, 0.05, mean, false));
          for (int i = 0; i < NX; ++i)
            for (int d = 0; d < 3; ++d) Fft_inverse_slab_stage_cut_conj(u[d], i);
        }
        for (int d = 0; d < 3; ++d) ASSERT_EQ(uk_dc[d], ref_dc[d]);
        for (int c = 0; c < 2; ++c)
          for (std::size_t m = 0; m < field_size(); ++m) {
            if (kept_by_rule(m)) {
              ASSERT_NEAR(zeta[c][m], ref_zeta[c][m], 1e-12) << c << " " << m;
              ASSERT_NEAR(adv[c][m], ref_adv[c][m], 1e-10) << c << " " << m;
            } else {
              ASSERT_EQ(zeta[c][m], cut_zeta ? 0.0 : start.data[c][m]) << c << " " << m;
            }
          }
        for_each_point([&](int, int, int, std::size_t m) {
          for (int d = 0; d < 3; ++d) ASSERT_NEAR(u[d][m], ref_u[d][m], 1e-12) << d << " " << m;
        });
        release_fields(adv, 2);
      }
    }
  }
}

// The last pass of the step (x stages of the body-forced velocity plane by plane, the wave numbers
// of the strain, the projection, the lowering and the stored vorticity) equals the whole-field
// transform followed by Update_K2_OBL and Solenoidal_lowered_zeta_k_OBL, on even and odd grids.
TEST_F(ObliquePasses, LastPassEqualsFieldAtATime) {
  const int grids[][3] = {{16, 8, 8}, {9, 10, 7}};
  for (const auto& n : grids) {
    SCOPED_TRACE(testing::Message() << n[0] << "x" << n[1] << "x" << n[2]);
    set_grid_fft(n[0], n[1], n[2], 0.5);
    alloc_fluid_fields();
    degree_oblique = 0.4;  // the wave tables hold the rectangular grid's K2 until the pass
    TestFields vel(3), zeta(2), ref_vel(3), ref_zeta(2);
    for (int d = 0; d < 3; ++d) {
      random_field(u[d], 100 + d);
      std::copy_n(u[d], field_size(), ref_vel[d]);
    }
    random_field(zeta[0], 110);  // overwritten everywhere
    double ref_dc[3], uk_dc[3];
    for (int d = 0; d < 3; ++d) A2a_k(ref_vel[d]);
    Update_K2_OBL();
    const std::vector<double> ref_k2(K2, K2 + field_size()), ref_ik2(IK2, IK2 + field_size());
    Solenoidal_lowered_zeta_k_OBL(ref_vel(), ref_zeta(), ref_dc);
    std::fill_n(K2, field_size(), -1.0);
    std::fill_n(IK2, field_size(), -1.0);

    ASSERT_TRUE(Fft_stageable(u[0]));
    for (int d = 0; d < 3; ++d)
      for (int i = 0; i < NX; ++i) Fft_forward_slab_stage(u[d], i);
    Forward_x_stage_K2_solenoidal_lowered_zeta_k_OBL(u, zeta(), uk_dc);
    for (std::size_t m = 0; m < field_size(); ++m) {
      ASSERT_EQ(K2[m], ref_k2[m]) << m;
      ASSERT_EQ(IK2[m], ref_ik2[m]) << m;
      for (int d = 0; d < 3; ++d) ASSERT_NEAR(u[d][m], ref_vel[d][m], 1e-12) << d << " " << m;
      for (int c = 0; c < 2; ++c) ASSERT_NEAR(zeta[c][m], ref_zeta[c][m], 1e-12) << c << " " << m;
    }
    for (int d = 0; d < 3; ++d) ASSERT_NEAR(uk_dc[d], ref_dc[d], 1e-12);
  }
}

// After steps with moving spheres near the faces at a strain with uneven weights (on a cubic grid,
// and on a flat one, narrower in z than a stencil, where the second step remaps the strain), with
// junk in phi and up before the second step (as a snapshot leaves them): the step's phi and up equal
// a clean build of the profiles wherever the particles' stencils reach; the body force pass adds to
// a velocity the force up - phi*ucp of those profiles on the rectangular grid gathered onto the
// oblique grid, as recomputed here the plain way at every point, for a ucp with values everywhere;
// and the realised shear rate is the mean difference of ucp_x between neighbouring rows (up to
// rounding).
TEST(ObliqueStepPasses, BodyForceAndShearRateFollowTheRectangularFields) {
  struct Case {
    int n[3];
    double start_strain;
    bool remaps;
  };
  for (const Case& c : {Case{{16, 16, 16}, 0.37, false}, Case{{32, 16, 8}, 0.93, true}}) {
    SCOPED_TRACE(testing::Message() << c.n[0] << "x" << c.n[1] << "x" << c.n[2]);
    const Child_result child = Run_in_child([c] {
      Run_setup s;
      for (int d = 0; d < 3; ++d) s.n[d] = c.n[d];
      s.sw_eq = 2;
      s.shear_rate = 0.4;
      s.dt = 0.1;
      s.species = {{2, 1.5}};
      s.a = 2.0;
      s.a_xi = 2.0;
      s.lj_truncate = -1;
      Prepared_run r = Prepare_run(s);
      const double at[2][3] = {{0.04, 0.925, 0.5}, {0.95, 0.08, 0.96}};  // fractions of the box
      for (int n = 0; n < 2; ++n)
        for (int d = 0; d < 3; ++d) {
          r.particles[n].x[d] = at[n][d] * L[d];
          r.particles[n].v[d] = 0.3 * (d + 1) * (n == 0 ? 1.0 : -1.0);
        }
      degree_oblique = c.start_strain;
      Step(r);
      for (double* a : {phi, up[0], up[1], up[2]}) std::fill_n(a, field_size(), 7.0);
      Step(r);
      const double g = degree_oblique;
      double sum = 0.0;
      for (int i = 0; i < NX; ++i)
        for (int j = 0; j + 1 < NY; ++j)
          for (int k = 0; k < NZ; ++k) sum += (ucp[0][grid_index(i, j + 1, k)] - ucp[0][grid_index(i, j, k)]) / DX;
      const double rate = sum * NY * (Ivolume * DX * DX * DX) / (NY - 1);

      // The step's profiles against a clean build, over the cover.
      Oblique_stencil_cover cover;
      cover.Build(r.particles.data());
      TestFields clean_phi(1), clean_up(3);
      Make_phi_u_particle_OBL(clean_phi[0], clean_up(), r.particles.data());
      double profile_error = 0.0;
      cover.For_each_span([&](std::size_t row, int k0, int k1) {
        for (int k = k0; k < k1; ++k) {
          profile_error = std::max(profile_error, std::fabs(phi[row + k] - clean_phi[0][row + k]));
          for (int x = 0; x < 3; ++x)
            profile_error = std::max(profile_error, std::fabs(up[x][row + k] - clean_up[x][row + k]));
        }
      });

      // The pass on the step's profiles, a velocity and a Cartesian velocity with values everywhere.
      for (int x = 0; x < 3; ++x) {
        random_field(u[x], 200 + x);
        random_field(ucp[x], 210 + x);
      }
      TestFields before(3);
      for (int x = 0; x < 3; ++x) std::copy_n(u[x], field_size(), before[x]);
      EXPECT_FALSE(Add_body_force_OBL(u, g, cover, false));
      const double* cphi = clean_phi[0];
      double error = 0.0, largest = 0.0;
      for (int i = 0; i < NX; ++i)
        for (int j = 0; j < NY; ++j) {
          const int d = j - NY / 2, sg = (d > 0) - (d < 0);
          const int e = sg * static_cast<int>(sg * d * g);
          const double b = (d * g - e) * sg, a = 1.0 - b;
          const int p = (i + e + 4 * NX) % NX, q = (p + sg + 4 * NX) % NX;
          for (int k = 0; k < NZ; ++k) {
            const std::size_t mp = grid_index(p, j, k), mq = grid_index(q, j, k), m = grid_index(i, j, k);
            double F[3];
            for (int x = 0; x < 3; ++x)
              F[x] = a * (clean_up[x][mp] - cphi[mp] * ucp[x][mp]) + b * (clean_up[x][mq] - cphi[mq] * ucp[x][mq]);
            const double force[3] = {F[0] - g * F[1], F[1], F[2]};
            for (int x = 0; x < 3; ++x) {
              error = std::max(error, std::fabs(u[x][m] - (before[x][m] + force[x])));
              largest = std::max(largest, std::fabs(force[x]));
            }
          }
        }
      std::printf("profile_error=%.17g\n", profile_error);
      std::printf("error=%.17g\nlargest=%.17g\nrate_error=%.17g\nstrain=%.17g\n", error, largest,
                  Shear_rate_eff - rate, g);
      return 0;
    });
    ASSERT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(Value_of(child.out, "profile_error"), 0.0);
    EXPECT_EQ(Value_of(child.out, "error"), 0.0);
    EXPECT_GT(Value_of(child.out, "largest"), 1e-3);
    EXPECT_NEAR(Value_of(child.out, "rate_error"), 0.0, 1e-12);  // summed in another order
    EXPECT_EQ(Value_of(child.out, "strain") < c.start_strain, c.remaps);
  }
}

}  // namespace
