// Spectral derivatives, divergence, curl and strain rate of k-space fields. With the transform's
// sign, d/dx_d of a coefficient (re, im) is -i*K_d*(re, im) = (K_d*im, -K_d*re).
#pragma once

// The gradient's components are zero on the Nyquist modes of their direction (Derivative_K), so that
// the gradient of a spectrum that holds them is a real field's, the same along x, y and z.
void A_k2dxa_k(double* a, double* da);
void A_k2dya_k(double* a, double* da);
void A_k2dza_k(double* a, double* da);
// div = -i K . u
void U_k2divergence_k(double** u, double* div);
// u <- -i K x u, in place
void U_k2rotation_k(double** u);
// The five strain-rate components xx, xy, xz, yy, yz of the velocity of zeta (mean flow zero).
void Zeta_k2Strain_k(double** zeta, double** strain);
