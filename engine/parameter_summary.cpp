// Parameter summary: the grid, fluid, particle, interaction, time-step and output settings of the
// run and a few quantities derived from them, one "#" line each, on the standard error stream.
#include "engine/parameter_summary.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/parameters.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFourPi = 12.566370614359172;

// Adds no newline, so callers supply their own or go on with the same line.
void put(const char* text) { std::fputs(text, stderr); }

// Largest e with 2^e <= n (n >= 1).
int floor_log2(long long n) {
  // Shifts n right until nothing is left: for 100, 100 >> 6 is 1 and 100 >> 7 is 0, so e stops at
  // 6.
  int e = 0;
  while ((n >> (e + 1)) > 0) ++e;
  return e;
}

// With no species the result stays DBL_MAX, not zero, so the caller can still divide by it.
double smallest_mass() {
  double m = DBL_MAX;
  for (int s = 0; s < Component_Number; ++s) m = std::fmin(m, MASS[s]);
  return m;
}

const char* direction_name(int d) {
  static const char* const names[3] = {"-X", "-Y", "-Z"};
  return (d >= 0 && d < 3) ? names[d] : "?";
}

void electrolyte_block() {
  put("############################ electrolyte solution\n");
  std::fprintf(stderr, "# (eta, rho, nu) = %g %g %g\n", ETA, RHO, NU);
  // e^2/(4*pi*Dielectric_cst*kBT), the distance at which two unit charges interact with energy
  // kBT; with all three parameters 1 it is about 0.0796.
  std::fprintf(stderr, "# Bjerrum length = %g\n",
               Elementary_charge * Elementary_charge / (kFourPi * kBT * Dielectric_cst));
  std::fprintf(stderr, "# (Dielectric_cst, kBT, Elementary_charge)=(%g, %g, %g)\n", Dielectric_cst, kBT,
               Elementary_charge);
  put("#\n");
  double charge = 0.0;
  for (int s = 0; s < Component_Number; ++s) {
    std::fprintf(stderr, "# particle species = %d, number of particles = %d, surface charge = %g\n", s,
                 Particle_Numbers[s], Surface_charge[s]);
    // Summed in elementary charges over all particles. The solvent has to balance it, hence the
    // minus sign below: two particles of charge -100 give -200 here and 200 in the line when
    // Elementary_charge is 1.
    charge += Particle_Numbers[s] * Surface_charge[s];
  }
  std::fprintf(stderr, "# total charge in solvent = %g\n", -charge * Elementary_charge);
  if (N_spec == 1) {
    put("# counterion only\n");
    std::fprintf(stderr, "# Valency of counterion = %g\n", Valency_counterion);
    std::fprintf(stderr, "# kinetic coefficient of counterion = %g\n", Onsager_coeff_counterion);
  } else if (N_spec == 2) {
    put("# Add salt ion\n");
    std::fprintf(stderr, "# Valency of positive ion = %g\n", Valency_positive_ion);
    std::fprintf(stderr, "# Valency of negative ion = %g\n", Valency_negative_ion);
    std::fprintf(stderr, "# kinetic coefficient of positive ion = %g\n", Onsager_coeff_positive_ion);
    std::fprintf(stderr, "# kinetic coefficient of negative ion = %g\n", Onsager_coeff_negative_ion);
    std::fprintf(stderr, "# Debye length = %g\n", Debye_length);
    for (int s = 0; s < Component_Number; ++s) {
      // Surface potential of an isolated sphere in linearised theory against the thermal potential.
      const double sigma = std::fabs(Surface_charge[s]) * Elementary_charge / (kFourPi * RADIUS * RADIUS);
      // Debye-Hueckel potential at the sphere's surface: screening shortens the length RADIUS to
      // RADIUS/(1 + RADIUS/Debye_length). With both equal to 5 it becomes 2.5.
      const double linear_potential = sigma * (RADIUS / (1.0 + RADIUS / Debye_length)) / Dielectric_cst;
      const double thermal_potential = kBT / (Valency_positive_ion * Elementary_charge);
      // Linear theory needs a surface potential below kBT/Ze; equality already counts as
      // nonlinear.
      put(thermal_potential > linear_potential ? "# linear electrostatics regime (for isolated sphere)\n"
                                               : "# nonlinear electrostatics regime (for isolated sphere)\n");
      std::fprintf(stderr, "#  for particle species %d\n", s);
      std::fprintf(stderr, "#  (linear_potential,kBT/Ze)=(%g,%g)\n", linear_potential, thermal_potential);
    }
  }
  if (External_field) {
    if (AC) {
      std::fprintf(stderr, "# AC External electric field Ex= %g, Ey= %g, Ez= %g, Frequency= %g\n", E_ext[0],
                   E_ext[1], E_ext[2], Frequency);
    } else {
      std::fprintf(stderr, "# DC External electric field Ex= %g, Ey= %g, Ez= %g\n", E_ext[0], E_ext[1], E_ext[2]);
    }
  }
  put("#\n");
  put("############################\n");
}

// The Lennard-Jones line; an unknown power selector ends the run.
void lennard_jones_line() {
  // Returns before LJ_powers is checked, so a bad selector ends the run only when the force is in
  // use.
  if (LJ_truncate == -1) {
    put("# no Lennard-Jones force.\n");
    return;
  }
  std::string line;
  char buf[128];
  if (LJ_truncate == 1) {
    std::snprintf(buf, sizeof buf, "# %s", "repulsive part of LJ");
  } else {
    std::snprintf(buf, sizeof buf, "# attractive LJ (%g sigma)", A_R_cutoff);
  }
  line += buf;
  static const char* const powers[3] = {"LJ(12:6)", "LJ(24:12)", "LJ(36:18)"};
  // Must come before powers is indexed. The line built so far has not been written, so only the
  // error message appears after the earlier part of the summary.
  if (LJ_powers < 0 || LJ_powers > 2) {
    put("invalid LJ_powers\n");
    std::exit(1);
  }
  line += ' ';
  line += powers[LJ_powers];
  std::snprintf(buf, sizeof buf, ", EPSILON_LJ= %g", EPSILON);
  line += buf;
  line += '\n';
  put(line.c_str());
}

}  // namespace

// Reads the global parameters as they stand, so they and the values derived from them must be set
// before the call. The particles are touched only by the shear loop at the end.
void Show_parameter(AVS_parameters avs, Particle* particles) {
  const bool shear = (SW_EQ == 1 || SW_EQ == 2);
  const double m_min = smallest_mass();
  // Each product is the largest wave number the 2/3 rule keeps in that direction; the smallest of
  // the three decides how fine a structure the grid resolves in every direction.
  const double k_max = std::fmin(TRN_X * WAVE_X, std::fmin(TRN_Y * WAVE_Y, TRN_Z * WAVE_Z));
  // Widened before multiplying, since a 2048^3 grid has 8589934592 points, more than a 32-bit int
  // holds.
  const long long cells = static_cast<long long>(NX) * NY * NZ;

  std::fprintf(stderr, "#mesh = %d * %d * %d (= %lld >= 2^%d)\n", NX, NY, NZ, cells, floor_log2(cells));
  std::fprintf(stderr, "#DX = %g:", DX);
  std::fprintf(stderr, " (L_x,L_y,L_z) = %g %g %g\n", L[0], L[1], L[2]);
  put("#\n");
  // The electrolyte type is left out because its own block prints the fluid constants and kBT.
  if (SW_EQ >= 0 && SW_EQ <= 2) {
    std::fprintf(stderr, "#(eta, rho, nu) = %g %g %g\n", ETA, RHO, NU);
    std::fprintf(stderr, "# kBT = %g\n", kBT);
    std::fprintf(stderr, "# alpha_v = %g\n", alpha_v);
    std::fprintf(stderr, "# alpha_o = %g\n", alpha_o);
    put("#\n");
  }
  std::fprintf(stderr, "#(number of particles) = %d\n", Particle_Number);
  std::fprintf(stderr, "#(Radius, xi) = %g %g\n", RADIUS, XI);
  if (SW_EQ == 3) electrolyte_block();
  // The line is left open here; either branch below closes it.
  std::fprintf(stderr, "# gravitational acceleration= %.10g", G);
  if (G != 0.0) {
    std::fprintf(stderr, "\tin %s-direction\n", direction_name(G_direction));
  } else {
    put("\n");
  }
  std::fprintf(stderr, "# total %d steps, sample at every %d steps (%d snapshots)\n", MSTEP, GTS, Num_snap + 1);
  if (shear) {
    // Shear_rate*LY is the velocity difference across the box height, so this is a displacement,
    // not a pure ratio: 1000 steps of 0.01 at rate 0.1 with LY = 64 give 64, which is one box
    // length when LX is 64.
    const double strain = MSTEP * DT * Shear_rate * LY;
    std::fprintf(stderr, "# total strain = %g (%g Lx)\n", strain, strain / LX);
  }
  put("#\n");
  put("# Hydrodynamic interaction -> on\n");
  put(ROTATION == 1 ? "# with rotation of particle\n" : "# w/o rotation of particle\n");
  // STOKES is read only here: the line reports the input's choice, while the fluid solvers always
  // advect the flow.
  put(STOKES == 1 ? "# fluid advection is OMITTED.\n" : "# with fluid advection.\n");
  if (FIX_CELL) {
    put("# time-dependent average pressure gradient ASSIGNED in");
    static const char* const axes[3] = {"x", "y", "z"};
    for (int d = 0; d < 3; ++d) {
      // Each chosen axis adds its own piece before the closing word: flags 1, 0, 1 read "in x-
      // z-direction".
      if (FIX_CELLxyz[d] == 1) std::fprintf(stderr, " %s-", axes[d]);
    }
    put("direction\n");
  }
  if (shear) std::fprintf(stderr, "# shear rate = %g\n", Shear_rate);
  lennard_jones_line();
  put("#\n");
  // Tdump is computed before this call; the three conditions only pick the label naming the limits
  // it came from, and at most one of them holds.
  if (SW_EQ == 0) std::fprintf(stderr, "#t_min=1/nu*k_max^2= %g\n", Tdump);
  if (SW_EQ == 3 && !External_field) {
    std::fprintf(stderr, "#t_min=MIN(1/nu*k_max^2, 1/kBT*Onsager_coeff*k_max^2) %g\n", Tdump);
  }
  if (SW_EQ == 3 && External_field && AC) {
    std::fprintf(stderr, "#t_min=MIN(1/nu*k_max^2, 1/kBT*Onsager_coeff*k_max^2, 1/100*Frequency) %g\n", Tdump);
  }
  if (SW_EQ >= 0 && SW_EQ <= 2 && kBT > 0.0) std::fprintf(stderr, "#dt_noise= %g\n", DT_noise);
  if (G != 0.0) {
    for (int s = 0; s < Component_Number; ++s) {
      // Time to settle through one interface width XI at the Stokes velocity
      // (2/9)*RADIUS^2*DeltaRHO*G/ETA. With RADIUS 5, DeltaRHO 1, G 0.1, ETA 1 and XI 2 the
      // velocity is 0.556 and the time 3.6. It comes out negative for a species lighter than the
      // fluid.
      std::fprintf(stderr, "#interface Stokes time (XI/((2/9)*SQ(RADIUS)/ETA*G* DeltaRHO))= %g\n",
                   XI / ((RHO_particle[s] - RHO) * G * (2.0 / 9.0) * RADIUS * RADIUS / ETA));
    }
  }
  if (SW_TIME == 0) {
    std::fprintf(stderr, "#dt= %g (acceleration= %g)\n", DT, Axel);
  } else if (SW_TIME == 1) {
    std::fprintf(stderr, "#dt= %g (fixed by user)\n", DT);
  }
  // The lightest species has the shortest Lennard-Jones time and so gives the strictest measure of
  // DT: mass 4, EPSILON 1 and SIGMA 10 make that time 20, and DT = 0.1 prints 0.005.
  std::fprintf(stderr, "#  = %g (LJ time[ (M_{min}/EPSILON)^{0.5} SIGMA])\n",
               DT / (std::sqrt(m_min / EPSILON) * SIGMA));
  if (shear) {
    std::fprintf(stderr, "#(shear rate * dt) = %g\n", Shear_rate * DT);
    std::fprintf(stderr, "#(LJcap * dt/M_{min}) = %g\n", Srate_depend_LJ_cap * DT / m_min);
  }
  std::fprintf(stderr, "#sekibun_mesh= %d\n", NP_domain);
  put("#\n");
  // Reported only: a value at or below the bound does not stop the run here.
  std::fprintf(stderr, "#k_max * min(RADIUS,xi) = %g (must be >%g)\n", k_max * std::fmin(RADIUS, XI), kPi);
  put("#\n");
  put("#output files\n");
  if (SW_AVS == 1) {
    put(BINARY == 1 ? "#for AVS (filetype is binary)\n" : "#for AVS (filetype is ascii)\n");
    std::fprintf(stderr, "#directory:%s\n", Out_dir);
    std::fprintf(stderr, "# (mesh data)->\t{%s, %s, %s*.dat}\n", avs.fld_name, avs.cod_name, avs.data_prefix);
    if (Particle_Number > 0) {
      std::fprintf(stderr, "# (particle data)->\t{%s, %s*.cod, %s*.dat}\n", avs.particle_fld_name,
                   avs.particle_data_prefix, avs.particle_data_prefix);
    }
  } else {
    put("#AVS output is suppressed.\n");
  }
  if (SW_ZEL == 1) {
    // Out_zel may be null, which %s must not be given, so an empty name is printed instead.
    std::fprintf(stderr, "#for ZEL ->\t%s\n", Out_zel ? Out_zel : "");
  } else {
    put("#ZEL output is supressed.\n");
  }

  // Current and old values are cleared together, so neither carries the earlier motion on. The y
  // and z velocities and the spins about x and y are kept. Velocities assigned after this call are
  // not affected.
  if (shear) {
    for (int n = 0; n < Particle_Number; ++n) {
      particles[n].v[0] = 0.0;
      particles[n].v_old[0] = 0.0;
      particles[n].omega[2] = 0.0;
      particles[n].omega_old[2] = 0.0;
    }
  }
}
