// Constitutive equation block: equation type, fluid constants, and by type the imposed shear or the
// electrolyte (ion species, initial profile, external electric field).
#include <cfloat>
#include <cstdio>
#include <string>

#include "engine/io/input_common.h"
#include "engine/io/input_reader.h"
#include "engine/parameters.h"

using input_io::echo;
using input_io::invalid;
using input_io::keyword;
using input_io::read;
using input_io::read_echo;
using input_io::read_echo_or_zero;
using input_io::read_or_zero;

namespace {

// Shear types: External_field.type chooses steady ("DC") or oscillatory ("AC") shear. On the
// oblique grid only steady shear exists, so "AC" runs steady shear at the AC rate.
void read_shear(Location& eq, std::string& word) {
  // eq already points below the selected equation type, so the same relative names serve both
  // shear types.
  const Location type = eq.sub("External_field").sub("type");
  read_echo(type, word);
  if (word == "DC") {
    Shear_AC = 0;
    read_echo_or_zero(eq.sub("External_field").sub("DC").sub("Shear_rate"), Shear_rate);
    std::fprintf(stderr, "# DC steady shear: shear rate %f \n", Shear_rate);
  } else if (word == "AC") {
    const Location ac = eq.sub("External_field").sub("AC");
    if (SW_EQ == 1) {
      Shear_AC = 1;
      read_echo_or_zero(ac.sub("Shear_rate"), Shear_rate);
      read_echo_or_zero(Location("constitutive_eq.Shear_Navier_Stokes.External_field.AC.Frequency"), Shear_frequency);
      // The last number is only printed: a rate of 0.1 at frequency 0.5 shows 0.2.
      std::fprintf(stderr,
                   "# AC oscillatory shear: (shear rate, frequency, the maximum amp of strain)= %f %f %f\n",
                   Shear_rate, Shear_frequency, Shear_rate / Shear_frequency);
    } else {
      // The rate is still read and echoed under AC, where the input wrote it, but Frequency is not
      // read and Shear_frequency keeps its value.
      Shear_AC = 0;
      read_echo_or_zero(ac.sub("Shear_rate"), Shear_rate);
      std::fprintf(stderr, "# DC steady shear: shear rate %f \n", Shear_rate);
    }
  } else {
    // A shear run without a known kind of shear would silently run with no shear at all.
    invalid("invalid External_field\n");
  }
}

// Reads profile, salt and field in turn, with word overwritten by each keyword, so each choice
// must be acted on before the next read. N_spec and the Onsager coefficients set here later bound
// the time step in Derive_parameters.
void read_electrolyte(std::string& word) {
  Location eq("constitutive_eq.Electrolyte");
  read_echo(eq.sub("INIT_profile"), word);
  // The position in the list is the stored flag: "Uniform" gives 0, "Poisson_Boltzmann" 1.
  // Reordering the words would change its meaning.
  Poisson_Boltzmann = keyword(word, {"Uniform", "Poisson_Boltzmann"}, "invalid INIT_profile\n");

  Location salt = eq.sub("Add_salt");
  read_echo(salt.sub("type"), word);
  if (word == "saltfree") {
    N_spec = 1;
    // down moves salt itself, so the type beside this block has to be read first.
    salt.down("saltfree");
    read_echo(salt.sub("Valency_counterion"), Valency_counterion);
    read_echo_or_zero(salt.sub("Onsager_coeff_counterion"), Onsager_coeff_counterion);
  } else if (word == "salt") {
    N_spec = 2;
    salt.down("salt");
    // The five values are read before the first is echoed. The valencies and the Debye length have
    // no default and end the run when left out; the Onsager coefficients fall back to 0.
    read(salt.sub("Valency_positive_ion"), Valency_positive_ion);
    read(salt.sub("Valency_negative_ion"), Valency_negative_ion);
    read_or_zero(salt.sub("Onsager_coeff_positive_ion"), Onsager_coeff_positive_ion);
    read_or_zero(salt.sub("Onsager_coeff_negative_ion"), Onsager_coeff_negative_ion);
    read(salt.sub("Debye_length"), Debye_length);
    echo(salt.sub("Valency_positive_ion"), Valency_positive_ion);
    echo(salt.sub("Valency_negative_ion"), Valency_negative_ion);
    echo(salt.sub("Onsager_coeff_positive_ion"), Onsager_coeff_positive_ion);
    echo(salt.sub("Onsager_coeff_negative_ion"), Onsager_coeff_negative_ion);
    echo(salt.sub("Debye_length"), Debye_length);
  } else {
    invalid("invalid Add_salt\n");
  }

  Location field = eq.sub("Electric_field");
  read_echo(field.sub("type"), word);
  if (word == "OFF") {
    External_field = 0;
    // AC is not set when the field is off, which is why Derive_parameters tests External_field
    // before AC.
    E_ext[0] = E_ext[1] = E_ext[2] = 0.0;
  } else if (word == "ON") {
    External_field = 1;
    // The moves add up: an oscillating field's x component is read from Electric_field.ON.AC.Ex.
    // The second type, DC or AC, lies inside ON.
    field.down("ON");
    read_echo(field.sub("type"), word);
    if (word == "DC") {
      AC = 0;
      field.down("DC");
    } else if (word == "AC") {
      AC = 1;
      field.down("AC");
    } else {
      invalid("invalid switch for DC or AC\n");
    }
    read_echo_or_zero(field.sub("Ex"), E_ext[0]);
    read_echo_or_zero(field.sub("Ey"), E_ext[1]);
    read_echo_or_zero(field.sub("Ez"), E_ext[2]);
    if (AC == 1) read_echo_or_zero(field.sub("Frequency"), Frequency);
  } else {
    invalid("invalid Electric_field\n");
  }
}

}  // namespace

// Has to run before the other blocks: Read_particle_geometry scales its lengths by DX, and
// Read_object_type chooses its printed columns by SW_EQ.
void Read_constitutive_eq() {
  // One working text for every keyword of the block.
  std::string word;
  Location eq("constitutive_eq");
  read_echo(eq.sub("type"), word);
  // SW_EQ is the index into EQ_name, and the tests on it depend on that order: 1 and 2 read a
  // shear, 3 the electrolyte.
  SW_EQ = keyword(word, {EQ_name[0], EQ_name[1], EQ_name[2], EQ_name[3]}, "invalid constitutive_eq\n");
  eq.down(EQ_name[SW_EQ]);

  // DX, RHO and ETA must be given, while a missing kBT counts as 0. Their echoes wait until the
  // whole group is read.
  read(eq.sub("DX"), DX);
  read(eq.sub("RHO"), RHO);
  read(eq.sub("ETA"), ETA);
  read_or_zero(eq.sub("kBT"), kBT);
  if (SW_EQ == 3) {
    read(eq.sub("Dielectric_cst"), Dielectric_cst);
  } else {
    read_or_zero(eq.sub("alpha_v"), alpha_v);
    read_or_zero(eq.sub("alpha_o"), alpha_o);
  }
  if (SW_EQ == 1 || SW_EQ == 2) {
    // A shear run starts unstrained, and DBL_MAX as the cap lies above every other finite value.
    Shear_strain_realized = 0.0;
    Shear_strain = 0.0;
    Shear_strain_int = 0;
    Srate_depend_LJ_cap = DBL_MAX;
  }
  echo(eq.sub("DX"), DX);
  echo(eq.sub("RHO"), RHO);
  echo(eq.sub("ETA"), ETA);
  echo(eq.sub("kBT"), kBT);
  if (SW_EQ == 3) {
    echo(eq.sub("Dielectric_cst"), Dielectric_cst);
  } else {
    echo(eq.sub("alpha_v"), alpha_v);
    echo(eq.sub("alpha_o"), alpha_o);
  }

  // read_shear continues from eq, whereas read_electrolyte builds its own path.
  if (SW_EQ == 1 || SW_EQ == 2) read_shear(eq, word);
  if (SW_EQ == 3) read_electrolyte(word);
  std::fprintf(stderr, "#\n# %s eq. selected.\n", EQ_name[SW_EQ]);
}
