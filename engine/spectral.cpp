// Spectral derivatives, divergence, curl and strain rate. Every loop runs over all complex pairs
// (m, m+1) of the padded field; the derivative rule is d/dx_d (re, im) = (K_d*im, -K_d*re).
#include "engine/spectral.h"

#include "engine/grid.h"
#include "engine/kspace.h"

namespace {

// da = -i*K_d a, K_d = k_d*wave for the given index table.
void derivative(const double* a, double* da, const int* k_int, double wave) {
  const std::size_t n = field_size();
  for (std::size_t m = 0; m < n; m += 2) {
    const double kd = k_int[m] * wave;
    const double re = a[m];
    const double im = a[m + 1];
    da[m] = kd * im;
    da[m + 1] = -kd * re;
  }
}

}  // namespace

void A_k2dxa_k(double* a, double* da) { derivative(a, da, KX_int, WAVE_X); }
void A_k2dya_k(double* a, double* da) { derivative(a, da, KY_int, WAVE_Y); }
void A_k2dza_k(double* a, double* da) { derivative(a, da, KZ_int, WAVE_Z); }

void U_k2divergence_k(double** u, double* div) {
  const std::size_t n = field_size();
  for (std::size_t m = 0; m < n; m += 2) {
    const WaveVector k = wave_vector(m);
    const double re = k.x * u[0][m + 1] + k.y * u[1][m + 1] + k.z * u[2][m + 1];
    const double im = -(k.x * u[0][m] + k.y * u[1][m] + k.z * u[2][m]);
    div[m] = re;
    div[m + 1] = im;
  }
}

// -i K x u: real part K x Im(u), imaginary part -(K x Re(u)).
void U_k2rotation_k(double** u) {
  const std::size_t n = field_size();
  for (std::size_t m = 0; m < n; m += 2) {
    const WaveVector k = wave_vector(m);
    const double re[3] = {u[0][m], u[1][m], u[2][m]};
    const double im[3] = {u[0][m + 1], u[1][m + 1], u[2][m + 1]};
    double cre[3], cim[3];
    cross(k, im, cre);
    cross(k, re, cim);
    for (int d = 0; d < 3; ++d) {
      u[d][m] = cre[d];
      u[d][m + 1] = -cim[d];
    }
  }
}

void Zeta_k2Strain_k(double** zeta, double** strain) {
  const std::size_t n = field_size();
  for (std::size_t m = 0; m < n; m += 2) {
    const WaveVector k = wave_vector(m);
    // v = -i K x w / K^2 (zero at k = 0, where IK2 = 0)
    double vre[3], vim[3];
    velocity_of_zeta(k, zeta, m, IK2[m], vre, vim);
    // D_d v_c = (K_d*Im v_c, -K_d*Re v_c)
    strain[0][m] = k.x * vim[0];
    strain[0][m + 1] = -k.x * vre[0];
    strain[1][m] = 0.5 * (k.y * vim[0] + k.x * vim[1]);
    strain[1][m + 1] = -0.5 * (k.y * vre[0] + k.x * vre[1]);
    strain[2][m] = 0.5 * (k.z * vim[0] + k.x * vim[2]);
    strain[2][m + 1] = -0.5 * (k.z * vre[0] + k.x * vre[2]);
    strain[3][m] = k.y * vim[1];
    strain[3][m + 1] = -k.y * vre[1];
    strain[4][m] = 0.5 * (k.z * vim[1] + k.y * vim[2]);
    strain[4][m + 1] = -0.5 * (k.z * vre[1] + k.y * vre[2]);
  }
}
