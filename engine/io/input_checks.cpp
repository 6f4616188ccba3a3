// Range checks of the numbers the parameter reader took: every number that would make the run
// meaningless, crash it or keep it from ending is refused before the first step with one line
// "invalid NAME: VALUE (why)" and status 1. (Non-finite reals are refused as they are read.)
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/io/input_common.h"
#include "engine/io/input_reader.h"
#include "engine/parameters.h"

using input_io::invalid_real;

namespace {

constexpr double kPi = 3.14159265358979323846;

void positive(const char* name, double value) {
  if (!(value > 0.0)) invalid_real(name, value, "must be positive");
}

void not_negative(const char* name, double value) {
  if (value < 0.0) invalid_real(name, value, "must not be negative");
}

// The profile stencil of a particle reaching `reach` cells spans (2*reach + 1)^3 cells, three ints
// each.
bool stencil_overflows(double reach) {
  const double span = 2.0 * reach + 1.0;
  return span * span * span * 3.0 > INT_MAX;
}

void profile_fits(double a, double a_xi) {
  const char* why = "the particle profile spans more grid cells than an int counts";
  if (stencil_overflows(std::floor(a) + 1.0)) invalid_real("A", a, why);
  if (stencil_overflows(std::floor(a) + std::floor(a_xi) + 1.0)) invalid_real("A_XI", a_xi, why);
}

void electrolyte() {
  positive("kBT", kBT);
  positive("Dielectric_cst", Dielectric_cst);
  if (N_spec == 1) {
    not_negative("Onsager_coeff_counterion", Onsager_coeff_counterion);
  } else {
    not_negative("Onsager_coeff_positive_ion", Onsager_coeff_positive_ion);
    not_negative("Onsager_coeff_negative_ion", Onsager_coeff_negative_ion);
    positive("Debye_length", Debye_length);
    // The ion clouds vary over a Debye length; below half a grid cell the mesh cannot carry them
    // and the Poisson-Boltzmann start diverges.
    if (Debye_length < 0.5 * DX) invalid_real("Debye_length", Debye_length, "shorter than half the grid spacing DX");
  }
}

struct Factor {
  const char* name;
  double value;
};

// The ions of the fastest species drift Onsager*|valency|*e*|E|*delta_t in one step; that must stay
// below the box length along the field. A refusal names the factor farthest from 1 (the one most
// likely mistyped) and gives every factor in the reason.
void drift_fits(const char* field, double e, double length) {
  Factor onsager{"Onsager_coeff_counterion", Onsager_coeff_counterion};
  Factor valency{"Valency_counterion", Valency_counterion};
  if (N_spec != 1) {
    const bool positive = Onsager_coeff_positive_ion * std::fabs(Valency_positive_ion) >=
                          Onsager_coeff_negative_ion * std::fabs(Valency_negative_ion);
    onsager = positive ? Factor{"Onsager_coeff_positive_ion", Onsager_coeff_positive_ion}
                       : Factor{"Onsager_coeff_negative_ion", Onsager_coeff_negative_ion};
    valency = positive ? Factor{"Valency_positive_ion", Valency_positive_ion}
                       : Factor{"Valency_negative_ion", Valency_negative_ion};
  }
  const double drift = onsager.value * std::fabs(valency.value) * Elementary_charge * std::fabs(e) * DT;
  if (drift < length) return;
  // delta_t is an input only when the time step is given; otherwise it is derived from factor.
  const Factor factors[4] = {onsager, valency, {field, e}, {SW_TIME == 1 ? "delta_t" : "", DT}};
  const Factor* named = &factors[0];
  for (const Factor& f : factors) {
    if (*f.name != 0 && std::fabs(std::log10(std::fabs(f.value))) > std::fabs(std::log10(std::fabs(named->value))))
      named = &f;
  }
  const std::string why = "the ions would drift across the whole box in one step: " + std::string(onsager.name) +
                          "*|" + valency.name + "|*|" + field + "|*delta_t = " + input_io::written(onsager.value) +
                          "*" + input_io::written(std::fabs(valency.value)) + "*" +
                          input_io::written(std::fabs(e)) + "*" + input_io::written(DT) + " is not below the box length " +
                          input_io::written(length);
  invalid_real(named->name, named->value, why.c_str());
}

}  // namespace

void Check_parameters() {
  positive("DX", DX);
  positive("RHO", RHO);
  positive("ETA", ETA);
  not_negative("kBT", kBT);
  positive("A", A);
  positive("A_XI", A_XI);
  profile_fits(A, A_XI);
  positive("EPSILON", EPSILON);
  for (int i = 0; i < Component_Number; ++i) positive("MASS_RATIO", MASS_RATIOS[i]);
  if (SW_TIME == 1) {
    positive("delta_t", DT);
  } else {
    positive("factor", Axel);
  }
  if (SW_EQ == 3) electrolyte();
}

// A quantity derived from the input that a double cannot hold (or that is 0 where its inverse is
// used) ends the run naming the input it came from.
void in_range(double derived, const char* name, double value) {
  if (!(std::isfinite(derived) && derived > 0.0 && std::isfinite(1.0 / derived))) {
    invalid_real(name, value, "what the run derives from it lies beyond the range of a double");
  }
}

void Check_derived_parameters() {
  in_range(DX3, "DX", DX);
  in_range(Ivolume, "DX", DX);
  in_range(IRHO, "RHO", RHO);
  in_range(NU, "ETA", ETA);
  in_range(RADIUS * RADIUS * RADIUS * RADIUS * RADIUS, "A", A);
  in_range(XI, "A_XI", A_XI);
  // The fluid's mass in a particle's volume, and its moment of inertia, come from RHO (A is
  // checked above); what the density ratio makes of them comes from MASS_RATIO.
  const double fluid_mass = RHO * 4.0 / 3.0 * kPi * RADIUS * RADIUS * RADIUS;
  in_range(fluid_mass, "RHO", RHO);
  in_range(fluid_mass * 0.4 * RADIUS * RADIUS, "RHO", RHO);
  for (int i = 0; i < Component_Number; ++i) {
    in_range(MASS[i], "MASS_RATIO", MASS_RATIOS[i]);
    in_range(MOI[i], "MASS_RATIO", MASS_RATIOS[i]);
  }
  if (!(std::isfinite(DT) && DT > 0.0)) invalid_real("delta_t", DT, "the time step must be a positive finite number");
  if ((SW_EQ == 1 || SW_EQ == 2) && !(std::fabs(Shear_rate) * DT < 1.0)) {
    invalid_real("Shear_rate", Shear_rate, "the strain per step |Shear_rate|*delta_t must be below 1");
  }
  if (SW_EQ == 1 && Shear_AC == 1 && std::fabs(Shear_frequency) * DT > kPi) {
    invalid_real("Frequency", Shear_frequency,
                 "the time step cannot follow the oscillation: |Frequency|*delta_t above pi");
  }
  if (SW_EQ == 3 && External_field == 1) {
    if (AC == 1 && std::fabs(Frequency) * DT > 0.5) {
      invalid_real("Frequency", Frequency,
                   "the time step cannot follow the oscillation: |Frequency|*delta_t above 1/2");
    }
    static const char* const kNames[3] = {"Ex", "Ey", "Ez"};
    for (int d = 0; d < 3; ++d) drift_fits(kNames[d], E_ext[d], L[d]);
  }
  // The placement refuses a volume fraction above 1; refused here, the count is told before the
  // particle table and the fields take their memory.
  if (VF > 1.0) {
    char why[160];
    std::snprintf(why, sizeof why, "%sthe box of %gx%gx%g holds at most %.0f particles of radius %g",
                  Component_Number > 1 ? "all species together: " : "", LX, LY, LZ,
                  std::floor(Particle_Number / VF), RADIUS);
    input_io::invalid_integer(SW_PT == 1 ? "Beads_number*Chain_number" : "Particle_number", Particle_Number, why);
  }
  if (RESUMED == 1 && (last_ts < 0 || last_ts > MSTEP)) {
    input_io::invalid_integer("ts", last_ts, "the saved step must lie in 0..GTS*Num_snap");
  }
}
