// Row-wise k-space passes shared by the ion step and the Coulomb force: the gradient of the
// Coulomb potential of a charge density, formed in one pass with the arithmetic of the separate
// operations (Poisson solve, then the derivatives).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "engine/fft.h"
#include "engine/kspace.h"
#include "engine/parameters.h"

// The pairs of -i K (re, im) = K (im, -re): the gradient of one coefficient, at gx, gy, gz. With
// Conj, in the conjugate form of the cut inverse transform (fft.h): conj(pair) * scale, with the
// arithmetic of the scaled conjugation that the plain inverse applies.
template <bool Conj = false>
inline void Store_minus_i_K(double Kx, double Ky, double Kz, double re, double im, double* __restrict gx,
                            double* __restrict gy, double* __restrict gz, double scale = 1.0) {
  const double v[6] = {Kx * im, -Kx * re, Ky * im, -Ky * re, Kz * im, -Kz * re};
  double* const g[3] = {gx, gy, gz};
  for (int d = 0; d < 3; d++) {
    if constexpr (Conj) {
      g[d][0] = v[2 * d] * scale;
      g[d][1] = -(v[2 * d + 1] * scale);
    } else {
      g[d][0] = v[2 * d];
      g[d][1] = v[2 * d + 1];
    }
  }
}

// E_d = -i K_d psi_k with psi_k = rho_k IK2 / Dielectric_cst on row r, K_d zero on the Nyquist modes
// of d (Derivative_K); rho(m, re, im) gives the charge density's pair at storage m.
// With Cut, psi is cut by the 2/3 rule: E is zero outside the kept region, and its entries at
// kz >= TRN_Z are not written (cut inverse transforms do not read them); psi is not kept. With Conj
// as well, E is written in the conjugate form of the cut inverse transform, and not at all in the
// planes that transform does not read (|ky| >= TRN_Y).
// Without Cut, every pair is formed, and psi_k goes to psi unless it is null.
template <bool Cut, bool Conj = false, typename Rho>
inline void Potential_gradient_row(const KRow& r, Rho&& rho, double** E, double* psi = nullptr) {
  static_assert(Cut || !Conj);
  if (Conj && std::abs(r.ky) >= TRN_Y) return;
  const double ieps = 1.0 / Dielectric_cst;
  const double scale = Conj ? Fft_inverse_scale() : 1.0;
  const int row_end = Cut ? std::min(2 * TRN_Z, NZ_) : 2 * HNZ_;
  const bool row_kept = !Cut || (std::abs(r.kx) < TRN_X && std::abs(r.ky) < TRN_Y);
  const int k_end = row_kept ? row_end : 0;
  const int nz = NZ;
  const double Kx = Derivative_K(r.kx, NX, r.Kx), Ky = Derivative_K(r.ky, NY, r.Ky);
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
    Store_minus_i_K<Conj>(Kx, Ky, Derivative_K(k >> 1, nz, r.Kz(k >> 1)), re, im, ex + k, ey + k, ez + k, scale);
  }
  for (double* f : {ex, ey, ez}) std::fill(f + k_end, f + row_end, 0.0);
}

// Potential_gradient_row on every row.
template <bool Cut, typename Rho>
void Potential_gradient_k(Rho&& rho, double** E, double* psi = nullptr) {
  for_each_krow([&](const KRow& r) { Potential_gradient_row<Cut>(r, rho, E, psi); });
}
