// Operators on the fluid fields in k-space: the advection term of the vorticity equation in the
// stored two-component form, the explicit viscous term over a block of modes, and the projection of
// a velocity onto its divergence-free part, on the rectangular and on the oblique grid.
#pragma once

#include "engine/particle.h"

// adv = advection term -curl(div(v v)) of the real-space velocity vel, in zeta form (k-space).
// vel is destroyed: it is left holding the three-component term in k-space.
void U2advection_k(double** vel, double** adv);
// U2advection_k with the term formed only where the 2/3 rule keeps modes (adv holds leftovers
// elsewhere, vel the conjugated term there): for callers that read no other modes. Slab by slab and
// by blocks of planes between the transform stages where the fields allow.
void U2advection_k_kept(double** vel, double** adv);
// U2advection_k_kept, then the explicit Euler step of zeta's kept modes with the viscous term,
// zeta <- zeta + dt*(adv - NU*K2*zeta), then vel = the real-space velocity of the new zeta (cut by
// the 2/3 rule, as it must be already outside the kept modes) with mean flow `mean` (A_k2a_cut). In
// one pass between the transform stages where the fields allow.
void U2advection_k_euler_real_velocity(double** vel, double** adv, double** zeta, double dt, const double* mean);
// adv = advection term of the flow (zeta, uk_dc); truncates zeta by the 2/3 rule in place and uses
// the global velocity u as scratch.
void Zeta_k2advection_k(double** zeta, double* uk_dc, double** adv);
// Zeta_k2advection_k, then the slaved Euler step of zeta over the modes kept by the 2/3 rule
// (|kx| < TRN_X, |ky| < TRN_Y, kz < TRN_Z) with time step dt and the term in adv, row by row in
// the same pass (the same values as the two done one after the other).
void Zeta_k2advection_k_slaved_euler(double** zeta, double* uk_dc, double** adv, double dt);
// Zeta_k2advection_k_slaved_euler, then Truncate_zeta_k2u_k_kept(zeta, uk_dc, u) of the advanced
// zeta, in the same pass (the same values): the global u is left holding the new k-space velocity.
void Zeta_k2advection_k_slaved_euler_velocity(double** zeta, double* uk_dc, double** adv, double dt);
// Zeta_k2advection_k_slaved_euler_velocity with the k = 0 entries of u set to `mean`, then u to real
// space (A_k2a_cut): u is left holding the real-space velocity of the advanced zeta. Works plane by
// plane and slab by slab; adv is left holding the term's stored pair only where the 2/3 rule keeps
// modes (elsewhere it holds leftovers).
void Zeta_k2advection_k_slaved_euler_real_velocity(double** zeta, double* uk_dc, double** adv, double dt,
                                                   const double* mean);
// Truncate_zeta_k2u_k_kept(zeta, mean, u), then u to real space (A_k2a_cut): the global u is left
// holding the real-space velocity of the truncated state with mean flow `mean`. Plane by plane and
// slab by slab between the transform stages where the fields allow (the same values up to rounding).
void Truncate_zeta_k2u_real(double** zeta, const double* mean);
// The same on the oblique grid: curl(u x omega) with the mean-shear correction; also overwrites
// the global work_v3 (the k-space y velocity the correction needs is formed again from zeta, so
// work_v1 is left alone).
void Zeta_k2advection_k_OBL(double** zeta, double* uk_dc, double** adv);
// Zeta_k2advection_k_OBL, then the slaved Euler step of the kept modes, as
// Zeta_k2advection_k_slaved_euler does on the rectangular grid.
void Zeta_k2advection_k_OBL_slaved_euler(double** zeta, double* uk_dc, double** adv, double dt);
// Zeta_k2advection_k_OBL_slaved_euler, then Zeta_k2u_k_OBL(zeta, uk_dc, u) of the advanced zeta, in
// the same pass (the same values): the global u is left holding the new k-space velocity.
void Zeta_k2advection_k_OBL_slaved_euler_velocity(double** zeta, double* uk_dc, double** adv, double dt);
// Zeta_k2advection_k_OBL_slaved_euler_velocity with the k = 0 entries of u set to `mean`, then u to
// real space (A_k2a_cut): u is left holding the real-space oblique velocity of the advanced zeta.
// Works plane by plane and slab by slab; adv is left holding the term's stored pair only where the
// 2/3 rule keeps modes (elsewhere it holds leftovers); overwrites work_v3.
void Zeta_k2advection_k_OBL_slaved_euler_real_velocity(double** zeta, double* uk_dc, double** adv, double dt,
                                                       const double* mean);
// The same up to the slab stages of u's inverse transform where the fields allow (true is then
// returned): those are left to the caller, Fft_inverse_slab_stage_cut_conj(u[c], i) for every i.
// Otherwise u is left in real space and false is returned. Without cut_zeta, the entries of zeta
// outside the region kept by the 2/3 rule are left as they were where the fields allow (for a
// caller that overwrites them before anything reads them).
bool Zeta_k2advection_k_OBL_slaved_euler_velocity_x_staged(double** zeta, double* uk_dc, double** adv, double dt,
                                                           const double* mean, bool cut_zeta);
// rhs[c] -= NU*K2*zeta[c], c = 0, 1, over the block.
void Add_zeta_viscous_term(double** zeta, double** rhs, const Index_range& range);
// vel <- vel - K (K.vel)/K^2 at every entry; the mean flow (k = 0) is kept.
void Solenoidal_uk(double** vel);
// Oblique form: vel <- vel - M^-1 K (K.vel)/K2 with the oblique K2 (M the grid's lowering metric).
void Solenoidal_uk_OBL(double** vel);
// Truncate_two_third_rule on each component, then Solenoidal_uk, in one pass (the same result).
// With keep_tails, the entries at kz >= TRN_Z are left as they were: only for a cut inverse
// transform (A_k2a_cut, Fft_inverse_x_stage_cut), which does not read them.
void Truncate_solenoidal_uk(double** vel, bool keep_tails = false);
// The same (with keep_tails) on the rows of the planes j0 <= j < j1 that the 2/3 rule keeps, the kept
// entries then multiplied by scale (real: it commutes with conjugation, so conjugated input gives
// conjugated output). Planes the rule cuts are left alone: for the conjugate-form cut inverse, which
// does not read them.
void Truncate_solenoidal_uk_kept_planes(double** vel, int j0, int j1, double scale);
