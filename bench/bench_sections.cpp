// Store and read speed of a two-level ragged double array section, by index vector.
// Case "store": values stored row by row with growth (the store walk), then read back.
// Case "append": values appended at the end of the flat order (the reader's append path).
// Prints one line per case: case=<name> values=<n> ns_per_set=<t> ns_per_get=<t>.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "zel/section/array_sections.h"
#include "zel/section/scalar_sections.h"
#include "zel/section/section_creator.h"
#include "zel/structure/structure_cache_attribute.h"

using namespace CacheUtilCore;

namespace {

using Clock = std::chrono::steady_clock;

double nsPer(Clock::duration d, unsigned n) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) / n;
}

// Ragged row lengths between 500 and 1500 adding up to n.
std::vector<unsigned> rowLengths(unsigned n) {
    std::vector<unsigned> rows;
    unsigned total = 0;
    for (unsigned r = 0; total < n; ++r) {
        unsigned len = 500 + (r * 37u) % 1001u;
        if (total + len > n) len = n - total;
        rows.push_back(len);
        total += len;
    }
    return rows;
}

void run(const char* name, unsigned n, bool append) {
    StructureCacheStatus status(2, ArraySizeRagged);
    StructureCacheSectionCreator creator(&status);
    StructureCacheAttribute rootAttr;
    rootAttr.type = BaseStructure;
    std::unique_ptr<CacheSection> root(creator.createSection(&rootAttr, nullptr));
    StructureCacheAttribute attr;
    attr.type = BaseDouble;
    attr.ownArrayDimension = attr.fullArrayDimension = 2;
    std::unique_ptr<CacheSection> s(creator.createSection(&attr, root.get()));

    const std::vector<unsigned> rows = rowLengths(n);
    std::vector<unsigned> index(2);
    unsigned failures = 0;
    const auto t0 = Clock::now();
    for (unsigned r = 0; r < rows.size(); ++r) {
        index[0] = r;
        for (unsigned c = 0; c < rows[r]; ++c) {
            index[1] = c;
            const double v = r + c * 1e-6;
            const bool ok = append ? s->appendData(index, v, true) : s->setData(index, v, true);
            failures += ok ? 0 : 1;
        }
    }
    const auto t1 = Clock::now();
    double sum = 0;
    CoreCacheDataInfo info{};
    for (unsigned r = 0; r < rows.size(); ++r) {
        index[0] = r;
        for (unsigned c = 0; c < rows[r]; ++c) {
            index[1] = c;
            if (s->getData(index, info) && info.set) sum += info.value.doubleValue;
        }
    }
    const auto t2 = Clock::now();
    if (failures != 0 || s->sequenceSize() != n) std::fprintf(stderr, "%s: %u failed stores\n", name, failures);
    std::printf("case=%s values=%u ns_per_set=%.1f ns_per_get=%.1f checksum=%.0f\n", name, n, nsPer(t1 - t0, n),
                nsPer(t2 - t1, n), sum);
}

}  // namespace

int main() {
    run("store", 1000000, false);
    run("append", 100000, true);
    run("append", 1000000, true);
    return 0;
}
