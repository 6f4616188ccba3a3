// Spectral derivatives, divergence, curl and strain rate, row by row over the complex pairs of the
// padded field; the derivative rule is d/dx_d (re, im) = (K_d*im, -K_d*re) (the gradient's K_d
// zero on the Nyquist modes).
#include "engine/derivatives.h"

#include "engine/kspace.h"

namespace {

// da = -i*K_d a along direction D, zero on the Nyquist modes of D (Derivative_K).
template <int D>
void derivative(const double* a, double* da) {
  const int pairs = HNZ_, nx = NX, ny = NY, nz = NZ;
  for_each_krow([&](const KRow& r) {
    for (int p = 0; p < pairs; ++p) {
      const std::size_t m = r.base + 2 * static_cast<std::size_t>(p);
      double kd;
      if constexpr (D == 0) {
        kd = Derivative_K(r.kx, nx, r.Kx);
      } else if constexpr (D == 1) {
        kd = Derivative_K(r.ky, ny, r.Ky);
      } else {
        kd = Derivative_K(p, nz, r.Kz(p));
      }
      const double re = a[m];
      const double im = a[m + 1];
      da[m] = kd * im;
      da[m + 1] = -kd * re;
    }
  });
}

}  // namespace

void A_k2dxa_k(double* a, double* da) { derivative<0>(a, da); }
void A_k2dya_k(double* a, double* da) { derivative<1>(a, da); }
void A_k2dza_k(double* a, double* da) { derivative<2>(a, da); }

void U_k2divergence_k(double** u, double* div) {
  const int pairs = HNZ_;
  for_each_krow([&](const KRow& r) {
    for (int p = 0; p < pairs; ++p) {
      const std::size_t m = r.base + 2 * static_cast<std::size_t>(p);
      const double Kz = r.Kz(p);
      const double re = r.Kx * u[0][m + 1] + r.Ky * u[1][m + 1] + Kz * u[2][m + 1];
      const double im = -(r.Kx * u[0][m] + r.Ky * u[1][m] + Kz * u[2][m]);
      div[m] = re;
      div[m + 1] = im;
    }
  });
}

// -i K x u: real part K x Im(u), imaginary part -(K x Re(u)).
void U_k2rotation_k(double** u) {
  const int pairs = HNZ_;
  for_each_krow([&](const KRow& r) {
    for (int p = 0; p < pairs; ++p) {
      const std::size_t m = r.base + 2 * static_cast<std::size_t>(p);
      const double Kz = r.Kz(p);
      const double re[3] = {u[0][m], u[1][m], u[2][m]};
      const double im[3] = {u[0][m + 1], u[1][m + 1], u[2][m + 1]};
      double cre[3], cim[3];
      cross(r.Kx, r.Ky, Kz, im, cre);
      cross(r.Kx, r.Ky, Kz, re, cim);
      for (int d = 0; d < 3; ++d) {
        u[d][m] = cre[d];
        u[d][m + 1] = -cim[d];
      }
    }
  });
}

void Zeta_k2Strain_k(double** zeta, double** strain) {
  const int nx = NX, ny = NY, nz = NZ;
  for_each_rule_span<false>([&]<int Rule>(const KRow& r, int p0, int p1) {
    const double Kx = r.Kx, Ky = r.Ky;
    for (int p = p0; p < p1; ++p) {
      const std::size_t m = r.base + 2 * static_cast<std::size_t>(p);
      const double Kz = r.Kz(p);
      // v = -i K x w / K^2 (zero at k = 0, where IK2 = 0)
      double vre[3], vim[3];
      velocity_of_zeta<Rule>(Kx, Ky, Kz, zeta, m, IK2[m], vre, vim);
      // D_d v_c = (D_d*Im v_c, -D_d*Re v_c), D_d the gradient's wave numbers (Derivative_K)
      const double Dx = Derivative_K(r.kx, nx, Kx), Dy = Derivative_K(r.ky, ny, Ky), Dz = Derivative_K(p, nz, Kz);
      strain[0][m] = Dx * vim[0];
      strain[0][m + 1] = -Dx * vre[0];
      strain[1][m] = 0.5 * (Dy * vim[0] + Dx * vim[1]);
      strain[1][m + 1] = -0.5 * (Dy * vre[0] + Dx * vre[1]);
      strain[2][m] = 0.5 * (Dz * vim[0] + Dx * vim[2]);
      strain[2][m + 1] = -0.5 * (Dz * vre[0] + Dx * vre[2]);
      strain[3][m] = Dy * vim[1];
      strain[3][m + 1] = -Dy * vre[1];
      strain[4][m] = 0.5 * (Dz * vim[1] + Dy * vim[2]);
      strain[4][m + 1] = -0.5 * (Dz * vre[1] + Dy * vre[2]);
    }
  });
}
