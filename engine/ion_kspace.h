// Row-wise k-space passes shared by the ion step and the Coulomb force: the gradient of the
// Coulomb potential of a charge density, formed in one pass with the arithmetic of the separate
// operations (Poisson solve, then the derivatives).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "engine/kspace.h"
#include "engine/parameters.h"

// The pairs of -i K (re, im) = K (im, -re): the gradient of one coefficient, at gx, gy, gz.
inline void Store_minus_i_K(double Kx, double Ky, double Kz, double re, double im, double* __restrict gx,
                            double* __restrict gy, double* __restrict gz) {
  gx[0] = Kx * im;
  gx[1] = -Kx * re;
  gy[0] = Ky * im;
  gy[1] = -Ky * re;
  gz[0] = Kz * im;
  gz[1] = -Kz * re;
}

// E_d = -i K_d psi_k with psi_k = rho_k IK2 / Dielectric_cst on row r; rho(m, re, im) gives the
// charge density's pair at storage m.
// With Cut, psi is cut by the 2/3 rule: E is zero outside the kept region, and its entries at
// kz >= TRN_Z are not written (cut inverse transforms do not read them); psi is not kept.
// Without Cut, every pair is formed, and psi_k goes to psi unless it is null.
template <bool Cut, typename Rho>
inline void Potential_gradient_row(const KRow& r, Rho&& rho, double** E, double* psi = nullptr) {
  const double ieps = 1.0 / Dielectric_cst;
  const int row_end = Cut ? std::min(2 * TRN_Z, NZ_) : 2 * HNZ_;
  const bool row_kept = !Cut || (std::abs(r.kx) < TRN_X && std::abs(r.ky) < TRN_Y);
  const int k_end = row_kept ? row_end : 0;
  const double* __restrict ik2 = IK2;
  double* __restrict ex = E[0] + r.base;
  double* __restrict ey = E[1] + r.base;
  double* __restrict ez = E[2] + r.base;
  for (int k = 0; k < k_end; k += 2) {
    const std::size_t m = r.base + k;
    double rho_re, rho_im;
    rho(m, rho_re, rho_im);
    const double re = rho_re * (ik2[m] * ieps);
    const double im = rho_im * (ik2[m + 1] * ieps);
    if (!Cut && psi != nullptr) {
      psi[m] = re;
      psi[m + 1] = im;
    }
    Store_minus_i_K(r.Kx, r.Ky, r.Kz(k >> 1), re, im, ex + k, ey + k, ez + k);
  }
  for (double* f : {ex, ey, ez}) std::fill(f + k_end, f + row_end, 0.0);
}

// Potential_gradient_row on every row.
template <bool Cut, typename Rho>
void Potential_gradient_k(Rho&& rho, double** E, double* psi = nullptr) {
  for_each_krow([&](const KRow& r) { Potential_gradient_row<Cut>(r, rho, E, psi); });
}
