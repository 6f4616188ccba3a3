// Particle integrators and bead-chain bonds. Positions: Euler x += dt*v on the first step, then
// Adams-Bashforth x += dt/2*(3v - v_old); velocities take the hydrodynamic force with a full Euler
// step, the fv slot with Adams-Bashforth weights and fr with the trapezoidal mean of two steps.
#include "engine/integrators.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/check.h"
#include "engine/fields.h"
#include "engine/forces.h"

double* dev_shear_stress_lj = &dev_shear_stress;

namespace {

inline int Sign_of(double q) { return (q > 0) - (q < 0); }

// Brings q into [0, Lb) whatever its distance below 0 (the Lees-Edwards shift of a tall box can move a
// particle further than one box length in x).
inline double Wrap_positive(double q, double Lb) {
  double t = std::fmod(q + Lb, Lb);
  if (t < 0) {
    t += Lb;
    if (t >= Lb) t = 0.0;
  }
  return t;
}

const char kAxisName[3] = {'x', 'y', 'z'};

// A particle quantity that left the finite range ends the run as a diverged one, naming it.
[[noreturn]] void Particle_diverged(const char* what, int n, int d) {
  char text[96];
  std::snprintf(text, sizeof text, "the %s particle %d is no longer finite in %c", what, n, kAxisName[d]);
  engine_diverged(text);
}

// A particle that moves farther in one step than the box's longest side has run away (a flow that
// the steps follow carries it less far: the strain of a step stays below 1): the run ends there,
// as it does for a non-finite move.
void Check_step(double step, int n, int d) {
  const double longest = std::max({L_particle[0], L_particle[1], L_particle[2]});
  if (std::fabs(step) < longest) return;
  if (!std::isfinite(step)) Particle_diverged("position of", n, d);
  char text[128];
  std::snprintf(text, sizeof text, "particle %d moved %g in %c in one step, more than the box's longest side %g", n,
                step, kAxisName[d], longest);
  engine_diverged(text);
}

void Check_in_box(const Particle* p, int n) {
  for (int d = 0; d < 3; d++) {
    ENGINE_ASSERT(p[n].x[d] >= 0);
    ENGINE_ASSERT(p[n].x[d] < L[d]);
  }
}

// x += displacement, wrapped per axis into the periodic box.
template <class Displacement>
void Position_update(Particle* p, Displacement&& displacement) {
  for (int n = 0; n < Particle_Number; n++) {
    for (int d = 0; d < 3; d++) {
      const double step = displacement(p[n], d);
      Check_step(step, n, d);
      p[n].x[d] += step;
      p[n].x[d] = Wrap_positive(p[n].x[d], L_particle[d]);
      ENGINE_ASSERT(p[n].x[d] >= 0);
      ENGINE_ASSERT(p[n].x[d] < L[d]);
    }
  }
}

// Oblique grid: a particle leaving through a y face re-enters as its Lees-Edwards image, shifted by
// degree_oblique*Ly in x and carrying the image's velocity.
template <class Displacement>
void Position_update_OBL(Particle* p, Displacement&& displacement) {
  const double Lx = L_particle[0], Ly = L_particle[1], Lz = L_particle[2];
  for (int n = 0; n < Particle_Number; n++) {
    Particle& pn = p[n];
    for (int d = 0; d < 3; d++) pn.x_previous[d] = pn.x[d];
    double step[3];
    for (int d = 0; d < 3; d++) {
      step[d] = displacement(pn, d);
      Check_step(step[d], n, d);
    }
    for (int d = 0; d < 3; d++) pn.x[d] += step[d];
    const double y_before = pn.x[1];
    pn.x[1] = Wrap_positive(pn.x[1], Ly);
    // The wrap moves y by whole box lengths or (up to rounding) not at all: the number of lengths,
    // not the sign of a rounding residue, says how often a y face was crossed (once at most unless
    // the box is flatter in y than the move).
    const int s = Nint_half_away((y_before - pn.x[1]) / Ly);
    pn.x[0] -= s * degree_oblique * Ly;
    pn.v[0] -= s * Shear_rate_eff * Ly;
    pn.v_old[0] -= s * Shear_rate_eff * Ly;
    pn.x[0] = Wrap_positive(pn.x[0], Lx);
    pn.x[2] = Wrap_positive(pn.x[2], Lz);
    Check_in_box(p, n);
  }
}

// Lennard-Jones, gravity and chain-bond forces of the step, added to fr. On the oblique grid the
// returned value is the step's shear stress (Lennard-Jones and bonds) per volume.
double Gather_forces(Particle* p, bool oblique) {
  double stress = 0.0;
  if (LJ_truncate >= 0) {
    if (oblique) {
      stress += Calc_f_Lennard_Jones_shear_cap_primitive(p, Distance0_OBL, DBL_MAX);
    } else {
      Calc_f_Lennard_Jones_shear_cap_primitive_lnk(p, Distance0, DBL_MAX);
    }
  }
  if (G != 0.0) Add_f_gravity(p);
  if (SW_PT == 1) Add_f_chain_bonds(p, oblique, stress);
  if (oblique) stress *= Ivolume;
  return stress;
}

enum class Velocity_rule { euler, euler_hydro, ab2_hydro };

void Velocity_update(Particle* p, const CTime& jikan, Velocity_rule rule, bool oblique) {
  const double dt = jikan.dt_md, hdt = jikan.hdt_md;
  for (int n = 0; n < Particle_Number; n++) {
    Particle& q = p[n];
    const double im = IMASS[q.species];
    const double imoi = IMOI[q.species];
    // Per component the force and torque terms of the rule, and the step's factor before them.
    const double factor = rule == Velocity_rule::ab2_hydro ? hdt : dt;
    double v_new[3], omega_new[3];
    for (int d = 0; d < 3; d++) {
      double force = 0.0, torque = 0.0;
      switch (rule) {
        case Velocity_rule::euler:
          force = q.f_hydro[d] + q.fr[d] + q.fv[d];
          torque = q.torque_hydro[d] + q.torquer[d] + q.torquev[d];
          break;
        case Velocity_rule::euler_hydro:
          force = q.f_hydro[d] + q.fv[d] + (q.fr[d] + q.fr_previous[d]) / 2;
          torque = q.torque_hydro[d] + q.torquev[d] + (q.torquer[d] + q.torquer_previous[d]) / 2;
          break;
        case Velocity_rule::ab2_hydro:
          force = 2 * q.f_hydro[d] + 3 * q.fv[d] - q.fv_previous[d] + q.fr[d] + q.fr_previous[d];
          torque = 2 * q.torque_hydro[d] + 3 * q.torquev[d] - q.torquev_previous[d] + q.torquer[d] +
                   q.torquer_previous[d];
          break;
      }
      v_new[d] = q.v[d] + factor * im * force;
      omega_new[d] = q.omega[d] + factor * imoi * torque;
      if (!std::isfinite(v_new[d])) Particle_diverged(std::isfinite(force) ? "velocity of" : "force on", n, d);
      if (!std::isfinite(omega_new[d])) {
        Particle_diverged(std::isfinite(torque) ? "angular velocity of" : "torque on", n, d);
      }
    }
    for (int d = 0; d < 3; d++) {
      if (oblique) {
        q.fr_impulse[d] = rule == Velocity_rule::euler ? dt * q.fr[d] : hdt * (q.fr[d] + q.fr_previous[d]);
      }
      q.v_old[d] = q.v[d];
      q.omega_old[d] = q.omega[d];
      q.fr_previous[d] = q.fr[d];
      q.fv_previous[d] = q.fv[d];
      q.torquer_previous[d] = q.torquer[d];
      q.torquev_previous[d] = q.torquev[d];
      q.v[d] = v_new[d];
      q.omega[d] = omega_new[d];
      q.f_hydro[d] = 0.0;
      q.fr[d] = 0.0;
      q.fv[d] = 0.0;
      q.torque_hydro[d] = 0.0;
      q.torquer[d] = 0.0;
      q.torquev[d] = 0.0;
    }
  }
}

// FENE bond between beads n and n+1: F = -K*J*r on n, +K*J*r on n+1, r = x_n - x_{n+1},
// J = 1/(1 - |r|^2/R0^2), K = 30*EPSILON/SIGMA^2, R0 = 1.5*SIGMA.
void Bond(Particle* p, int n, bool oblique, double& shear_stress) {
  const double K = 30.0 * EPSILON / (SIGMA * SIGMA);
  const double R0 = 1.5 * SIGMA;
  double r[3], dist;
  if (oblique) {
    Distance0_OBL(p[n + 1].x, p[n].x, dist, r);
  } else {
    Distance0(p[n + 1].x, p[n].x, dist, r);
  }
  const double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  const double J = 1.0 / (1.0 - r2 / (R0 * R0));
  if (J < 0) std::fprintf(stderr, "### anharmonic error\n");
  for (int d = 0; d < 3; d++) {
    p[n].fr[d] -= K * J * r[d];
    p[n + 1].fr[d] += K * J * r[d];
  }
  if (oblique) shear_stress += -K * J * r[0] * r[1];
}

}  // namespace

void Distance0(const double* x1, const double* x2, double& r, double* r12) {
  for (int d = 0; d < 3; d++) {
    const double dd = x2[d] - x1[d];
    r12[d] = dd - L_particle[d] * Nint_half_away(dd / L_particle[d]);
  }
  r = std::sqrt(r12[0] * r12[0] + r12[1] * r12[1] + r12[2] * r12[2]);
}

void Distance0_OBL(const double* x1, const double* x2, double& r, double* r12) {
  const double Lx = L_particle[0], Ly = L_particle[1], Lz = L_particle[2];
  const double dy = x2[1] - x1[1];
  r12[1] = dy - Ly * Nint_half_away(dy / Ly);
  const int s = Sign_of(dy - r12[1]);
  const double dx = x2[0] - x1[0] - s * degree_oblique * Ly;
  r12[0] = dx - Lx * Nint_half_away(dx / Lx);
  const double dz = x2[2] - x1[2];
  r12[2] = dz - Lz * Nint_half_away(dz / Lz);
  r = std::sqrt(r12[1] * r12[1] + r12[0] * r12[0] + r12[2] * r12[2]);
}

void MD_solver_position_Euler(Particle* p, const CTime& jikan) {
  const double dt = jikan.dt_md;
  Position_update(p, [dt](const Particle& q, int d) { return dt * q.v[d]; });
}

void MD_solver_position_AB2(Particle* p, const CTime& jikan) {
  const double hdt = jikan.hdt_md;
  Position_update(p, [hdt](const Particle& q, int d) { return hdt * (3.0 * q.v[d] - q.v_old[d]); });
}

void MD_solver_position_Euler_OBL(Particle* p, const CTime& jikan) {
  const double dt = jikan.dt_md;
  Position_update_OBL(p, [dt](const Particle& q, int d) { return dt * q.v[d]; });
}

void MD_solver_position_AB2_OBL(Particle* p, const CTime& jikan) {
  const double hdt = jikan.hdt_md;
  Position_update_OBL(p, [hdt](const Particle& q, int d) { return hdt * (3.0 * q.v[d] - q.v_old[d]); });
}

void MD_solver_velocity_Euler(Particle* p, const CTime& jikan) {
  Gather_forces(p, false);
  Velocity_update(p, jikan, Velocity_rule::euler, false);
}

void MD_solver_velocity_Euler_hydro(Particle* p, const CTime& jikan) {
  Gather_forces(p, false);
  Velocity_update(p, jikan, Velocity_rule::euler_hydro, false);
}

void MD_solver_velocity_AB2_hydro(Particle* p, const CTime& jikan) {
  Gather_forces(p, false);
  Velocity_update(p, jikan, Velocity_rule::ab2_hydro, false);
}

void MD_solver_velocity_Euler_OBL(Particle* p, const CTime& jikan) {
  *dev_shear_stress_lj = 0.0;
  *dev_shear_stress_lj = Gather_forces(p, true);
  Velocity_update(p, jikan, Velocity_rule::euler, true);
}

void MD_solver_velocity_AB2_hydro_OBL(Particle* p, const CTime& jikan) {
  *dev_shear_stress_lj = 0.0;
  *dev_shear_stress_lj = Gather_forces(p, true);
  Velocity_update(p, jikan, Velocity_rule::ab2_hydro, true);
}

void Add_f_chain_bonds(Particle* p, bool oblique, double& shear_stress) {
  if (Particle_Number < 2 || Component_Number < 1) return;
  // Chains are taken pass by pass, one chain of every species with chains left per pass.
  // Chains left per species; a stack copy for any usual number of species.
  constexpr int kStackSpecies = 64;
  int stack_copy[kStackSpecies];
  std::vector<int> heap_copy;
  int* chains_left = stack_copy;
  if (Component_Number > kStackSpecies) {
    heap_copy.resize(static_cast<std::size_t>(Component_Number));
    chains_left = heap_copy.data();
  }
  for (int s = 0; s < Component_Number; s++) chains_left[s] = Chain_Numbers[s];
  int n = 0;
  while (n < Particle_Number - 1) {
    const int start = n;
    for (int s = 0; s < Component_Number; s++) {
      if (chains_left[s] <= 0) continue;
      const int beads = Beads_Numbers[s];
      if (beads <= 0 || n + beads > Particle_Number) continue;
      for (int b = 0; b < beads - 1; b++) Bond(p, n + b, oblique, shear_stress);
      n += beads;
      chains_left[s]--;
    }
    if (n == start) break;  // no chain left to take: the chain tables cover fewer particles
  }
}

double Gather_particle_forces(Particle* p, bool oblique) { return Gather_forces(p, oblique); }
