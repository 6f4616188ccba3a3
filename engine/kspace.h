// Per-entry helpers of the k-space operators: the physical wave vector of a storage position and
// the rules that restore the full vorticity from its two stored components (real factors, so real
// and imaginary entries are restored alike).
#pragma once

#include <cstddef>

#include "engine/fft.h"
#include "engine/parameters.h"

struct WaveVector {
  int kx, ky, kz;     // signed wave indices
  double x, y, z;     // Kx, Ky, Kz
};

inline WaveVector wave_vector(std::size_t m) {
  WaveVector k;
  k.kx = KX_int[m];
  k.ky = KY_int[m];
  k.kz = KZ_int[m];
  k.x = k.kx * WAVE_X;
  k.y = k.ky * WAVE_Y;
  k.z = k.kz * WAVE_Z;
  return k;
}

// Rectangular grid: w = (wx, wy, wz) from the stored pair (z0, z1).
inline void restore_omega(const WaveVector& k, double z0, double z1, double w[3]) {
  if (k.kx != 0) {
    w[1] = z0;
    w[2] = z1;
    w[0] = -(k.y * w[1] + k.z * w[2]) / k.x;
  } else if (k.ky != 0) {
    w[2] = z0;
    w[0] = z1;
    w[1] = -(k.z / k.y) * w[2];
  } else {
    w[0] = z0;
    w[1] = z1;
    w[2] = 0.0;
  }
}

// Rectangular grid: the stored pair of w.
inline void select_zeta(const WaveVector& k, const double w[3], double& z0, double& z1) {
  if (k.kx != 0) {
    z0 = w[1];
    z1 = w[2];
  } else if (k.ky != 0) {
    z0 = w[2];
    z1 = w[0];
  } else {
    z0 = w[0];
    z1 = w[1];
  }
}

// Oblique grid: w from the stored pair.
inline void restore_omega_obl(const WaveVector& k, double z0, double z1, double w[3]) {
  if (k.kx != 0) {
    w[1] = z0;
    w[2] = z1;
    w[0] = -(k.y * w[1] + k.z * w[2]) / k.x;
  } else if (k.kz != 0) {
    w[1] = z0;
    w[0] = z1;
    w[2] = -(k.y / k.z) * w[1];
  } else {
    w[0] = z0;
    w[2] = z1;
    w[1] = 0.0;
  }
}

// Oblique grid: the stored pair of w.
inline void select_zeta_obl(const WaveVector& k, const double w[3], double& z0, double& z1) {
  if (k.kx != 0) {
    z0 = w[1];
    z1 = w[2];
  } else if (k.kz != 0) {
    z0 = w[1];
    z1 = w[0];
  } else {
    z0 = w[0];
    z1 = w[2];
  }
}

// c = K x a for real 3-vectors.
inline void cross(const WaveVector& k, const double a[3], double c[3]) {
  c[0] = k.y * a[2] - k.z * a[1];
  c[1] = k.z * a[0] - k.x * a[2];
  c[2] = k.x * a[1] - k.y * a[0];
}

// v = -i K x w * ik2 for one complex pair w = wre + i*wim.
inline void velocity_of_vorticity(const WaveVector& k, const double wre[3], const double wim[3], double ik2,
                                  double vre[3], double vim[3]) {
  double cre[3], cim[3];
  cross(k, wre, cre);
  cross(k, wim, cim);
  for (int d = 0; d < 3; ++d) {
    vre[d] = cim[d] * ik2;
    vim[d] = -cre[d] * ik2;
  }
}

// Velocity pair of the stored vorticity pair at m (rectangular grid): restore, then -i K x w * ik2.
inline void velocity_of_zeta(const WaveVector& k, double* const* zeta, std::size_t m, double ik2, double vre[3],
                             double vim[3]) {
  double wre[3], wim[3];
  restore_omega(k, zeta[0][m], zeta[1][m], wre);
  restore_omega(k, zeta[0][m + 1], zeta[1][m + 1], wim);
  velocity_of_vorticity(k, wre, wim, ik2, vre, vim);
}
