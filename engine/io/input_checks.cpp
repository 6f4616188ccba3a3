// Range checks of the numbers the parameter reader took: every number that would make the run
// meaningless, crash it or keep it from ending is refused before the first step with one line
// "invalid NAME: VALUE (why)" and status 1. (Non-finite reals are refused as they are read.)
#include <algorithm>
#include <array>
#include <climits>
#include <initializer_list>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "engine/io/input_common.h"
#include "engine/io/input_reader.h"
#include "engine/parameters.h"
#include "engine/forces.h"
#include "engine/integrators.h"
#include "engine/profiles.h"
#include "zel/api/zel_location.h"
#include "zel/api/zel_manager.h"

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

}  // namespace

// An input that enters a derived quantity raised to `power`.
struct Factor {
  const char* name;
  double value;
  double power = 1.0;
};

namespace {

// The factor that takes a product farthest from 1, the one most likely mistyped; unnamed factors
// (derived values that are no input) are passed over.
const Factor& farthest(const Factor* first, const Factor* last) {
  const Factor* named = nullptr;
  double reach = -1.0;
  for (const Factor* f = first; f != last; ++f) {
    const double r = std::fabs(f->power * std::log10(std::fabs(f->value)));
    if (*f->name != 0 && r > reach) {
      named = f;
      reach = r;
    }
  }
  return *named;
}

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
  // delta_t is an input only when the time step is given; otherwise it is derived from factor and
  // grows as DX^2 while the box length grows as DX.
  std::vector<Factor> factors{onsager, valency, {field, e}};
  if (SW_TIME == 1) {
    factors.insert(factors.end(), {{"delta_t", DT}, {"DX", DX, -1.0}});
  } else {
    factors.insert(factors.end(), {{"factor", Axel}, {"DX", DX}});
  }
  const Factor* named = &farthest(factors.data(), factors.data() + factors.size());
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

namespace {

// The inputs the time step comes from: delta_t when given, else factor times the viscous time of a
// grid cell, DX^2*RHO/ETA.
std::vector<Factor> time_step_factors() {
  if (SW_TIME == 1) return {{"delta_t", DT}};
  return {{"factor", Axel}, {"DX", DX, 2.0}, {"RHO", RHO}, {"ETA", ETA, -1.0}};
}

// A check of a product of `factors` and the time step to `dt_power` that fails names the input
// farthest out (an input met twice counts once, with its powers added).
[[noreturn]] void invalid_product(std::vector<Factor> factors, const std::string& why, double dt_power = 1.0) {
  for (Factor f : time_step_factors()) {
    f.power *= dt_power;
    auto same = std::find_if(factors.begin(), factors.end(),
                             [&](const Factor& g) { return std::string(g.name) == f.name; });
    if (same == factors.end()) {
      factors.push_back(f);
    } else {
      same->power += f.power;
    }
  }
  const Factor& named = farthest(factors.data(), factors.data() + factors.size());
  invalid_real(named.name, named.value, why.c_str());
}

// The steps take forces as momenta divided by the time step: below 1e-300 (down to the smallest
// doubles, whose inverse or half no double holds) the quotients leave the range of a double and
// the first steps give infinite forces.
void check_time_step() {
  if (DT >= 1e-300) return;
  if (SW_TIME == 1) {
    invalid_real("delta_t", DT, "a time step below 1e-300 makes the forces, momenta divided by it, leave the range "
                 "of a double");
  }
  char why[160];
  std::snprintf(why, sizeof why, "its time step %g lies below 1e-300: the forces, momenta divided by it, leave the "
                "range of a double", DT);
  invalid_product({}, why);
}

// The species of the least particle mass among those that hold particles: a species of none moves
// nothing (0 when there is one species or none; when no species holds particles, the lightest of all).
int lightest_species() {
  int light = -1;
  for (int pass = 0; pass < 2 && light < 0; ++pass) {
    for (int i = 0; i < Component_Number; ++i) {
      if ((pass == 1 || Particle_Numbers[i] > 0) && (light < 0 || MASS[i] < MASS[light])) light = i;
    }
  }
  return std::max(light, 0);
}

// The kicks build up a thermal speed against the drag: a velocity that relaxes at zeta/mass and
// takes a kick of spread kT_snap_v*sqrt(zeta*alpha_v*delta_t*kBT)/mass each step settles at the
// spread kT_snap_v*sqrt(alpha_v*kBT/(2*mass)) (one kick at least, when the drag relaxes it within a
// step). A particle that this speed carries a third of a grid cell or more in a step diverges
// within a few hundred steps, at random (measured over 1000 steps on the sample without flow with
// 2 to 13 particles, radii of 1.5 to 3, A_XI 1 to 4, DX 1 and 2, ETA 0.5 to 4: from 0.36 cells a
// step on most runs diverged, from 0.45 on all but those of a thick interface, A_XI:4 running at
// 0.45 in one run of two and at 0.5; at 0.34, 2 of 7; none at 0.32 and below). Heavier particles
// diverge at a smaller move: on 8 spheres of radius 2 at a fraction f of the kBT of that line, with
// MASS_RATIO 2 none of 12 diverged up to f 0.8, with 4 one of three at 0.6 and all at 0.8, with 8
// one of three at 0.45; none of 18 at 0.97 times f = 0.9*(2/MASS_RATIO)^(3/4) (MASS_RATIO 4, 8, 16;
// 4 to 13 spheres). The line is so taken in the move, times 0.949*(2/MASS_RATIO)^(3/8) where that
// lies below 1, for every species that holds particles. Beyond the reach of the profile the steps
// diverge within the first few (6.2 per step at step 5).
void check_thermal_speed(int light) {
  for (int i = 0; i < Component_Number; ++i) {
    if (i != light && Particle_Numbers[i] == 0) continue;
    const double kick = kT_snap_v * std::sqrt(18.84955592153876 * ETA * RADIUS * alpha_v * DT * kBT) / MASS[i] * DT;
    const double move = std::max(kick, kT_snap_v * std::sqrt(alpha_v * kBT / (2.0 * MASS[i])) * DT);
    const double share = std::min(1.0, 0.949 * std::pow(2.0 / MASS_RATIOS[i], 0.375));
    const double line = DX / 3.0 * share;
    if (move < line) continue;
    char why[400];
    std::snprintf(why, sizeof why, "the thermal speed the kicks keep up against the drag, %g*sqrt(alpha_v*kBT/(2*mass)) "
                  "or one kick, carries a particle a typical %g per step, %g or more: a third of the grid spacing %g%s",
                  kT_snap_v, move, line, DX, share < 1.0 ? " times 0.949*(2/MASS_RATIO)^(3/8), heavier particles diverging "
                  "sooner" : "");
    invalid_product({{"kBT", kBT, 0.5}, {"alpha_v", alpha_v, 0.5}, {"MASS_RATIO", MASS_RATIOS[i], share < 1.0 ? -0.125 : -0.5},
                     {"RHO", RHO, -0.5}, {"A", A, -1.5}, {"DX", DX, -2.5}},
                    why);
  }
}

// The angular kicks build up a spin against the rotational drag as the kicks on the velocity build
// up a speed: a spin relaxing at 8*pi*ETA*radius^3/MOI and kicked by kT_snap_o*sqrt(8*pi*ETA*radius^3*
// alpha_o*delta_t*kBT)/MOI each step settles at the spread kT_snap_o*sqrt(alpha_o*kBT/(2*MOI)), which
// turns the particle's surface radius times that per unit time (one kick at least). The line the
// runs show falls with the radius, as (DX/radius)^(3/4) in grid cells: measured over 1000 steps on
// the sample without flow with radii of 1.5 to 8 cells, 2 to 32 particles, A_XI 1 to 4, MASS_RATIO 1
// to 4, ETA 0.2 to 4, kBT 1 and 2 and delta_t 0.025 to 0.1, no run diverged below a surface move of
// 1.68*DX*(DX/radius)^(3/4) per step, most from 1.9 to 2.2 (radius 2: 1.0 to 1.2 cells a step,
// radius 8: below 0.4). Checked on that line over radii 2 to 7, DX 2, ETA 0.2, MASS_RATIO 4 and
// delta_t 0.1: at 1.3 and 1.5 all 18 runs ran, at 1.7 two of nine diverged, at 2 five of nine.
// Refused from 1.4: such runs diverge within a few hundred steps.
void check_spin_speed(int light) {
  const double o = 25.132741228718345 * ETA * RADIUS * RADIUS * RADIUS * DT * kBT;
  const double kick = kT_snap_o * std::sqrt(o * alpha_o) / MOI[light] * RADIUS * DT;
  const double move = std::max(kick, kT_snap_o * std::sqrt(alpha_o * kBT / (2.0 * MOI[light])) * RADIUS * DT);
  const double line = 1.4 * DX * std::pow(DX / RADIUS, 0.75);
  if (move < line) return;
  char why[400];
  std::snprintf(why, sizeof why, "the spin the angular kicks keep up against the drag, %g*sqrt(alpha_o*kBT/(2*moment "
                "of inertia)) or one kick, turns a particle's surface a typical %g per step, %g or more, "
                "1.4*DX*(DX/radius)^(3/4), where such runs diverge",
                kT_snap_o, move, line);
  invalid_product({{"kBT", kBT, 0.5}, {"alpha_o", alpha_o, 0.5}, {"MASS_RATIO", MASS_RATIOS[light], -0.5},
                   {"RHO", RHO, -0.5}, {"A", A, -0.75}, {"DX", DX, -2.5}},
                  why);
}

// The thermal kicks, at positive temperature outside electrolytes, have the amplitudes
// sqrt(6*pi*ETA*RADIUS*alpha_v*delta_t*kBT) and sqrt(8*pi*ETA*RADIUS^3*alpha_o*delta_t*kBT): a
// negative coefficient has none, a huge one none a double holds.
void check_thermal_kicks() {
  if (!(kBT > 0.0) || SW_EQ == 3) return;
  const double v = 18.84955592153876 * ETA * RADIUS * DT * kBT;
  const double o = 25.132741228718345 * ETA * RADIUS * RADIUS * RADIUS * DT * kBT;
  const char* sign = "must not be negative at positive kBT: it scales the thermal kicks";
  if (alpha_v < 0.0) invalid_real("alpha_v", alpha_v, sign);
  if (alpha_o < 0.0) invalid_real("alpha_o", alpha_o, sign);
  const Factor eta{"ETA", ETA}, t{"kBT", kBT};
  if (!std::isfinite(v * alpha_v)) {
    invalid_product({{"alpha_v", alpha_v}, eta, {"A", A}, {"DX", DX}, t},
                    "the thermal kick ETA*A*DX*alpha_v*delta_t*kBT lies beyond the range of a double");
  }
  if (!std::isfinite(o * alpha_o)) {
    invalid_product({{"alpha_o", alpha_o}, eta, {"A", A, 3.0}, {"DX", DX, 3.0}, t},
                    "the thermal kick ETA*(A*DX)^3*alpha_o*delta_t*kBT lies beyond the range of a double");
  }
  // The lightest species takes the largest kicks; a particle (or its surface, spun by the angular
  // kicks) that one typical kick carries across the box in the next step ends the run as diverged (a
  // move longer than the box's longest side), so such a run can not go on. Both moves scale as
  // sqrt(kBT*alpha*ETA*delta_t^3)/(RHO*MASS_RATIO*(A*DX)^2.5).
  if (Component_Number == 0) return;
  const int light = lightest_species();
  const double longest = std::max({LX, LY, LZ});
  const auto too_far = [&](double move, const char* kick, double snap, const char* amplitude, const char* inertia,
                           const char* carried, const Factor& alpha) {
    if (move < longest) return;
    char why[320];
    std::snprintf(why, sizeof why, "a typical %s, %g*sqrt(%s)/%s, carries %s %g in one step, more than the box's "
                  "longest side %g", kick, snap, amplitude, inertia, carried, move, longest);
    invalid_product({{"kBT", kBT, 0.5}, alpha, {"ETA", ETA, 0.5}, {"MASS_RATIO", MASS_RATIOS[light], -1.0},
                     {"RHO", RHO, -1.0}, {"A", A, -2.5}, {"DX", DX, -2.5}},
                    why, 1.5);
  };
  too_far(kT_snap_v * std::sqrt(v * alpha_v) / MASS[light] * DT, "thermal kick", kT_snap_v,
          "6*pi*ETA*A*DX*alpha_v*delta_t*kBT", "mass", "a particle", {"alpha_v", alpha_v, 0.5});
  check_thermal_speed(light);
  if (ROTATION) {
    too_far(kT_snap_o * std::sqrt(o * alpha_o) / MOI[light] * RADIUS * DT, "angular thermal kick", kT_snap_o,
            "8*pi*ETA*(A*DX)^3*alpha_o*delta_t*kBT", "moment of inertia", "a particle's surface",
            {"alpha_o", alpha_o, 0.5});
    check_spin_speed(light);
  }
}

// A steady force F on a particle drags it through the fluid at F/(6*pi*ETA*radius) at most. Once it
// has taken up that speed, a particle that moves past the reach of its own profile (radius plus half
// the interface) in one step leaves the fluid it exchanged momentum with, and the steps diverge
// (measured: gravity that drags the sample's spheres 2.2 per step runs, 3.1 diverges; the reach is 3):
// gravity on the particles' excess mass, and an electrolyte's applied field on their charge.
void check_steady_forces() {
  if (Particle_Number == 0 || Component_Number == 0) return;
  const double reach = RADIUS + HXI;
  const double drag = 6.0 * kPi * ETA * RADIUS;
  const double volume = 4.0 / 3.0 * kPi * RADIUS * RADIUS * RADIUS;
  for (int i = 0; i < Component_Number; ++i) {
    if (Particle_Numbers[i] == 0) continue;
    const double weight = std::fabs((MASS_RATIOS[i] - 1.0) * G * RHO * volume);
    const double settle = weight / drag * DT;
    if (settle >= reach) {
      char why[320];
      std::snprintf(why, sizeof why,
                    "gravity on the particles' excess mass, |MASS_RATIO-1|*G*RHO*volume = %g, drags them at up to %g "
                    "per step through the fluid, past the reach %g of their profile",
                    weight, settle, reach);
      invalid_product({{"G", G}, {"MASS_RATIO", MASS_RATIOS[i]}, {"RHO", RHO}, {"ETA", ETA, -1.0}, {"A", A},
                       {"DX", DX}},
                      why);
    }
    if (SW_EQ != 3 || External_field != 1) continue;
    static const char* const kNames[3] = {"Ex", "Ey", "Ez"};
    for (int d = 0; d < 3; ++d) {
      const double pull = std::fabs(Surface_charge[i] * Elementary_charge * E_ext[d]);
      const double drift = pull / drag * DT;
      if (drift < reach) continue;
      char why[320];
      std::snprintf(why, sizeof why,
                    "the field on the particles' charge, |Surface_charge*%s| = %g, drags them at up to %g per step "
                    "through the fluid, past the reach %g of their profile",
                    kNames[d], pull, drift, reach);
      invalid_product({{kNames[d], E_ext[d]}, {"Surface_charge", Surface_charge[i]}, {"ETA", ETA, -1.0},
                       {"A", A, -2.0}, {"DX", DX, -2.0}},
                      why);
    }
  }
}

// A charged particle's field pulls on its own surface with the pressure sigma^2/(2*Dielectric_cst),
// sigma its charge per area. Across a grid cell that pressure moves the fluid at the surface by
// sigma^2/(2*Dielectric_cst)*delta_t^2/(RHO*DX) in a step; past the reach of the profile the steps
// diverge within the first few, whatever the applied field, the ions and the viscosity (measured on
// the electrolyte sample, also with A:3, A_XI:1, RHO or Dielectric_cst 10: the line falls between
// charges that run 100 steps and charges 1.25 to 2 times larger that diverge; the particles' mass,
// ETA, kBT and the Onsager coefficient do not move it).
void check_surface_pressure() {
  if (SW_EQ != 3 || Particle_Number == 0) return;
  const double reach = RADIUS + HXI;
  for (int i = 0; i < Component_Number; ++i) {
    if (Particle_Numbers[i] == 0) continue;
    const double sigma = std::fabs(Surface_charge[i] * Elementary_charge) / (4.0 * kPi * RADIUS * RADIUS);
    const double pressure = sigma * sigma / (2.0 * Dielectric_cst);
    const double move = pressure * DT * DT / (RHO * DX);
    if (move < reach) continue;
    char why[320];
    std::snprintf(why, sizeof why,
                  "the particles' charge pulls on their surface with the pressure sigma^2/(2*Dielectric_cst) = %g "
                  "(sigma, the charge per area), which moves the fluid there by %g in a step, past the reach %g of "
                  "their profile",
                  pressure, move, reach);
    invalid_product({{"Surface_charge", Surface_charge[i], 2.0}, {"Dielectric_cst", Dielectric_cst, -1.0},
                     {"RHO", RHO, -1.0}, {"A", A, -4.0}, {"DX", DX, -5.0}},
                    why, 2.0);
  }
}

// The largest squared wave number the 2/3 rule keeps: |k| below TRN along every axis.
double kept_k2_max() {
  const double kx = (TRN_X - 1) * WAVE_X, ky = (TRN_Y - 1) * WAVE_Y, kz = (TRN_Z - 1) * WAVE_Z;
  return kx * kx + ky * ky + kz * kz;
}

std::string times(std::initializer_list<double> values) {
  std::string text;
  for (double v : values) {
    if (!text.empty()) text += '*';
    text += input_io::written(v);
  }
  return text;
}

// An electrolyte's fluid and ions advance by explicit Euler steps: a mode that decays at rate r
// is multiplied by 1 - r*delta_t each step, which grows without end once r*delta_t exceeds 2.
// The fastest are the viscous decay NU*k^2 and the ions' diffusion kBT*G*k^2 at the largest kept
// wave number, and the relaxation of the counterions' charge, G*(z*e)^2*c/Dielectric_cst, whatever
// the particles do. (With salt that rate, kBT*G/Debye_length^2, stays below the diffusion's at the
// finest mode, as the Debye length is at least half a grid spacing.)
void check_explicit_steps() {
  if (SW_EQ != 3) return;
  const double k2 = kept_k2_max();
  const Factor dx2{"DX", DX, -2.0};
  if (NU * k2 * DT > 2.0) {
    invalid_product({{"ETA", ETA}, {"RHO", RHO, -1.0}, dx2},
                    "the explicit fluid step of an electrolyte grows its finest modes: ETA/RHO*k_max^2*delta_t = " +
                        times({NU, k2, DT}) + " exceeds 2");
  }
  struct Species {
    const char* onsager;
    double g;
    const char* valency;
    double z;
  };
  std::vector<Species> species;
  if (N_spec == 1) {
    species.push_back({"Onsager_coeff_counterion", Onsager_coeff_counterion, "Valency_counterion", Valency_counterion});
  } else {
    species.push_back({"Onsager_coeff_positive_ion", Onsager_coeff_positive_ion, "Valency_positive_ion",
                       Valency_positive_ion});
    species.push_back({"Onsager_coeff_negative_ion", Onsager_coeff_negative_ion, "Valency_negative_ion",
                       Valency_negative_ion});
  }
  for (const Species& s : species) {
    if (kBT * s.g * k2 * DT > 2.0) {
      invalid_product({{s.onsager, s.g}, {"kBT", kBT}, dx2},
                      "the explicit ion step grows its finest modes: kBT*" + std::string(s.onsager) +
                          "*k_max^2*delta_t = " + times({kBT, s.g, k2, DT}) + " exceeds 2");
    }
  }
  if (N_spec == 1) {
    // The counterions that neutralise the particles, spread over the whole box (the fluid holds
    // them more densely still).
    double charge = 0.0;
    int largest = 0;
    for (int j = 0; j < Component_Number; ++j) {
      const double species_charge = Particle_Numbers[j] * Surface_charge[j];
      charge += species_charge;
      if (std::fabs(species_charge) > std::fabs(Particle_Numbers[largest] * Surface_charge[largest])) largest = j;
    }
    const double z = Valency_counterion, e = Elementary_charge;
    const double c = std::fabs(charge / z) * Ivolume;
    const double rate = Onsager_coeff_counterion * z * z * e * e * c / Dielectric_cst;
    if (rate * DT > 2.0) {
      invalid_product({{"Onsager_coeff_counterion", Onsager_coeff_counterion},
                       {"Valency_counterion", z},
                       {"Surface_charge", Component_Number > 0 ? Surface_charge[largest] : 0.0},
                       {"Dielectric_cst", Dielectric_cst, -1.0},
                       {"DX", DX, -3.0}},
                      "the explicit ion step can not follow the relaxation of the counterions' charge: "
                      "Onsager_coeff_counterion*(Valency_counterion*e)^2*c/Dielectric_cst*delta_t = " +
                          times({Onsager_coeff_counterion, z * e * z * e, c, 1.0 / Dielectric_cst, DT}) +
                          " exceeds 2 (c, the counterions per volume of the box)");
    }
  }
}

// The fluid volume a profile holds, 4*pi*(integral of Phi(r)*r^2), by the midpoint rule over the
// interface and the closed form inside it.
double profile_volume() {
  const double inner = std::max(RADIUS - HXI, 0.0), outer = RADIUS + HXI;
  double volume = 4.0 / 3.0 * kPi * inner * inner * inner;
  const int pieces = 4000;
  const double h = (outer - inner) / pieces;
  for (int i = 0; i < pieces; ++i) {
    const double r = inner + (i + 0.5) * h;
    volume += 4.0 * kPi * Phi(r, RADIUS) * r * r * h;
  }
  return volume;
}

// Refuses a particle too light for its profile's fluid, where share is that fluid's part over the
// sphere's own (it grows with the interface A_XI against the radius A) and the ratio refused is
// share/MASS_RATIO: MASS_RATIO is named when it lies the farther out of the two, else the farther
// out of A_XI and A.
[[noreturn]] void refuse_light_profile(double share, int light, const char* why) {
  if (std::fabs(std::log(share)) < std::fabs(std::log(MASS_RATIOS[light]))) {
    invalid_real("MASS_RATIO", MASS_RATIOS[light], why);
  }
  const Factor factors[] = {{"A_XI", A_XI, 3.0}, {"A", A, -3.0}};
  const Factor& named = farthest(std::begin(factors), std::end(factors));
  invalid_real(named.name, std::string(named.name) == "A_XI" ? A_XI : named.value, why);
}

// Each step a particle takes the momentum of the fluid in its profile that moves apart from it, and
// the fluid in the profile is then set to the particle's new velocity: an explicit exchange, which a
// particle lighter than the fluid its profile holds overshoots. Measured on the samples over radii
// of 0.3 to 3 cells and interfaces of 1 to 3 (rotation, shear and temperature on and off), the steps
// diverge once that fluid outweighs the particle 1.45 to 2.94 times; beyond 3 times no run went on.
// A radius of a fraction of DX holds less fluid in its whole profile than the one grid cell its
// centre meets holds alone (Phi(0)*DX^3): the grid does not resolve it, and that cell's fluid is
// what it exchanges momentum with there (A:0.3 with A_XI:2 diverges at a mass of 0.28 times that
// cell's fluid, runs at 0.42).
void check_particle_mass() {
  if (Particle_Number == 0 || Component_Number == 0) return;
  const int light = lightest_species();
  const double profile = profile_volume(), cell = Phi(0.0, RADIUS) * DX3;
  const bool resolved = profile >= cell;
  const double fluid = RHO * std::max(profile, cell);
  const double ratio = fluid / MASS[light];
  if (!(ratio > 3.0)) return;
  char why[400];
  std::snprintf(why, sizeof why,
                "a particle lighter than a third of the fluid its profile holds can not follow the fluid's pull: the "
                "fluid there weighs %g%s, %g times the particle's mass %g, and the steps diverge beyond 3 times",
                fluid, resolved ? "" : " in the one grid cell its centre meets (the grid does not resolve its radius)",
                ratio, MASS[light]);
  // A radius the grid does not resolve is named. Otherwise the ratio is the profile's fluid over the
  // sphere's own volume, divided by MASS_RATIO: that volume share grows with the interface A_XI
  // against the radius A (a thick interface on a small radius weighs as much as a light particle),
  // and the larger of the two shares is named.
  if (!resolved) invalid_real("A", A, why);
  refuse_light_profile(profile / (4.0 / 3.0 * kPi * RADIUS * RADIUS * RADIUS), light, why);
}

// With rotation on, a particle's spin is exchanged with the fluid in its profile explicitly: each
// step the particle takes the angular momentum of that fluid turning apart from it, and the fluid
// in each cell is then moved a share phi of the way to the particle's new spin. With m, per cell,
// RHO*DX^3*phi times the squared distance from the axis over the particle's moment of inertia, the
// particle's angular velocity omega and the fluid's Omega in each cell step as
//   omega' = omega + sum m*(Omega - omega),  Omega' = (1 - phi)*Omega + phi*omega'.
// Besides the rigid turn (factor 1), a growth factor lambda of this update solves
//   lambda - 1 + sum m = lambda * sum m*phi/(lambda - 1 + phi),
// whose difference of sides grows with lambda below 0 and so crosses 0 there once: below -1 exactly
// when sum m*(1 - phi)/(2 - phi) exceeds 1. The spin then flips and grows by |lambda| each step
// from round-off. Only the interface counts (where phi is 1 the fluid follows in one step), so a
// thick interface on a light particle is what fails. On radii of a few cells the sum varies with
// where the centre sits: it is taken with the centre on a grid point, a face, an edge and the
// corner of a cell, about each axis, and the largest kept. Measured on the sample without flow
// (gravity, or tiny thermal kicks, seed it; radii 0.5 to 4 cells, A_XI 2 to 6, MASS_RATIO 0.5 to 4;
// delta_t 0.01 to 0.1, ETA 0.2 to 5 and RHO 0.5 to 2 leave the line in place): every run whose
// particles sat where the sum exceeds 1.02 diverged (1.02 at step 272, 1.13 within about 200 steps),
// the spin growing by about the factor derived (5.2 measured, 4.6 derived, at A_XI:6, A:2,
// MASS_RATIO:2); from 0.99 down, and a few at 1.00 to 1.015, they ran their 400 to 1000 steps.
// Returns the largest sum's moment, RHO*DX^3*sum phi*(1 - phi)/(2 - phi)*(distance from the axis)^2.
double interface_spin_moment() {
  const double inner = std::max(RADIUS - HXI, 0.0), outer = RADIUS + HXI;
  const int m = static_cast<int>(std::ceil(outer / DX)) + 1;
  const double centres[4][3] = {{0.0, 0.0, 0.0}, {0.5, 0.0, 0.0}, {0.5, 0.5, 0.0}, {0.5, 0.5, 0.5}};
  double largest = 0.0;
  for (const auto& c : centres) {
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = -m; i <= m; ++i) {
      const double x = (i - c[0]) * DX;
      for (int j = -m; j <= m; ++j) {
        const double y = (j - c[1]) * DX;
        const double rho2 = x * x + y * y;
        if (!(rho2 < outer * outer)) continue;
        // The cells of the column within the interface: those inside the inner sphere are passed over.
        const double out_z = std::sqrt(outer * outer - rho2) / DX;
        const double in_z = rho2 < inner * inner ? std::sqrt(inner * inner - rho2) / DX : -1.0;
        const int first = static_cast<int>(std::ceil(c[2] - out_z)), last = static_cast<int>(std::floor(c[2] + out_z));
        const int gap_first = static_cast<int>(std::floor(c[2] - in_z)) + 2;
        const int gap_last = static_cast<int>(std::ceil(c[2] + in_z)) - 2;
        for (int k = first; k <= last; ++k) {
          if (k == gap_first && gap_first <= gap_last) k = gap_last + 1;
          const double z = (k - c[2]) * DX;
          const double r = std::sqrt(rho2 + z * z);
          if (!(r > inner && r < outer)) continue;
          const double w = Phi(r, RADIUS);
          const double g = w * (1.0 - w) / (2.0 - w);
          sum[0] += g * (y * y + z * z);
          sum[1] += g * (x * x + z * z);
          sum[2] += g * rho2;
        }
      }
    }
    largest = std::max({largest, sum[0], sum[1], sum[2]});
  }
  return largest * RHO * DX3;
}

void check_particle_spin() {
  if (!ROTATION || Particle_Number == 0 || Component_Number == 0) return;
  const int light = lightest_species();
  const double fluid = interface_spin_moment();
  const double ratio = fluid / MOI[light];
  if (!(ratio > 1.0)) return;
  char why[400];
  std::snprintf(why, sizeof why,
                "the particle's spin, exchanged each step with the fluid in its profile's interface, flips and "
                "grows: that fluid's moment, weighted phi*(1-phi)/(2-phi), is %g, %g times the particle's moment of "
                "inertia %g, and the steps diverge beyond 1 time",
                fluid, ratio, MOI[light]);
  // Named as for the mass, from the weighted moment over the sphere's own.
  refuse_light_profile(fluid / (RHO * 8.0 / 15.0 * kPi * std::pow(RADIUS, 5)), light, why);
}

// The radial force between two bonded beads at distance r: the Lennard-Jones push within its
// cut-off and the FENE pull K*r/(1 - r^2/R0^2), K = 30*EPSILON/SIGMA^2, R0 = 1.5*SIGMA.
double bond_force(double r) {
  const double R0 = 1.5 * SIGMA;
  double f = -30.0 * EPSILON / (SIGMA * SIGMA) * r / (1.0 - r * r / (R0 * R0));
  if (r < A_R_cutoff * LJ_dia) f += Lennard_Jones_f(r, LJ_dia) * r;
  return f;
}

// The beads of a chain rest where the FENE pull of their bond meets the Lennard-Jones push, and
// oscillate about it with the bond's stiffness k = -dF/dr there, fastest in the mode where each
// bead moves against its neighbours: omega^2 = 4k/mass (2k/mass for chains of two beads). An
// explicit step follows an oscillation only while omega*delta_t stays below 2; beyond it each step
// grows the oscillation. (Measured on the chain samples, with the fluid's drag: runs diverge from
// omega*delta_t of 1.1 to 1.7 on.) Bond stiffness and the time step scale as EPSILON, 1/mass and
// delta_t^2.
// The rest length of a bond, where the force falls from a push to a pull between the closest
// approach and R0 (0 when it does not).
double bond_rest_length() {
  const double R0 = 1.5 * SIGMA;
  double push = 1e-3 * SIGMA, pull = R0 * (1.0 - 1e-12);
  if (!(bond_force(push) > 0.0) || !(bond_force(pull) < 0.0)) return 0.0;
  for (int i = 0; i < 200 && pull - push > 1e-12 * SIGMA; ++i) {
    const double mid = 0.5 * (push + pull);
    (bond_force(mid) > 0.0 ? push : pull) = mid;
  }
  return 0.5 * (push + pull);
}

void check_bonds() {
  if (SW_PT != 1 || Particle_Number == 0 || Component_Number == 0 || !(SIGMA > 0.0)) return;
  const double rest = bond_rest_length(), h = 1e-6 * SIGMA;
  if (!(rest > 0.0)) return;
  const double k = -(bond_force(rest + h) - bond_force(rest - h)) / (2.0 * h);
  for (int i = 0; i < Component_Number; ++i) {
    if (Beads_Numbers[i] < 2 || Particle_Numbers[i] == 0) continue;
    const double modes = Beads_Numbers[i] == 2 ? 2.0 : 4.0;
    const double omega = std::sqrt(modes * k / MASS[i]);
    if (!(omega * DT > 2.0)) continue;
    char why[400];
    std::snprintf(why, sizeof why,
                  "the bonds of a chain, of stiffness %g at their rest length %g, swing its beads at omega = "
                  "sqrt(%g*stiffness/mass) = %g: an explicit step can not follow them, omega*delta_t = %g exceeds 2",
                  k, rest, modes, omega, omega * DT);
    invalid_product({{"EPSILON", EPSILON, 0.5}, {"MASS_RATIO", MASS_RATIOS[i], -0.5}, {"RHO", RHO, -0.5}}, why);
  }
}

// The largest eigenvalue of the symmetric n x n matrix a, by Jacobi rotations.
double largest_eigenvalue(std::vector<double> a, int n) {
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0.0, diagonal = 0.0;
    for (int i = 0; i < n; ++i) {
      diagonal += a[i * n + i] * a[i * n + i];
      for (int j = i + 1; j < n; ++j) off += a[i * n + j] * a[i * n + j];
    }
    if (!(off > 1e-28 * diagonal)) break;
    for (int p = 0; p < n; ++p) {
      for (int q = p + 1; q < n; ++q) {
        const double apq = a[p * n + q];
        if (apq == 0.0) continue;
        const double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double kp = a[k * n + p], kq = a[k * n + q];
          a[k * n + p] = c * kp - s * kq;
          a[k * n + q] = s * kp + c * kq;
        }
        for (int k = 0; k < n; ++k) {
          const double pk = a[p * n + k], qk = a[q * n + k];
          a[p * n + k] = c * pk - s * qk;
          a[q * n + k] = s * pk + c * qk;
        }
      }
    }
  }
  double largest = a[0];
  for (int i = 1; i < n; ++i) largest = std::max(largest, a[i * n + i]);
  return largest;
}

// Particles whose profiles overlap exchange their spins through the fluid they share: the fluid in
// a cell moves the share phi_p of the way to each particle's turn omega_p x r_p (all of it, each in
// proportion, where the shares add past 1), and each particle takes the turning apart of the fluid
// in its whole profile. At the growth factor -1 of this coupled update the spins solve
//   (K - 2)*omega = 0,  K_pq = RHO*DX^3/MOI * sum over cells of w_pq*A_p^T*A_q,
// A_p the turn omega -> omega x r_p, w_pp = phi_p*(1 - phi_p/D), w_pq = -phi_p*phi_q/D and D = 2 - Phi
// (Phi = sum phi) or Phi where the shares pass 1; one particle alone gives back the sum of the spin
// check. The spins of neighbours turning against each other meet in the shared fluid at the same
// speed, so the largest eigenvalue of K/2 grows with each neighbour. Returns it for `count`
// particles in a row `spacing` apart, the first centre on a grid point, a face, an edge and the
// corner of a cell, the largest kept.
double row_spin_ratio(int count, double spacing, double moi) {
  const double inner = std::max(RADIUS - HXI, 0.0), outer = RADIUS + HXI;
  const double offsets[4][3] = {{0.0, 0.0, 0.0}, {0.5, 0.0, 0.0}, {0.5, 0.5, 0.0}, {0.5, 0.5, 0.5}};
  const int n = 3 * count, m = static_cast<int>(std::ceil(outer / DX)) + 1;
  const int last_x = static_cast<int>(std::ceil((count - 1) * spacing / DX)) + m;
  double largest = 0.0;
  std::vector<double> phi(count), k_matrix(static_cast<std::size_t>(n) * n);
  std::vector<std::array<double, 3>> arm(count);
  for (const auto& o : offsets) {
    std::fill(k_matrix.begin(), k_matrix.end(), 0.0);
    for (int i = -m; i <= last_x; ++i) {
      for (int j = -m; j <= m; ++j) {
        const double y = (j - o[1]) * DX;
        // The particles whose reach the column meets; one alone adds nothing where its profile is 1.
        int met = 0, only = -1;
        for (int p = 0; p < count; ++p) {
          const double x = (i - o[0]) * DX - p * spacing;
          if (x * x + y * y < outer * outer) {
            ++met;
            only = p;
          }
        }
        if (met == 0) continue;
        double gap_first = 1.0, gap_last = 0.0;
        if (met == 1) {
          const double x = (i - o[0]) * DX - only * spacing, rho2 = x * x + y * y;
          if (rho2 < inner * inner) {
            const double in_z = std::sqrt(inner * inner - rho2) / DX;
            gap_first = std::floor(o[2] - in_z) + 2;
            gap_last = std::ceil(o[2] + in_z) - 2;
          }
        }
        for (int k = -m; k <= m; ++k) {
          if (k == gap_first && gap_first <= gap_last) k = static_cast<int>(gap_last) + 1;
          double sum = 0.0;
          for (int p = 0; p < count; ++p) {
            arm[p] = {(i - o[0]) * DX - p * spacing, y, (k - o[2]) * DX};
            const double r = std::sqrt(arm[p][0] * arm[p][0] + arm[p][1] * arm[p][1] + arm[p][2] * arm[p][2]);
            phi[p] = r < outer ? Phi(r, RADIUS) : 0.0;
            sum += phi[p];
          }
          if (!(sum > 0.0)) continue;
          const double d = sum <= 1.0 ? 2.0 - sum : sum;
          for (int p = 0; p < count; ++p) {
            if (phi[p] == 0.0) continue;
            for (int q = 0; q < count; ++q) {
              if (phi[q] == 0.0) continue;
              const double w = p == q ? phi[p] * (1.0 - phi[p] / d) : -phi[p] * phi[q] / d;
              if (w == 0.0) continue;
              // A_p^T*A_q = (r_p.r_q)*1 - r_q*r_p^T for the turns omega x r.
              const auto& a = arm[p];
              const auto& b = arm[q];
              const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
              for (int u = 0; u < 3; ++u) {
                for (int v = 0; v < 3; ++v) {
                  k_matrix[static_cast<std::size_t>(3 * p + u) * n + 3 * q + v] += w * ((u == v ? dot : 0.0) - b[u] * a[v]);
                }
              }
            }
          }
        }
      }
    }
    largest = std::max(largest, largest_eigenvalue(k_matrix, n));
  }
  return largest * RHO * DX3 / moi / 2.0;
}

// With rotation on, a run of more than one particle can bring two to contact, a Lennard-Jones
// diameter apart, and the beads of a chain sit at their bonds' rest length: the spins they exchange
// through the fluid they share flip and grow below the line of one particle alone. Measured on two
// spheres placed at contact (A:2, MASS_RATIO 2: 1.02 at contact, 0.99 alone, diverges within 550
// steps; 1.00 runs 1000), on 54 spheres on a body-centred lattice (the ratio of that whole lattice
// 0.947 runs 1000 steps, 0.988 diverges at step 223) and on the chain sample (4 beads: 0.977 runs
// 2000 steps, 0.992 diverges at step 1779, 1.007 at 736): refused above 0.98. Chains are taken 8
// beads long at most, the ratio hardly growing past that.
void check_neighbour_spin() {
  if (!ROTATION || Particle_Number < 2 || Component_Number == 0) return;
  const int light = lightest_species();
  double ratio = row_spin_ratio(2, LJ_dia, MOI[light]);
  const char* which = "two particles at contact, a Lennard-Jones diameter apart,";
  int beads = 0;
  if (SW_PT == 1) {
    for (int i = 0; i < Component_Number; ++i) {
      if (Particle_Numbers[i] > 0) beads = std::max(beads, std::min(Beads_Numbers[i], 8));
    }
    const double rest = SIGMA > 0.0 ? bond_rest_length() : 0.0;
    if (beads >= 2 && rest > 0.0) {
      const double chain = row_spin_ratio(beads, rest, MOI[light]);
      if (chain > ratio) {
        ratio = chain;
        which = "the beads of a chain at their bonds' rest length";
      }
    }
  }
  if (!(ratio > 0.98)) return;
  char shown[32];
  std::snprintf(shown, sizeof shown, "%g", ratio);
  const std::string why = std::string("the spins of neighbouring particles, exchanged each step through the fluid "
                                      "their profiles share, flip and grow: for ") +
                          which + " the coupled exchange's ratio, weighted as for one particle, is " + shown +
                          ", above 0.98, where the steps diverge";
  refuse_light_profile(ratio * MASS_RATIOS[light], light, why.c_str());
}

// The surface charge of an electrolyte run is laid on the grid cells within XI/2 of each particle's
// surface. Along a row of grid points the distances to a particle's centre step by at most DX, so a
// shell thicker than DX holds cells wherever the particle sits (one DX thick misses them only at
// exact alignments); a thinner one may hold none (one of a small fraction of DX as good as always,
// once the particles move), and its charge could not be placed.
void check_charge_shell() {
  if (SW_EQ != 3 || Particle_Number == 0 || A_XI >= 1.0) return;
  invalid_real("A_XI", A_XI,
               "the surface-charge shell, A_XI*DX thick, must be at least one grid spacing thick to hold grid cells "
               "wherever a particle sits");
}

// Two of the user's particles whose Lennard-Jones push would carry one of them farther in the first
// step than the distance between them (or that lie at one point) overlap beyond what the steps can
// resolve: the run would fling them apart and diverge. Pairs are looked for among the particles of
// neighbouring cells of the interaction range.
void check_user_pairs(const std::vector<double>& x) {
  if (A_R_cutoff <= 0.0 || Particle_Number < 2) return;
  const double reach = A_R_cutoff * LJ_dia;
  const double lightest = MASS[lightest_species()];
  int cells[3];
  for (int d = 0; d < 3; ++d) cells[d] = std::max(1, static_cast<int>(L_particle[d] / reach));
  const auto cell_of = [&](int n, int d) {
    return std::min(cells[d] - 1, static_cast<int>(x[3 * static_cast<std::size_t>(n) + d] / L_particle[d] * cells[d]));
  };
  std::vector<std::vector<int>> members(static_cast<std::size_t>(cells[0]) * cells[1] * cells[2]);
  const auto index = [&](int cx, int cy, int cz) {
    return (static_cast<std::size_t>(cx) * cells[1] + cy) * cells[2] + cz;
  };
  for (int n = 0; n < Particle_Number; ++n) members[index(cell_of(n, 0), cell_of(n, 1), cell_of(n, 2))].push_back(n);
  const std::string list = "switch.INIT_distribution.user_specify.Particles";
  for (int a = 0; a < Particle_Number; ++a) {
    const int home[3] = {cell_of(a, 0), cell_of(a, 1), cell_of(a, 2)};
    std::vector<std::size_t> seen;
    for (int ox = -1; ox <= 1; ++ox) {
      for (int oy = -1; oy <= 1; ++oy) {
        for (int oz = -1; oz <= 1; ++oz) {
          const int o[3] = {ox, oy, oz};
          int c[3];
          for (int d = 0; d < 3; ++d) c[d] = (home[d] + o[d] + cells[d]) % cells[d];
          const std::size_t cell = index(c[0], c[1], c[2]);
          if (std::find(seen.begin(), seen.end(), cell) != seen.end()) continue;
          seen.push_back(cell);
          for (int b : members[cell]) {
            if (b <= a) continue;
            double r = 0.0, r12[3];
            Distance0(&x[3 * static_cast<std::size_t>(a)], &x[3 * static_cast<std::size_t>(b)], r, r12);
            if (!(r < reach)) continue;
            const double move = r > 0.0 ? Lennard_Jones_f(r, LJ_dia) * r * DT * DT / lightest : HUGE_VAL;
            if (move < r) continue;
            const double* xb = &x[3 * static_cast<std::size_t>(b)];
            char line[480];
            std::snprintf(line, sizeof line,
                          "invalid %s[%d].R: {%s %s %s} (%g from Particles[%d]: particles that close overlap, the "
                          "Lennard-Jones push carrying one %g in the first step)\n",
                          list.c_str(), b, input_io::written(xb[0]).c_str(), input_io::written(xb[1]).c_str(),
                          input_io::written(xb[2]).c_str(), r, a, move);
            input_io::invalid(line);
          }
        }
      }
    }
  }
}

// The user's placement gives every particle its position and velocity, inside the box; a list
// that falls short is refused before anything is placed. A resumed run places nothing.
void check_user_placement() {
  if (RESUMED == 1 || DISTRIBUTION != 5 || Particle_Number == 0 || ufin == nullptr) return;
  const std::string list = "switch.INIT_distribution.user_specify.Particles[]";
  const unsigned given = ufin->size(list);
  char why[128];
  std::snprintf(why, sizeof why, "object_type places %d particle%s", Particle_Number, Particle_Number == 1 ? "" : "s");
  if (given < static_cast<unsigned>(Particle_Number)) {
    std::fprintf(stderr, "invalid %s: %u entr%s (%s)\n", list.c_str(), given, given == 1 ? "y" : "ies", why);
    std::exit(1);
  }
  static const char* const kMembers[6] = {"R.x", "R.y", "R.z", "v.x", "v.y", "v.z"};
  std::vector<double> positions(3 * static_cast<std::size_t>(Particle_Number));
  for (int j = 0; j < Particle_Number; ++j) {
    const Location entry{"switch.INIT_distribution.user_specify.Particles[" + std::to_string(j) + "]"};
    for (int m = 0; m < 6; ++m) {
      const Location at = entry.sub(kMembers[m]);
      float probe = 0.0f;
      double value = 0.0;
      if (!ufin->get(at, probe) || !ufin->get(at, value)) {
        std::fprintf(stderr, "invalid %s: no value (%s)\n", at.str().c_str(), why);
        std::exit(1);
      }
      if (!std::isfinite(value)) invalid_real(at.str(), value, "not a finite number");
      if (m < 3 && !(value >= 0.0 && value < L_particle[m])) {
        char box[64];
        std::snprintf(box, sizeof box, "a position lies in the box [0, %g)", L_particle[m]);
        invalid_real(at.str(), value, box);
      }
      if (m < 3) positions[3 * static_cast<std::size_t>(j) + m] = value;
    }
  }
  check_user_pairs(positions);
}

}  // namespace

void Check_user_list() {
  if (ufin == nullptr) return;
  long placed = 0;
  if (RESUMED == 0 && DISTRIBUTION == 5) {
    for (int i = 0; i < Component_Number; ++i) placed += Particle_Numbers[i];
  }
  static const char* const kMembers[6] = {"R.x", "R.y", "R.z", "v.x", "v.y", "v.z"};
  const std::string list = "switch.INIT_distribution.user_specify.Particles";
  const unsigned given = ufin->writtenSize(list + "[]");
  // The entries that every member's row reads whole hold all six numbers: only those after the
  // shortest row are looked at one by one.
  unsigned whole = given;
  std::vector<double> row;
  for (int m = 0; m < 6 && whole > 0; ++m) {
    ufin->getDoubleRow(Location{list + "[0]"}.sub(kMembers[m]), row);
    whole = std::min(whole, static_cast<unsigned>(row.size()));
  }
  for (unsigned j = std::max(whole, static_cast<unsigned>(std::min<long>(placed, given))); j < given; ++j) {
    const Location entry{list + "[" + std::to_string(j) + "]"};
    int held = 0, first_missing = -1;
    for (int m = 0; m < 6; ++m) {
      float probe = 0.0f;  // asks quietly
      if (ufin->get(entry.sub(kMembers[m]), probe)) {
        ++held;
      } else if (first_missing < 0) {
        first_missing = m;
      }
    }
    if (held == 6) continue;
    if (held == 0) {
      std::fprintf(stderr, "invalid %s: no value (written emptied, {})\n", entry.str().c_str());
    } else {
      std::fprintf(stderr, "invalid %s: no value (an entry of the list gives all six numbers)\n",
                   entry.sub(kMembers[first_missing]).str().c_str());
    }
    std::exit(1);
  }
}

namespace {

// The bytes of `fields` grid fields of NX*NY*NZ_ doubles.
double field_bytes(double fields) { return fields * static_cast<double>(NX) * NY * NZ_ * sizeof(double); }

// The grid fields the run maps: the vorticity (2), velocity and work fields (3+3+3), the particle
// force (3), the profile, momentum, work and force fields (4), the wave numbers (2, and 3 int
// fields) and the fluid solver's (8); flow runs add 3, electrolytes the surface normals (3) and two
// per ion species. The transform plans and tables made after this check take up to about one field
// more.
double mapped_fields() { return 2 + 9 + 3 + 4 + 2 + 1.5 + 8 + (SW_EQ == 3 ? 3 + 2.0 * N_spec : 3) + 1; }

// The fields every run writes, and so holds in memory: the vorticity (2), the velocities of the
// fluid and of the particles (3+3), the particle force (3), the profile (1), the wave numbers (2)
// and the fluid solver's nonlinear term (2); electrolytes two per ion species.
double written_fields() { return 16 + (SW_EQ == 3 ? 2.0 * N_spec : 0); }

// A new run's restart file, once saved, holds a copy of the saved grids in the data file's store:
// the vorticity (2), one concentration per ion species and, under oscillatory shear, the momentum
// density. It is made at the end of the run, on top of the fields; a resumed run's store holds it
// from the start, in the address space already taken.
double saved_copy_fields() {
  if (RESUMED == 1 || SW_ZEL != 1) return 0.0;
  return 2 + N_spec + (SW_EQ == 1 && Shear_AC == 1 ? static_cast<double>(NZ) / NZ_ : 0.0);
}

std::string gigabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g GB", bytes / 1e9);
  return text;
}

// The address space the process already takes, or 0 when it can not be told.
double address_space_used() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0.0;
  unsigned long pages = 0;
  const bool read = std::fscanf(statm, "%lu", &pages) == 1;
  std::fclose(statm);
  return read ? static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0.0;
}

// A mesh whose fields the machine can not hold is refused before anything is allocated, rather
// than failing an allocation (or swapping) after minutes of start-up. Tables that scale with the
// particles, and the data files' copies of the saved state, come on top of the fields.
void check_memory() {
  std::string why;
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  const double physical = pages > 0 && page > 0 ? static_cast<double>(pages) * static_cast<double>(page) : 0.0;
  const double written = field_bytes(written_fields() + saved_copy_fields());
  if (physical > 0.0 && written > physical) {
    why = "needs at least " + gigabytes(written) + " of memory for the run's fields, more than the " +
          gigabytes(physical) + " of physical memory";
  }
  struct rlimit as {};
  if (why.empty() && getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    const double mapped = field_bytes(mapped_fields() + saved_copy_fields());
    const double room = std::max(static_cast<double>(as.rlim_cur) - address_space_used(), 0.0);
    if (mapped > room) {
      why = "needs " + gigabytes(mapped) + " of address space for the run's fields, more than the " +
            gigabytes(room) + " the address-space limit of " + gigabytes(static_cast<double>(as.rlim_cur)) +
            " leaves";
    }
  }
  if (why.empty()) return;
  char line[320];
  std::snprintf(line, sizeof line, "invalid NPX+NPY+NPZ: %d (the %dx%dx%d mesh %s)\n",
                static_cast<int>(std::lround(std::log2(static_cast<double>(NX) * NY * NZ))), NX, NY, NZ, why.c_str());
  input_io::invalid(line);
}

}  // namespace

// A quantity derived from the inputs `factors` (each raised to its power) that a double cannot hold
// (or that is 0 where its inverse is used) ends the run naming the input that takes the product
// farthest out, with what was derived.
void in_range(double derived, const char* what, std::initializer_list<Factor> factors) {
  if (std::isfinite(derived) && derived > 0.0 && std::isfinite(1.0 / derived)) return;
  const Factor& named = farthest(factors.begin(), factors.end());
  const std::string why = "what the run derives from it, " + std::string(what) + ", lies beyond the range of a double";
  invalid_real(named.name, named.value, why.c_str());
}

void Check_derived_parameters() {
  const Factor dx{"DX", DX, 1.0}, rho{"RHO", RHO, 1.0}, a{"A", A, 1.0};
  in_range(DX3, "the cell volume DX^3", {dx});
  in_range(Ivolume, "the inverse box volume", {dx});
  in_range(IRHO, "1/RHO", {{"RHO", RHO, -1.0}});
  in_range(NU, "the kinematic viscosity ETA/RHO", {{"ETA", ETA, 1.0}, {"RHO", RHO, -1.0}});
  in_range(RADIUS * RADIUS * RADIUS * RADIUS * RADIUS, "the particle radius A*DX to the fifth power", {a, dx});
  in_range(XI, "the interface thickness A_XI*DX", {{"A_XI", A_XI, 1.0}, dx});
  // The fluid's mass in a particle's volume and its moment of inertia, and what the density ratio
  // makes of them.
  const double fluid_mass = RHO * 4.0 / 3.0 * kPi * RADIUS * RADIUS * RADIUS;
  const Factor a3{"A", A, 3.0}, dx3{"DX", DX, 3.0}, a5{"A", A, 5.0}, dx5{"DX", DX, 5.0};
  in_range(fluid_mass, "the fluid mass RHO*(A*DX)^3 in a particle's volume", {rho, a3, dx3});
  in_range(fluid_mass * 0.4 * RADIUS * RADIUS, "its moment of inertia", {rho, a5, dx5});
  for (int i = 0; i < Component_Number; ++i) {
    const Factor ratio{"MASS_RATIO", MASS_RATIOS[i], 1.0};
    in_range(MASS[i], "the particle mass MASS_RATIO*RHO*(A*DX)^3", {ratio, rho, a3, dx3});
    in_range(MOI[i], "the particle moment of inertia", {ratio, rho, a5, dx5});
  }
  if (!(std::isfinite(DT) && DT > 0.0)) invalid_real("delta_t", DT, "the time step must be a positive finite number");
  if ((SW_EQ == 1 || SW_EQ == 2) && !(std::fabs(Shear_rate) * DT < 1.0)) {
    invalid_product({{"Shear_rate", Shear_rate}}, "the strain per step |Shear_rate|*delta_t = " +
                    input_io::written(std::fabs(Shear_rate)) + "*" + input_io::written(DT) + " must be below 1");
  }
  // On the rectangular grid the fluid carries the imposed flow itself, up to Shear_rate*LY/4 at a
  // quarter of the box: explicit advection can not follow a flow that crosses a grid cell per step.
  if (SW_EQ == 1 && !(std::fabs(Shear_rate) * LY / 4.0 * DT < DX)) {
    invalid_product({{"Shear_rate", Shear_rate}},
                    "the imposed flow, up to |Shear_rate|*LY/4, crosses a grid cell DX per step: |Shear_rate|*LY/4*"
                    "delta_t/DX = " + times({std::fabs(Shear_rate), LY / 4.0, DT, 1.0 / DX}) + " is not below 1");
  }
  if (SW_EQ == 1 && Shear_AC == 1 && std::fabs(Shear_frequency) * DT > kPi) {
    invalid_product({{"Frequency", Shear_frequency}}, "the time step cannot follow the oscillation: |Frequency|*delta_t = " +
                    input_io::written(std::fabs(Shear_frequency)) + "*" + input_io::written(DT) + " above pi");
  }
  if (SW_EQ == 3 && External_field == 1) {
    if (AC == 1 && std::fabs(Frequency) * DT > 0.5) {
      invalid_product({{"Frequency", Frequency}}, "the time step cannot follow the oscillation: |Frequency|*delta_t = " +
                      input_io::written(std::fabs(Frequency)) + "*" + input_io::written(DT) + " above 1/2");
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
  check_time_step();
  check_thermal_kicks();
  check_charge_shell();
  check_explicit_steps();
  check_particle_mass();
  check_bonds();
  check_steady_forces();
  check_surface_pressure();
  check_user_placement();
  check_memory();
  // After the memory check: the box, and so the profile walked here, fits in memory.
  check_particle_spin();
  check_neighbour_spin();
}

void Check_placed_particles(Particle* particles) {
  if (Particle_Number <= 0) return;
  std::vector<Particle> probe(particles, particles + Particle_Number);
  for (Particle& q : probe) {
    for (int d = 0; d < 3; ++d) q.fr[d] = 0.0;
  }
  Gather_particle_forces(probe.data(), SW_EQ == 2);
  const double reach = RADIUS + HXI;
  int worst = -1;
  double farthest_move = 0.0;
  for (int n = 0; n < Particle_Number; ++n) {
    const Particle& q = probe[static_cast<std::size_t>(n)];
    const double f = std::sqrt(q.fr[0] * q.fr[0] + q.fr[1] * q.fr[1] + q.fr[2] * q.fr[2]);
    const double move = f * DT * DT / MASS[q.species];
    if (!(move < farthest_move) && (worst < 0 || move > farthest_move || !std::isfinite(move))) {
      worst = n;
      farthest_move = move;
    }
  }
  if (worst < 0 || farthest_move < reach) return;
  const int species = probe[static_cast<std::size_t>(worst)].species;
  char why[320];
  std::snprintf(why, sizeof why,
                "the Lennard-Jones, gravity and bond forces on the particles as placed push particle %d by %g in "
                "the first step, past the reach %g of its profile",
                worst, farthest_move, reach);
  // Forces of a strength EPSILON over lengths of DX move a mass of RHO*DX^3 by EPSILON*delta_t^2/(RHO*DX^4),
  // against a reach of DX.
  invalid_product({{"EPSILON", EPSILON}, {"MASS_RATIO", MASS_RATIOS[species], -1.0}, {"RHO", RHO, -1.0},
                   {"DX", DX, -5.0}},
                  why, 2.0);
}