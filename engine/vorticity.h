// Conversions between k-space velocity, three-component vorticity omega = -i K x u and the stored
// two-component vorticity zeta, on the rectangular and on the oblique grid. K . omega = 0, so two
// components fix the third; which two are stored depends on the wave vector:
//   rectangular: kx != 0 -> (wy, wz); kx = 0, ky != 0 -> (wz, wx); kx = ky = 0 -> (wx, wy)
//   oblique:     kx != 0 -> (wy, wz); kx = 0, kz != 0 -> (wy, wx); kx = kz = 0 -> (wx, wz)
// uk_dc holds the k = 0 (mean flow) coefficients of the velocity, which zeta cannot carry.
#pragma once

void U_k2zeta_k(double** u, double** zeta, double* uk_dc);
void U_k2zeta_k_OBL(double** u, double** zeta, double* uk_dc);
void Zeta_k2u_k(double** zeta, double* uk_dc, double** u);
void Zeta_k2u_k_OBL(double** zeta, double* uk_dc, double** u);
void Omega_k2zeta_k(double** omega, double** zetak);
void Omega_k2zeta_k_OBL(double** omega, double** zetak);
void Zeta_k2omega_k_OBL(double** zeta, double** omega);

// Truncate_two_third_rule on zeta[0] and zeta[1], then Zeta_k2u_k (resp. _OBL), in one pass over the
// fields: the advection operators use it to save a sweep over zeta.
void Truncate_zeta_k2u_k(double** zeta, double* uk_dc, double** u);
void Truncate_zeta_k2u_k_OBL(double** zeta, double* uk_dc, double** u);
// Truncate_zeta_k2u_k, except that u's entries at kz >= TRN_Z are left as they were: only for a
// cut inverse transform of u (A_k2a_cut, Fft_inverse_x_stage_cut), which does not read them.
void Truncate_zeta_k2u_k_kept(double** zeta, double* uk_dc, double** u);
// U_k2zeta_k(u, zeta, uk_dc), then Truncate_zeta_k2u_k_kept(zeta, uk_dc, u), in one pass: u is left
// holding the velocity of the stored (and truncated) zeta.
void U_k2zeta_k_velocity_kept(double** u, double** zeta, double* uk_dc);

// U_k2zeta_k, then Truncate_two_third_rule on zeta, in one pass that reads u only where the rule
// keeps modes.
void U_k2zeta_k_cut(double** u, double** zeta, double* uk_dc);
// U_k2zeta_k_cut for a zeta that is cut already (its cut entries are left alone), with u holding
// the complex conjugates of the velocity's kept entries (as the conjugate form of the kept forward
// transform leaves them).
void U_k2zeta_k_kept_of_conjugate(double** u, double** zeta, double* uk_dc);
// Truncate_zeta_k2u_k_kept for the rows of the planes j0 <= j < j1 only, for passes that work plane
// by plane with the plane-wise x stages of the transforms, with u's entries written in the conjugate
// form of the inverse transform: conj(u) * Fft_inverse_scale(), and only where that inverse reads
// them (not in planes the 2/3 rule cuts). u's k = 0 entries are written as for a zero mean flow, for
// the caller to set.
void Truncate_zeta_k2u_k_kept_planes_conj(double** zeta, double** u, int j0, int j1);
// U_k2zeta_k_velocity_kept for the rows of the planes j0 <= j < j1, with u holding the complex
// conjugates of the velocity's kept entries (the conjugate form of the kept forward transform) and
// the new velocity written as Truncate_zeta_k2u_k_kept_planes_conj writes it. The k = 0 entries are
// the caller's: read uk_dc before, set u's after.
void U_k2zeta_k_velocity_kept_planes_conj(double** u, double** zeta, int j0, int j1);
