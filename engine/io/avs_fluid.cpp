// AVS files of the fluid: a description file (header, then one block per snapshot naming the
// coordinate file and the snapshot's data file), one coordinate file, and per snapshot a data file of
// the written columns in binary (one float block per column) or ASCII (one line per grid point) form.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/charge.h"
#include "engine/fft.h"
#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/io/avs.h"
#include "engine/io/avs_files.h"
#include "engine/parameters.h"
#include "engine/profiles.h"
#include "engine/derivatives.h"
#include "engine/vorticity.h"

namespace {

// Writes the formatted name into a 128-byte field; with AVS output on, a name that does not fit ends
// the run (a truncated name would send the files somewhere else).
template <typename... Args>
void compose(char* field, const char* format, Args... args) {
  const int n = std::snprintf(field, 128, format, args...);
  if ((n < 0 || n >= 128) && SW_AVS == 1) {
    std::fprintf(stderr, "AVS file name too long: ");
    std::fprintf(stderr, format, args...);
    std::fprintf(stderr, "\n");
    std::exit(1);
  }
}

// Byte size of one column block of a binary data file.
long data_size(const AVS_parameters& avs) { return 4L * avs.nx * avs.ny * avs.nz; }

void add_field_description(const AVS_parameters& avs, int columns, const CTime& jikan) {
  avs_io::Avs_file file(avs.fld_path, avs_io::Avs_file::kAppend);
  std::FILE* f = file.stream();
  avs_io::time_value_line(f, jikan.ts, jikan.time);
  for (int c = 1; c <= 3; ++c) {
    std::fprintf(f, "coord %d file = %s filetype = ascii skip = %d\n", c, avs.cod_name, 2 * (c - 1));
  }
  for (int v = 1; v <= columns; ++v) {
    if (BINARY) {
      std::fprintf(f, "variable %d file = %s%d.dat filetype = binary skip = %ld\n", v, avs.data_prefix, jikan.ts,
                   (v - 1) * data_size(avs));
    } else {
      std::fprintf(f, "variable %d file = %s%d.dat filetype = ascii skip = 2 offset = %d stride = %d\n", v,
                   avs.data_prefix, jikan.ts, v - 1, columns);
    }
  }
  std::fprintf(f, "EOT\n");
  file.close();
}


// Writes the data file of one snapshot: binary, one float block per column with z outermost and x
// innermost; ASCII, a time line, the label line and one line of the columns per grid point.
template <typename Value>
void write_data_file(AVS_parameters& avs, const CTime& jikan, int columns, const char* label, Value value) {
  avs_io::step_file(avs.step_path, Out_dir, avs.data_prefix, jikan.ts, ".dat");
  avs_io::Avs_file file(avs.step_path, avs_io::Avs_file::kNew);
  std::FILE* f = file.stream();
  if (BINARY) {
    std::vector<float> block;
    block.reserve(static_cast<std::size_t>(avs.iend - avs.istart + 1) * (avs.jend - avs.jstart + 1) *
                  (avs.kend - avs.kstart + 1));
    for (int c = 0; c < columns; ++c) {
      block.clear();
      for (int k = avs.kstart; k <= avs.kend; ++k)
        for (int j = avs.jstart; j <= avs.jend; ++j)
          for (int i = avs.istart; i <= avs.iend; ++i) block.push_back(value(c, grid_index(i, j, k), true));
      std::fwrite(block.data(), sizeof(float), block.size(), f);
    }
  } else {
    std::fprintf(f, "timesteps=%d time=%f\n", jikan.ts, jikan.time);
    std::fprintf(f, "%s\n", label);
    for (int k = avs.kstart; k <= avs.kend; ++k)
      for (int j = avs.jstart; j <= avs.jend; ++j)
        for (int i = avs.istart; i <= avs.iend; ++i) {
          const std::size_t m = grid_index(i, j, k);
          for (int c = 0; c < columns; ++c) std::fprintf(f, c == 0 ? "%.3g" : " %.3g", value(c, m, false));
          std::fprintf(f, "\n");
        }
  }
  file.close();
}

void clear_field(double* a) { std::memset(a, 0, field_size() * sizeof(double)); }

}  // namespace

void Set_avs_parameters(AVS_parameters& avs) {
  avs.nx = NX;
  avs.ny = NY;
  avs.nz = NZ;
  compose(avs.fld_name, "%s.fld", Out_name);
  compose(avs.cod_name, "%s.cod", Out_name);
  compose(avs.data_prefix, "avs/%s_", Out_name);
  compose(avs.fld_path, "%s/%s", Out_dir, avs.fld_name);
  compose(avs.cod_path, "%s/%s", Out_dir, avs.cod_name);
  compose(avs.particle_fld_name, "%sp.fld", Out_name);
  compose(avs.particle_data_prefix, "avs/%sp_", Out_name);
  compose(avs.particle_fld_path, "%s/%s", Out_dir, avs.particle_fld_name);
  avs.istart = 0;
  avs.iend = NX - 1;
  avs.jstart = 0;
  avs.jend = NY - 1;
  avs.kstart = 0;
  avs.kend = NZ - 1;
  avs.nstep = Num_snap + 1;
}

void Init_avs(AVS_parameters avs) {
  avs_io::Avs_file description(avs.fld_path, avs_io::Avs_file::kNew);
  std::FILE* f = description.stream();
  std::fprintf(f, "# AVS field file\n");
  std::fprintf(f, "ndim=%d\n", 3);
  std::fprintf(f, "dim1=%d\n", avs.nx);
  std::fprintf(f, "dim2=%d\n", avs.ny);
  std::fprintf(f, "dim3=%d\n", avs.nz);
  std::fprintf(f, "nspace=%d\n", 3);
  std::fprintf(f, "veclen=%d\n", SW_EQ == 3 ? 7 : 10);
  std::fprintf(f, "data=float\n");
  std::fprintf(f, "field=uniform\n");
  std::fprintf(f, "nstep=%d\n", avs.nstep);
  std::fprintf(f, "label = %s\n", SW_EQ == 3 ? Label_charge : Label);
  description.close();

  avs_io::Avs_file coordinates(avs.cod_path, avs_io::Avs_file::kNew);
  f = coordinates.stream();
  for (const int bound : {avs.istart, avs.iend, avs.jstart, avs.jend, avs.kstart, avs.kend}) {
    std::fprintf(f, "%g\n", bound * DX);
  }
  coordinates.close();
}

void U_oblique2u(double** uu) {
  const std::size_t n = field_size();
  for (int c = 0; c < 3; ++c) std::memcpy(work_v3[c], uu[c], n * sizeof(double));
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j < NY; ++j) {
      const int s = (j > NY / 2) - (j < NY / 2);
      const double a = (j - 0.5 * NY) * degree_oblique;
      const int m = s * (static_cast<int>(std::trunc(s * a)) + 1);
      const double o = (m - a) * s;
      const double v = 1.0 - o;
      // Remainders kept non-negative for any offset.
      const int i1 = ((i + m) % NX + NX) % NX;
      const int i2 = ((i + s) % NX + NX) % NX;
      const double shear = (j - 0.5 * NY) * DX * Shear_rate_eff;  // the mean flow at the row's height
      for (int k = 0; k < NZ; ++k) {
        const std::size_t src = grid_index(i, j, k), near = grid_index(i2, j, k), dst = grid_index(i1, j, k);
        const double w1 = v * work_v3[1][src] + o * work_v3[1][near];
        uu[0][dst] = shear + v * work_v3[0][src] + o * work_v3[0][near] + degree_oblique * w1;
        uu[1][dst] = w1;
        uu[2][dst] = v * work_v3[2][src] + o * work_v3[2][near];
      }
    }
  }
}

void Output_avs(AVS_parameters& avs, double** zeta, double* uk_dc, Particle* particles, CTime jikan) {
  const std::size_t n = field_size();
  // Viscous stress ETA * strain rate of the current flow; up serves as the scaled vorticity.
  double* eta_zeta[2] = {up[0], up[1]};
  for (int c = 0; c < 2; ++c)
    for (std::size_t m = 0; m < n; ++m) eta_zeta[c][m] = ETA * zeta[c][m];
  double* strain[5] = {f_particle[0], f_particle[1], f_particle[2], f_ns0[0], f_ns0[1]};
  Zeta_k2Strain_k(eta_zeta, strain);
  for (double* s : strain) A_k2a(s);

  if (SW_EQ == 2) {
    Zeta_k2u_k_OBL(zeta, uk_dc, u);
    for (int c = 0; c < 3; ++c) A_k2a(u[c]);
    U_oblique2u(u);
  } else {
    Zeta_k2u_k(zeta, uk_dc, u);
    for (int c = 0; c < 3; ++c) A_k2a(u[c]);
  }
  A_k2a(Pressure);
  clear_field(phi);
  if (SW_EQ == 2) {
    Make_phi_particle_OBL(phi, particles, RADIUS);
  } else {
    Make_phi_particle(phi, particles, RADIUS);
  }

  // ux uy uz phi pressure tau_xy tau_yz tau_zx tau_xx tau_yy
  const double* columns[10] = {u[0],     u[1],          u[2],     phi,      Pressure,
                               strain[1], strain[4], strain[2], strain[0], strain[3]};
  // The description names the data file once it is written whole.
  write_data_file(avs, jikan, 10, Label, [&](int c, std::size_t m, bool) { return columns[c][m]; });
  add_field_description(avs, 10, jikan);
}

void Output_avs_charge(AVS_parameters& avs, double** zeta, double* uk_dc, double** concentration,
                       Particle* particles, CTime jikan) {
  Zeta_k2u_k(zeta, uk_dc, u);
  for (int c = 0; c < 3; ++c) A_k2a(u[c]);

  double* potential = f_particle[0];
  Conc_k2charge_field(particles, concentration, potential, phi, f_particle[1]);
  A2a_k(potential);
  Charge_field_k2Coulomb_potential_k_PBC(potential);
  A_k2a(potential);

  for (int s = 0; s < N_spec; ++s) A_k2a(concentration[s]);
  clear_field(phi);
  clear_field(up[0]);
  Make_phi_qq_particle(phi, up[0], particles);

  const double shell = 12.566370614359172 * RADIUS * RADIUS;
  write_data_file(avs, jikan, 7, Label_charge, [&](int c, std::size_t m, bool single) -> double {
    switch (c) {
      case 0:
      case 1:
      case 2:
        return u[c][m];
      case 3:
        return phi[m];
      case 4:
        return up[0][m] * shell;
      case 5: {
        // The binary form sums single-precision terms in single precision.
        if (single) {
          float sum = 0.0f;
          for (int s = 0; s < N_spec; ++s) sum += static_cast<float>(Valency[s] * Elementary_charge * concentration[s][m]);
          return static_cast<float>((1.0 - phi[m]) * sum);
        }
        double sum = 0.0;
        for (int s = 0; s < N_spec; ++s) sum += Valency[s] * Elementary_charge * concentration[s][m];
        return (1.0 - phi[m]) * sum;
      }
      default:
        return potential[m];
    }
  });
  add_field_description(avs, 7, jikan);
  for (int s = 0; s < N_spec; ++s) A2a_k(concentration[s]);
}
