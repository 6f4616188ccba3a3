// Real 3-D transforms of one padded field and the wave-number tables.
// Forward (A2a_k): X(k) = sum_x a(x) exp(+i 2pi (kx*ix/NX + ky*iy/NY + kz*iz/NZ)), unscaled; row (i, j)
// then holds kz = 0..NZ/2 as pairs (re at 2*kz, im at 2*kz+1), i and j folded to signed wave indices.
// Inverse (A_k2a): the exact inverse, so forward then inverse is the identity.
// Consequence: d/dx is multiplication by -i*Kx, Kx = kx*WAVE_X.
#pragma once

extern int SW_FFT;  // transform selector; 3 (and 0) select the built-in transform

// Wave-number tables, one entry per storage position (both entries of a pair alike).
extern int* KX_int;
extern int* KY_int;
extern int* KZ_int;
extern double* K2;   // (kx*WAVE_X)^2 + (ky*WAVE_Y)^2 + (kz*WAVE_Z)^2
extern double* IK2;  // 1/K2, 0 where K2 = 0

// Folding of storage indices to signed wave indices.
extern int (*Calc_KX)(const int& i, const int& j, const int& k);
extern int (*Calc_KY)(const int& i, const int& j, const int& k);
extern int (*Calc_KZ)(const int& i, const int& j, const int& k);
int Calc_KX_Tavik(const int& i, const int& j, const int& k);  // i, or i - NX above NX/2
int Calc_KY_Tavik(const int& i, const int& j, const int& k);  // j, or j - NY above NY/2
int Calc_KZ_Tavik(const int& i, const int& j, const int& k);  // k/2

// Zeroes every k-space entry outside the region kept by the 2/3 rule
// (|kx| < TRN_X, |ky| < TRN_Y, kz < TRN_Z).
extern void (*Truncate_two_third_rule)(double* a);
void Truncate_two_third_rule_tavik(double* a);

// Prepares the transforms (plans made once, reused by every call) and the wave-number tables for
// the current grid. May be called again after the grid changes.
void Init_fft();
void A2a_k(double* a);  // real space -> k-space, in place
void A_k2a(double* a);  // k-space -> real space, in place
// Number of whole-field transforms done so far, forward and inverse, however they were run (one
// call of A2a_k or A_k2a counts one; a staged transform counts one at its x stage). The transforms
// run as many FFTW executions, so counting executions does not count transforms.
long Fft_transform_count();

// The two stages of each transform, for passes that work on several fields x-slab by x-slab (slab i
// is the NY*NZ_ doubles from grid_index(i, 0, 0)) while the slab is in cache. A2a_k(a) is
// Fft_forward_slab_stage(a, i) for every i, then Fft_forward_x_stage(a); A_k2a(a) is
// w = Fft_inverse_x_stage(a), then Fft_inverse_slab_stage(a, i, w) for every i. Only for fields
// with Fft_stageable(a) (true for every field the engine allocates).
bool Fft_stageable(const double* a);
void Fft_forward_slab_stage(double* a, int i);
void Fft_forward_x_stage(double* a);
int Fft_inverse_x_stage(double* a);
// For a spectrum known to vanish outside the region kept by the 2/3 rule (as Truncate_two_third_rule
// leaves it): A_k2a and the inverse x stage without looking for the columns that vanish. The
// entries at kz >= TRN_Z are not read (they are taken as zero), so they need not be cleared.
void A_k2a_cut(double* a);
int Fft_inverse_x_stage_cut(double* a);
void Fft_inverse_slab_stage(double* a, int i, int y_width);

// Plane-wise x stages, for passes that apply a k-space operation to plane j (the rows (i, j) for
// every i: NX rows of NZ_ doubles, NY*NZ_ apart) right before or after its x transform, while the
// plane is in cache. Fft_forward_x_stage(a) is Fft_forward_x_plane(a, j) for every j. Planes may
// come in any order; all of a field's planes precede its slab stages. Each transform counts once,
// at plane 0.
void Fft_forward_x_plane(double* a, int j);
// True for the planes j whose rows the 2/3 rule keeps (|ky| < TRN_Y).
bool Fft_plane_kept(int j);

// Forward transform of a field whose spectrum is cut by the 2/3 rule right after: only the entries
// the rule keeps (|kx| < TRN_X, |ky| < TRN_Y, kz < TRN_Z) come out right; the others hold leftovers
// of the stages, to be overwritten or never read. The y and x transforms run on kept columns only.
// A2a_k_kept(a) is Fft_forward_slab_stage_kept(a, i) for every i, then Fft_forward_x_plane_kept(a, j)
// for every j (which leaves planes |ky| >= TRN_Y alone).
void A2a_k_kept(double* a);
void Fft_forward_slab_stage_kept(double* a, int i);
void Fft_forward_x_plane_kept(double* a, int j);

// Conjugate form of the staged kept forward and cut inverse transforms, for passes that fold the
// conjugation (and the inverse's scale) into their own k-space operation instead of a separate
// sweep. Forward: Fft_forward_slab_stage_kept_conj(a, i) for every i, then
// Fft_forward_x_plane_kept_conj(a, j) for every j, leaves the complex conjugates of the kept
// entries that A2a_k_kept gives. Inverse: with the kept entries of a cut spectrum X stored as
// conj(X) * Fft_inverse_scale(), Fft_inverse_x_plane_cut_conj(a, j) for every j, then
// Fft_inverse_slab_stage_cut_conj(a, i) for every i, gives what A_k2a_cut gives for X. Only the
// entries at |kx| < TRN_X, |ky| < TRN_Y and kz < TRN_Z are read (the others are taken as zero).
void Fft_forward_slab_stage_kept_conj(double* a, int i);
void Fft_forward_x_plane_kept_conj(double* a, int j);
void Fft_inverse_x_plane_cut_conj(double* a, int j);
void Fft_inverse_slab_stage_cut_conj(double* a, int i);
// The same slab stage out of place, into `out` (NY*NZ_ doubles, allocated like a field, with
// Fft_stageable(out)): `a` is only read, so that a field needed in real space for one pass alone is
// never written back to memory.
void Fft_inverse_slab_stage_cut_conj_to(const double* a, int i, double* out);
double Fft_inverse_scale();  // 1/(NX*NY*NZ)
