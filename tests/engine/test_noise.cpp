// Thermal noise: draw order, amplitude, rotation switch and statistics of the kicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/mt19937.h"
#include "engine/noise.h"
#include "engine/parameters.h"
#include "tests/engine/particle_setup.h"

namespace {

// Checks the random kicks that the thermostat adds to particle velocities and spins, and the
// random generator under them. The fixture sets up two particles and clears the thermostat's
// stored amplitudes, which the first kick then fixes from the current parameters. Tests seed the
// generator with 0, work out the expected deviates by hand, seed it again and compare what the
// code under test draws from the same sequence. The last test stands outside the fixture and works
// on the generator's state as text.
class NoiseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_grid(16, 16, 16);
    set_particles(2.0, 1.0, {{1, 1.0}, {1, 3.0}});
    ETA = 0.7;
    kBT = 0.25;
    alpha_v = 0.9;
    alpha_o = 1.1;
    jikan.dt_md = 0.02;
    Reset_random_force_thermostat();
    p = make_particles();
  }
  // The stored amplitudes outlive the fixture, so they are cleared here too; otherwise a later
  // test's first kick could use this test's temperature and time step.
  void TearDown() override { Reset_random_force_thermostat(); }
  CTime jikan{};
  std::vector<Particle> p;
};

TEST_F(NoiseTest, KicksFollowTheDrawOrderWithTheStokesAmplitudes) {
  const double nv = 1.439 * std::sqrt(6 * M_PI * ETA * RADIUS * alpha_v * jikan.dt_md * kBT);
  const double no = 1.22 * std::sqrt(8 * M_PI * ETA * std::pow(RADIUS, 3) * alpha_o * jikan.dt_md * kBT);
  init_genrand(0);
  std::vector<double> g(12);
  // Each call fills two deviates, so six calls give the twelve that two particles use, six apiece.
  // Seeding again afterwards rewinds the sequence for the thermostat.
  for (int k = 0; k < 6; k++) Gauss2(&g[2 * k]);
  init_genrand(0);
  Add_random_force_thermostat(p.data(), jikan);
  for (int n = 0; n < 2; n++) {
    // Particle 1 starts at g[6]. The second pair straddles the two motions: B1 goes to v[2] and B2
    // to omega[0].
    const double* d = &g[6 * n];  // A1 A2 B1 B2 C1 C2 of particle n
    const double a = IMASS[n] * nv, b = IMOI[n] * no;
    EXPECT_DOUBLE_EQ(p[n].v[0], a * d[0]);
    EXPECT_DOUBLE_EQ(p[n].v[1], a * d[1]);
    EXPECT_DOUBLE_EQ(p[n].v[2], a * d[2]);
    EXPECT_DOUBLE_EQ(p[n].omega[0], b * d[3]);
    EXPECT_DOUBLE_EQ(p[n].omega[1], b * d[4]);
    EXPECT_DOUBLE_EQ(p[n].omega[2], b * d[5]);
  }
  // The amplitudes stay those of the first call.
  kBT = 100.0;
  // Kicks add to the velocity, so the second one is read as a difference. Had the amplitude
  // followed kBT from 0.25 to 100, it would be sqrt(400) = 20 times larger.
  const std::vector<Particle> before = p;
  init_genrand(0);
  Add_random_force_thermostat(p.data(), jikan);
  EXPECT_NEAR(p[0].v[0] - before[0].v[0], IMASS[0] * nv * g[0], 1e-12);
}

TEST_F(NoiseTest, GaussianPairsRejectDrawsOutsideTheUnitDisc) {
  init_genrand(0);
  std::vector<double> expected;
  while (expected.size() < 8) {
    const double x1 = 2 * genrand_real3() - 1, x2 = 2 * genrand_real3() - 1;
    const double rsq = x1 * x1 + x2 * x2;
    // A rejected pair still uses up two draws, e.g. 0.9 and 0.8 give 1.45 and are dropped. Zero
    // must go too, since the next line takes its logarithm and divides by it.
    if (rsq >= 1.0 || rsq == 0.0) continue;
    const double f = std::sqrt(-2 * std::log(rsq) / rsq);
    expected.push_back(x1 * f);
    expected.push_back(x2 * f);
  }
  init_genrand(0);
  for (std::size_t k = 0; k < expected.size(); k += 2) {
    double g[2];
    Gauss2(g);
    EXPECT_DOUBLE_EQ(g[0], expected[k]);
    EXPECT_DOUBLE_EQ(g[1], expected[k + 1]);
  }
}

// If the switch skipped the rotational draws, particle 1 would start from an earlier deviate and
// its velocity would differ from the run with rotation.
TEST_F(NoiseTest, RotationOffDrawsTheSameDeviatesAndLeavesOmegaAlone) {
  init_genrand(0);
  Add_random_force_thermostat(p.data(), jikan);
  const std::vector<Particle> with_rotation = p;
  ROTATION = 0;
  p = make_particles();
  init_genrand(0);
  Add_random_force_thermostat(p.data(), jikan);
  for (int n = 0; n < 2; n++) {
    for (int d = 0; d < 3; d++) {
      EXPECT_EQ(p[n].v[d], with_rotation[n].v[d]);
      EXPECT_EQ(p[n].omega[d], 0.0);
    }
  }
}

TEST_F(NoiseTest, KicksHaveZeroMeanAndTheStatedSpread) {
  set_particles(2.0, 1.0, {{1}});
  p = make_particles();
  init_genrand(0);
  const int calls = 20000;
  double sum = 0.0, sum2 = 0.0;
  for (int c = 0; c < calls; c++) {
    const double before = p[0].v[2];
    Add_random_force_thermostat(p.data(), jikan);
    const double kick = p[0].v[2] - before;
    sum += kick;
    sum2 += kick * kick;
  }
  const double sigma = IMASS[0] * 1.439 * std::sqrt(6 * M_PI * ETA * RADIUS * alpha_v * jikan.dt_md * kBT);
  // Four standard errors of the mean: with 20000 kicks, 4 / sqrt(20000) is about 0.028 sigma.
  EXPECT_NEAR(sum / calls, 0.0, 4 * sigma / std::sqrt(calls));
  // The root mean square about zero has a relative error near 1 / sqrt(2 * 20000) = 0.005, so 3%
  // leaves ample room.
  EXPECT_NEAR(std::sqrt(sum2 / calls), sigma, 0.03 * sigma);
}

}  // namespace

TEST(GeneratorState, TextSetsTheSequenceBackAndOtherTextIsRefused) {
  init_genrand(0);
  for (int n = 0; n < 700; ++n) genrand_real3();  // past one regeneration of the state
  const std::string saved = genrand_state();
  std::vector<double> first(5);
  for (double& d : first) d = genrand_real3();
  ASSERT_TRUE(set_genrand_state(saved));
  for (double d : first) EXPECT_EQ(genrand_real3(), d);

  const std::string now = genrand_state();
  // States no run has: all of the recurrence's bits zero (it would give 0 forever, whatever the
  // unused low bits of the first word or the position), a word past 32 bits, a negative word, a
  // position past the state.
  std::string zero;
  for (int n = 0; n < 624; ++n) zero += n == 0 ? "2147483647 " : "0 ";
  // The last space parts the 624 state words from the position; words keeps that space, so a new
  // position can be appended directly.
  const std::size_t last = saved.rfind(' ');
  const std::string words = saved.substr(0, last + 1);
  // Each refusal says what is wrong and names the word at fault by its place (from 0).
  const std::string high = "4294967296" + saved.substr(saved.find(' '));
  // Words are judged from the front: the case with 12a inserted also has one word too many, yet
  // the reason names 12a. Its expected place is the number of spaces before it.
  const struct {
    std::string text;
    std::string why;
  } bad_cases[] = {
      {"", "0 words, where a state has 625 (624 words and the position)"},
      {"1 2 3", "3 words, where a state has 625 (624 words and the position)"},
      {saved + " 7", "word 625: 7, past the 624 words and the position"},
      {"x" + saved, "word 0: x" + saved.substr(0, saved.find(' ')) + ", not a whole number from 0 to 4294967295"},
      {std::string(30, '7') + saved.substr(saved.find(' ')), "word 0: " + std::string(24, '7') + "..., above 4294967295"},
      {zero + "624", "words 1 to 623 all 0 and the top bit of word 0 clear: it gives 0 forever"},
      {zero + "0", "words 1 to 623 all 0 and the top bit of word 0 clear: it gives 0 forever"},
      {high, "word 0: 4294967296, above 4294967295"},
      {"-1" + saved.substr(saved.find(' ')), "word 0: -1, not a whole number from 0 to 4294967295"},
      {words + "625", "word 624: 625, a position past 624"},
      {words.substr(0, words.find(' ', 20) + 1) + "12a " + words.substr(words.find(' ', 20) + 1) + "1",
       "word " + std::to_string(std::count(words.begin(), words.begin() + words.find(' ', 20) + 1, ' ')) +
           ": 12a, not a whole number from 0 to 4294967295"},
  };
  for (const auto& bad : bad_cases) {
    std::string why;
    EXPECT_FALSE(set_genrand_state(bad.text, &why)) << bad.text.substr(0, 20) << "...";
    EXPECT_EQ(why, bad.why);
    EXPECT_FALSE(set_genrand_state(bad.text));
    // A refused text must leave the generator untouched, with or without a reason string passed
    // in.
    EXPECT_EQ(genrand_state(), now);
  }
  // The top bit of the first word alone is a state of the generator.
  EXPECT_TRUE(set_genrand_state("2147483648 " + zero.substr(zero.find(' ') + 1) + "624"));
}
