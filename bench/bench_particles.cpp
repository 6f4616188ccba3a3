// Times the profile build (Make_phi_u_particle) and the hydrodynamic force
// (Calc_f_hydro_correct_precision) for particles of radius 5 grid cells on a 128^3 grid. Both visit
// NP_domain stencil points per particle, so their cost grows with particles times stencil size.
// Prints one line per particle count: particles=<n> grid=128 ms_profile=<t> ms_hydro=<t>.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/forces.h"
#include "engine/placement.h"
#include "engine/profiles.h"
#include "tests/engine/particle_setup.h"

namespace {

double best_ms(int repeats, void (*prepare)(), void (*work)()) {
  double best = 1e300;
  for (int r = 0; r < repeats; r++) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

std::vector<Particle> particles;
double* phi_field;
double* up_field[3];
CTime jikan{};

void clear_fields() {
  std::memset(phi_field, 0, field_size() * sizeof(double));
  for (double* f : up_field) std::memset(f, 0, field_size() * sizeof(double));
}

void build_profiles() { Make_phi_u_particle(phi_field, up_field, particles.data()); }
void nothing() {}
void hydro_force() { Calc_f_hydro_correct_precision(particles.data(), up_field, jikan); }

}  // namespace

int main() {
  const int grid = 128;
  set_grid(grid, grid, grid);
  phi_field = alloc_1d_double(field_size());
  for (double*& f : up_field) f = alloc_1d_double(field_size());
  jikan.dt_fluid = jikan.dt_md = 0.01;
  for (int count : {500, 1000}) {
    set_particles(5.0, 2.0, {{count}});
    particles = make_particles();
    DISTRIBUTION = 1;
    VF = 0.0;
    free_2d_int(Sekibun_cell);
    Sekibun_cell = nullptr;
    Init_Particle(particles.data());  // uniform random placement; its report goes to stderr
    for (std::size_t n = 0; n < particles.size(); n++) {
      particles[n].v[0] = 0.01 * static_cast<double>(n % 7);
      particles[n].omega[2] = 0.001 * static_cast<double>(n % 5);
    }
    const double ms_profile = best_ms(5, clear_fields, build_profiles);
    const double ms_hydro = best_ms(5, nothing, hydro_force);
    std::printf("particles=%d grid=%d ms_profile=%.2f ms_hydro=%.2f\n", count, grid, ms_profile, ms_hydro);
  }
  return 0;
}
