// Initial placement. The uniform placement, the reset and the chain draw from the C library generator
// (uniform deviate rand()/2147483647), the random walk from the MT19937 generator; the same input
// therefore always gives the same positions.
#include "engine/placement.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/fields.h"
#include "engine/forces.h"
#include "engine/integrators.h"
#include "engine/io/input_common.h"
#include "engine/noise.h"
#include "engine/profiles.h"
#include "zel/api/zel_location.h"
#include "zel/api/zel_manager.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kRandMax = 2147483647.0;

void Print_volume_fraction() { std::fprintf(stderr, "(VF, VF_LJ) = %g %g\n", VF, VF_LJ); }

double Min_image_distance(const double* a, const double* b) {
  double r, r12[3];
  Distance0(a, b, r, r12);
  return r;
}

// True when particle i lies within dmin of one of the particles 0..i-1 (minimum image).
bool Overlaps_earlier(const Particle* p, int i, double dmin) {
  for (int j = 0; j < i; j++) {
    if (Min_image_distance(p[j].x, p[i].x) <= dmin) return true;
  }
  return false;
}

// c - floor(c/L)*L, in [0, L): a result that rounds to L is taken as 0.
double Wrap_into_box(double c, int d) {
  double w = c - std::floor(c * iL_particle[d]) * L_particle[d];
  if (w < 0.0) w += L_particle[d];
  if (w >= L_particle[d]) w = 0.0;
  return w;
}

void Zero_relaxation_forces(Particle* p) {
  for (int n = 0; n < Particle_Number; n++) {
    for (int d = 0; d < 3; d++) {
      p[n].fr[d] = 0.0;
      p[n].fr_previous[d] = 0.0;
      p[n].fv[d] = 0.0;
      p[n].fv_previous[d] = 0.0;
    }
  }
}

void Place_uniform_random(Particle* p) {
  std::fprintf(stderr, "#init_particle: uniformly distributed: ");
  Print_volume_fraction();
  const double dmin = 1.05 * SIGMA;
  for (int i = 0; i < Particle_Number; i++) {
    int draws = 0;
    do {
      if (draws == kMaxPlacementDraws) {
        std::fprintf(stderr, "uniform_random: no room for particle %d after %d draws: the box is too crowded\n", i,
                     draws);
        std::exit(1);
      }
      draws++;
      for (int d = 0; d < 3; d++) {
        p[i].x[d] = rand() / kRandMax * L_particle[d];
        // A deviate of exactly 1 lands on the upper face, which is the lower face of the next image.
        if (p[i].x[d] >= L_particle[d]) p[i].x[d] = 0.0;
      }
    } while (Overlaps_earlier(p, i, dmin));
  }
}

// Face-centred lattice filling the box in layers along z.
void Place_fcc_lattice(Particle* p) {
  const int N = Particle_Number;
  const double Lx = L_particle[0], Ly = L_particle[1], Lz = L_particle[2];
  const double Lmin = std::min({Lx, Ly, Lz});
  const double rx = Lx / Lmin, ry = Ly / Lmin, rz = Lz / Lmin;
  const double c = std::cbrt(N / (4.0 * rz * rx * ry));
  const int c_lo = static_cast<int>(c);
  const int c_hi = static_cast<int>(std::ceil(c));

  auto sites_per_layer = [&](int k) { return 2 * k * k * static_cast<int>(rx) * static_cast<int>(ry); };
  auto layers = [&](int k) { return static_cast<int>(std::ceil(static_cast<double>(N) / sites_per_layer(k))); };
  auto mismatch = [&](int k) {
    return std::fabs(std::sqrt(sites_per_layer(k) / (Lx * Ly)) / (layers(k) / Lz) - 1.0);
  };
  int k = c_hi;
  if (sites_per_layer(c_lo) > 0 && layers(c_lo) > 0) k = mismatch(c_hi) >= mismatch(c_lo) ? c_lo : c_hi;

  const int nx = static_cast<int>(k * std::ceil(rx));
  const int ny = static_cast<int>(k * std::ceil(ry));
  const int nz = static_cast<int>(k * std::ceil(rz));
  const bool exact = 4 * nx * ny * nz == N;
  // Layers when the lattice does not fill the box exactly (then N > 0, so nx, ny > 0).
  const int K = exact ? 0 : static_cast<int>(std::ceil(static_cast<double>(N) / (2 * nx * ny)));
  const double lattice[3] = {Lx / nx, Ly / ny, exact ? Lz / nz : Lz / (K * 0.5)};

  constexpr double kClosePacked = 0.7404804896930609;
  for (int d = 0; d < 3; d++) {
    if (lattice[d] < kSqrt2 * SIGMA) {
      if (VF <= kClosePacked) {
        // The spheres would fit in the box, but not on the lattice this count gives in it.
        char why[320];
        std::snprintf(why, sizeof why,
                      "%sthe FCC lattice of %d particles in the box of %gx%gx%g has the constant %g along x%d, below "
                      "%g, the least that keeps spheres of radius %g apart",
                      Component_Number > 1 ? "all species together: " : "", N, Lx, Ly, Lz, lattice[d], d,
                      kSqrt2 * SIGMA, RADIUS);
        input_io::invalid_integer(SW_PT == 1 ? "Beads_number*Chain_number" : "Particle_number", N, why);
      }
      std::fprintf(stderr, "beyond closed packing in x%d-direction. lattice[%d]=%g < %g\n", d, d, lattice[d],
                   kSqrt2 * SIGMA);
      std::fprintf(stderr, "set the value of A <= %g\n", lattice[d] / (2.0 * kSqrt2) / DX);
      std::fprintf(stderr, "(closely packed VF = %g) < (VF=%g)\n", kClosePacked, VF);
      std::exit(1);
    }
  }

  const int per_layer = 2 * nx * ny;
  for (int j = 0; j < N; j++) {
    const int layer = j / per_layer;
    const int rest = j % per_layer;
    const int row = rest / nx;
    const int col = j % nx;
    const int parity = (row + layer) % 2;
    p[j].x[0] = (col + 0.5 * parity) * lattice[0] + lattice[0] / 4;
    p[j].x[1] = row * lattice[1] / 2 + lattice[1] / 4;
    p[j].x[2] = layer * lattice[2] / 2 + lattice[2] / 4;
  }
}

// Shakes the lattice by a tiny random walk and one descent step with the cut-off at the potential
// minimum; A_R_cutoff is restored afterwards.
void Relax_lattice(Particle* p) {
  Zero_relaxation_forces(p);
  const double kept = A_R_cutoff;
  switch (LJ_powers) {
    case 0:
      A_R_cutoff = std::pow(2.0, 1.0 / 6.0);
      break;
    case 1:
      A_R_cutoff = std::pow(2.0, 1.0 / 12.0);
      std::fprintf(stderr, "# A_R_cutoff %f\n", A_R_cutoff);
      break;
    case 2:
      A_R_cutoff = std::pow(2.0, 1.0 / 18.0);
      std::fprintf(stderr, "# A_R_cutoff %f\n", A_R_cutoff);
      break;
    default:
      break;
  }
  Random_Walk(p, 0.001);
  Steepest_descent(p, 0.05);
  A_R_cutoff = kept;
}

void Walk_from_lattice(Particle* p) {
  Zero_relaxation_forces(p);
  if (N_iteration_init_distribution <= 0) return;
  const double kept = A_R_cutoff;
  A_R_cutoff = std::pow(2.0, 1.0 / 6.0);
  for (int it = 0; it < N_iteration_init_distribution; it++) {
    Random_Walk(p, 0.025);
    Steepest_descent(p, 0.05);
  }
  A_R_cutoff = kept;
}

void Place_bcc_lattice(Particle* p) {
  const int N = Particle_Number;
  const int n = static_cast<int>(std::ceil(std::cbrt(N * 0.5)));
  const double a[3] = {L_particle[0] / n, L_particle[1] / n, L_particle[2] / n};
  for (int j = 0; j < N; j++) {
    const int layer = j / (n * n);
    const int rest = j % (n * n);
    const int row = rest / n;
    const int col = j % n;
    p[j].x[0] = (col + 0.25) * a[0];
    p[j].x[1] = (row + 0.25) * a[1];
    p[j].x[2] = layer * a[2] / 2 + a[2] / 4;
    if (layer % 2 == 1) {
      p[j].x[0] += a[0] / 2;
      p[j].x[1] += a[1] / 2;
    }
  }
}

// Species index and a state at rest for every particle; six draws of the C library generator per
// particle, which the chain continues.
void Reset_particles(Particle* p) {
  const unsigned long seed = 10;
  srandom(seed);
  std::fprintf(stderr, "# rand_seed= %lu\n", seed);
  int n = 0;
  for (int s = 0; s < Component_Number; s++) {
    for (int i = 0; i < Particle_Numbers[s] && n < Particle_Number; i++, n++) {
      Particle& q = p[n];
      q.species = s;
      for (int d = 0; d < 3; d++) {
        (void)rand();
        q.v[d] = q.v_old[d] = 0.0;
        q.f_hydro[d] = q.f_hydro1[d] = 0.0;
        q.fr[d] = q.fr_previous[d] = 0.0;
        q.fv[d] = q.fv_previous[d] = 0.0;
        q.f_collison[d] = q.f_collison_previous[d] = 0.0;
        (void)rand();
        q.omega[d] = q.omega_old[d] = 0.0;
        q.torque_hydro[d] = q.torque_hydro1[d] = 0.0;
        q.torquer[d] = q.torquer_previous[d] = 0.0;
        q.torquev[d] = q.torquev_previous[d] = 0.0;
      }
    }
  }
}

// Writes a given placement value into the output and the restart file: a run resumed from the
// restart file reads its placement from there again.
void echo_placement(const Location& at, double value) {
  // Before the files are opened, kept for them.
  if (ufout == nullptr && ufres == nullptr) return input_io::defer_echo([at, value] { echo_placement(at, value); });
  input_io::echo_output(at, value);
  if (ufres != nullptr) ufres->put(at, value);
}


// Positions and velocities as the input file gives them, echoed into the output and restart files
// under the same paths. A missing item is reported by the reader and leaves the component as it
// was. A position outside [0, L) would be refused later by the profile code, so it ends the run
// here with its name.
void Place_user_specified(Particle* p) {
  std::fprintf(stderr, "############################\n");
  std::fprintf(stderr, "# init_particle: configuration and velocity specified by user: ");
  Print_volume_fraction();
  if (ufin == nullptr) {
    std::fprintf(stderr, "user_specify placement: the input data file must be open\n");
    std::exit(1);
  }
  static const char* const kPosition[3] = {"R.x", "R.y", "R.z"};
  static const char* const kVelocity[3] = {"v.x", "v.y", "v.z"};
  for (int j = 0; j < Particle_Number; j++) {
    char path[96];
    std::snprintf(path, sizeof path, "switch.INIT_distribution.user_specify.Particles[%d]", j);
    const Location base{std::string(path)};
    Particle& q = p[j];
    for (int d = 0; d < 3; d++) {
      const Location at = base.sub(kPosition[d]);
      ufin->get(at, q.x[d]);
      echo_placement(at, q.x[d]);
    }
    for (int d = 0; d < 3; d++) {
      const Location at = base.sub(kVelocity[d]);
      ufin->get(at, q.v[d]);
      echo_placement(at, q.v[d]);
    }
    std::fprintf(stderr, "# %d-th particle position (p_x, p_y, p_z)=(%g, %g, %g)\n", j, q.x[0], q.x[1], q.x[2]);
    std::fprintf(stderr, "# %d-th particle velocity (p_vx, p_vy, p_vz)=(%g, %g, %g)\n", j, q.v[0], q.v[1], q.v[2]);
    for (int d = 0; d < 3; d++) {
      if (!(q.x[d] >= 0.0 && q.x[d] < L_particle[d])) {
        std::fprintf(stderr, "user_specify placement: particle %d %s = %g lies outside the box [0, %g)\n", j,
                     kPosition[d], q.x[d], L_particle[d]);
        std::exit(1);
      }
    }
  }
  std::fprintf(stderr, "############################\n");
  Carry_user_list(static_cast<unsigned>(std::max(Particle_Number, 0)));
  if (RESUMED == 0) {
    delete ufin;
    ufin = nullptr;
  }
}

}  // namespace

void Carry_user_list(unsigned first) {
  // A resumed run carries its restart file's list with the other parameters, a row at a time.
  if (ufin == nullptr || RESUMED == 1) return;
  static const char* const kMembers[6] = {"R.x", "R.y", "R.z", "v.x", "v.y", "v.z"};
  const unsigned given = ufin->size(std::string("switch.INIT_distribution.user_specify.Particles[]"));
  if (given <= first) return;
  const auto at = [](unsigned j, int member) {
    return Location{"switch.INIT_distribution.user_specify.Particles[" + std::to_string(j) + "]"}.sub(kMembers[member]);
  };
  // Each member's values are read and put a row (the list's entries from `first` on) at a time, held
  // packed until the files are opened: a long list costs its values' bytes and a few calls. An entry
  // past a member's row (one the row read could not give) goes value by value.
  struct Member {
    std::vector<double> row;   // entries first .. first + row.size() - 1
    std::vector<double> rest;  // the entries after the row, each held or not
    std::vector<bool> held;
  };
  auto kept = std::make_shared<std::vector<Member>>(6);
  for (int m = 0; m < 6; ++m) {
    Member& member = (*kept)[m];
    ufin->getDoubleRow(at(0, m), member.row);
    const std::size_t past = std::min<std::size_t>(member.row.size(), given);
    member.row.erase(member.row.begin(), member.row.begin() + std::min<std::size_t>(first, past));
    member.row.resize(past > first ? past - first : 0);
    member.row.shrink_to_fit();
    for (unsigned j = first + static_cast<unsigned>(member.row.size()); j < given; ++j) {
      float probe = 0.0f;
      double value = 0.0;
      member.held.push_back(ufin->get(at(j, m), probe) && ufin->get(at(j, m), value));
      member.rest.push_back(value);
    }
  }
  // Made once. The restart file takes each row from the output once the output holds them all:
  // a row put into a file makes room for every member's entries, so the list is held twice at most.
  const auto put = [kept, at, first] {
    std::vector<unsigned> counts(6);
    for (int m = 0; m < 6; ++m) {
      Member& member = (*kept)[m];
      const unsigned count = counts[m] = static_cast<unsigned>(member.row.size());
      if (count > 0) {
        const Location row = at(first, m);
        // A resumed run's output that holds the row as it is (bit for bit) is not rewritten for it.
        bool out_holds = false;
        if (RESUMED) {
          std::vector<double> held;
          ufout->getDoubleRow(row, held);
          out_holds = held.size() >= first + std::size_t{count} &&
                      std::memcmp(held.data() + first, member.row.data(), count * sizeof(double)) == 0;
        }
        if (!out_holds) ufout->putRow(row, member.row.data(), count);
        std::vector<double>().swap(member.row);
      }
      for (std::size_t k = 0; k < member.rest.size(); ++k) {
        if (member.held[k]) input_io::echo_output(at(first + count + static_cast<unsigned>(k), m), member.rest[k]);
      }
    }
    if (ufres == nullptr) return;
    for (int m = 0; m < 6; ++m) {
      const Member& member = (*kept)[m];
      const unsigned count = counts[m];
      if (count > 0) {
        std::vector<double> held;
        ufout->getDoubleRow(at(first, m), held);
        const std::size_t rows = held.size() > first ? std::min<std::size_t>(held.size() - first, count) : 0;
        if (rows > 0) ufres->putRow(at(first, m), held.data() + first, static_cast<unsigned>(rows));
      }
      for (std::size_t k = 0; k < member.rest.size(); ++k) {
        if (member.held[k]) ufres->put(at(first + count + static_cast<unsigned>(k), m), member.rest[k]);
      }
    }
  };
  // Before the files are opened, kept for them.
  if (ufout == nullptr && ufres == nullptr) return input_io::defer_echo(put);
  put();
}

void Init_Particle(Particle* p) {
  Particle_domain(Phi, NP_domain, Sekibun_cell);
  Angular2v = ROTATION == 1 ? Angular2v_rot_on : Angular2v_rot_off;
  if (VF > 1) {
    std::fprintf(stderr, "volume fraction = %g > 1\n", VF);
    std::fprintf(stderr, "too many particles\n");
    std::exit(1);
  }
  switch (RESUMED ? -1 : DISTRIBUTION) {
    case -1:
      // A resumed run places nothing: its restart file's list went with its parameters.
      break;
    case 0:
      std::fprintf(stderr, "#init_particle: configuration directly specified in main().: ");
      Print_volume_fraction();
      break;
    case 1:
      Place_uniform_random(p);
      break;
    case 2:
      Place_fcc_lattice(p);
      Relax_lattice(p);
      std::fprintf(stderr, "#init_particle: random walk (%d steps): ", N_iteration_init_distribution);
      Print_volume_fraction();
      Walk_from_lattice(p);
      break;
    case 3:
      std::fprintf(stderr, "#init_particle: distributed on FCC latice: ");
      Print_volume_fraction();
      Place_fcc_lattice(p);
      Relax_lattice(p);
      break;
    case 4:
      std::fprintf(stderr, "#init_particle: distributed on BCC latice: ");
      Print_volume_fraction();
      Place_bcc_lattice(p);
      break;
    case 5:
      Place_user_specified(p);
      break;
    default:
      break;
  }
  Reset_particles(p);
}

void Init_Chain(Particle* p) {
  std::fprintf(stderr, "#init_particle: Chain distributed randomly ");
  Print_volume_fraction();
  if (Particle_Number <= 0) return;
  for (int d = 0; d < 3; d++) p[0].x[d] = HL_particle[d];
  for (int i = 0; i < 1000; i++) (void)rand();
  const double bond = 0.96 * SIGMA;
  for (int i = 0; i < Particle_Number - 1; i++) {
    Particle& next = p[i + 1];
    int tries = 0;
    do {
      if (tries == kMaxPlacementDraws) {
        std::fprintf(stderr, "Init_Chain: no room for bead %d after %d tries: the box is too crowded\n", i + 1,
                     tries);
        std::exit(1);
      }
      tries++;
      const double a = rand();
      const double b = rand();
      const double azimuth = a / kRandMax * 2 * kPi;
      const double theta = b / kRandMax * kPi;
      const double step[3] = {bond * std::sin(theta) * std::sin(azimuth), bond * std::sin(theta) * std::cos(azimuth),
                              bond * std::cos(theta)};
      for (int d = 0; d < 3; d++) {
        double c = std::fmod(p[i].x[d] + step[d] + L_particle[d], L_particle[d]);
        if (c < 0.0) c += L_particle[d];
        if (c >= L_particle[d]) c = 0.0;
        next.x[d] = c;
      }
    } while (Overlaps_earlier(p, i + 1, 0.9 * SIGMA));
  }
}

void Random_Walk(Particle* p, const double step) {
  for (int n = 0; n < Particle_Number; n++) {
    double g12[2], g3x[2];
    Gauss2(g12);
    Gauss2(g3x);
    const double g[3] = {g12[0], g12[1], g3x[0]};
    const double len = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    if (len > 0.0) {
      for (int d = 0; d < 3; d++) p[n].x[d] += g[d] * (step * RADIUS / len);
    }
    for (int d = 0; d < 3; d++) p[n].x[d] = Wrap_into_box(p[n].x[d], d);
  }
}

void Steepest_descent(Particle* p, const double step) {
  Calc_f_Lennard_Jones_shear_cap_primitive_lnk(p, Distance0, DBL_MAX);
  for (int n = 0; n < Particle_Number; n++) {
    const double* f = p[n].fr;
    const double norm = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    if (norm > 0.0) {
      for (int d = 0; d < 3; d++) p[n].x[d] += f[d] * (step * RADIUS / norm);
    }
    for (int d = 0; d < 3; d++) p[n].x[d] = Wrap_into_box(p[n].x[d], d);
  }
}
