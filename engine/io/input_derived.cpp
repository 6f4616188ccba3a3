// Closing stage of the parameter reader: the input file is released unless still needed, then the
// per-species masses, grid and box sizes, wave-number steps, time scales and time step, the number
// of steps, the Lennard-Jones diameter and cut-off distance and the volume fractions are derived.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "engine/io/input_common.h"
#include "engine/io/input_reader.h"
#include "engine/parameters.h"
#include "engine/placement.h"

using input_io::invalid;

// Runs after the blocks have been read and works in dependency order: the masses need RADIUS and
// the ratios, KMAX2 the box lengths, Tdump both KMAX2 and NU, and DT needs Tdump.
// Check_derived_parameters comes last, once these are set.
void Derive_parameters() {
  Check_user_list();
  // A resumed run still takes its saved state from the input, so ufin stays open for it. Where it
  // is deleted, nothing after this may read from it.
  if (!(RESUMED == 1 || DISTRIBUTION == 5)) {
    // The files keep the user's list as given, also under another placement.
    Carry_user_list(0);
    delete ufin;
    ufin = nullptr;
  }
  Check_parameters();

  // Summed as a long because counts that each fit an int may not fit together: two species of
  // 1,500,000,000 give 3,000,000,000, above 2,147,483,647.
  long total = 0;
  for (int i = 0; i < Component_Number; ++i) {
    total += Particle_Numbers[i];
    RHO_particle[i] = RHO * MASS_RATIOS[i];
    MASS[i] = RHO_particle[i] * 4.0 / 3.0 * M_PI * RADIUS * RADIUS * RADIUS;
    IMASS[i] = 1.0 / MASS[i];
    MOI[i] = MASS[i] * 0.4 * RADIUS * RADIUS;
    IMOI[i] = 1.0 / MOI[i];
  }
  if (total > 0x7fffffffL) {
    if (SW_PT == 1) {
      input_io::invalid_integer("Beads_number*Chain_number", total,
                                "all species together: more beads than an int counts");
    }
    input_io::invalid_integer("Particle_number", total, "more particles than an int counts");
  }
  Particle_Number = static_cast<int>(total);

  IRHO = 1.0 / RHO;
  NU = IRHO * ETA;
  DX3 = DX * DX * DX;

  for (int d = 0; d < 3; ++d) {
    // A third of the grid size, rounded up: 64 gives 66 / 3 = 22.
    TRNs[d] = (Ns[d] + 2) / 3;
    HNs[d] = Ns[d] / 2;
  }
  HNZ_ = NZ / 2 + 1;
  NZ_ = 2 * (NZ / 2) + 2;

  for (int d = 0; d < 3; ++d) {
    L[d] = DX * Ns[d];
    L_particle[d] = L[d];
    HL_particle[d] = 0.5 * L[d];
    iL_particle[d] = 1.0 / L[d];
  }
  WAVE_X = 2.0 * M_PI / LX;
  WAVE_Y = 2.0 * M_PI / LY;
  WAVE_Z = 2.0 * M_PI / LZ;
  KMAX2 = (TRN_X * WAVE_X) * (TRN_X * WAVE_X) + (TRN_Y * WAVE_Y) * (TRN_Y * WAVE_Y) +
          (TRN_Z * WAVE_Z) * (TRN_Z * WAVE_Z);

  const bool shear = SW_EQ == 1 || SW_EQ == 2;
  if (SW_EQ == 3) {
    const double d = N_spec == 1 ? Onsager_coeff_counterion
                                 : std::max(Onsager_coeff_positive_ion, Onsager_coeff_negative_ion);
    // The shorter of the viscous and the ion diffusion time at KMAX2; the larger Onsager
    // coefficient gives the shorter ion time.
    Tdump = std::min(1.0 / (NU * KMAX2), 1.0 / (KMAX2 * kBT * d));
    if (External_field == 1 && AC == 1) {
      Tdump = std::min(Tdump, 0.01 / Frequency);
      Angular_Frequency = 2.0 * M_PI * Frequency;
    }
  } else {
    Tdump = 1.0 / (NU * KMAX2);
  }
  if (shear) {
    double lightest = DBL_MAX;
    for (int i = 0; i < Component_Number; ++i) lightest = std::min(lightest, MASS[i]);
    std::fprintf(stderr, "# aaaaa :vis_time 2:shearCFLtime 3:shearstokestime 4:LJstokestime\n");
    std::fprintf(stderr, "# %g %g %g %g\n", Axel * Tdump, DX / (Shear_rate * LY), XI / (0.5 * Shear_rate * LY),
                 std::sqrt(lightest * XI / Srate_depend_LJ_cap));
  }

  // With SW_TIME 1, DT keeps the value Read_time_increment took from the input.
  if (SW_TIME == 0) {
    DT = Axel * Tdump;
    if (SW_EQ == 0 && kBT > 0.0) DT_noise = 1.0 / (kBT * (static_cast<double>(NX) * NY * NZ / DX3) * ETA);
  }

  HXI = 0.5 * XI;
  MSTEP = GTS * Num_snap;

  double c = 0.0;
  if (shear) {
    // Distance of the potential's minimum in units of LJ_dia: LJ_powers 0 (12:6) gives 2^(1/6),
    // about 1.122. With SIGMA 10 and XI 1, 11 / 1.122 is about 9.80, so LJ_dia drops below SIGMA
    // and the minimum lies at XI + SIGMA.
    c = std::pow(2.0, 1.0 / (6.0 * (LJ_powers + 1)));
    LJ_dia = std::min((XI + SIGMA) / c, SIGMA);
  } else {
    LJ_dia = SIGMA;
  }
  R_cutoff = A_R_cutoff * LJ_dia;

  Ivolume = 1.0 / (LX * LY * LZ);
  const double p = 4.0 / 3.0 * M_PI * Particle_Number * Ivolume;
  VF = p * RADIUS * RADIUS * RADIUS;
  // Half the distance of that minimum. Without shear c is still 0, which makes VF_LJ 0.
  const double r_lj = 0.5 * c * LJ_dia;
  VF_LJ = p * r_lj * r_lj * r_lj;
  Check_derived_parameters();
}
