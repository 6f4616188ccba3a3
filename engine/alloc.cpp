// Zero-filled, aligned table allocation that ends the run on failure instead of returning null.
#include "engine/alloc.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <type_traits>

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

// What a block is asked for, told when it cannot be had: "a table of 3 x 16 doubles", "the row
// pointers of a table of ...", or the caller's own words ("a grid field of 4096 doubles").
struct Request {
  const char* what;
  std::size_t sizes[3];
  int dims;
  const char* type;
};

constexpr std::size_t kMaxBytes = std::numeric_limits<std::size_t>::max();

// Ends the run with "Allocation Failure!", the bytes asked for (0: more than a size counts) and
// what for.
[[noreturn]] void allocation_failure(const Request& r, std::size_t bytes) {
  // One write of the whole line, built without the heap that just failed.
  char line[256];
  std::size_t n = 0;
  const auto add = [&](const char* format, auto... values) {
    const int wrote = std::snprintf(line + n, sizeof line - n, format, values...);
    if (wrote > 0) n = std::min(sizeof line - 1, n + static_cast<std::size_t>(wrote));
  };
  if (bytes == 0) {
    add("Allocation Failure! more than %zu bytes", kMaxBytes);
  } else {
    add("Allocation Failure! %zu bytes", bytes);
  }
  add(" asked for %s of %zu", r.what, r.sizes[0]);
  for (int d = 1; d < r.dims; ++d) add(" x %zu", r.sizes[d]);
  add(" %s\n", r.type);
  std::fputs(line, stderr);
  std::exit(1);
}

// a*b, or a failure when the product does not fit in size_t.
std::size_t checked_product(std::size_t a, std::size_t b, const Request& r) {
  if (a != 0 && b > kMaxBytes / a) allocation_failure(r, 0);
  return a * b;
}

// x rounded up to a multiple of the power of two `to`, or a failure when that does not fit.
std::size_t round_up(std::size_t x, std::size_t to, const Request& r) {
  if (x > kMaxBytes - (to - 1)) allocation_failure(r, 0);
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

// Fresh pages for `bytes` (span of them, a multiple of the ordinary page), mapped at a large-page
// boundary and, when `large`, asked to be backed by large pages. Fresh anonymous pages read as zero,
// and a page that is never written takes no memory.
void* large_page_mapping(std::size_t span, std::size_t bytes, const Request& r, bool large = true) {
  if (span > kMaxBytes - kLargePage) allocation_failure(r, 0);
  // Map a large page more than needed, then give back what lies before the boundary and after the end.
  const std::size_t reserve = span + kLargePage;
  void* raw = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) allocation_failure(r, bytes);
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
  if (aligned > start) munmap(raw, aligned - start);
  const std::size_t after = reserve - (aligned - start) - span;
  if (after > 0) munmap(reinterpret_cast<void*>(aligned + span), after);
  void* p = reinterpret_cast<void*>(aligned);
  // Advice only: where large pages are not to be had, the block keeps ordinary pages.
  if (large) madvise(p, span, MADV_HUGEPAGE);
  return p;
}

// A block of `bytes` mapped on its own.
void* mapped_block(std::size_t bytes, const Request& r) {
  const std::size_t span = round_up(bytes, kPage, r);
  void* p = large_page_mapping(span, bytes, r);
  const std::lock_guard<std::mutex> hold(mapped_lock);
  mapped_blocks()[p] = span;
  return p;
}

// Blocks of 64 KiB to a large page (the fields of small grids) are cut, page aligned, from shared
// blocks of a large page's size; each cut is made at once: one call in place of a page fault per
// 4 KiB page, and fresh pages need no clearing. Only the pages cut are made, so the unused tail of
// the last shared block costs nothing where it has small pages. A cut is never handed out twice, so
// every block is fresh; a large page goes back once every block cut from it is freed.
constexpr std::size_t kMappedSmall = std::size_t{64} << 10;

struct Shared_page {
  std::size_t used = 0;  // bytes cut from the front
  std::size_t live = 0;  // blocks not yet freed
};
// By start address; the page blocks are cut from is the last one made.
std::map<void*, Shared_page>& shared_pages() {
  static auto* pages = new std::map<void*, Shared_page>;
  return *pages;
}
void* current_page = nullptr;

void* shared_page_block(std::size_t bytes, const Request& r) {
  const std::size_t span = round_up(bytes, kPage, r);
  const std::lock_guard<std::mutex> hold(mapped_lock);
  auto& pages = shared_pages();
  // A large page where the kernel has one at hand costs a fraction of a millisecond; where it takes
  // one from memory not touched for long (in a virtual machine, memory its host has not yet backed)
  // it costs milliseconds, the whole start of a small run, while small pages come from memory in use
  // at a steady ~1 ms. So the first page is asked for as a large page, and when making it (at its
  // first cut, which makes the whole large page) took longer than small pages would, the later ones
  // take small pages.
  static bool large = true;
  bool timed = false;
  if (current_page == nullptr || pages[current_page].used + span > kLargePage) {
    void* page = large_page_mapping(kLargePage, bytes, r, large);
    timed = large;
    const auto old = pages.find(current_page);
    if (old != pages.end() && old->second.live == 0) {
      munmap(old->first, kLargePage);
      pages.erase(old);
    }
    pages[page] = Shared_page{};
    current_page = page;
  }
  Shared_page& page = pages[current_page];
  void* p = static_cast<char*>(current_page) + page.used;
  const auto began = std::chrono::steady_clock::now();
  madvise(p, span, MADV_POPULATE_WRITE);
  if (timed && std::chrono::steady_clock::now() - began > std::chrono::microseconds(1000)) large = false;
  page.used += span;
  ++page.live;
  return p;
}

// Frees a block cut from a shared page; false when p is none.
bool release_shared(void* p) {
  auto& pages = shared_pages();
  auto found = pages.upper_bound(p);
  if (found == pages.begin()) return false;
  --found;
  if (static_cast<char*>(p) >= static_cast<char*>(found->first) + kLargePage) return false;
  if (--found->second.live == 0 && found->first != current_page) {
    munmap(found->first, kLargePage);
    pages.erase(found);
  }
  return true;
}

// Zero-filled block of count elements of elem bytes, aligned for vector loads; never null.
void* zeroed_block(std::size_t count, std::size_t elem, const Request& r) {
  std::size_t bytes = checked_product(count, elem, r);
  if (bytes >= kLargePage) return mapped_block(bytes, r);
  if (bytes >= kMappedSmall) return shared_page_block(bytes, r);
  bytes = round_up(bytes == 0 ? 1 : bytes, kAlignment, r);
  void* p = std::aligned_alloc(kAlignment, bytes);
  if (p == nullptr) allocation_failure(r, bytes);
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
    if (release_shared(p)) return;
  }
  std::free(p);
}

template <typename T>
const char* type_name() {
  return std::is_same_v<T, int> ? "ints" : "doubles";
}

// A table of dims sizes, for a failure to name.
template <typename T>
Request table_request(const char* what, int dims, std::size_t a, std::size_t b = 0, std::size_t c = 0) {
  return Request{what, {a, b, c}, dims, type_name<T>()};
}

template <typename T>
T** table_2d(std::size_t rows, std::size_t cols, const Request& request) {
  T* data = static_cast<T*>(zeroed_block(checked_product(rows, cols, request), sizeof(T), request));
  // At least one row pointer, so the data block can be found (and freed) even with no rows.
  Request pointers = request;
  pointers.what = "the row pointers of a table";
  T** table = static_cast<T**>(zeroed_block(rows == 0 ? 1 : rows, sizeof(T*), pointers));
  table[0] = data;
  for (std::size_t r = 1; r < rows; ++r) table[r] = data + r * cols;
  return table;
}

template <typename T>
T*** table_3d(std::size_t nx, std::size_t ny, std::size_t nz) {
  const Request r = table_request<T>("a table", 3, nx, ny, nz);
  const std::size_t rows = checked_product(nx, ny, r);
  T** row_table = table_2d<T>(rows, nz, r);
  Request pointers = r;
  pointers.what = "the plane pointers of a table";
  T*** top = static_cast<T***>(zeroed_block(nx == 0 ? 1 : nx, sizeof(T**), pointers));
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

int* alloc_1d_int_for(std::size_t count, const char* what) {
  return static_cast<int*>(zeroed_block(count, sizeof(int), table_request<int>(what, 1, count)));
}

double* alloc_1d_double_for(std::size_t count, const char* what) {
  return static_cast<double*>(zeroed_block(count, sizeof(double), table_request<double>(what, 1, count)));
}

double* alloc_1d_double_untouched_for(std::size_t count, const char* what) {
  const Request r = table_request<double>(what, 1, count);
  return static_cast<double*>(mapped_block(checked_product(count == 0 ? 1 : count, sizeof(double), r), r));
}

void* alloc_records_for(std::size_t count, std::size_t size, const char* what, const char* records) {
  return zeroed_block(count, size, Request{what, {count, 0, 0}, 1, records});
}

void free_records(void* block) { release_block(block); }

extern "C" {

int* alloc_1d_int(std::size_t count) { return alloc_1d_int_for(count, "a table"); }
double* alloc_1d_double(std::size_t count) { return alloc_1d_double_for(count, "a table"); }
int** alloc_2d_int(std::size_t rows, std::size_t cols) {
  return table_2d<int>(rows, cols, table_request<int>("a table", 2, rows, cols));
}
double** alloc_2d_double(std::size_t rows, std::size_t cols) {
  return table_2d<double>(rows, cols, table_request<double>("a table", 2, rows, cols));
}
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
