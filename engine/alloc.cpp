// Zero-filled, aligned table allocation that ends the run on failure instead of returning null.
#include "engine/alloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include <sys/mman.h>

namespace {

constexpr std::size_t kAlignment = 64;
// Blocks of at least one large page (grid fields) are mapped on their own, start at a large-page
// boundary and are asked to be backed by large pages: the transforms stride through whole fields,
// and 4 KiB pages would cost a TLB miss per row. The mapping ends at the next ordinary page, not at
// the next large page: the large pages cover the whole ones of the block and ordinary pages its
// tail, so a field a little over a large page costs its own size, not two large pages.
constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

[[noreturn]] void allocation_failure() {
  std::fprintf(stderr, "Allocation Failure!\n");
  std::exit(1);
}

// a*b, or a failure when the product does not fit in size_t.
std::size_t checked_product(std::size_t a, std::size_t b) {
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) allocation_failure();
  return a * b;
}

// x rounded up to a multiple of the power of two `to`, or a failure when that does not fit.
std::size_t round_up(std::size_t x, std::size_t to) {
  if (x > std::numeric_limits<std::size_t>::max() - (to - 1)) allocation_failure();
  return (x + to - 1) & ~(to - 1);
}

// The mapped blocks and their lengths, so that the free routines, which get only the pointer,
// unmap them; every other block came from aligned_alloc. Never destroyed, so that a block may be
// freed at any time, also while static objects are destroyed at exit.
std::mutex mapped_lock;
std::map<void*, std::size_t>& mapped_blocks() {
  static auto* blocks = new std::map<void*, std::size_t>;
  return *blocks;
}

// A block of `bytes` (a multiple of the ordinary page) mapped at a large-page boundary. Fresh
// anonymous pages read as zero, and a page that is never written takes no memory.
void* mapped_block(std::size_t bytes) {
  const std::size_t span = round_up(bytes, kPage);
  if (span > std::numeric_limits<std::size_t>::max() - kLargePage) allocation_failure();
  // Map a large page more than needed, then give back what lies before the boundary and after the end.
  const std::size_t reserve = span + kLargePage;
  void* raw = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) allocation_failure();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
  if (aligned > start) munmap(raw, aligned - start);
  const std::size_t after = reserve - (aligned - start) - span;
  if (after > 0) munmap(reinterpret_cast<void*>(aligned + span), after);
  void* p = reinterpret_cast<void*>(aligned);
  // Advice only: where large pages are not to be had, the block keeps ordinary pages.
  madvise(p, span, MADV_HUGEPAGE);
  const std::lock_guard<std::mutex> hold(mapped_lock);
  mapped_blocks()[p] = span;
  return p;
}

// Zero-filled block of count elements of elem bytes, aligned for vector loads; never null.
void* zeroed_block(std::size_t count, std::size_t elem) {
  std::size_t bytes = checked_product(count, elem);
  if (bytes >= kLargePage) return mapped_block(bytes);
  bytes = round_up(bytes == 0 ? 1 : bytes, kAlignment);
  void* p = std::aligned_alloc(kAlignment, bytes);
  if (p == nullptr) allocation_failure();
  std::memset(p, 0, bytes);
  return p;
}

void release_block(void* p) {
  if (p == nullptr) return;
  {
    const std::lock_guard<std::mutex> hold(mapped_lock);
    auto& blocks = mapped_blocks();
    const auto found = blocks.find(p);
    if (found != blocks.end()) {
      munmap(p, found->second);
      blocks.erase(found);
      return;
    }
  }
  std::free(p);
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
  release_block(data);
  release_block(a);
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

void free_1d_int(int* a) { release_block(a); }
void free_1d_double(double* a) { release_block(a); }
void free_2d_int(int** a) {
  if (a) free_table_2d(a, a[0]);
}
void free_2d_double(double** a) {
  if (a) free_table_2d(a, a[0]);
}
void free_3d_int(int*** a) {
  if (!a) return;
  free_2d_int(a[0]);
  release_block(a);
}
void free_3d_double(double*** a) {
  if (!a) return;
  free_2d_double(a[0]);
  release_block(a);
}
}
