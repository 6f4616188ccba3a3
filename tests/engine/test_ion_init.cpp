// Initial ion distributions: checks of the ion model, neutrality, amounts and the Poisson-Boltzmann
// fixed points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/charge.h"
#include "engine/fft.h"
#include "engine/ion_init.h"
#include "engine/solute.h"
#include "tests/engine/ion_world.h"

namespace {

// Counterion or salt parameters of a run; particles at the given positions, species 0 first.
struct Electrolyte {
  // One ion species means counterions alone, which read valency_counterion; two mean a salt, which
  // reads valency_plus, valency_minus and debye.
  int n_spec = 1;
  std::vector<double> charges = {10.0};
  std::vector<std::vector<double>> positions = {{8.0, 8.0, 8.0}};
  // Holds one entry per entry of positions, so a case that clears or resizes one vector must do
  // the same to the other.
  std::vector<int> species = {0};
  double valency_counterion = -1.0;
  double valency_plus = 1.0, valency_minus = -1.0;
  double debye = 3.0;
  double kbt = 1.0;
  double dielectric = 1.0;
  int poisson_boltzmann = 0;
  int field = 0;
};

// Builds the world from an Electrolyte in two stages: the base class gets the species count and
// charges, then the constructor body adds the particles and writes the remaining parameters to the
// engine's globals. Nothing is initialised until init(), so a test can still override a global
// such as kBT or Dielectric_cst in between.
class ElectrolyteWorld : public IonWorld {
 public:
  explicit ElectrolyteWorld(const Electrolyte& e) : IonWorld(model(e)) {
    // The species index is read at every position without a bounds check, so species must be at
    // least as long as positions.
    for (std::size_t n = 0; n < e.positions.size(); ++n)
      add_particle(e.species[n], e.positions[n][0], e.positions[n][1], e.positions[n][2]);
    Valency_counterion = e.valency_counterion;
    Onsager_coeff_counterion = 1.0;
    Valency_positive_ion = e.valency_plus;
    Valency_negative_ion = e.valency_minus;
    Onsager_coeff_positive_ion = 1.0;
    Onsager_coeff_negative_ion = 1.0;
    Debye_length = e.debye;
    kBT = e.kbt;
    Dielectric_cst = e.dielectric;
    Poisson_Boltzmann = e.poisson_boltzmann;
    External_field = e.field;
    // Written in both cases, because the value is global and a field left by an earlier case would
    // otherwise carry over.
    E_ext[0] = e.field ? 0.05 : 0.0;
    jikan.dt_fluid = 0.05;
  }
  void init() { Init_rho_ion(Concentration, particles(), jikan); }

  // DX3 * sum of the charge density of particles and ions.
  double net_charge() {
    // Overwrites scratch fields 0 to 2, so a caller must not keep results there across this call.
    // Concentration is held as transforms, while the density summed here is in real space.
    double* rho = scratch(0);
    Conc_k2charge_field(particles(), Concentration, rho, scratch(1), scratch(2));
    return sum_real([&](int, int, int, std::size_t m) { return rho[m]; }) * DX3;
  }
  // Amount of species s in the fluid, measured afresh.
  double amount(int s) {
    // Clears the field first so that nothing left by an earlier user of this scratch enters the
    // particle profile.
    std::fill(scratch(1), scratch(1) + field_size(), 0.0);
    Make_phi_particle(scratch(1), particles(), RADIUS);
    // The inverse transform works in place, so it gets a copy and Concentration stays in transform
    // space for later calls.
    std::copy(Concentration[s], Concentration[s] + field_size(), scratch(0));
    A_k2a(scratch(0));
    return Count_single_solute(scratch(0), scratch(1));
  }
  CTime jikan{};

 private:
  // Static because it runs while the base class is still being constructed, before any member of
  // this class exists.
  static IonModel model(const Electrolyte& e) {
    IonModel m;
    m.n_spec = e.n_spec;
    m.charges = e.charges;
    return m;
  }
};

// One particle of charge 10 with monovalent counterions: 10 counterions, spread uniformly over the
// fluid (the particle's interior holds the same value without counting), and no net charge.
TEST(InitIons, UniformCounterionsNeutraliseTheParticle) {
  ElectrolyteWorld w(Electrolyte{});
  testing::internal::CaptureStderr();
  w.init();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_DOUBLE_EQ(Counterion_number, 10.0);
  EXPECT_NEAR(Total_solute[0], 10.0, 1e-10);
  EXPECT_NEAR(w.amount(0), 10.0, 1e-10);
  EXPECT_NEAR(w.net_charge(), 0.0, 1e-10);
  // The transform is taken on a copy so that the concentration can be compared cell by cell: the
  // particle's centre against the far corner of the box.
  double* c = w.scratch(0);
  std::copy(Concentration[0], Concentration[0] + field_size(), c);
  A_k2a(c);
  EXPECT_NEAR(c[grid_index(8, 8, 8)], c[grid_index(0, 0, 0)], 1e-12);
  // The search stops before the number and a second one picks up after it, so the test does not
  // depend on how the density is formatted.
  EXPECT_NE(err.find("############################ initial state for counterions\n# counterion_density "),
            std::string::npos);
  EXPECT_NE(err.find("# initialized by uniform distribution\n############################\n"), std::string::npos);
}

// A salt without particles: bulk densities g/(Zp(Zp-Zm)) and -g/(Zm(Zp-Zm)), neutral, and
// sum z^2 rho = kBT eps / (e lambda_D)^2, the requested Debye length.
TEST(InitIons, UniformSaltHasTheRequestedDebyeLength) {
  Electrolyte e;
  e.n_spec = 2;
  e.positions.clear();
  e.species.clear();
  e.valency_plus = 2.0;
  e.valency_minus = -1.0;
  e.debye = 2.0;
  ElectrolyteWorld w(e);
  // These values differ from 1 so that a missing factor of kBT or the dielectric constant would
  // show in the Debye length. With length 2, the sum of z^2 rho must be 0.25 * 0.7 * 1.9 = 0.3325;
  // neutrality makes rho_m = 2 rho_p, so 6 rho_p = 0.3325 and rho_p is about 0.0554.
  kBT = 0.7;
  Dielectric_cst = 1.9;
  testing::internal::CaptureStderr();
  w.init();
  testing::internal::GetCapturedStderr();
  // The whole box counts as fluid here, since there is no particle to exclude any volume.
  const double V = NX * NY * NZ * DX3;
  const double rho_p = Total_solute[0] / V, rho_m = Total_solute[1] / V;
  EXPECT_NEAR(2.0 * rho_p - rho_m, 0.0, 1e-14);
  const double kappa2 = (4.0 * rho_p + rho_m) / (kBT * Dielectric_cst);
  EXPECT_NEAR(1.0 / std::sqrt(kappa2), 2.0, 1e-12);
}

// Every start leaves a neutral system whose recorded amounts are the amounts in the fields, and
// prints the closing line of its branch.
struct StartCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  Electrolyte e;
  std::vector<const char*> lines;  // in order, the last one followed by the closing rule
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// All particles are of species 0 with charge -6, so the positive ions are the ones drawn to them.
// The valences default to a symmetric pair.
Electrolyte salt(int pb, int field, std::vector<std::vector<double>> at, double zp = 1.0, double zm = -1.0) {
  Electrolyte e;
  e.n_spec = 2;
  e.poisson_boltzmann = pb;
  e.field = field;
  e.positions = at;
  e.species.assign(at.size(), 0);
  e.valency_plus = zp;
  e.valency_minus = zm;
  e.debye = 2.0;
  e.charges = {-6.0};
  return e;
}

Electrolyte counterions(int pb, int field, bool particle = true) {
  Electrolyte e;
  e.poisson_boltzmann = pb;
  e.field = field;
  if (!particle) {
    e.positions.clear();
    e.species.clear();
  }
  return e;
}

// The newline straight after "distribution" matters: without it this text would also match the
// start of the line printed under an external field.
const char* kPB = "# initialized by Poisson-Boltzmann distribution\n";
const char* kPBField = "# initialized by Poisson-Boltzmann distribution under external field\n";

class InitialState : public ::testing::TestWithParam<StartCase> {};

TEST_P(InitialState, IsNeutralWithItsAmountsRecorded) {
  const StartCase& c = GetParam();
  ElectrolyteWorld w(c.e);
  testing::internal::CaptureStderr();
  w.init();
  const std::string err = testing::internal::GetCapturedStderr();
  // Makes the neutrality tolerance relative to the total ionic charge. Without particles or
  // counterions both the amounts and the tolerances are 0, so that case passes only if the results
  // are exactly 0.
  double charge_scale = 0.0;
  for (int s = 0; s < N_spec; ++s) {
    EXPECT_NEAR(w.amount(s), Total_solute[s], 1e-9 * Total_solute[s]) << s;
    charge_scale += std::fabs(Valency_e[s] * Total_solute[s]);
  }
  EXPECT_NEAR(w.net_charge(), 0.0, 1e-8 * charge_scale);
  // Each search starts where the previous match ended, so the lines must appear in the listed
  // order.
  std::size_t at = 0;
  for (const char* line : c.lines) {
    const std::size_t found = err.find(line, at);
    // Has to stop the test, because adding a length to npos would wrap round to a small,
    // meaningless offset.
    ASSERT_NE(found, std::string::npos) << line << "\n--- in ---\n" << err;
    at = found + std::string(line).size();
  }
  // Nothing but the closing rule may follow the last listed line, which shows which branch
  // finished the start.
  EXPECT_EQ(err.substr(at), "############################\n");
}

const std::vector<std::vector<double>> kOne = {{8.0, 8.0, 8.0}};
const std::vector<std::vector<double>> kTwo = {{4.0, 8.0, 8.0}, {12.0, 8.0, 8.0}};

// With a salt, the number of particles selects the method. One particle under a field still ends
// with the plain Poisson-Boltzmann line, while two end with the field line. Valences 2 and -1 are
// accepted with two particles but are an error with one, as the invalid models below check.
INSTANTIATE_TEST_SUITE_P(
    Starts, InitialState,
    ::testing::Values(
        StartCase{"counterions_uniform", counterions(0, 0), {"# initialized by uniform distribution\n"}},
        StartCase{"counterions_pb", counterions(1, 0), {kPB}},
        StartCase{"counterions_pb_field", counterions(1, 1), {kPB, kPBField}},
        // no particle, no counterion: nothing to iterate on, and nothing divided by zero
        StartCase{"counterions_pb_without_particles", counterions(1, 0, false), {kPB}},
        StartCase{"salt_uniform", salt(0, 0, kTwo), {"# density of positive and negative ions ", "# initialized by uniform distribution\n"}},
        StartCase{"salt_pb_one_particle_ignores_field", salt(1, 1, kOne), {"# bulk density of positive and negative ions  ", kPB}},
        StartCase{"salt_pb_two_particles_relaxes", salt(1, 0, kTwo), {"# density of positive and negative ions ", kPB}},
        StartCase{"salt_pb_two_particles_field", salt(1, 1, kTwo), {kPBField}},
        StartCase{"salt_pb_asymmetric_valences_relax", salt(1, 0, kTwo, 2.0, -1.0), {kPB}}),
    [](const ::testing::TestParamInfo<StartCase>& c) { return std::string(c.param.name); });

// The counterion Poisson-Boltzmann start reaches its fixed point c = A exp(-beta psi) for the
// potential of its own charge, with the counterions' amount unchanged.
TEST(InitIons, PoissonBoltzmannCounterionsReachTheFixedPoint) {
  ElectrolyteWorld w(counterions(1, 0));
  Dielectric_cst = 0.1;  // strong coupling: a clearly non-uniform cloud
  testing::internal::CaptureStderr();
  w.init();
  testing::internal::GetCapturedStderr();
  EXPECT_NEAR(Total_solute[0], Counterion_number, 1e-9 * Counterion_number);

  double* rho = w.scratch(0);
  double* profile = w.scratch(1);
  double* c = w.scratch(2);
  // Leaves the charge density in rho, the particle profile in profile and, with a single species,
  // the real-space concentration in c.
  Conc_k2charge_field(w.particles(), Concentration, rho, profile, c);
  A2a_k(rho);
  Charge_field_k2Coulomb_potential_k_PBC(rho);
  // From here on rho holds the potential psi, no longer the charge density.
  A_k2a(rho);
  const double beta = Valency[0] / kBT;
  // The factor 1 - profile counts only the fluid, so amp is the amplitude at which the cloud holds
  // Counterion_number ions: amp * Z * DX3 gives that number back.
  const double Z = sum_real([&](int, int, int, std::size_t m) { return std::exp(-beta * rho[m]) * (1 - profile[m]); });
  const double amp = Counterion_number / (Z * DX3);
  // The mismatch is summed over all real cells, the particle's interior included, and judged
  // relative to the total of the expected profile.
  const double diff = sum_real([&](int, int, int, std::size_t m) { return std::fabs(c[m] - amp * std::exp(-beta * rho[m])); });
  const double norm = sum_real([&](int, int, int, std::size_t m) { return amp * std::exp(-beta * rho[m]); });
  EXPECT_LT(diff / norm, 2e-3);
  // the counterions crowd at the particle
  EXPECT_GT(c[grid_index(8, 8, 12)], 1.3 * c[grid_index(0, 0, 0)]);
}

// The salt Poisson-Boltzmann start reaches psi = potential of the charge it implies.
TEST(InitIons, PoissonBoltzmannSaltReachesTheFixedPoint) {
  ElectrolyteWorld w(salt(1, 0, kOne));
  Dielectric_cst = 0.1;
  testing::internal::CaptureStderr();
  w.init();
  testing::internal::GetCapturedStderr();
  double* rho = w.scratch(0);
  // Uses scratch field 3 because the charge density call below overwrites fields 0 to 2.
  double* c_plus = w.scratch(3);
  std::copy(Concentration[0], Concentration[0] + field_size(), c_plus);
  A_k2a(c_plus);
  Conc_k2charge_field(w.particles(), Concentration, rho, w.scratch(1), w.scratch(2));
  A2a_k(rho);
  Charge_field_k2Coulomb_potential_k_PBC(rho);
  A_k2a(rho);
  // c+ exp(beta psi) is the same constant everywhere in the fluid
  const double ref = c_plus[grid_index(0, 0, 0)] * std::exp(rho[grid_index(0, 0, 0)] / kBT);
  const double near = c_plus[grid_index(8, 8, 12)] * std::exp(rho[grid_index(8, 8, 12)] / kBT);
  EXPECT_NEAR(near / ref, 1.0, 2e-2);
  EXPECT_GT(c_plus[grid_index(8, 8, 12)], 1.3 * c_plus[grid_index(0, 0, 0)]);
}

struct BadModel {
  const char* name;
  Electrolyte e;
  // A regular expression matched against the child process's stderr, hence the escaped
  // parentheses. A leading ^ also requires that nothing was printed before the message.
  const char* message;
};
void PrintTo(const BadModel& c, std::ostream* os) { *os << c.name; }

// Leaves n_spec at 1, so both particle species share a single kind of counterion.
Electrolyte two_species(double z0, double z1, double valency) {
  Electrolyte e;
  e.charges = {z0, z1};
  e.positions = {{4.0, 8.0, 8.0}, {12.0, 8.0, 8.0}};
  e.species = {0, 1};
  e.valency_counterion = valency;
  return e;
}
// Takes the model by value and returns the changed copy, so each case differs from a working model
// in one number. Only members of type double can be selected this way.
Electrolyte with(Electrolyte e, double Electrolyte::*field, double v) {
  e.*field = v;
  return e;
}

class InvalidModel : public ::testing::TestWithParam<BadModel> {};

TEST_P(InvalidModel, StopsWithItsMessage) {
  ElectrolyteWorld w(GetParam().e);
  // The call runs in a child process, so its exit with status 1 does not end the test program.
  EXPECT_EXIT(w.init(), ::testing::ExitedWithCode(1), GetParam().message);
}

// Charges 5 and -3 cannot both be opposite in sign to one counterion, so that case is told to use
// a salt. The last pattern has no leading ^, which lets other output come before the error.
INSTANTIATE_TEST_SUITE_P(
    Checks, InvalidModel,
    ::testing::Values(
        BadModel{"zero_surface_charge", two_species(5.0, 0.0, -1.0), "^invalid \\(Surface_charge\\) = 0\n$"},
        BadModel{"counterion_of_particle_sign", with(Electrolyte{}, &Electrolyte::valency_counterion, 1.0),
                 "^invalid \\(Valency_counterion\\) = 1\n$"},
        BadModel{"counterion_valence_zero", with(Electrolyte{}, &Electrolyte::valency_counterion, 0.0),
                 "^invalid \\(Valency_counterion\\) = 0\n$"},
        BadModel{"counterion_of_particle_sign_several_species", two_species(5.0, 3.0, 2.0),
                 "^invalid \\(Valency_counterion\\) = 2\n$"},
        BadModel{"counterions_for_both_signs", two_species(5.0, -3.0, -1.0),
                 "^invalid \\(number of ion spencies\\) = 1\nselect salt in Add_salt\n$"},
        BadModel{"salt_positive_valence", with(salt(0, 0, kOne), &Electrolyte::valency_plus, 0.0),
                 "^invalid \\(Valency_positive_ion\\) = 0\n$"},
        BadModel{"salt_negative_valence", with(salt(0, 0, kOne), &Electrolyte::valency_minus, 1.0),
                 "^invalid \\(Valency_negative_ion\\) = 1\n$"},
        BadModel{"salt_without_debye_length", with(salt(0, 0, kOne), &Electrolyte::debye, 0.0),
                 "^invalid \\(Debye_length\\) = 0\n$"},
        BadModel{"pb_counterions_without_thermal_energy", with(counterions(1, 0), &Electrolyte::kbt, 0.0),
                 "^invalid \\(kBT\\) = 0\n$"},
        BadModel{"pb_salt_with_negative_thermal_energy", with(salt(1, 0, kOne), &Electrolyte::kbt, -0.5),
                 "^invalid \\(kBT\\) = -0.5\n$"},
        BadModel{"no_dielectric_constant", with(Electrolyte{}, &Electrolyte::dielectric, 0.0),
                 "^invalid \\(Dielectric_cst\\) = 0\n$"},
        BadModel{"pb_salt_asymmetric_one_particle", salt(1, 0, kOne, 2.0, -1.0),
                 "invalid \\(Valency_positive_ion, Valency_negative_ion\\) = 2 -1\nset Valency_positive_ion = - "
                 "Valency_negative_ion\n$"}),
    [](const ::testing::TestParamInfo<BadModel>& c) { return std::string(c.param.name); });

// An initialiser of the other ion model refuses to run.
TEST(InitIons, InitialiserOfTheOtherModelStops) {
  ElectrolyteWorld w(Electrolyte{});
  // Calls the salt initialisers directly, bypassing Init_rho_ion, in a world with one ion species;
  // each must report that count and exit.
  EXPECT_EXIT(Set_uniform_ion_charge_density_salt(Concentration, Total_solute, w.particles()),
              ::testing::ExitedWithCode(1), "^invalid \\(number of ion spencies\\) = 1\n$");
  EXPECT_EXIT(Set_Poisson_Boltzmann_ion_charge_density_salt(Concentration, Total_solute, w.particles()),
              ::testing::ExitedWithCode(1), "^invalid \\(number of ion spencies\\) = 1\n$");
}

}  // namespace
