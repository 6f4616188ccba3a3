// Grid field globals and their allocation (zero-filled: several fields are read before a step
// writes them).
#include "engine/fields.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/alloc.h"

// The field pointers start out null, and Mem_alloc_f_particle sets only f_particle. Block sizes
// come from field_size() at the time of the call, so the grid dimensions must be set before any
// allocation.
double** u;
double** up;
double* phi;
double** f_particle;
double** ucp;
double** work_v3;
double* work_v1;
double* rhop;
double* Hydro_force;
double* Pressure;
double** f_ns0;
double** f_ns4;
double** Shear_force;

double* alloc_field() { return alloc_1d_double_for(field_size(), "a grid field"); }

double** alloc_fields(int components) {
  const std::size_t n = components > 0 ? static_cast<std::size_t>(components) : 1;
  // For components <= 0, n is 1: the result is a non-null array holding one null pointer, and no
  // field is allocated.
  double** f = static_cast<double**>(std::calloc(n, sizeof(double*)));
  if (f == nullptr) {
    std::fprintf(stderr, "Allocation Failure! %zu bytes asked for the pointers to %zu grid fields\n",
                 n * sizeof(double*), n);
    std::exit(1);
  }
  for (int c = 0; c < components; ++c) f[c] = alloc_field();
  return f;
}

void Copy_field(const double* from, double* to) {
  const std::size_t slab = static_cast<std::size_t>(NY) * static_cast<std::size_t>(NZ_);
  // A field is NX slabs of NY*NZ_ doubles, so m ends exactly at field_size(); the two fields must
  // not overlap.
  for (std::size_t m = 0; m < field_size(); m += slab) std::copy_n(from + m, slab, to + m);
}

void Mem_alloc_f_particle() { f_particle = alloc_fields(3); }
