// Zero-filled, aligned table allocation that ends the run on failure instead of returning null.
#include "engine/alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/mman.h>

namespace {

constexpr std::size_t kAlignment = 64;
// Blocks of at least one large page (grid fields) are aligned to it and asked to be backed by large
// pages: the transforms stride through whole fields, and 4 KiB pages would cost a TLB miss per row.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

[[noreturn]] void allocation_failure() {
  std::fprintf(stderr, "Allocation Failure!\n");
  std::exit(1);
}

// a*b, or a failure when the product does not fit in size_t.
std::size_t checked_product(std::size_t a, std::size_t b) {
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) allocation_failure();
  return a * b;
}

// Zero-filled block of count elements of elem bytes, aligned for vector loads; never null.
void* zeroed_block(std::size_t count, std::size_t elem) {
  std::size_t bytes = checked_product(count, elem);
  if (bytes > std::numeric_limits<std::size_t>::max() - kAlignment) allocation_failure();
  const std::size_t align = bytes >= kLargePage ? kLargePage : kAlignment;
  if (bytes > std::numeric_limits<std::size_t>::max() - align) allocation_failure();
  bytes = (bytes + align - 1) / align * align;
  if (bytes == 0) bytes = kAlignment;
  void* p = std::aligned_alloc(align, bytes);
  if (p == nullptr) allocation_failure();
  // Advice only: where large pages are not to be had, the block keeps ordinary pages.
  if (align == kLargePage) madvise(p, bytes, MADV_HUGEPAGE);
  std::memset(p, 0, bytes);
  return p;
}

template <typename T>
T** table_2d(std::size_t rows, std::size_t cols) {
  T* data = static_cast<T*>(zeroed_block(checked_product(rows, cols), sizeof(T)));
  // At least one row pointer, so the data block can be found (and freed) even with no rows.
  T** table = static_cast<T**>(zeroed_block(rows == 0 ? 1 : rows, sizeof(T*)));
  table[0] = data;
  for (std::size_t r = 1; r < rows; ++r) table[r] = data + r * cols;
  return table;
}

template <typename T>
T*** table_3d(std::size_t nx, std::size_t ny, std::size_t nz) {
  const std::size_t rows = checked_product(nx, ny);
  T** row_table = table_2d<T>(rows, nz);
  T*** top = static_cast<T***>(zeroed_block(nx == 0 ? 1 : nx, sizeof(T**)));
  top[0] = row_table;
  for (std::size_t i = 1; i < nx; ++i) top[i] = row_table + i * ny;
  return top;
}

template <typename T>
void free_table_2d(T** a, T* data) {
  std::free(data);
  std::free(a);
}

}  // namespace

extern "C" {

int* alloc_1d_int(std::size_t count) { return static_cast<int*>(zeroed_block(count, sizeof(int))); }
double* alloc_1d_double(std::size_t count) {
  return static_cast<double*>(zeroed_block(count, sizeof(double)));
}
int** alloc_2d_int(std::size_t rows, std::size_t cols) { return table_2d<int>(rows, cols); }
double** alloc_2d_double(std::size_t rows, std::size_t cols) { return table_2d<double>(rows, cols); }
int*** alloc_3d_int(std::size_t nx, std::size_t ny, std::size_t nz) { return table_3d<int>(nx, ny, nz); }
double*** alloc_3d_double(std::size_t nx, std::size_t ny, std::size_t nz) {
  return table_3d<double>(nx, ny, nz);
}

void free_1d_int(int* a) { std::free(a); }
void free_1d_double(double* a) { std::free(a); }
void free_2d_int(int** a) {
  if (a) free_table_2d(a, a[0]);
}
void free_2d_double(double** a) {
  if (a) free_table_2d(a, a[0]);
}
void free_3d_int(int*** a) {
  if (!a) return;
  free_2d_int(a[0]);
  std::free(a);
}
void free_3d_double(double*** a) {
  if (!a) return;
  free_2d_double(a[0]);
  std::free(a);
}
}
