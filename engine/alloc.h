// Allocation routines of the engine: 1-, 2- and 3-dimensional int and double tables.
// Every table is zero-filled and 64-byte aligned; a failed allocation prints "Allocation Failure!",
// the bytes asked for and the table's sizes, and ends the process with status 1, so no caller ever
// sees a null pointer. Sizes are std::size_t
// so that grids with more than 2^31 entries can be allocated.
#pragma once

#include <cstddef>

extern "C" {
int* alloc_1d_int(std::size_t count);
double* alloc_1d_double(std::size_t count);
// rows row pointers into one contiguous block of rows*cols elements; row r starts at element r*cols.
int** alloc_2d_int(std::size_t rows, std::size_t cols);
double** alloc_2d_double(std::size_t rows, std::size_t cols);
// nx pointers into nx*ny row pointers into one block of nx*ny*nz elements; a[i][j] starts at (i*ny+j)*nz.
int*** alloc_3d_int(std::size_t nx, std::size_t ny, std::size_t nz);
double*** alloc_3d_double(std::size_t nx, std::size_t ny, std::size_t nz);

void free_1d_int(int* a);
void free_1d_double(double* a);
void free_2d_int(int** a);
void free_2d_double(double** a);
void free_3d_int(int*** a);
void free_3d_double(double*** a);
}

// alloc_1d_int and alloc_1d_double for a table whose failure names what it is for ("a grid field").
int* alloc_1d_int_for(std::size_t count, const char* what);
double* alloc_1d_double_for(std::size_t count, const char* what);
// alloc_1d_double_for for a block that may never be touched (an array FFTW's estimate plans on
// without reading or writing it): mapped on its own, its pages made only where it is first written,
// so that it costs the run no memory. Freed with free_1d_double.
double* alloc_1d_double_untouched_for(std::size_t count, const char* what);

// A zero-filled block of count records of size bytes each (plain structs such as Particle); a failure
// names what it is for and what the records are: "... asked for the particle table of 40000000 particles".
void* alloc_records_for(std::size_t count, std::size_t size, const char* what, const char* records);
void free_records(void* block);
