// Run summaries: the shear-stress labels and data lines of steady, oscillatory and oblique shear,
// the free-energy lines of the electrolyte, and the stop on an unknown selector.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/charge.h"
#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/parameters.h"
#include "engine/run_summary.h"
#include "tests/engine/run_setup.h"

namespace {

std::string shear_labels(int sw_eq, int shear_ac) {
  Run_setup s;
  s.sw_eq = sw_eq;
  s.shear_ac = shear_ac;
  Apply_run_setup(s);
  char* text = nullptr;
  std::size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  Mean_shear_stress(Count_SW_labels, stream, nullptr, nullptr, CTime{}, 0.0);
  std::fclose(stream);
  std::string result(text, size);
  std::free(text);
  return result;
}

TEST(ShearSummary, LabelLines) {
  const std::string steady =
      "#1:time 2:shear_rate_temporal 3:shear_strain_temporal 4:shear_stress_temporal 5:viscosity \n";
  EXPECT_EQ(shear_labels(1, 0), steady);
  EXPECT_EQ(shear_labels(2, 1), steady);  // the oblique grid has no oscillatory shear
  EXPECT_EQ(shear_labels(1, 1),
            "#1:time 2:shear_rate_temporal 3:shear_strain_temporal 4:shear_stress_temporal "
            "5:shear_inertia_stress_temporal 6:apparent_shear_stress \n");
}

// An 8^3 box without particles (density RHO everywhere) with a forcing of -1 on row 2 and +1 on
// row 6: the forcing stress is (1/512)/dt * 64 cells * (6 - 2) * RHO = 0.5*RHO/dt.
Child_result shear_data_lines(int sw_eq, int shear_ac, double rho, double rate, int lines) {
  return Run_in_child([=] {
    Run_setup s;
    s.n[0] = s.n[1] = s.n[2] = 8;
    s.sw_eq = sw_eq;
    s.shear_ac = shear_ac;
    s.rho = rho;
    Apply_run_setup(s);
    phi = alloc_field();
    rhop = alloc_field();
    Hydro_force = alloc_field();
    ucp = alloc_fields(3);
    Shear_force = alloc_fields(3);
    for (int i = 0; i < NX; ++i)
      for (int k = 0; k < NZ; ++k) {
        Shear_force[0][grid_index(i, 2, k)] = -1.0;
        Shear_force[0][grid_index(i, 6, k)] = 1.0;
        for (int j = 0; j < NY; ++j) {
          ucp[0][grid_index(i, j, k)] = 1.0;
          Hydro_force[grid_index(i, j, k)] = 1.0;
        }
      }
    Shear_strain_realized = 0.125;
    dev_shear_stress = 0.5;
    CTime jikan{};
    jikan.time = 1.5;
    jikan.dt_fluid = 0.5;
    for (int n = 0; n < lines; ++n) Mean_shear_stress(Count_SW_data, stdout, &dev_shear_stress, nullptr, jikan, rate);
    return 0;
  });
}

TEST(ShearSummary, DataLines) {
  struct Case {
    const char* name;
    int sw_eq, shear_ac;
    double rho, rate;
    int lines;
    const char* text;
  };
  const Case cases[] = {
      // time, rate, strain, S, S/rate with S weighted by the density: the forcing pulls back at
      // low y and forward at high y, a positive stress.
      {"steady", 1, 0, 2.0, 0.25, 1, "1.5 0.25 0.125 2 8\n"},
      {"steady at rest", 1, 0, 1.0, 0.0, 1, "1.5 0 0.125 1 inf\n"},
      // Hydrodynamic stress -(1/512)/dt * 512 = -2 (a force moment along +y on the fluid is a
      // negative stress); viscosity (-2 - 0.5)/0.25 includes the LJ part, its virial negated.
      {"oblique", 2, 0, 1.0, 0.25, 1, "1.5 0.25 0.125 -2 -10\n"},
  };
  for (const Case& c : cases) {
    const Child_result child = shear_data_lines(c.sw_eq, c.shear_ac, c.rho, c.rate, c.lines);
    ASSERT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, c.text) << c.name;
  }
}

// Oscillatory shear on 8^3 without particles, the x velocity a held profile P(y) = -sin(2 pi y/8)
// and the force the forcing recorded for it: the impulse (1 - E)*P that undoes one step's decay,
// E = exp(-NU*k^2*dt), plus a uniform force. The forcing stress is the viscous force NU*k^2*P taken
// against the unit zigzag w = (0, -1, -2, -1, 0, 1, 2, 1) over the rows, (1/8)*sum of w*NU*k^2*P,
// at any dt; the uniform force does no work against w. The inertia is minus the rate of the moment
// of rho*u_x against w: zero for a profile held, the whole moment over dt on a first line.
std::vector<double> oscillatory_line(double dt, bool held) {
  const Child_result child = Run_in_child([=] {
    Run_setup s;
    s.n[0] = s.n[1] = s.n[2] = 8;
    s.sw_eq = 1;
    s.shear_ac = 1;
    s.eta = 0.5;
    Apply_run_setup(s);
    Init_fft();
    phi = alloc_field();
    rhop = alloc_field();
    ucp = alloc_fields(3);
    Shear_force = alloc_fields(3);
    const double k = 2.0 * M_PI / 8.0;
    const double decay = -std::expm1(-NU * k * k * dt);
    for (int i = 0; i < NX; ++i)
      for (int j = 0; j < NY; ++j)
        for (int kz = 0; kz < NZ; ++kz) {
          const std::size_t m = grid_index(i, j, kz);
          const double p = -std::sin(k * j);
          ucp[0][m] = p;
          rhop[m] = held ? p : 0.0;
          Shear_force[0][m] = decay * p + 0.25;
        }
    CTime jikan{};
    jikan.time = 1.5;
    jikan.dt_fluid = dt;
    Mean_shear_stress(Count_SW_data, stdout, &dev_shear_stress, nullptr, jikan, 0.5);
    return 0;
  });
  EXPECT_EQ(child.status, 0) << child.err;
  std::vector<double> v;
  for (const char* c = child.out.c_str(); *c != '\0' && *c != '\n';) {
    char* end = nullptr;
    v.push_back(std::strtod(c, &end));
    if (end == c) break;
    c = end;
  }
  return v;
}

TEST(ShearSummary, OscillatoryStressIsTheHeldProfilesViscousStress) {
  const double w[8] = {0, -1, -2, -1, 0, 1, 2, 1};
  const double k = 2.0 * M_PI / 8.0;
  const double nu = 0.5;
  double viscous = 0.0, moment = 0.0;
  for (int j = 0; j < 8; ++j) {
    viscous += w[j] * nu * k * k * -std::sin(k * j) / 8.0;
    moment += w[j] * -std::sin(k * j) / 8.0;
  }
  for (const double dt : {0.5, 0.05, 5.0}) {
    const std::vector<double> held = oscillatory_line(dt, true);
    ASSERT_EQ(held.size(), 6u) << "dt " << dt;
    EXPECT_NEAR(held[3], viscous, 1e-5 * viscous) << "dt " << dt;
    EXPECT_EQ(held[4], 0.0) << "dt " << dt;
    EXPECT_NEAR(held[5], viscous, 1e-5 * viscous) << "dt " << dt;
    const std::vector<double> first = oscillatory_line(dt, false);
    ASSERT_EQ(first.size(), 6u) << "dt " << dt;
    EXPECT_NEAR(first[4], -moment / dt, 1e-5 * moment / dt) << "dt " << dt;
    EXPECT_NEAR(first[5], viscous - moment / dt, 1e-5 * moment / dt) << "dt " << dt;
  }
}

TEST(RunSummaryDeathTest, UnknownSelectorsStopTheRun) {
  EXPECT_EXIT(Mean_shear_stress(2, stderr, nullptr, nullptr, CTime{}, 0.0), testing::ExitedWithCode(1),
              "^invalid OPERATION in Mean_shear_stress\\(\\)\\.\n$");
  EXPECT_EXIT(Electrolyte_free_energy(1, stderr, nullptr, nullptr, CTime{}), testing::ExitedWithCode(1),
              "^invalid OPERATION in Electrolyte_free_energy\\(\\)\\.\n$");
}

// Uniform ions without particles: the ideal-gas part is kBT * sum of c(ln c - 1), the
// electrostatic part vanishes (a uniform charge has no potential in a periodic box), the amounts
// are c * cells.
Child_result free_energy_lines(int n_spec, int count) {
  return Run_in_child([=] {
    Run_setup s;
    s.n[0] = s.n[1] = s.n[2] = 8;
    s.sw_eq = 3;
    s.kbt = 2.0;
    s.n_spec = n_spec;
    s.species = {{0, 1.0, 1.0}};
    Apply_run_setup(s);
    Init_fft();
    u = alloc_fields(3);
    up = alloc_fields(3);
    phi = alloc_field();
    Mem_alloc_charge();
    const double c0[2] = {0.5, 0.25};
    const double valency[2] = {1.0, -2.0};
    for (int sp = 0; sp < N_spec; ++sp) {
      Valency[sp] = valency[sp];
      Valency_e[sp] = valency[sp];
      for (std::size_t m = 0; m < field_size(); ++m) Concentration[sp][m] = c0[sp];
      A2a_k(Concentration[sp]);
    }
    CTime jikan{};
    jikan.ts = 40;
    Electrolyte_free_energy(Count_SW_labels, stdout, nullptr, Concentration, jikan);
    Electrolyte_free_energy(count, stdout, nullptr, Concentration, jikan);
    return 0;
  });
}

// The numbers of a data line.
std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> values;
  const char* p = line.c_str();
  char* end = nullptr;
  for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
    values.push_back(v);
    p = end;
  }
  return values;
}

TEST(FreeEnergySummary, LinesOfBothIonModels) {
  struct Case {
    int n_spec;
    const char* label;
    std::vector<double> values;  // after the step number
  };
  const double ideal1 = 2.0 * 512 * 0.5 * (std::log(0.5) - 1.0);
  const double ideal2 = ideal1 + 2.0 * 512 * 0.25 * (std::log(0.25) - 1.0);
  const Case cases[] = {
      {1, "#1:time 2:total 3:ideal_gas 4:electrostatic 5:liquid_charge 6:total_counterion ",
       {ideal1, ideal1, 0.0, 256.0, 256.0}},
      {2,
       "#1:time 2:total 3:ideal_gas 4:electrostatic 5:liquid_charge 6:total_positive_ion 7:total_negative_ion ",
       {ideal2, ideal2, 0.0, 0.0, 256.0, 128.0}},
  };
  for (const Case& c : cases) {
    const Child_result child = free_energy_lines(c.n_spec, Count_SW_data);
    ASSERT_EQ(child.status, 0) << child.err;
    const std::vector<std::string> lines = Lines_of(child.out);
    ASSERT_EQ(lines.size(), 2u) << child.out;
    EXPECT_EQ(lines[0], c.label);
    EXPECT_EQ(lines[1].compare(0, 3, "40 "), 0) << lines[1];
    const std::vector<double> values = numbers_of(lines[1]);
    ASSERT_EQ(values.size(), c.values.size() + 1) << lines[1];
    for (std::size_t v = 0; v < c.values.size(); ++v) {
      EXPECT_NEAR(values[v + 1], c.values[v], 1e-9 * std::fabs(ideal2)) << "column " << v + 2;
    }
  }
  // The parameter form: parameter labels and line, then the columns without the time.
  const Child_result child = free_energy_lines(1, Count_SW_parameters);
  ASSERT_EQ(child.status, 0) << child.err;
  const std::vector<std::string> lines = Lines_of(child.out);
  ASSERT_EQ(lines.size(), 4u) << child.out;
  EXPECT_EQ(lines[0], "#1:nu 2:radius 3:xi 4:M 5:I 6:kBT 7:kBT/M ");
  EXPECT_EQ(numbers_of(lines[1]).size(), 7u) << lines[1];
  EXPECT_EQ(lines[2], "#1:total 2:ideal_gas 3:electrostatic 4:liquid_charge 5:total_counterion ");
  EXPECT_EQ(numbers_of(lines[3]).size(), 5u) << lines[3];
}

}  // namespace
