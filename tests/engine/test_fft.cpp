// Transform layout, sign and scale, wave-index folding and the 2/3 rule.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/alloc.h"
#include "engine/fft.h"
#include "engine/grid.h"
#include "tests/engine/engine_grid.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// a(i, j, k) = f(phase) with phase = 2pi (kx*i/NX + ky*j/NY + kz*k/NZ).
template <typename F>
void fill_mode(double* a, int kx, int ky, int kz, F f) {
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k)
        a[grid_index(i, j, k)] =
            f(kTwoPi * (static_cast<double>(kx) * i / NX + static_cast<double>(ky) * j / NY +
                        static_cast<double>(kz) * k / NZ));
}

struct ModeCase {
  int kx, ky, kz;  // signed wave indices of the mode (kz >= 1)
  bool sine;
};

class SingleMode : public ::testing::TestWithParam<ModeCase> {};

// sin(k0.x) -> +i*N/2 at k0 and cos(k0.x) -> N/2, with N = NX*NY*NZ; nothing anywhere else.
TEST_P(SingleMode, LandsAtDocumentedEntryWithSignAndSize) {
  const ModeCase c = GetParam();
  set_grid_fft(8, 4, 16);
  std::vector<double> field(field_size());
  double* a = field.data();
  if (c.sine)
    fill_mode(a, c.kx, c.ky, c.kz, [](double p) { return std::sin(p); });
  else
    fill_mode(a, c.kx, c.ky, c.kz, [](double p) { return std::cos(p); });
  A2a_k(a);
  const double half_n = NX * NY * NZ / 2.0;
  const int i0 = (c.kx + NX) % NX, j0 = (c.ky + NY) % NY;
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ_; ++k) {
        double expect = 0.0;
        if (i == i0 && j == j0 && k == 2 * c.kz + (c.sine ? 1 : 0)) expect = half_n;
        ASSERT_NEAR(a[grid_index(i, j, k)], expect, 1e-9) << i << " " << j << " " << k;
      }
  A_k2a(a);
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) {
        const double p = kTwoPi * (static_cast<double>(c.kx) * i / NX + static_cast<double>(c.ky) * j / NY +
                                   static_cast<double>(c.kz) * k / NZ);
        ASSERT_NEAR(a[grid_index(i, j, k)], c.sine ? std::sin(p) : std::cos(p), 1e-12);
      }
}

INSTANTIATE_TEST_SUITE_P(Modes, SingleMode,
                         ::testing::Values(ModeCase{2, 1, 3, true}, ModeCase{-3, 1, 1, true},
                                           ModeCase{1, -1, 7, false}, ModeCase{0, 0, 2, true}),
                         [](const ::testing::TestParamInfo<ModeCase>& param) {
                           const ModeCase& c = param.param;
                           char name[64];
                           std::snprintf(name, sizeof name, "%s_%d_%d_%d", c.sine ? "sin" : "cos", c.kx + 10,
                                         c.ky + 10, c.kz + 10);
                           return std::string(name);
                         });

TEST(Transform, ConstantFieldAndIdentityRoundTrip) {
  set_grid_fft(8, 16, 4);
  std::vector<double> field(field_size(), 0.0);
  double* a = field.data();
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) a[grid_index(i, j, k)] = 1.0;
  A2a_k(a);
  EXPECT_DOUBLE_EQ(a[0], NX * NY * NZ);
  for (std::size_t m = 1; m < field_size(); ++m) ASSERT_NEAR(a[m], 0.0, 1e-10) << m;
  A_k2a(a);
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) ASSERT_NEAR(a[grid_index(i, j, k)], 1.0, 1e-14);

  // Random field; the padding entries are ignored on the way in.
  std::srand(7);
  std::vector<double> orig(field_size());
  for (std::size_t m = 0; m < field_size(); ++m) orig[m] = a[m] = std::rand() / (double)RAND_MAX - 0.5;
  A2a_k(a);
  A_k2a(a);
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) ASSERT_NEAR(a[grid_index(i, j, k)], orig[grid_index(i, j, k)], 1e-14);
}

// Every storage entry against the direct sum, and back, for z lengths of every kind the transforms
// treat apart: 2, NZ/2 odd, NZ/2 even, a power of two users run, and odd NZ; and the lengths where
// the z split's runs of four pairs just fit (16: a run that shares the middle pair with its
// partners' run; 20: a run, then the middle pair alone; 34: two runs that meet their partners'
// runs, NZ/2 odd).
TEST(Transform, MatchesDirectSumForEveryKindOfZLength) {
  for (int nz : {2, 6, 12, 64, 7, 16, 20, 34}) {
    set_grid_fft(3, 2, nz);
    std::srand(11);
    std::vector<double> field(field_size(), 0.0);
    double* a = field.data();
    for (int i = 0; i < NX; ++i)
      for (int j = 0; j < NY; ++j)
        for (int k = 0; k < NZ; ++k) a[grid_index(i, j, k)] = std::rand() / (double)RAND_MAX - 0.5;
    const std::vector<double> orig = field;
    A2a_k(a);
    for (int p = 0; p < NX; ++p)
      for (int q = 0; q < NY; ++q)
        for (int kz = 0; kz < HNZ_; ++kz) {
          double re = 0.0, im = 0.0;
          for (int i = 0; i < NX; ++i)
            for (int j = 0; j < NY; ++j)
              for (int k = 0; k < NZ; ++k) {
                const double phase = kTwoPi * (static_cast<double>(p) * i / NX + static_cast<double>(q) * j / NY +
                                               static_cast<double>(kz) * k / NZ);
                re += orig[grid_index(i, j, k)] * std::cos(phase);
                im += orig[grid_index(i, j, k)] * std::sin(phase);
              }
          const std::size_t m = grid_index(p, q, 2 * kz);
          ASSERT_NEAR(a[m], re, 1e-12) << "NZ " << nz << " at " << p << " " << q << " " << kz;
          ASSERT_NEAR(a[m + 1], im, 1e-12) << "NZ " << nz << " at " << p << " " << q << " " << kz;
        }
    A_k2a(a);
    for (int i = 0; i < NX; ++i)
      for (int j = 0; j < NY; ++j)
        for (int k = 0; k < NZ; ++k)
          ASSERT_NEAR(a[grid_index(i, j, k)], orig[grid_index(i, j, k)], 1e-15) << "NZ " << nz;
  }
}

// A field that is not aligned like the planning array goes through the staging path: same result.
TEST(Transform, MisalignedFieldGivesSameCoefficients) {
  set_grid_fft(8, 8, 8);
  std::vector<double> aligned(field_size());
  std::vector<double> storage(field_size() + 1);
  double* shifted = storage.data() + 1;
  fill_mode(aligned.data(), 1, 2, 3, [](double p) { return std::sin(p) + 0.25 * std::cos(2 * p); });
  std::copy(aligned.begin(), aligned.end(), shifted);
  A2a_k(aligned.data());
  A2a_k(shifted);
  for (std::size_t m = 0; m < field_size(); ++m) ASSERT_DOUBLE_EQ(shifted[m], aligned[m]);
  A_k2a(shifted);
  A_k2a(aligned.data());
  for (std::size_t m = 0; m < field_size(); ++m) ASSERT_DOUBLE_EQ(shifted[m], aligned[m]);
}

// Real-space synthesis of a stored spectrum whose kz = 0 and Nyquist planes are Hermitian:
// a(x) = (1/N) sum over stored entries of c Re(X exp(-i k.x)), c = 1 on those planes, else 2.
std::vector<double> synthesize(const double* X) {
  std::vector<double> a(field_size(), 0.0);
  const double n = static_cast<double>(NX) * NY * NZ;
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k) {
        double sum = 0.0;
        for (int p = 0; p < NX; ++p)
          for (int q = 0; q < NY; ++q)
            for (int kz = 0; kz < HNZ_; ++kz) {
              const std::size_t m = grid_index(p, q, 2 * kz);
              const double phase = kTwoPi * (static_cast<double>(p) * i / NX + static_cast<double>(q) * j / NY +
                                             static_cast<double>(kz) * k / NZ);
              const double c = (kz == 0 || 2 * kz == NZ) ? 1.0 : 2.0;
              sum += c * (X[m] * std::cos(phase) + X[m + 1] * std::sin(phase));
            }
        a[grid_index(i, j, k)] = sum / n;
      }
  return a;
}

// The inverse of a spectrum that vanishes beyond some kz in each y plane (as cut spectra do) is the
// synthesis of that spectrum, whichever widths the planes have: none, the 2/3-rule width, widths
// beyond it, a full plane among cut ones, and zeros stored as -0.0.
TEST(Transform, InverseOfPartlyVanishingSpectra) {
  set_grid_fft(8, 6, 10);  // six pairs per row, four kept by the 2/3 rule
  struct Case {
    const char* name;
    std::array<int, 6> width;  // pairs kz < width[j] kept in plane j (symmetric in j <-> NY - j)
  };
  const Case cases[] = {{"nothing", {0, 0, 0, 0, 0, 0}},
                        {"beyond the 2/3 width", {5, 5, 0, 5, 0, 5}},
                        {"full plane among cut ones", {6, 2, 0, 1, 0, 2}},
                        {"one pair", {1, 0, 0, 0, 0, 0}}};
  std::srand(11);
  std::vector<double> real(field_size());
  for (double& v : real) v = std::rand() / (double)RAND_MAX - 0.5;
  std::vector<double> spectrum = real;
  A2a_k(spectrum.data());
  for (const Case& c : cases) {
    std::vector<double> X = spectrum;
    for (int i = 0; i < NX; ++i)
      for (int j = 0; j < NY; ++j)
        for (int k = 2 * c.width[j]; k < NZ_; ++k) X[grid_index(i, j, k)] = (k % 3 == 0) ? -0.0 : 0.0;
    const std::vector<double> expect = synthesize(X.data());
    A_k2a(X.data());
    for (int i = 0; i < NX; ++i)
      for (int j = 0; j < NY; ++j)
        for (int k = 0; k < NZ; ++k)
          ASSERT_NEAR(X[grid_index(i, j, k)], expect[grid_index(i, j, k)], 1e-13) << c.name << " " << i << j << k;
  }
  // The 2/3 rule's own cut, which also vanishes in |kx| >= TRN_X, with and without being told so.
  std::vector<double> X = spectrum;
  Truncate_two_third_rule(X.data());
  const std::vector<double> expect = synthesize(X.data());
  std::vector<double> told = X;
  A_k2a(X.data());
  A_k2a_cut(told.data());
  for (std::size_t m = 0; m < field_size(); ++m) {
    if (static_cast<int>(m % NZ_) < NZ) {
      ASSERT_NEAR(X[m], expect[m], 1e-13) << m;
      ASSERT_NEAR(told[m], expect[m], 1e-13) << m;
    }
  }
}

// The cut inverse takes the entries at kz >= TRN_Z as zero whatever they hold, run whole, through
// the staging copy of a shifted field, or in stages.
TEST(Transform, CutInverseDoesNotReadBeyondTheKeptKz) {
  const int grids[][3] = {{8, 6, 10}, {9, 8, 7}};
  for (const auto& n : grids) {
    SCOPED_TRACE(testing::Message() << n[0] << "x" << n[1] << "x" << n[2]);
    set_grid_fft(n[0], n[1], n[2]);
    const std::size_t size = field_size();
    std::srand(5);
    std::vector<double> clean(size);
    for (double& v : clean) v = std::rand() / (double)RAND_MAX - 0.5;
    A2a_k(clean.data());
    Truncate_two_third_rule(clean.data());
    double* dirty = alloc_1d_double(size);
    std::vector<double> shifted(size + 1);
    for (double* d : {dirty, shifted.data() + 1}) {
      for (std::size_t m = 0; m < size; ++m) d[m] = static_cast<int>(m % NZ_) >= 2 * TRN_Z ? 1e300 : clean[m];
    }
    std::vector<double> expect = clean;
    A_k2a(expect.data());
    A_k2a_cut(dirty);
    A_k2a_cut(shifted.data() + 1);
    for (std::size_t m = 0; m < size; ++m) {
      if (static_cast<int>(m % NZ_) >= NZ) continue;
      ASSERT_EQ(dirty[m], expect[m]) << m;
      ASSERT_EQ(shifted[m + 1], expect[m]) << m;
    }
    for (std::size_t m = 0; m < size; ++m) dirty[m] = static_cast<int>(m % NZ_) >= 2 * TRN_Z ? -3.0 : clean[m];
    const int width = Fft_inverse_x_stage_cut(dirty);
    for (int i = 0; i < NX; ++i) Fft_inverse_slab_stage(dirty, i, width);
    for (std::size_t m = 0; m < size; ++m) {
      if (static_cast<int>(m % NZ_) >= NZ) continue;
      ASSERT_EQ(dirty[m], expect[m]) << m;
    }
    free_1d_double(dirty);
  }
}

// Each transform counts once, whichever way it runs: plain, through the staging copy, cut, staged.
TEST(Transform, CountsWholeTransforms) {
  set_grid_fft(8, 6, 10);
  std::vector<double> a(field_size(), 0.0), storage(field_size() + 1, 0.0);
  double* shifted = storage.data() + 1;
  const long before = Fft_transform_count();
  A2a_k(a.data());
  A_k2a(a.data());
  A2a_k(shifted);
  A_k2a(shifted);
  Truncate_two_third_rule(a.data());
  A_k2a_cut(a.data());
  for (int i = 0; i < NX; ++i) Fft_forward_slab_stage(a.data(), i);
  Fft_forward_x_stage(a.data());
  const int w = Fft_inverse_x_stage(a.data());
  for (int i = 0; i < NX; ++i) Fft_inverse_slab_stage(a.data(), i, w);
  for (int j = 0; j < NY; ++j) Fft_forward_x_plane(a.data(), j);
  A2a_k_kept(a.data());
  A2a_k_kept(shifted);
  for (int j = 0; j < NY; ++j) Fft_forward_x_plane_kept_conj(a.data(), j);
  for (int j = 0; j < NY; ++j) Fft_inverse_x_plane_cut_conj(a.data(), j);
  EXPECT_EQ(Fft_transform_count() - before, 12);
}

// Plane-wise x stages give the whole-field transforms, with the planes in any order; the forward
// transform for a cut result gives every kept entry, run whole, through the staging copy, or in stages.
TEST(Transform, PlaneStagesAndKeptForward) {
  const int grids[][3] = {{8, 6, 10}, {9, 8, 7}, {12, 9, 16}};
  for (const auto& n : grids) {
    SCOPED_TRACE(testing::Message() << n[0] << "x" << n[1] << "x" << n[2]);
    set_grid_fft(n[0], n[1], n[2]);
    const std::size_t size = field_size();
    std::srand(17);
    double* real = alloc_1d_double(size);
    for (std::size_t m = 0; m < size; ++m) real[m] = static_cast<int>(m % NZ_) < NZ ? std::rand() / (double)RAND_MAX - 0.5 : 0.0;
    std::vector<double> spectrum(real, real + size);
    A2a_k(spectrum.data());
    auto near = [&](const double* got, const double* want, auto&& which) {
      for (std::size_t m = 0; m < size; ++m)
        if (which(m)) {
          ASSERT_NEAR(got[m], want[m], 1e-12) << m;
        }
    };

    double* a = alloc_1d_double(size);
    std::copy(real, real + size, a);
    for (int i = 0; i < NX; ++i) Fft_forward_slab_stage(a, i);
    for (int j = NY - 1; j >= 0; --j) Fft_forward_x_plane(a, j);
    near(a, spectrum.data(), [](std::size_t) { return true; });

    std::vector<double> cut = spectrum;
    Truncate_two_third_rule(cut.data());
    std::vector<double> back = cut;
    A_k2a(back.data());

    auto kept = [](std::size_t m) {
      const std::size_t row = m / NZ_;
      const int i = static_cast<int>(row / NY), j = static_cast<int>(row % NY), k = static_cast<int>(m % NZ_);
      return std::abs(Calc_KX(i, j, k)) < TRN_X && std::abs(Calc_KY(i, j, k)) < TRN_Y && Calc_KZ(i, j, k) < TRN_Z;
    };
    std::vector<double> shifted(size + 1);
    std::copy(real, real + size, shifted.begin() + 1);
    A2a_k_kept(shifted.data() + 1);
    near(shifted.data() + 1, spectrum.data(), kept);
    std::copy(real, real + size, a);
    for (int i = 0; i < NX; ++i) Fft_forward_slab_stage_kept(a, i);
    for (int j = 0; j < NY; ++j) Fft_forward_x_plane_kept(a, j);
    near(a, spectrum.data(), kept);

    // Conjugate form: conjugated kept entries forward; back from conj(cut) * scale.
    std::copy(real, real + size, a);
    for (int i = 0; i < NX; ++i) Fft_forward_slab_stage_kept_conj(a, i);
    for (int j = 0; j < NY; ++j) Fft_forward_x_plane_kept_conj(a, j);
    for (std::size_t m = 0; m < size; ++m)
      if (kept(m)) {
        ASSERT_NEAR(a[m], (m % 2 ? -1.0 : 1.0) * spectrum[m], 1e-12) << m;
      }
    for (std::size_t m = 0; m < size; ++m) {
      const int j = static_cast<int>((m / NZ_) % NY), i = static_cast<int>(m / NZ_ / NY);
      const bool read = static_cast<int>(m % NZ_) < 2 * TRN_Z && (j < TRN_Y || j > NY - TRN_Y) &&
                        (i < TRN_X || i > NX - TRN_X);
      a[m] = read ? (m % 2 ? -1.0 : 1.0) * cut[m] * Fft_inverse_scale() : 1e300;
    }
    for (int j = 1; j < NY; j += 2) Fft_inverse_x_plane_cut_conj(a, j);  // odd planes first
    for (int j = 0; j < NY; j += 2) Fft_inverse_x_plane_cut_conj(a, j);
    // Out of place: the same slabs to the letter, the source untouched (unread entries included).
    const std::vector<double> x_staged(a, a + size);
    const std::size_t slab = static_cast<std::size_t>(NY) * NZ_;
    double* out = alloc_1d_double(slab);
    ASSERT_TRUE(Fft_stageable(out));
    std::vector<double> slabs(size);
    for (int i = 0; i < NX; ++i) {
      std::fill_n(out, slab, 1e300);
      Fft_inverse_slab_stage_cut_conj_to(a, i, out);
      std::copy_n(out, slab, slabs.begin() + static_cast<std::ptrdiff_t>(i * slab));
    }
    free_1d_double(out);
    ASSERT_TRUE(std::equal(x_staged.begin(), x_staged.end(), a));
    for (int i = 0; i < NX; ++i) Fft_inverse_slab_stage_cut_conj(a, i);
    near(a, back.data(), [](std::size_t m) { return static_cast<int>(m % NZ_) < NZ; });
    for (std::size_t m = 0; m < size; ++m)
      if (static_cast<int>(m % NZ_) < NZ) {
        ASSERT_EQ(slabs[m], a[m]) << m;
      }
    free_1d_double(a);
    free_1d_double(real);
  }
}

TEST(WaveTables, FoldingOnEightPointGrid) {
  set_grid_fft(8, 8, 8, 0.5);
  const int expect[8] = {0, 1, 2, 3, 4, -3, -2, -1};
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(KX_int[grid_index(n, 0, 0)], expect[n]);
    EXPECT_EQ(KY_int[grid_index(0, n, 0)], expect[n]);
    EXPECT_EQ(Calc_KX(n, n, n), expect[n]);
  }
  for (int k = 0; k < NZ_; ++k) EXPECT_EQ(KZ_int[grid_index(3, 5, k)], k / 2);
  // K2 from the folded indices, both entries of a pair alike; IK2 = 0 only at k = 0.
  const std::size_t m = grid_index(5, 4, 3);  // kx = -3, ky = 4, kz = 1
  const double k2 = std::pow(-3 * WAVE_X, 2) + std::pow(4 * WAVE_Y, 2) + std::pow(WAVE_Z, 2);
  EXPECT_DOUBLE_EQ(K2[m], k2);
  EXPECT_DOUBLE_EQ(K2[m - 1], k2);
  EXPECT_DOUBLE_EQ(IK2[m], 1.0 / k2);
  EXPECT_EQ(K2[0], 0.0);
  EXPECT_EQ(IK2[0], 0.0);
  EXPECT_EQ(IK2[1], 0.0);
}

TEST(WaveTablesDeath, FoldingAssertsItsBounds) {
  set_grid(8, 8, 8);
  int i = 8, j = 0, k = 0;
  EXPECT_DEATH(Calc_KY_Tavik(i, j, k), "Assertion `i < NX' failed");
  i = 0;
  j = 8;
  EXPECT_DEATH(Calc_KZ_Tavik(i, j, k), "Assertion `j < NY' failed");
}

TEST(InitFftDeath, RejectsUnknownSelector) {
  set_grid(8, 8, 8);
  SW_FFT = 1;
  EXPECT_EXIT(Init_fft(), ::testing::ExitedWithCode(1), "specify SW_FFT correctly.\n");
  SW_FFT = 3;
}

class TwoThirdRule : public ::testing::TestWithParam<int> {};

// All-ones k-space field: exactly the entries with |kx| < TRN_X, |ky| < TRN_Y, kz < TRN_Z survive.
TEST_P(TwoThirdRule, KeepsExactlyTheLowModes) {
  const int n = GetParam();
  set_grid_fft(n, n, n);
  std::vector<double> field(field_size(), 1.0);
  Truncate_two_third_rule(field.data());
  std::size_t kept_pairs = 0;
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ_; ++k) {
        const bool keep = std::abs(Calc_KX(i, j, k)) < TRN_X && std::abs(Calc_KY(i, j, k)) < TRN_Y &&
                          Calc_KZ(i, j, k) < TRN_Z;
        ASSERT_EQ(field[grid_index(i, j, k)], keep ? 1.0 : 0.0) << i << " " << j << " " << k;
        if (keep && k % 2 == 0) ++kept_pairs;
      }
  const std::size_t side = 2 * TRN_X - 1;
  EXPECT_EQ(kept_pairs, side * side * TRN_Z);
  // The steps' four kept blocks cover the same set.
  std::vector<double> blocks(field_size(), 0.0);
  for (const Index_range& r : kept_blocks())
    for (int i = r.istart; i <= r.iend; ++i)
      for (int j = r.jstart; j <= r.jend; ++j)
        for (int k = r.kstart; k <= r.kend; ++k) blocks[grid_index(i, j, k)] += 1.0;
  EXPECT_EQ(blocks, field);
}

// 8 points: TRN = 3 (5 x 5 x 3 modes); 16 points: TRN = 6 (11 x 11 x 6 modes).
INSTANTIATE_TEST_SUITE_P(Grids, TwoThirdRule, ::testing::Values(8, 16));

}  // namespace
