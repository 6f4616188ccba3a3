// Allocation tables, the always-on assertion, the MT19937 layer and field allocation.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/alloc.h"
#include "engine/check.h"
#include "engine/grid.h"
#include "engine/mt19937.h"
#include "tests/engine/engine_grid.h"

namespace {

TEST(Alloc, TablesAreContiguousAndZeroFilled) {
  // Dirty some memory first so that a recycled block would show non-zero contents.
  for (int r = 0; r < 4; ++r) {
    double* junk = alloc_1d_double(3 * 4 * 5);
    std::memset(junk, 0xff, 3 * 4 * 5 * sizeof(double));
    free_1d_double(junk);
  }
  double*** a = alloc_3d_double(3, 4, 5);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) {
      ASSERT_EQ(a[i][j], a[0][0] + (i * 4 + j) * 5);
      for (int k = 0; k < 5; ++k) ASSERT_EQ(a[i][j][k], 0.0);
    }
  free_3d_double(a);

  int** b = alloc_2d_int(6, 7);
  for (int r = 0; r < 6; ++r) {
    ASSERT_EQ(b[r], b[0] + r * 7);
    for (int c = 0; c < 7; ++c) ASSERT_EQ(b[r][c], 0);
  }
  free_2d_int(b);

  // Empty tables are valid and freeable.
  free_2d_double(alloc_2d_double(0, 3));
  free_3d_int(alloc_3d_int(0, 2, 2));
  free_1d_int(alloc_1d_int(0));
}

// Field-sized blocks (a large page and more, of any length) are mapped apart from the small ones:
// each reads as zero even where a freed one was dirtied, and every table form frees them.
TEST(Alloc, LargeBlocksAreZeroFilledAndFreeable) {
  const std::size_t large = (std::size_t{2} << 20) / sizeof(double) + 4 * 1024 + 3;
  for (int r = 0; r < 3; ++r) {
    double* a = alloc_1d_double(large);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(a) % 64, 0u);
    for (std::size_t m = 0; m < large; m += 511) ASSERT_EQ(a[m], 0.0);
    ASSERT_EQ(a[large - 1], 0.0);
    std::memset(a, 0xff, large * sizeof(double));
    free_1d_double(a);
  }
  double*** t = alloc_3d_double(3, 1024, large / 1024);
  EXPECT_EQ(t[2][1023], t[0][0] + (2 * 1024 + 1023) * (large / 1024));
  EXPECT_EQ(t[2][1023][large / 1024 - 1], 0.0);
  free_3d_double(t);
  int** rows = alloc_2d_int(large, 2);
  EXPECT_EQ(rows[large - 1][1], 0);
  free_2d_int(rows);
  int* ints = alloc_1d_int(2 * large);
  EXPECT_EQ(ints[2 * large - 1], 0);
  free_1d_int(ints);
}

// Blocks of 64 KiB up to a large page (the fields of small grids) share large pages: each is
// aligned, apart from every other live block, and reads as zero, also when it is cut after blocks
// beside it were dirtied and freed, in any order, many large pages' worth over.
TEST(Alloc, SharedPageBlocksAreApartZeroFilledAndFreeable) {
  const std::size_t sizes[] = {(64 << 10) / sizeof(double), 40000, 100003, (2 << 20) / sizeof(double) - 1};
  std::mt19937 pick(3);
  std::vector<std::pair<double*, std::size_t>> live;
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = sizes[pick() % 4];
    double* a = alloc_1d_double(n);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(a) % 64, 0u);
    for (std::size_t m = 0; m < n; m += 509) ASSERT_EQ(a[m], 0.0) << round;
    ASSERT_EQ(a[n - 1], 0.0) << round;
    for (const auto& [b, size] : live) ASSERT_TRUE(a + n <= b || b + size <= a) << round;
    std::memset(a, 0xff, n * sizeof(double));
    live.emplace_back(a, n);
    // Frees one of the live blocks now and then, not the newest first.
    if (pick() % 3 != 0 && live.size() > 2) {
      const std::size_t at = pick() % live.size();
      free_1d_double(live[at].first);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  for (const auto& block : live) free_1d_double(block.first);
  double** table = alloc_2d_double(3, 20000);
  EXPECT_EQ(table[2][19999], 0.0);
  free_2d_double(table);
}

// A block that may never be touched (the transforms' planning array) holds no memory until it is
// written, at every size a grid gives it (below 64 KiB, a shared page's, past a large page); it is
// aligned, reads as zero and frees as any other block.
TEST(Alloc, UntouchedBlocksHoldNoMemoryUntilWritten) {
  const long page = sysconf(_SC_PAGESIZE);
  for (const std::size_t n : {std::size_t{0}, std::size_t{1000}, (std::size_t{64} << 10) / sizeof(double) + 7,
                              (std::size_t{2} << 20) / sizeof(double) + 4 * 1024 + 3}) {
    SCOPED_TRACE(n);
    double* a = alloc_1d_double_untouched_for(n, "the transforms' planning field");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(a) % 64, 0u);
    const std::size_t bytes = std::max<std::size_t>(n, 1) * sizeof(double);
    const std::size_t pages = (bytes + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page);
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(mincore(a, bytes, resident.data()), 0);
    for (std::size_t p = 0; p < pages; ++p) ASSERT_EQ(resident[p] & 1, 0) << "page " << p;
    for (std::size_t m = 0; m < n; m += 509) ASSERT_EQ(a[m], 0.0);
    if (n > 0) {
      a[n - 1] = 1.0;
      EXPECT_EQ(a[n - 1], 1.0);
    }
    free_1d_double(a);
  }
  const std::size_t huge = std::numeric_limits<std::size_t>::max() / 4;
  EXPECT_EXIT(alloc_1d_double_untouched_for(huge, "the planning field"), ::testing::ExitedWithCode(1),
              "^Allocation Failure! more than [0-9]+ bytes asked for the planning field of [0-9]+ doubles\n$");
}

TEST(AllocDeath, FailureEndsTheRunWithMessage) {
  const std::size_t huge = std::numeric_limits<std::size_t>::max() / 4;
  const std::string count = std::to_string(huge);
  // The line tells the bytes asked for (or that they are more than a size counts) and the table.
  EXPECT_EXIT(alloc_1d_double(huge), ::testing::ExitedWithCode(1),
              "^Allocation Failure! more than [0-9]+ bytes asked for a table of " + count + " doubles\n$");
  const std::size_t unmappable = huge / 16;  // its bytes count, but no address space holds them
  EXPECT_EXIT(alloc_1d_double(unmappable), ::testing::ExitedWithCode(1),
              "^Allocation Failure! " + std::to_string(unmappable * 8) + " bytes asked for a table of " +
                  std::to_string(unmappable) + " doubles\n$");
  EXPECT_EXIT(alloc_2d_int(huge, 16), ::testing::ExitedWithCode(1),
              "^Allocation Failure! more than [0-9]+ bytes asked for a table of " + count + " x 16 ints\n$");
  EXPECT_EXIT(alloc_3d_double(1u << 20, 1u << 20, 1u << 30), ::testing::ExitedWithCode(1),
              "^Allocation Failure! more than [0-9]+ bytes asked for a table of 1048576 x 1048576 x 1073741824 "
              "doubles\n$");
  EXPECT_EXIT(alloc_1d_double_for(unmappable, "a grid field"), ::testing::ExitedWithCode(1),
              "^Allocation Failure! [0-9]+ bytes asked for a grid field of " + std::to_string(unmappable) +
                  " doubles\n$");
  // A table of records names them (more bytes than an address space holds: fails on any machine).
  EXPECT_EXIT(alloc_records_for(std::size_t{1} << 40, 560, "the particle table", "particles"),
              ::testing::ExitedWithCode(1),
              "^Allocation Failure! 615726511554560 bytes asked for the particle table of 1099511627776 particles\n$");
  // A negative count from int arithmetic is refused too, never wrapped into a small block.
  int negative = -1;
  EXPECT_EXIT(alloc_1d_int(static_cast<std::size_t>(negative)), ::testing::ExitedWithCode(1),
              "^Allocation Failure! more than [0-9]+ bytes asked for a table of [0-9]+ ints\n$");
}

TEST(Fields, GridIndexUsesWideArithmetic) {
  set_grid(2048, 2048, 1024);  // 2^32 entries per field: past the int range
  EXPECT_EQ(NZ_, 1026);
  EXPECT_EQ(field_size(), std::size_t{2048} * 2048 * 1026);
  EXPECT_EQ(grid_index(2047, 2047, 1025), field_size() - 1);
  set_grid(16, 16, 16);
  EXPECT_EQ(NZ_, 18);
  EXPECT_EQ(HNZ_, 9);
  EXPECT_EQ(TRN_X, 6);
}

TEST(CheckDeath, AssertionStaysActiveAndNamesTheCondition) {
  int value = 3;
  EXPECT_DEATH(ENGINE_ASSERT(value < 2), "Assertion `value < 2' failed");
  ENGINE_ASSERT(value == 3);  // a true check does nothing
}

TEST(MT19937, FollowsReferenceSequence) {
  // Reference outputs: first 32-bit value after seeding with 5489, and the 10000th.
  init_genrand(5489);
  const double first = genrand_real3();
  EXPECT_EQ(first, (3499211612.0 + 0.5) / 4294967296.0);
  for (int n = 2; n < 10000; ++n) genrand_real3();
  EXPECT_EQ(genrand_real3(), (4123659995.0 + 0.5) / 4294967296.0);

  // Reseeding restarts the sequence; every draw lies strictly inside (0, 1).
  init_genrand(0);
  std::mt19937 ref(0);
  for (int n = 0; n < 1000; ++n) {
    const double r = genrand_real3();
    ASSERT_EQ(r, (ref() + 0.5) / 4294967296.0);
    ASSERT_GT(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

}  // namespace
