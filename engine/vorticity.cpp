// Velocity <-> stored vorticity conversions. omega = -i K x u and u = -i K x omega / K^2 (the latter
// is the inverse for a divergence-free u); the real factors of the restoration rules apply to the
// real and imaginary entry of a pair alike.
#include "engine/vorticity.h"

#include "engine/check.h"
#include "engine/grid.h"
#include "engine/kspace.h"

namespace {

// omega = -i K x u at pair m: re = K x Im(u), im = -(K x Re(u)).
void vorticity_at(const WaveVector& k, double** u, std::size_t m, double wre[3], double wim[3]) {
  const double re[3] = {u[0][m], u[1][m], u[2][m]};
  const double im[3] = {u[0][m + 1], u[1][m + 1], u[2][m + 1]};
  double c[3];
  cross(k, im, wre);
  cross(k, re, c);
  for (int d = 0; d < 3; ++d) wim[d] = -c[d];
}

// u = -i K x w * ik2 at pair m.
void velocity_at(const WaveVector& k, const double wre[3], const double wim[3], double ik2, double** u,
                 std::size_t m) {
  double vre[3], vim[3];
  velocity_of_vorticity(k, wre, wim, ik2, vre, vim);
  for (int d = 0; d < 3; ++d) {
    u[d][m] = vre[d];
    u[d][m + 1] = vim[d];
  }
}

// zetak = the stored pair of omega at every storage position, by the given rule; the mean (k = 0)
// vorticity must vanish.
template <typename Select>
void select_stored_pair(double** omega, double** zetak, Select select) {
  const std::size_t n = field_size();
  for (std::size_t m = 0; m < n; ++m) {
    const double w[3] = {omega[0][m], omega[1][m], omega[2][m]};
    select(wave_vector(m), w, zetak[0][m], zetak[1][m]);
  }
  ENGINE_ASSERT(zetak[0][0] == 0.0);
  ENGINE_ASSERT(zetak[1][0] == 0.0);
}

// zeta = the stored pair of omega = -i K x u at every complex pair, by the given rule.
template <typename Select>
void store_vorticity(double** u, double** zeta, Select select) {
  const std::size_t n = field_size();
  for (std::size_t m = 0; m < n; m += 2) {
    const WaveVector k = wave_vector(m);
    double wre[3], wim[3];
    vorticity_at(k, u, m, wre, wim);
    select(k, wre, zeta[0][m], zeta[1][m]);
    select(k, wim, zeta[0][m + 1], zeta[1][m + 1]);
  }
  ENGINE_ASSERT(zeta[0][0] == 0.0);
  ENGINE_ASSERT(zeta[1][0] == 0.0);
}

}  // namespace

void U_k2zeta_k(double** u, double** zeta, double* uk_dc) {
  for (int d = 0; d < 3; ++d) uk_dc[d] = u[d][0];
  store_vorticity(u, zeta, select_zeta);
}

void U_k2zeta_k_OBL(double** u, double** zeta, double* uk_dc) {
  const double g = degree_oblique;
  const double a = u[0][0], b = u[1][0], c = u[2][0];
  uk_dc[0] = (1.0 + g * g) * a - g * b;
  uk_dc[1] = -g * a + b;
  uk_dc[2] = c;
  store_vorticity(u, zeta, select_zeta_obl);
}

void Zeta_k2u_k(double** zeta, double* uk_dc, double** u) {
  const std::size_t n = field_size();
  for (std::size_t m = 0; m < n; m += 2) {
    double vre[3], vim[3];
    velocity_of_zeta(wave_vector(m), zeta, m, IK2[m], vre, vim);
    for (int d = 0; d < 3; ++d) {
      u[d][m] = vre[d];
      u[d][m + 1] = vim[d];
    }
  }
  for (int d = 0; d < 3; ++d) u[d][0] = uk_dc[d];
}

void Zeta_k2u_k_OBL(double** zeta, double* uk_dc, double** u) {
  const double g = degree_oblique;
  const std::size_t n = field_size();
  for (std::size_t m = 0; m < n; m += 2) {
    const WaveVector k = wave_vector(m);
    double w[2][3], metric[2][3];
    restore_omega_obl(k, zeta[0][m], zeta[1][m], w[0]);
    restore_omega_obl(k, zeta[0][m + 1], zeta[1][m + 1], w[1]);
    // W = (wx + g*wy, g*wx + (1+g^2)*wy, wz)
    for (int p = 0; p < 2; ++p) {
      metric[p][0] = w[p][0] + g * w[p][1];
      metric[p][1] = g * w[p][0] + (1.0 + g * g) * w[p][1];
      metric[p][2] = w[p][2];
    }
    velocity_at(k, metric[0], metric[1], IK2[m], u, m);
  }
  for (int d = 0; d < 3; ++d) u[d][0] = uk_dc[d];
}

void Omega_k2zeta_k(double** omega, double** zetak) { select_stored_pair(omega, zetak, select_zeta); }

void Omega_k2zeta_k_OBL(double** omega, double** zetak) { select_stored_pair(omega, zetak, select_zeta_obl); }

void Zeta_k2omega_k_OBL(double** zeta, double** omega) {
  const std::size_t n = field_size();
  for (std::size_t m = 0; m < n; ++m) {
    const WaveVector k = wave_vector(m);
    double w[3];
    restore_omega_obl(k, zeta[0][m], zeta[1][m], w);
    for (int d = 0; d < 3; ++d) omega[d][m] = w[d];
  }
  for (int d = 0; d < 3; ++d) omega[d][0] = omega[d][1] = 0.0;
}
