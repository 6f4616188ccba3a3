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

// The same for the rows of plane j only (the rows (i, j) for every i), for passes that work plane
// by plane with the plane-wise x stages of the transforms; the k = 0 entries are the caller's
// (U_k2zeta_k_plane leaves uk_dc alone, Truncate_zeta_k2u_k_kept_plane writes u's k = 0 entries
// as for a zero mean flow).
void U_k2zeta_k_plane(double** u, double** zeta, int j);
void Truncate_zeta_k2u_k_kept_plane(double** zeta, double** u, int j);
