// AVS files of the particles as an irregular field: one point per particle at its position, with
// the particle radius as its value. The description names the x block as coordinate 3 and the z
// block as coordinate 1 in both forms.
#include <cstdio>
#include <vector>

#include "engine/io/avs.h"
#include "engine/io/avs_files.h"
#include "engine/parameters.h"

// Starts the particle description anew with its header alone; Output_avs_p appends a block per
// snapshot to it, so this runs before the first of those, and after Set_avs_parameters has filled
// particle_fld_path and nstep.
void Init_avs_p(AVS_parameters avs) {
  avs_io::Avs_file description(avs.particle_fld_path, avs_io::Avs_file::kNew);
  std::FILE* f = description.stream();
  std::fprintf(f, "# AVS field file\n");
  std::fprintf(f, "ndim=%d\n", 1);
  std::fprintf(f, "dim1=%d\n", Particle_Number);
  std::fprintf(f, "nspace=%d\n", 3);
  std::fprintf(f, "veclen=%d\n", 1);
  std::fprintf(f, "data=float\n");
  std::fprintf(f, "field=irregular\n");
  std::fprintf(f, "nstep=%d\n", avs.nstep);
  description.close();
}

void Output_avs_p(AVS_parameters& avs, Particle* particles, CTime jikan) {
  const int ts = jikan.ts;
  const char* prefix = avs.particle_data_prefix;
  // Bytes in one binary coordinate block, at 4 per float: 100 particles give 400. The 4L keeps the
  // product in long.
  const long data_size = 4L * Particle_Number;

  avs_io::step_file(avs.step_path, Out_dir, prefix, ts, ".cod");
  avs_io::Avs_file positions(avs.step_path, avs_io::Avs_file::kNew);
  std::FILE* f = positions.stream();
  if (BINARY) {
    std::vector<float> block(static_cast<std::size_t>(Particle_Number));
    // All x values come first, then all y, then all z, so each coordinate is one contiguous block
    // that a skip in bytes can reach.
    for (int d = 0; d < 3; ++d) {
      for (int n = 0; n < Particle_Number; ++n) block[n] = static_cast<float>(particles[n].x[d]);
      std::fwrite(block.data(), sizeof(float), block.size(), f);
    }
  } else {
    for (int n = 0; n < Particle_Number; ++n) {
      std::fprintf(f, "%.3g %.3g %.3g\n", particles[n].x[0], particles[n].x[1], particles[n].x[2]);
    }
  }
  // Closed before step_path is refilled with the .dat name, since Avs_file keeps its path as a
  // pointer.
  positions.close();

  avs_io::step_file(avs.step_path, Out_dir, prefix, ts, ".dat");
  avs_io::Avs_file radii(avs.step_path, avs_io::Avs_file::kNew);
  f = radii.stream();
  if (BINARY) {
    const std::vector<float> radius(static_cast<std::size_t>(Particle_Number), static_cast<float>(RADIUS));
    std::fwrite(radius.data(), sizeof(float), radius.size(), f);
  } else {
    // This one line ahead of the values is what skip = 1 in the description passes over; the ASCII
    // .cod file has none, hence its skip = 0.
    std::fprintf(f, "timesteps=%d time=%f\n", ts, jikan.time);
    for (int n = 0; n < Particle_Number; ++n) std::fprintf(f, "%.3g\n", RADIUS);
  }
  radii.close();

  // The description names the snapshot's files once they are written whole.
  avs_io::Avs_file description(avs.particle_fld_path, avs_io::Avs_file::kAppend);
  f = description.stream();
  avs_io::time_value_line(f, ts, jikan.time);
  if (BINARY) {
    // With 100 particles, c = 3 gets skip 0 (x), c = 2 gets 400 (y) and c = 1 gets 800 (z).
    for (int c = 3; c >= 1; --c) {
      std::fprintf(f, "coord %d file = %s%d.cod filetype = binary skip = %ld\n", c, prefix, ts, (3 - c) * data_size);
    }
    std::fprintf(f, "variable %d file = %s%d.dat filetype = binary skip = %d\n", 1, prefix, ts, 0);
  } else {
    // Here the offset picks the column within a line of three: c = 3 reads column 0 (x), c = 1
    // column 2 (z).
    for (int c = 3; c >= 1; --c) {
      std::fprintf(f, "coord %d file = %s%d.cod filetype = ascii skip = 0 offset = %d stride =%d\n", c, prefix, ts,
                   3 - c, 3);
    }
    std::fprintf(f, "variable %d file = %s%d.dat filetype = ascii skip = 1 offset = %d stride = %d\n", 1, prefix, ts,
                 0, 1);
  }
  std::fprintf(f, "EOT\n");
  description.close();
}
