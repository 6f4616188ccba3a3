// Fluid solvers: one slaved (exponential) Euler step of d(zeta)/dt = -NU*K^2*zeta + N over the given
// blocks of k-space entries, the steady and oscillatory mean-shear forcing of the rectangular grid,
// the oblique-grid step, the solver field allocation and the solvent right-hand side.
#pragma once

#include <functional>
#include <vector>

#include "engine/particle.h"

// True when the blocks are the four blocks of modes kept by the 2/3 rule, in any order.
bool Kept_mode_blocks(const Index_range* ranges, int count);

// Allocates Pressure, f_ns0, f_ns4 (two fields each) and Shear_force (three fields).
void Mem_alloc_NS_solver();
// Allocates only the solver fields that a run of the current switches uses: f_ns0; f_ns4 for the
// solute (SW_EQ 3); Shear_force for the rectangular grid's shear forcing (SW_EQ 1), whose summary
// reads it too (the oblique grid carries its shear without a force); Pressure for the AVS files. The others stay null: every field made is memory the start touches.
void Mem_alloc_NS_solver_of_run();

void NS_solver_slavedEuler(double** zeta, const CTime& jikan, double* uk_dc, const Index_range* ranges,
                           const int& count, Particle* particles);
// Type 1: the step, then the steady (Shear_AC == 0) or oscillatory mean-shear forcing into force.
void NS_solver_slavedEuler_Shear_PBC(double** zeta, const CTime& jikan, double* uk_dc, const Index_range* ranges,
                                     const int& count, Particle* particles, double** force);
// NS_solver_slavedEuler_Shear_PBC, then Truncate_zeta_k2u_k_kept(zeta, uk_dc, u), in the forcing's
// last pass over the state: the global u is left holding the new k-space velocity.
void NS_solver_slavedEuler_Shear_PBC_velocity(double** zeta, const CTime& jikan, double* uk_dc,
                                              const Index_range* ranges, const int& count, Particle* particles,
                                              double** force);
// NS_solver_slavedEuler_Shear_PBC_velocity, then fix_mean(uk_dc), u's mean flow set to uk_dc and u
// transformed to real space (A_k2a_cut): u is left holding the real-space velocity of the new state.
// Stage by stage between the transforms where the fields allow (the same values up to rounding);
// f_ns0 then holds the advection term only where the 2/3 rule keeps modes.
void NS_solver_slavedEuler_Shear_PBC_real_velocity(double** zeta, const CTime& jikan, double* uk_dc,
                                                   const Index_range* ranges, const int& count,
                                                   Particle* particles, double** force,
                                                   void (*fix_mean)(double*));
// Type 2: the step on the oblique grid (K2 and IK2 as rewritten for the current strain); force is
// not touched.
void NS_solver_slavedEuler_Shear_OBL(double** zeta, const CTime& jikan, double* uk_dc, const Index_range* ranges,
                                     const int& count, Particle* particles, double** force);

// Steady shear: x velocity pinned to -V on row NY/4 and +V on row 3*NY/4.
void Mean_shear_sustaining_yforce_PBC(double** zeta, double* uk_dc, double** force, const CTime& jikan);
// Oscillatory shear: x velocity set to the zigzag profile times cos(Shear_frequency*t).
void Mean_shear_sustaining_kforce_PBC(double** zeta, double* uk_dc, double** force, const CTime& jikan);
// The oscillatory forcing's zigzag on row j at unit shear rate (a length): -y up to LY/4, y - LY/2 up
// to 3LY/4, LY - y above. Its sum over the rows is zero.
double Zigzag_unit_row(int j);
// The rows of a profile along y (NY values) less its modes |ky| >= TRN_Y, which the 2/3 rule
// removes, each kept mode times gain(ky) when gain is given:
// a_j <- (1/NY) sum over kept ky of gain(ky) A(ky) exp(2 pi i ky j/NY), A(ky) = sum_j a_j exp(-2 pi i ky j/NY).
std::vector<double> Kept_y_modes(const std::vector<double>& a, const std::function<double(int)>& gain);

// rhs = advection term of the real-space velocity vel (destroyed), as U2advection_k; the mean-flow
// right-hand side mean_rate is zero. zeta and uk_dc are not read.
void Rhs_solvent(double** vel, double** rhs, double** zeta, double* uk_dc, double* mean_rate);
