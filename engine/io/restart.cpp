// Restart state: the vorticity and ion concentrations point by point, every particle's kinematic
// and force history, the mean flow, the clock and the oblique-grid offset, saved under
// resume.CONTINUE.Saved_Data and read back in the same order. The shear rate realised by the last
// step, the accumulated strain and the particles' last random impulse follow the original items;
// in oscillatory shear the momentum density of the last summary, the amount of each ion species and
// the random generator's state go under resume_extra, with what run the state belongs to. So a
// resumed run continues the saved one exactly, and files written without these items still
// restore. Before a resumed run starts, the saved state's shape, its grid rows (and the entries
// every run saves as 0), positions, charge balance and generator state are checked against the
// parameters, and a mismatch is refused; the saved arrays are held only as far as the parameters
// give them (Saved_state_limits), or the caps of the one read made before the parameters are known
// (Saved_state_caps), so a file that writes one longer is refused without holding it.
// The restart also records which output it continues (resume_extra.output), and a resume into
// another output is refused.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/fields.h"
#include "engine/grid.h"
#include "engine/io/data_output.h"
#include "engine/io/input_common.h"
#include "engine/io/item_types.h"
#include "engine/mt19937.h"
#include "engine/parameters.h"
#include "zel/api/zel_location.h"
#include "zel/api/zel_manager.h"

namespace {

const char* const kSaved = "resume.CONTINUE.Saved_Data";
// State items added since, in an item of their own: a file written before them still reads with
// the definitions that have them, and the reverse.
const char* const kExtra = "resume_extra";


// The saved particle vectors in file order; fr_impulse comes after the original nineteen.
double* particle_vector(Particle& p, int n) {
  double* const fields[20] = {p.x,           p.v,           p.v_old,      p.f_hydro,         p.f_hydro1,
                              p.fr,          p.fr_previous, p.fv,         p.fv_previous,     p.f_collison,
                              p.f_collison_previous,        p.omega,      p.omega_old,       p.torque_hydro,
                              p.torque_hydro1,              p.torquer,    p.torquer_previous, p.torquev,
                              p.torquev_previous,           p.fr_impulse};
  return fields[n];
}

constexpr int kOriginalVectors = 19;
const char* const kAxes[3] = {".x", ".y", ".z"};

std::string indexed(const char* format, int a, int b = 0, int c = 0, int d = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, kSaved, a, b, c, d);
  return text;
}

[[noreturn]] void refuse_resume(const std::string& why) {
  input_io::invalid(("invalid resume: " + why + "\n").c_str());
}

// Refuses, naming it, where an entry written emptied ({}) holds the place of `path` (or is it).
// `more` follows.
void refuse_emptied(const std::string& path, const std::string& more = "") {
  for (const std::string& entry : ufin->emptiedEntries()) {
    if (path.size() >= entry.size() && path.compare(0, entry.size(), entry) == 0 &&
        (path.size() == entry.size() || path[entry.size()] == '.')) {
      refuse_resume("the saved state has no value at " + entry + " (written emptied, {})" + more);
    }
  }
}

// Refuses a saved state that holds no value at `path`, naming the place as the file writes it: the
// entry written emptied that holds the value's place, or the value's path. `more` follows.
[[noreturn]] void refuse_missing(const std::string& path, const std::string& more = "") {
  refuse_emptied(path, more);
  refuse_resume("the saved state has no value at " + path + more);
}

// A saved double, read without the "Location Error:" line of a missing value; false when it is missing.
bool saved_value(const Location& at, double& value) {
  float probe = 0.0f;
  return ufin->get(at, probe) && ufin->get(at, value);
}

// The saved amount of ion species n.
Location solute_amount(int n) {
  return Location{std::string(kExtra) + ".Total_solute[" + std::to_string(n) + "].amount"};
}

// Overwrites the location's subscripts in place (no allocation).
void set_subscripts(Location& at, std::initializer_list<int> values) {
  std::size_t d = 0;
  for (int v : values) at.index[d++] = static_cast<unsigned>(v);
}

// The location of a vorticity part (0, 1) or, for part 2, of a species concentration; subscripts 0.
Location grid_location(int part) {
  if (part == 2) return Location{indexed("%s.Concentration[%d][%d][%d][%d]", 0, 0, 0, 0).append(".ck")};
  return Location{indexed("%s.Zeta[%d][%d][%d]", 0, 0, 0).append(part == 0 ? ".zeta0" : ".zeta1")};
}

// Visits every saved value in file order with (location, value); Io reads or writes it. Items added
// after the original format are visited with optional = true. (In file order a store's arrays grow
// at their ends only: each new row is appended, nothing already put moves.) Without grid, the
// vorticity and concentration values, which come first, are left out.
template <class Io>
void walk_state(Io io, double** zeta, double* uk_dc, Particle* particles, CTime& jikan, double** concentration,
                bool grid = true) {
  // The grid values are millions: their locations are made once and only their subscripts move.
  Location zeta0 = grid_location(0);
  Location zeta1 = grid_location(1);
  Location ck = grid_location(2);
  Location momentum{std::string(kExtra) + ".Momentum_x[0][0][0].rhop"};
  // Before the run's fields are made (the check of the saved values) the momentum density is left
  // to the check of the saved grids.
  const bool momentum_saved = SW_EQ == 1 && Shear_AC == 1 && rhop != nullptr;
  for (int i = 0; grid && i < NX; ++i) {
    for (int j = 0; j < NY; ++j) {
      for (int k = 0; k < NZ_; ++k) {
        const std::size_t m = grid_index(i, j, k);
        set_subscripts(zeta0, {i, j, k});
        set_subscripts(zeta1, {i, j, k});
        io(zeta0, zeta[0][m], false);
        io(zeta1, zeta[1][m], false);
        for (int n = 0; n < N_spec; ++n) {
          set_subscripts(ck, {n, i, j, k});
          io(ck, concentration[n][m], false);
        }
      }
    }
  }
  for (int n = 0; n < Particle_Number; ++n) {
    const Location particle{indexed("%s.Particles[%d]", n)};
    for (int v = 0; v < kOriginalVectors; ++v) {
      double* values = particle_vector(particles[n], v);
      const std::string name = Saved_particle_vectors[v];
      for (int d = 0; d < 3; ++d) io(particle.sub(name + kAxes[d]), values[d], false);
    }
  }
  const Location mean{std::string(kSaved) + ".uk_dc"};
  io(mean.sub("x"), uk_dc[0], false);
  io(mean.sub("y"), uk_dc[1], false);
  io(mean.sub("z"), uk_dc[2], false);
  const Location clock{std::string(kSaved) + ".jikan"};
  io(clock.sub("ts"), jikan.ts, false);
  io(clock.sub("time"), jikan.time, false);
  const Location oblique{std::string(kSaved) + ".oblique"};
  io(oblique.sub("degree_oblique"), degree_oblique, false);

  const Location shear{std::string(kSaved) + ".shear"};
  io(shear.sub("Shear_rate_eff"), Shear_rate_eff, true);
  io(shear.sub("Shear_strain_realized"), Shear_strain_realized, true);
  for (int n = 0; n < Particle_Number; ++n) {
    const Location particle{indexed("%s.Particles[%d]", n)};
    double* values = particle_vector(particles[n], kOriginalVectors);
    const std::string name = Saved_particle_vectors[kOriginalVectors];
    for (int d = 0; d < 3; ++d) io(particle.sub(name + kAxes[d]), values[d], true);
  }
  // The amount of each ion species, which every step scales its field back to: fixed by the run's
  // first state, which a resumed run does not make again. (The check of the saved values, before
  // the amounts are made, reads them on its own.)
  for (int n = 0; Total_solute != nullptr && n < N_spec; ++n) io(solute_amount(n), Total_solute[n], true);
  if (momentum_saved) {
    // The x momentum density of the last summary line, from which the next line's inertia stress
    // is taken.
    for (int i = 0; i < NX; ++i) {
      for (int j = 0; j < NY; ++j) {
        for (int k = 0; k < NZ; ++k) {
          set_subscripts(momentum, {i, j, k});
          io(momentum, rhop[grid_index(i, j, k)], true);
        }
      }
    }
  }
}

// Puts what walk_state hands over one value at a time, gathering the doubles that follow each other
// along the last subscript and in memory (the grid rows) into runs that go to the file in one put
// each. The walk puts every location once (a value sized first again with the same value), so
// putting the runs in the order they began stores what the single puts store.
class RowPuts {
 public:
  RowPuts() = default;
  RowPuts(const RowPuts&) = delete;
  RowPuts& operator=(const RowPuts&) = delete;
  ~RowPuts() = default;

  void put(const Location& at, const double& value) {
    if (at.index.empty()) {
      flush();
      ufres->put(at, value);
      return;
    }
    // The value's address picks the run it may extend; the location then has to be the next one.
    for (Run& run : runs_) {
      if (&value != run.first + run.count || at.index.size() != run.at.index.size() ||
          at.index.back() != run.at.index.back() + run.count) {
        continue;
      }
      if (std::equal(at.index.begin(), at.index.end() - 1, run.at.index.begin()) && at.path == run.at.path) {
        ++run.count;
        return;
      }
    }
    if (runs_.size() == kMaxRuns) flush();
    runs_.push_back(Run{at, &value, 1});
  }

  template <class T>
  void put(const Location& at, const T& value) {
    flush();
    ufres->put(at, value);
  }

  void flush() {
    for (const Run& run : runs_) ufres->putRow(run.at, run.first, run.count);
    runs_.clear();
  }

 private:
  struct Run {
    Location at;
    const double* first;
    unsigned count;
  };
  // The walk interleaves the rows of a few items at a time (two vorticity parts, the species).
  static constexpr std::size_t kMaxRuns = 8;
  std::vector<Run> runs_;
};

// The restore reads arrays a row at a time: the first value asked for in a row reads the whole
// row from the file, and the row's other values are then taken from here, without a path lookup
// each. A value the row read could not give (past the row's end, or in a row that reads
// incompletely) is left to the per-value get, so every value, message and failure stays the same.
class RowReader {
 public:
  explicit RowReader(const ZELManager& file) : file_(file) {}

  // The value at `at` as get(at, double&) reads it, or null where the per-value get must answer.
  const double* find(const Location& at) {
    if (at.index.empty()) return nullptr;
    const std::size_t last = at.index.size() - 1;
    const unsigned* sub = at.index.data();
    Row& row = itemOf(at).row;
    if (!row.holds(sub, last)) {
      row.prefix.assign(sub, sub + last);
      file_.getDoubleRow(at, row.values);
      row.filled = true;
    }
    const unsigned k = sub[last];
    return k < row.values.size() ? &row.values[k] : nullptr;
  }

 private:
  // The grid's vorticity and concentrations are read by restore_grid; the walk left here visits
  // each item's rows one after the other, so one row per item is kept.
  struct Row {
    std::vector<unsigned> prefix;
    std::vector<double> values;
    bool filled = false;

    bool holds(const unsigned* sub, std::size_t n) const {
      if (!filled || prefix.size() != n) return false;
      for (std::size_t d = 0; d < n; ++d)
        if (prefix[d] != sub[d]) return false;
      return true;
    }
  };
  struct Item {
    std::string path;
    Row row;
  };

  // The item of the path. The walk visits the same few items in turn, so the one after the last
  // found is tried first.
  Item& itemOf(const Location& at) {
    const std::size_t n = items_.size();
    std::size_t i = last_;
    for (std::size_t tried = 0; tried < n; ++tried) {
      if (++i == n) i = 0;
      if (items_[i].path == at.path) {
        last_ = i;
        return items_[i];
      }
    }
    items_.push_back(Item{at.path, Row{}});
    last_ = n;
    return items_.back();
  }

  const ZELManager& file_;
  std::vector<Item> items_;
  std::size_t last_ = 0;
};

// Whether the n values are all finite: no exponent of them has all its bits set.
bool all_finite(const double* values, std::size_t n) {
  constexpr std::uint64_t kExponent = 0x7ff0000000000000ULL;
  bool finite = true;
  for (std::size_t k = 0; k < n; ++k) {
    std::uint64_t bits;
    std::memcpy(&bits, values + k, sizeof bits);
    finite &= (bits & kExponent) != kExponent;
  }
  return finite;
}

// The saved vorticity parts and concentrations as the check of the saved state read them, each row
// whole (the check refuses any other), for the restores of the same file to take in place of reading
// the rows again: nothing changes the file in between. The restore pass's restore lets them go.
struct Checked_grid {
  const ZELManager* file = nullptr;
  int nx = 0, ny = 0, nz = 0;
  std::vector<std::vector<double>> fields;  // zeta0, zeta1, then each species' ck

  void clear() { *this = Checked_grid{}; }
  bool of_this_run() const {
    return file != nullptr && file == ufin && nx == NX && ny == NY && nz == NZ_ &&
           fields.size() == static_cast<std::size_t>(2 + std::max(N_spec, 0)) &&
           std::all_of(fields.begin(), fields.end(), [](const auto& field) { return field.size() == field_size(); });
  }
};
Checked_grid checked_grid;

// Reads the vorticity and concentrations as the walk visits them (per point the two vorticity parts,
// then each species), one row (i, j) of each item at a time, straight into the fields. A value its
// row could not give is left to the per-value get at its turn, so values and messages stay those of
// the walk. Rows the check of the saved state kept are taken from there.
void restore_grid(double** zeta, double** concentration) {
  if (!checked_grid.of_this_run()) checked_grid.clear();
  const Checked_grid& checked = checked_grid;
  if (NZ_ <= 0) return;
  struct Item {
    Location at;
    double* field;
    std::vector<double> row;      // the row as read from the file
    const double* values = nullptr;  // the row's values: `row`'s, or the kept ones in place
    std::size_t count = 0;
  };
  std::vector<Item> items;
  items.push_back(Item{grid_location(0), zeta[0], {}});
  items.push_back(Item{grid_location(1), zeta[1], {}});
  for (int n = 0; n < N_spec; ++n) {
    items.push_back(Item{grid_location(2), concentration[n], {}});
    items.back().at.index[0] = static_cast<unsigned>(n);
  }
  const unsigned nz = static_cast<unsigned>(NZ_);
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j < NY; ++j) {
      for (std::size_t f = 0; f < items.size(); ++f) {
        Item& item = items[f];
        std::vector<unsigned>& sub = item.at.index;
        const std::size_t d = sub.size() - 3;
        sub[d] = static_cast<unsigned>(i);
        sub[d + 1] = static_cast<unsigned>(j);
        sub[d + 2] = 0;
        if (checked.fields.empty()) {
          ufin->getDoubleRow(item.at, item.row);
          item.values = item.row.data();
          item.count = item.row.size();
        } else {
          item.values = checked.fields[f].data() + grid_index(i, j, 0);
          item.count = nz;
        }
      }
      const std::size_t m = grid_index(i, j, 0);
      // Rows that give every value, each finite (as every run saves them), are taken whole.
      bool whole = true;
      for (const Item& item : items) whole = whole && item.count >= nz && all_finite(item.values, nz);
      if (whole) {
        for (Item& item : items) std::copy_n(item.values, nz, item.field + m);
        continue;
      }
      for (unsigned k = 0; k < nz; ++k) {
        for (Item& item : items) {
          double& value = item.field[m + k];
          if (k < item.count) {
            value = item.values[k];
            if (std::isfinite(value)) continue;
            item.at.index.back() = k;
          } else {
            item.at.index.back() = k;
            if (!saved_value(item.at, value)) refuse_missing(item.at.str());
            if (std::isfinite(value)) continue;
          }
          input_io::invalid_real(item.at.str(), value, "not a finite number");
        }
      }
    }
  }
}

// What the saved state is the state of: the equation type, the object type and each species'
// particles (and beads per chain). Written with the state, so that a resume whose items were edited
// to another run is refused rather than restored into it.
const std::string kLayout = std::string(kExtra) + ".layout";
// The constants the saved numbers are measured with: the grid spacing (the saved positions and
// fields are lengths and waves of that grid's box), each species' charge and each ion species'
// valency (the saved amounts of ions balance the particles' charge). In an item of their own, added
// after the layout: restart files written before it still read.
const std::string kConstants = "resume_constants";
// Which output the state continues (save_output_identity).
const std::string kOutput = std::string(kExtra) + ".output";

// Restart files written since the constants went with the state hold the whole state: in them an
// item added after the original format is no longer one the file may lack.
bool saved_whole() {
  double dx = 0.0;
  return saved_value(Location{kConstants + ".DX"}, dx);
}

// A value of the items written with the state (its layout, the output it continues): a whole file
// holds them all, and one it lacks was emptied or deleted; an older file may lack them (false).
template <class T>
bool kept_value(const Location& at, T& value) {
  if (ufin->get(at, value)) return true;
  if (saved_whole()) refuse_missing(at.str());
  return false;
}

// The valency of ion species n and the item that sets it.
double ion_valency(int n) {
  if (N_spec == 1) return Valency_counterion;
  return n == 0 ? Valency_positive_ion : Valency_negative_ion;
}
std::string valency_item(int n) {
  if (N_spec == 1) return "constitutive_eq.Electrolyte.Add_salt.saltfree.Valency_counterion";
  return n == 0 ? "constitutive_eq.Electrolyte.Add_salt.salt.Valency_positive_ion"
                : "constitutive_eq.Electrolyte.Add_salt.salt.Valency_negative_ion";
}

void save_layout() {
  ufres->put(kLayout + ".constitutive_eq", std::string(EQ_name[SW_EQ]), INDEX());
  ufres->put(kLayout + ".object_type", std::string(PT_name[SW_PT]), INDEX());
  for (int i = 0; i < Component_Number; ++i) {
    const Location species{kLayout + ".Species[" + std::to_string(i) + "]"};
    ufres->put(species.sub("Particle_number"), Particle_Numbers[i]);
    ufres->put(species.sub("Beads_number"), SW_PT == 1 ? Beads_Numbers[i] : 0);
  }
  ufres->put(kConstants + ".DX", DX, INDEX());
  for (int i = 0; i < Component_Number; ++i) {
    ufres->put(Location{kConstants + ".Species[" + std::to_string(i) + "]"}.sub("Surface_charge"), Surface_charge[i]);
  }
  for (int n = 0; n < N_spec; ++n) {
    ufres->put(Location{kConstants + ".Ions[" + std::to_string(n) + "]"}.sub("Valency"), ion_valency(n));
  }
}

std::string points(long long x, long long y, long long z) {
  return std::to_string(x) + "x" + std::to_string(y) + "x" + std::to_string(z);
}

// The entries the file writes at an array level (its path with the level as "[]") where the read
// passed some over, past the limits the grid and the parameters give; else 0.
long long written_past(const std::string& level) {
  const unsigned written = ufin->writtenSize(level);
  return written > ufin->size(level) ? written : 0;
}

// The values in row (i, j) of the saved 3-D array at `item` (the path the subscripts i, j, k follow);
// 0 past its end. (The store tells the length of an array's last level only.)
unsigned saved_row(const std::string& item, long long i, long long j) {
  return ufin->writtenSize(item + "[" + std::to_string(i) + "][" + std::to_string(j) + "][]");
}

// The entries where every run's saved grid holds 0: the waves the 2/3 rule drops (|kx| or |ky| at
// least TRN_X or TRN_Y, kz at least TRN_Z) when `cut` (every step but the oblique grid's zeroes them
// before the state is saved), and in row (0, 0) the slots below `mean_end` past `mean_start` (the
// vorticity of k = 0, which the mean flow uk_dc carries instead; the imaginary part of a
// concentration's k = 0, the sum of a real field).
struct Zero_entries {
  bool cut;
  int mean_start;
  int mean_end;
};

// The first entry of row (i, j) that `zeros` holds as 0 and the row does not, or -1; mean tells
// whether it is a slot of the mean.
int nonzero_entry(const std::vector<double>& row, int i, int j, const Zero_entries& zeros, bool& mean) {
  const int kz_end = std::min(2 * TRN_Z, NZ_);
  const int kx = i <= HNX ? i : i - NX;
  const int ky = j <= HNY ? j : j - NY;
  const bool row_cut = zeros.cut && (std::abs(kx) >= TRN_X || std::abs(ky) >= TRN_Y);
  for (int k = 0; k < static_cast<int>(row.size()); ++k) {
    mean = i == 0 && j == 0 && k >= zeros.mean_start && k < zeros.mean_end;
    if (row[k] != 0.0 && (mean || row_cut || (zeros.cut && k >= kz_end))) return k;
  }
  return -1;
}

// Refuses unless the saved 3-D array at `item` holds NX x NY rows of `stored` values (the points and
// `pad` spare values) and nothing past them, every member of every row given; `what` names it,
// `asker` the item that sets its shape. With `zeros`, then refuses a nonzero value where every run
// holds 0, the first in the order of the members, rows and entries; the rows read for the members
// are looked at for it, so the grid is read once.
// With `keep`, each member's rows are also appended there, one field per member: read in the order of
// the grid, they lie as restore_grid lays them.
void check_saved_grid(const std::string& item, std::initializer_list<const char*> members, const std::string& what,
                      int stored, int pad, const char* asker, const Zero_entries* zeros = nullptr,
                      std::vector<double>* keep = nullptr) {
  // The planes and rows held; the read holds one past the mesh's, and counts those it passed over.
  long long px = 0, py = 0;
  while (saved_row(item, px, 0) > 0) ++px;
  while (saved_row(item, 0, py) > 0) ++py;
  const long long sx = std::max(px, written_past(item + "[]"));
  const long long sy = std::max(py, written_past(item + "[0][]"));
  const long long sz = saved_row(item, 0, 0);
  const std::string mesh = points(NX, NY, stored - pad);
  // The length of row (i, j), each asked of the file once: both passes below ask for the mesh's rows.
  // Where the read passed no entries over, the file holds every row as written: its length is
  // asked at one location whose subscripts move, with no path made and read for each row.
  const long long planes = std::max<long long>(px, NX), plane_rows = std::max<long long>(py, NY) + 1;
  std::vector<long long> lengths(static_cast<std::size_t>(planes * plane_rows), -1);
  const bool as_written = !ufin->passedOverEntries();
  Location row_at{item + "[0][0][]"};
  const std::size_t row_sub = row_at.index.size() - 2;
  const auto row_length = [&](long long i, long long j) {
    long long& n = lengths[static_cast<std::size_t>(i * plane_rows + j)];
    if (n >= 0) return static_cast<unsigned>(n);
    if (as_written) {
      row_at.index[row_sub] = static_cast<unsigned>(i);
      row_at.index[row_sub + 1] = static_cast<unsigned>(j);
      n = ufin->size(row_at);
    } else {
      n = saved_row(item, i, j);
    }
    return static_cast<unsigned>(n);
  };
  // Rows keep the lengths the file gives them: a grid of another shape is named by its shape, a grid
  // whose rows differ from each other by the first row the mesh does not fill (below).
  bool uniform = true;
  for (long long i = 0; i < planes && uniform; ++i) {
    for (long long j = 0; j < plane_rows - 1 && uniform; ++j) {
      uniform = row_length(i, j) == (i < px && j < py ? static_cast<unsigned>(sz) : 0u);
    }
  }
  if (uniform && (sx != NX || sy != NY || sz != stored)) {
    if (sz == 0) refuse_emptied(item);
    refuse_resume("the saved " + what + " holds " + (sz > 0 ? points(sx, sy, std::max(sz - pad, 0LL)) : "no") +
                  " points, " + asker + " asks for " + mesh);
  }
  // An edited file may hold rows of other lengths, or more rows in a later plane.
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j <= NY; ++j) {
      const unsigned n = row_length(i, j);
      if (n == (j < NY ? static_cast<unsigned>(stored) : 0u)) continue;
      // A plane holding more rows than the mesh is named by its rows, not by the first one too many.
      if (j == NY) {
        const std::string plane = item + "[" + std::to_string(i) + "]";
        long long rows = 0;
        while (saved_row(item, i, rows) > 0) ++rows;
        refuse_resume("the saved " + what + " holds " + std::to_string(std::max(rows, written_past(plane + "[]"))) +
                      " rows in its plane " + plane + ", the " + mesh + " " + asker + " asks for " + std::to_string(NY));
      }
      refuse_resume("the saved " + what + " holds " + std::to_string(n) + " values in its row " + item + "[" +
                    std::to_string(i) + "][" + std::to_string(j) + "], the " + mesh + " " + asker + " asks for " +
                    std::to_string(j < NY ? stored : 0));
    }
  }
  // Every member of every row given: an element written without one holds no value there.
  std::vector<double> row;
  Location nonzero;  // the first value held where every run holds 0
  double nonzero_value = 0.0;
  bool nonzero_mean = false;
  std::vector<double>* kept = keep;
  for (const char* member : members) {
    std::vector<double>* into = kept != nullptr ? kept++ : nullptr;
    Location at{item + "[0][0][0]." + member};
    const std::size_t d = at.index.size() - 3;  // the item's own subscripts lead (the species)
    for (int i = 0; i < NX; ++i) {
      for (int j = 0; j < NY; ++j) {
        at.index[d] = static_cast<unsigned>(i);
        at.index[d + 1] = static_cast<unsigned>(j);
        ufin->getDoubleRow(at, row);
        if (row.size() == static_cast<std::size_t>(stored)) {
          if (into != nullptr) into->insert(into->end(), row.begin(), row.end());
          bool mean = false;
          if (zeros == nullptr || !nonzero.path.empty()) continue;
          if (const int k = nonzero_entry(row, i, j, *zeros, mean); k >= 0) {
            nonzero = at;
            nonzero.index[d + 2] = static_cast<unsigned>(k);
            nonzero_value = row[static_cast<std::size_t>(k)];
            nonzero_mean = mean;
          }
          continue;
        }
        // The row reads up to its first element without the member: that element is named.
        if (row.size() < static_cast<std::size_t>(stored)) {
          Location missing = at;
          missing.index[d + 2] = static_cast<unsigned>(row.size());
          refuse_missing(missing.str());
        }
        refuse_resume("the saved " + what + " holds " + std::to_string(row.size()) + " values of " + member +
                      " in its row " + item + "[" + std::to_string(i) + "][" + std::to_string(j) + "], the " + mesh +
                      " " + asker + " asks for " + std::to_string(stored));
      }
    }
  }
  if (nonzero.path.empty()) return;
  refuse_resume("the saved " + what + " holds " + input_io::written(nonzero_value) + " at " + nonzero.str() +
                ", where every run holds 0 (" +
                (nonzero_mean ? (zeros->mean_start == 0 ? "the vorticity of k = 0" : "the imaginary part of k = 0")
                              : "a wave the 2/3 rule drops") +
                ")");
}

// "the saved <holder> <held> <noun>, <asker> asks for <asked>" unless held is asked.
void check_count(const std::string& holder, long long held, const char* noun, long long asked, const char* asker) {
  if (held != asked) {
    refuse_resume("the saved " + holder + " " + std::to_string(held) + " " + noun + ", " + asker + " asks for " +
                  std::to_string(asked));
  }
}

// "the saved <holder> <held>, <item> asks for <asked>" unless the saved real is asked to the bit; a
// file saved before the real was written is not checked.
void check_same(const Location& at, const std::string& holder, double asked, const std::string& item) {
  double held = 0.0;
  if (saved_value(at, held) && std::memcmp(&held, &asked, sizeof held) != 0) {
    refuse_resume("the saved " + holder + " " + input_io::written(held) + ", " + item + " asks for " +
                  input_io::written(asked));
  }
}

// The run, object type and species the state was saved with; a file saved before they were written
// has none, and only the arrays' shapes are checked.
void check_layout() {
  std::string saved;
  if (kept_value(Location{kLayout + ".constitutive_eq"}, saved) && saved != EQ_name[SW_EQ]) {
    const char* article = saved.rfind('E', 0) == 0 ? "an " : "a ";  // an Electrolyte run
    refuse_resume(std::string("the saved state is of ") + article + saved + " run, constitutive_eq.type asks for " +
                  EQ_name[SW_EQ]);
  }
  // Another spacing would stretch the saved box under its positions and fields.
  check_same(Location{kConstants + ".DX"}, "state lies on a grid of spacing", DX,
             std::string("constitutive_eq.") + EQ_name[SW_EQ] + ".DX");
  if (!kept_value(Location{kLayout + ".object_type"}, saved)) return;
  if (saved != PT_name[SW_PT]) {
    refuse_resume("the saved particles are " + saved + ", object_type.type asks for " + PT_name[SW_PT]);
  }
  // A run writes the species table of the other particle type empty: rows there are none of its.
  const std::string unused =
      SW_PT == 1 ? "object_type.spherical_particle.Particle_spec" : "object_type.chain.Chain_spec";
  if (const unsigned rows = ufin->writtenSize(unused + "[]"); rows > 0) {
    refuse_resume(unused + " holds " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + ", a " + PT_name[SW_PT] +
                  " run writes it empty");
  }
  check_count("state holds", ufin->writtenSize(kLayout + ".Species[]"), "species", Component_Number, "object_type");
  for (int i = 0; i < Component_Number; ++i) {
    const Location species{kLayout + ".Species[" + std::to_string(i) + "]"};
    int count = 0, beads = 0;
    kept_value(species.sub("Particle_number"), count);
    kept_value(species.sub("Beads_number"), beads);
    const std::string name = "species " + std::to_string(i);
    check_count(name + " holds", count, "particles", Particle_Numbers[i], "object_type");
    if (SW_PT == 1) check_count("chains of " + name + " have", beads, "beads", Beads_Numbers[i], "object_type");
  }
  // In an electrolyte the saved ions balance the particles' charge; elsewhere the charge is unused.
  if (SW_EQ != 3) return;
  for (int i = 0; i < Component_Number; ++i) {
    const std::string row = std::to_string(i);
    check_same(Location{kConstants + ".Species[" + row + "]"}.sub("Surface_charge"),
               "particles of species " + row + " carry the charge", Surface_charge[i],
               (SW_PT == 1 ? "object_type.chain.Chain_spec[" : "object_type.spherical_particle.Particle_spec[") + row +
                   "].Surface_charge");
  }
}

// Items that only restarts with resume_constants were ever written with: a file holding one of them
// and not the constants has had them deleted, and is no older restart whose constants went unsaved.
void check_constants_kept() {
  int records = 0;
  std::string later;
  if (ufin->get(kOutput + ".records", records, INDEX())) {
    later = kOutput;
  } else if (ufin->size(std::string(kExtra) + ".Total_solute[]") > 0) {
    later = std::string(kExtra) + ".Total_solute";
  }
  if (later.empty()) return;
  // As many as the file itself says it holds: a count that differs from the input's is refused after.
  std::vector<Location> constants{Location{kConstants + ".DX"}};
  // Species past the input's are refused by their count (check_layout), not by their constants.
  const long long species = std::min<long long>(ufin->size(kLayout + ".Species[]"), Component_Number);
  for (long long i = 0; i < species; ++i) {
    constants.push_back(Location{kConstants + ".Species[" + std::to_string(i) + "]"}.sub("Surface_charge"));
  }
  for (int n = 0; saved_row(std::string(kSaved) + ".Concentration[" + std::to_string(n) + "]", 0, 0) > 0; ++n) {
    constants.push_back(Location{kConstants + ".Ions[" + std::to_string(n) + "]"}.sub("Valency"));
  }
  double value = 0.0;
  for (const Location& at : constants) {
    if (!saved_value(at, value)) {
      refuse_missing(at.str(), ", which every restart that holds " + later + " has");
    }
  }
}

// Reads a saved value into target, as the walk visits it: a value the file does not hold, or holds
// emptied, ends the run naming it, unless the item is one a file written before it lacks (optional
// in a file that is not whole), which leaves target as it was. A real must be finite.
template <class T>
void read_saved(RowReader& rows, const Location& at, T& target, bool optional, bool whole) {
  bool held = true;
  if constexpr (std::is_same_v<T, double>) {
    if (const double* read = rows.find(at)) {
      target = *read;
    } else {
      held = saved_value(at, target);
    }
  } else {
    held = ufin->get(at, target);
  }
  if (!held) {
    if (optional && !whole) return;
    refuse_missing(at.str());
  }
  if constexpr (std::is_same_v<T, double>) {
    if (!std::isfinite(target)) input_io::invalid_real(at.str(), target, "not a finite number");
  }
}

// Every saved value but the grids' (checked row by row) is there and finite, before anything is
// written: the restore, after the first step, reads the same values.
void check_saved_values() {
  const bool whole = saved_whole();
  RowReader rows(*ufin);
  std::vector<Particle> particles(static_cast<std::size_t>(std::max(Particle_Number, 0)));
  double uk_dc[3] = {0.0, 0.0, 0.0};
  CTime jikan{};
  walk_state(
      [&rows, whole](const Location& at, auto& value, bool optional) {
        auto read = value;
        read_saved(rows, at, read, optional, whole);
      },
      nullptr, uk_dc, particles.data(), jikan, nullptr, false);
  for (int n = 0; n < N_spec; ++n) {
    double amount = 0.0;
    read_saved(rows, solute_amount(n), amount, true, whole);
  }
}

// The saved amounts of ions, which every step scales the fields back to, neutralise the particles'
// charge as the run's start made them, up to rounding.
void check_saved_neutral() {
  if (SW_EQ != 3) return;
  double ions = 0.0, particles = 0.0, scale = 0.0;
  for (int n = 0; n < N_spec; ++n) {
    double amount = 0.0;
    if (!saved_value(solute_amount(n), amount)) return;
    ions += ion_valency(n) * amount;
    scale += std::fabs(ion_valency(n) * amount);
  }
  for (int i = 0; i < Component_Number; ++i) {
    particles += Surface_charge[i] * Particle_Numbers[i];
    scale += std::fabs(Surface_charge[i] * Particle_Numbers[i]);
  }
  if (std::fabs(ions + particles) <= 1e-6 * scale) return;
  // Six digits: the amounts are sums over the grid, not numbers anyone wrote.
  char charges[96];
  std::snprintf(charges, sizeof charges, "carry the charge %.6g, the particles of object_type %.6g", ions, particles);
  refuse_resume("the saved amounts of ions (" + std::string(kExtra) + ".Total_solute) " + charges +
                ": the resumed run would not be neutral");
}

// A saved double the state cannot do without.
double required_value(const Location& at) {
  double value = 0.0;
  if (!saved_value(at, value)) refuse_missing(at.str());
  if (!std::isfinite(value)) input_io::invalid_real(at.str(), value, "not a finite number");
  return value;
}

// The saved clock, shear and oblique strain get the checks of the input's own numbers.
void check_saved_numbers() {
  const Location clock{std::string(kSaved) + ".jikan"};
  int ts = 0;
  if (!ufin->get(clock.sub("ts"), ts)) refuse_missing(clock.sub("ts").str());
  const Location time = clock.sub("time");
  const double t = required_value(time);
  if (t < 0.0) input_io::invalid_real(time.str(), t, "must not be negative");
  if (!(t + DT > t)) input_io::invalid_real(time.str(), t, "so large that a step of delta_t no longer advances it");
  const Location shear{std::string(kSaved) + ".shear"};
  double value = 0.0;
  const Location rate = shear.sub("Shear_rate_eff");
  if (saved_value(rate, value) && !(std::fabs(value) * DT < 1.0)) {
    input_io::invalid_real(rate.str(), value, "the strain per step |Shear_rate_eff|*delta_t must be below 1");
  }
  // The amount of an ion species is positive: each step scales the species' field to it.
  for (int n = 0; n < N_spec; ++n) {
    const Location amount = solute_amount(n);
    if (saved_value(amount, value) && !(value > 0.0 && std::isfinite(value))) {
      input_io::invalid_real(amount.str(), value, "a saved amount of ions is positive");
    }
  }
  const Location strain = shear.sub("Shear_strain_realized");
  // The state saved at step ts is that after its step: ts + 1 steps of strain.
  const int steps = std::max(ts, 0) + 1;
  if (saved_value(strain, value) && !(std::fabs(value) <= steps)) {
    char why[128];
    std::snprintf(why, sizeof why, "each step adds less than 1, and the state saved at step %d holds %d steps: at most %d",
                  ts, steps, steps);
    input_io::invalid_real(strain.str(), value, why);
  }
  // A run keeps the strain of its oblique grid in [0, 1); the state saved with it belongs to that
  // grid and cannot be carried to another.
  const double oblique = required_value(Location{std::string(kSaved) + ".oblique"}.sub("degree_oblique"));
  if (!(oblique >= 0.0 && oblique < 1.0)) {
    input_io::invalid_real("degree_oblique", oblique, "a saved oblique strain lies in [0, 1)");
  }
}

// What identifies the output a restart file continues, whatever its name, folder or machine:
// the number of records it held at the restart's step, and a digest of its definitions as stored
// (with the output's grid, equation and object type, which a resume may not change, and which
// tell apart outputs whose records hold no particles), of every one of those records as stored
// (the same wherever they lie in the file), and of its parameters as stored (all that comes before
// its first record). Records past the step (a run stopped before its end) do not count. The
// records' part is a running value: each record is folded in as the run appended it, and a resume
// reads the kept records once to check it and go on from it. An extension rewrites the output's
// parameters: a resume takes them as they were saved with the restart, or as an extension from it
// that stopped before its restart save wrote them, each that the run does not read as the restart
// file holds it (the run puts its own value over each it reads). Restart files of earlier
// versions hold a shorter digest: of the definitions and records alone, or of the first and last
// record and the fixed parameters only.

constexpr std::uint64_t kDigestBasis = 0xcbf29ce484222325ULL;
constexpr std::size_t kFirstLastDigest = 16;  // hex digits of the earlier form
constexpr std::size_t kWholeDigest = 32;      // the definitions' 16, then the records' 16
constexpr std::size_t kParametersDigest = 48;  // those 32, then the parameters' 16

void add_bytes(std::uint64_t& hash, std::string_view bytes) {
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
}

// One record's bytes, told apart from its neighbours by their count.
void add_record(std::uint64_t& hash, const std::string& bytes) {
  add_bytes(hash, std::to_string(bytes.size()) + ":");
  add_bytes(hash, bytes);
}

std::string hex_of(std::uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The output's grid, equation and object type.
void add_fixed_parameters(std::uint64_t& hash, const ZELManager& out) {
  for (const char* path : {"constitutive_eq.type", "object_type.type"}) {
    std::string text;
    out.get(std::string(path), text, INDEX());
    add_bytes(hash, std::string(path) + "=" + text + "\n");
  }
  for (const char* path : {"mesh.NPX", "mesh.NPY", "mesh.NPZ"}) {
    int value = 0;
    out.get(std::string(path), value, INDEX());
    add_bytes(hash, std::string(path) + "=" + std::to_string(value) + "\n");
  }
}

// The earlier form: the output's first and last of `records` records and its fixed parameters;
// empty when a record is not in the file as saved.
std::string first_last_digest(const ZELManager& out, unsigned records) {
  std::uint64_t hash = kDigestBasis;
  std::string bytes;
  for (const unsigned n : {0u, records - 1}) {
    if (records == 0) break;
    if (!out.savedRecordBytes(static_cast<int>(n), bytes)) return {};
    add_record(hash, bytes);
  }
  add_fixed_parameters(hash, out);
  return hex_of(hash);
}

// The digest of the output's definitions as stored and its fixed parameters; empty when the file
// holds changes not saved.
std::string definitions_digest(const ZELManager& out) {
  std::string bytes;
  if (!out.savedDefinitionBytes(bytes)) return {};
  std::uint64_t hash = kDigestBasis;
  add_record(hash, bytes);
  add_fixed_parameters(hash, out);
  return hex_of(hash);
}

// The digest of all that the output file holds before its first record as stored (its definitions
// and parameters); empty when the file holds changes not saved. Its first record is found by its
// bytes: the parameters before it are a few lines, unless they hold a long list of positions.
// stray_nul tells whether that text holds a NUL byte before its binary marker: the writer puts none
// there, and a save of the parameters would not find the binary part past it.
std::string head_digest(const ZELManager& out, const char* file, bool* stray_nul = nullptr) {
  std::string bytes, first;
  if (!out.savedDefinitionBytes(bytes)) return {};
  if (out.totalRecord() > 0 && !out.savedRecordBytes(0, first)) return {};
  if (out.totalRecord() > 0 && first.empty()) return {};
  const std::string mark = first.substr(0, 256);
  const int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::strerror(errno));
  // The head is read a block at a time, twice: for its length, which its digest begins with, and
  // for its bytes; a block and the few bytes of a mark across its edge are held, not the head.
  std::vector<char> block(1 << 16);
  const auto read_at = [&](off_t at, std::size_t count) {
    for (;;) {
      const ssize_t got = pread(fd, block.data(), count, at);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      throw std::runtime_error(std::strerror(error));
    }
  };
  // Where what first begins in text (the last bytes before the block) and the block's got bytes,
  // counted from the block's first byte (below 0 in text), or none; text keeps the last bytes that
  // may begin it.
  const auto find_across = [&](std::string& text, std::size_t got,
                               const std::string& what) -> std::optional<std::ptrdiff_t> {
    const std::size_t before = text.size();
    text.append(block.data(), got);
    const std::size_t found = text.find(what);
    text.erase(0, text.size() - std::min(text.size(), what.size() - 1));
    if (found == std::string::npos) return std::nullopt;
    return static_cast<std::ptrdiff_t>(found) - static_cast<std::ptrdiff_t>(before);
  };
  off_t length = 0;
  bool found = false;
  std::string edge, opening;  // the first block, which the second pass does not read again
  for (;;) {
    const std::size_t got = read_at(length, block.size());
    if (got == 0) break;
    if (length == 0) opening.assign(block.data(), got);
    if (!mark.empty()) {
      if (const std::optional<std::ptrdiff_t> at = find_across(edge, got, mark)) {
        length += static_cast<off_t>(*at);
        found = true;
        break;
      }
    }
    length += static_cast<off_t>(got);
  }
  if (!mark.empty() && !found) {
    close(fd);
    return {};
  }
  static const std::string kBinaryMark = "\\begin{binary}";
  std::uint64_t hash = kDigestBasis;
  add_bytes(hash, std::to_string(length) + ":");
  bool nul = false, binary = false;
  edge.clear();
  for (off_t at = 0; at < length;) {
    const std::size_t want = std::min<std::size_t>(block.size(), static_cast<std::size_t>(length - at));
    const bool held = at == 0 && opening.size() >= want;
    if (held) std::copy_n(opening.data(), want, block.data());
    const std::size_t got = held ? want : read_at(at, want);
    if (got == 0) break;
    const std::string_view part(block.data(), got);
    add_bytes(hash, part);
    if (!nul && !binary) {
      // Which comes first in the head: a NUL byte or the binary marker.
      const std::size_t zero = part.find('\0');
      const std::optional<std::ptrdiff_t> marker = find_across(edge, got, kBinaryMark);
      if (marker && (zero == std::string::npos || *marker < static_cast<std::ptrdiff_t>(zero))) {
        binary = true;
      } else if (zero != std::string::npos) {
        nul = true;
      }
    }
    at += static_cast<off_t>(got);
  }
  close(fd);
  if (stray_nul != nullptr) *stray_nul = nul;
  return hex_of(hash);
}

// The running digest of the output's records as the run appended them (or a resume read them), and
// how many it covers; why it covers none, once a record could not be read back.
struct RecordsDigest {
  std::uint64_t hash = kDigestBasis;
  unsigned records = 0;
  std::string failure;
};
RecordsDigest appended;

// The digest of the output's first `records` records, each read once.
RecordsDigest records_digest(const ZELManager& out, unsigned records) {
  RecordsDigest digest;
  std::string bytes;
  for (unsigned n = 0; n < records; ++n) {
    if (!out.savedRecordBytes(static_cast<int>(n), bytes, true)) {
      digest.failure = "its records are not in the file as saved";
      return digest;
    }
    add_record(digest.hash, bytes);
    ++digest.records;
  }
  return digest;
}

// The output's records are all saved by now: one that could not be read back fails the restart
// save (the file on disk stays as it was), rather than storing a digest that would accept any output.
void save_output_identity() {
  if (ufout == nullptr) return;
  const std::string out = Out_zel != nullptr ? Out_zel : "output";
  const std::string failed = std::string("data file not saved: ") + (Res_zel != nullptr ? Res_zel : "restart file") +
                             ": " + out + " could not be read: ";
  const unsigned records = ufout->totalRecord();
  if (!appended.failure.empty()) throw std::runtime_error(failed + appended.failure);
  std::string definitions, head;
  try {
    definitions = definitions_digest(*ufout);
    if (!definitions.empty()) head = head_digest(*ufout, out.c_str());
  } catch (const std::exception& e) {
    throw std::runtime_error(failed + Library_failure(e, errno));
  }
  if (definitions.empty() || head.empty() || appended.records != records) {
    throw std::runtime_error(failed + "its records are not in the file as saved");
  }
  ufres->put(kOutput + ".file", out, INDEX());
  ufres->put(kOutput + ".records", static_cast<int>(records), INDEX());
  ufres->put(kOutput + ".digest", definitions + hex_of(appended.hash) + head, INDEX());
}

// A run keeps its particles in the box [0, L): a saved position outside it belongs to no run, and
// the steps that take the particle's cell before moving it could not place it. The resumed run
// starts from these positions.
void check_saved_positions() {
  for (int n = 0; n < Particle_Number; ++n) {
    const Location position{indexed("%s.Particles[%d]", n) + ".R"};
    for (int d = 0; d < 3; ++d) {
      const Location at = position.sub(kAxes[d] + 1);
      const double x = required_value(at);
      if (x >= 0.0 && x < L_particle[d]) continue;
      char why[64];
      std::snprintf(why, sizeof why, "a saved position lies in the box [0, %g)", L_particle[d]);
      input_io::invalid_real(at.str(), x, why);
    }
  }
  // A velocity that carries a particle across the box's longest side in a step is one the run
  // stops at as diverged: no run saves it.
  const double longest = std::max({L_particle[0], L_particle[1], L_particle[2]});
  for (int n = 0; n < Particle_Number; ++n) {
    const Location velocity{indexed("%s.Particles[%d]", n) + ".v"};
    for (int d = 0; d < 3; ++d) {
      const Location at = velocity.sub(kAxes[d] + 1);
      double v = 0.0;
      if (!saved_value(at, v) || std::fabs(v) * DT < longest) continue;
      char why[160];
      std::snprintf(why, sizeof why, "a saved velocity that carries the particle %g per step of %g, more than the box's "
                    "longest side %g", std::fabs(v) * DT, DT, longest);
      input_io::invalid_real(at.str(), v, why);
    }
  }
}

// Sets the random generator to the saved state; a text that is no state of it ends the run. A file
// saved without the state leaves the generator as it is.
void restore_random_state() {
  std::string random, why;
  const std::string state = std::string(kExtra) + ".random.MT_state";
  if (!ufin->get(state, random, INDEX())) {
    if (saved_whole()) refuse_missing(state);
    return;
  }
  if (!set_genrand_state(random, &why)) {
    std::fprintf(stderr, "invalid %s.random.MT_state (not a state of the random generator: %s)\n", kExtra,
                 why.c_str());
    std::exit(1);
  }
}

// The first item that the output's current record does not hold as its definitions give it, of those
// that every record the run writes holds (E, t, and the position and velocity of each particle),
// or empty. A damaged binary name table leaves the records' items nameless: the output reads, but
// the run's first record could not be written into it.
std::string item_not_held(const ZELManager& out) {
  float quiet = 0.0f;  // asked first: a double asked for where there is none prints a line
  double real = 0.0;
  int step = 0;
  if (!out.get(std::string("E"), quiet, INDEX()) || !out.get(std::string("E"), real, INDEX())) return "E";
  if (!out.get(std::string("t"), step, INDEX())) return "t";
  if (static_cast<int>(out.size(std::string("Particles[]"))) != Particle_Number) return "Particles[]";
  for (int i = 0; i < Particle_Number; ++i) {
    const Location particle{"Particles[" + std::to_string(i) + "]"};
    for (const char* member : {"R.x", "R.y", "R.z", "v.x", "v.y", "v.z"}) {
      const Location at = particle.sub(member);
      if (!out.get(at, quiet) || !out.get(at, real)) return at.str();
    }
  }
  return {};
}

// The first place under path (a structure of the resume blocks) where the output's parameters
// hold a value or an array entry, or empty. The run writes none of them into its output.
std::string resume_value_held(const ZELManager& out, const std::string& path) {
  const std::vector<std::string> members = out.definedMembers(path);
  if (members.empty()) {
    int whole = 0;
    float real = 0.0f;  // asked quietly: the double get of a missing value prints a line
    std::string word;
    return out.get(Location{path}, whole) || out.get(Location{path}, real) || out.get(Location{path}, word) ? path
                                                                                                         : "";
  }
  for (const std::string& member : members) {
    const std::size_t array = member.find("[]");
    if (array != std::string::npos) {
      const std::string list = path + "." + member.substr(0, array);
      if (out.size(list + "[]") > 0) return list;
      continue;
    }
    const std::string held = resume_value_held(out, path + "." + member);
    if (!held.empty()) return held;
  }
  return {};
}

// Parameters other than those saved with the restart were written by an extension from it that
// stopped before its restart save (or by another): they must hold no item of the resume blocks or
// the records, each parameter the run reads must hold the run's own value and each other must be as
// the restart file holds it. The first that is not, or empty.
std::string parameter_not_kept(const ZELManager& out) {
  for (const std::string& block : {std::string("resume"), std::string(kExtra), kConstants}) {
    const std::string held = resume_value_held(out, block);
    if (!held.empty()) return held;
  }
  float quiet = 0.0f;
  int step = 0;
  if (out.get(std::string("E"), quiet, INDEX())) return "E";
  if (out.get(std::string("t"), step, INDEX())) return "t";
  if (out.size(std::string("Particles[]")) > 0) return "Particles[]";
  return input_io::output_parameter_not_kept();
}

}  // namespace

void Note_output_record(const ZELManager& out) {
  if (!appended.failure.empty()) return;
  const unsigned records = out.totalRecord();
  std::string bytes;
  try {
    if (records != appended.records + 1 || !out.savedRecordBytes(static_cast<int>(records) - 1, bytes, true)) {
      appended.failure = "its records are not in the file as saved";
      return;
    }
  } catch (const std::exception& e) {
    appended.failure = Library_failure(e, errno);
    return;
  }
  add_record(appended.hash, bytes);
  ++appended.records;
}

void Check_resumed_output(ZELManager& out, const char* out_name, const char* restart_name) {
  // The records up to the restart step; those past it were left by a run stopped before its end.
  unsigned kept = out.totalRecord();
  for (; kept > 0; --kept) {
    int t = 0;
    out.jump(static_cast<int>(kept) - 1);
    if (!out.get(std::string("t"), t, INDEX()) || t <= last_ts) break;
  }
  // The parameters that follow go into the common part.
  out.jump(-1);
  const auto unreadable = [out_name](const std::exception& e) {
    return std::runtime_error(std::string("data file could not be read: ") + out_name + ": " +
                              Library_failure(e, errno));
  };
  // The run's digest of its records goes on from the kept ones, whatever the restart file keeps.
  try {
    appended = records_digest(out, kept);
  } catch (const std::exception& e) {
    throw unreadable(e);
  }
  int held = 0;
  // A restart file written before the record was kept continues whatever output it is given.
  if (!kept_value(Location{kOutput + ".records"}, held)) return;
  std::string file, digest;
  kept_value(Location{kOutput + ".file"}, file);
  kept_value(Location{kOutput + ".digest"}, digest);
  std::string why;
  const std::string others = "its records up to step " + std::to_string(last_ts) + " are not that output's";
  if (static_cast<int>(kept) != held) {
    why = "it holds " + std::to_string(kept) + " record" + (kept == 1 ? "" : "s") + " up to step " +
          std::to_string(last_ts) + (out.endsInCutRecord() ? " and a record cut short after them" : "") +
          ", that output held " + std::to_string(held);
  } else if (digest.size() == kFirstLastDigest) {
    // An earlier version's restart file is checked as that version checked it.
    std::string now;
    try {
      now = first_last_digest(out, kept);
    } catch (const std::exception& e) {
      throw unreadable(e);
    }
    if (!now.empty() && now != digest) why = others;
  } else if (digest.size() != kWholeDigest && digest.size() != kParametersDigest) {
    // One missing, emptied or of another form matches no output.
    why = others;
  } else {
    std::string definitions, head;
    bool stray_nul = false;
    try {
      definitions = definitions_digest(out);
      if (digest.size() == kParametersDigest && !definitions.empty()) head = head_digest(out, out_name, &stray_nul);
    } catch (const std::exception& e) {
      throw unreadable(e);
    }
    if (stray_nul) {
      throw std::runtime_error(std::string("data file could not be read: ") + out_name +
                               ": its parameters hold a NUL byte (the file is damaged)");
    }
    // Another run's output differs in its records; the run's own, damaged, may differ in its
    // definitions or its parameters alone.
    if (!appended.failure.empty() || hex_of(appended.hash) != digest.substr(kFirstLastDigest, 16)) {
      why = others;
    } else if (definitions != digest.substr(0, kFirstLastDigest)) {
      why = "its definitions are not that output's";
    } else if (digest.size() == kParametersDigest && head != digest.substr(kWholeDigest)) {
      const std::string item = parameter_not_kept(out);
      if (!item.empty()) why = "its parameters are neither that output's nor this run's: " + item;
    }
  }
  if (why.empty()) {
    // The first and the last record that the run keeps hold what the run's records hold.
    for (const unsigned n : {0u, kept - 1}) {
      if (kept == 0 || !out.jump(static_cast<int>(n))) break;
      const std::string lacking = item_not_held(out);
      if (lacking.empty()) continue;
      throw std::runtime_error(std::string("data file could not be read: ") + out_name + ": its record " +
                               std::to_string(n) + " holds no " + lacking +
                               " as its definitions give it (the file is damaged)");
    }
    out.jump(-1);
    return;
  }
  const std::string given = std::string("-O") + out_name + " (output)";
  refuse_resume(given + " is not " + (file.empty() || file == out_name ? "the output " : file + ", the output ") +
                restart_name + " continues: " + why);
}

void Check_species_table_size() {
  // Rows of the species table are built as they are read: a table longer than the saved state's
  // species is refused on its length first, as the layout check refuses it.
  std::string type, saved;
  if (!ufin->get(Location{"object_type.type"}, type) || !ufin->get(Location{kLayout + ".object_type"}, saved) ||
      saved != type || (type != PT_name[0] && type != PT_name[1])) {
    return;
  }
  const unsigned held = ufin->writtenSize(kLayout + ".Species[]");
  const unsigned rows = ufin->writtenSize(std::string("object_type.") + type +
                                   (type == PT_name[1] ? ".Chain_spec[]" : ".Particle_spec[]"));
  if (rows > held) check_count("state holds", held, "species", rows, "object_type");
}

namespace {
// The most species, or ion species, a restart is read for before its parameters are known.
constexpr unsigned kMostKinds = 64;
}  // namespace

void Check_unused_species_table(const std::string& type) {
  // The reads hold each species table to kMostKinds rows; a run writes the table of the type it
  // does not use empty (a resume refuses any row there, check_layout).
  if (type != PT_name[0] && type != PT_name[1]) return;
  const std::string unused = type == PT_name[0] ? "object_type.chain.Chain_spec" : "object_type.spherical_particle.Particle_spec";
  const unsigned rows = ufin->writtenSize(unused + "[]");
  if (rows <= kMostKinds) return;
  input_io::invalid(("invalid " + unused + " holds " + std::to_string(rows) + " rows, more than the " +
                     std::to_string(kMostKinds) + " a " + type + " run reads of the table it does not use\n")
                        .c_str());
}

std::vector<ZELManager::ReadLimit> Saved_state_limits(bool known) {
  const auto n = [](long long count) { return static_cast<unsigned>(std::max(count, 0LL)); };
  const std::string saved = kSaved;
  std::vector<ZELManager::ReadLimit> limits = {
      {saved + ".Zeta[][][]", {n(NX), n(NY), n(NZ_)}},
      {saved + ".Concentration[][][][]", {n(N_spec), n(NX), n(NY), n(NZ_)}},
      {saved + ".Particles[]", {n(Particle_Number)}},
      {std::string(kExtra) + ".Momentum_x[][][]", {n(NX), n(NY), n(NZ)}},
      {std::string(kExtra) + ".Total_solute[]", {n(N_spec)}},
      {kLayout + ".Species[]", {n(Component_Number)}},
      {kConstants + ".Species[]", {n(Component_Number)}},
      {kConstants + ".Ions[]", {n(N_spec)}},
  };
  // Before the parameters are known, the saved arrays are passed over unread (a file refused so is
  // read with them held to no entries, for its refusal): the read that follows checks and holds them.
  // The layout's species, a short row a species, are held to the caps' count even so: a species
  // table longer than they are is refused before its rows are built (Check_species_table_size).
  for (ZELManager::ReadLimit& limit : limits) {
    if (known) continue;
    if (limit.path == kLayout + ".Species[]") {
      limit.entries = {kMostKinds};
      continue;
    }
    limit.entries.assign(limit.entries.size(), 0u);
    limit.unread = true;
  }
  // The species tables are held to the most species the layout's list is held to (a longer one
  // that a restart gives is refused from its written length, Check_species_table_size); read with
  // the parameters known, to the run's species, the unused type's to none.
  const char* tables[] = {"object_type.spherical_particle.Particle_spec[]", "object_type.chain.Chain_spec[]"};
  for (int type = 0; type < 2; ++type) {
    limits.push_back({tables[type], {known ? (SW_PT == type ? n(Component_Number) : 0u) : kMostKinds}});
  }
  // The generator's state is written as its words and position, each at most ten digits and a
  // blank: a text ten times as long is no state, and is refused before it is held.
  constexpr std::size_t kStateCharacters = 10 * 11 * (std::mt19937::state_size + 1);
  limits.push_back({std::string(kExtra) + ".random.MT_state", {}, false, kStateCharacters});
  return limits;
}

std::vector<ZELManager::ReadLimit> Saved_state_caps() {
  // Grids to 1024 points a side, 64 species or ion species, 8192 particles: larger runs, and files
  // that write more, are read again under the parameters' limits.
  constexpr unsigned kSide = 1024, kKinds = kMostKinds, kParticles = 8192;
  std::vector<ZELManager::ReadLimit> limits = Saved_state_limits(false);
  for (ZELManager::ReadLimit& limit : limits) {
    limit.unread = false;
    const bool kinds = limit.path.find("Species[]") != std::string::npos || limit.path.find("Ions[]") != std::string::npos ||
                       limit.path.find("Total_solute[]") != std::string::npos || limit.path.find("_spec[]") != std::string::npos;
    for (std::size_t level = 0; level < limit.entries.size(); ++level) {
      const bool species_level = kinds || (level == 0 && limit.entries.size() == 4);
      limit.entries[level] = limit.path.find("Particles[]") != std::string::npos ? kParticles
                             : species_level                                     ? kKinds
                                                                                 : kSide;
    }
  }
  return limits;
}

namespace {

// Whether every instance of an outer level (below `level`) under `base` holds no more than a read
// under `entries` keeps, one past each limit, and every row of the last level neither.
bool held_as_limited(const std::string& item, const std::string& base, const std::string& rest,
                     const std::vector<unsigned>& entries, std::size_t level) {
  if (level + 1 == entries.size()) {
    return (level == 0 ? ufin->size(item) : ufin->longestRow(item)) <= entries[level] + 1;
  }
  const std::size_t pair = rest.find("[]");
  const std::string at = base + rest.substr(0, pair);
  unsigned held = 0;
  ufin->heldEntries(at + "[]", held);
  if (held > entries[level] + 1) return false;
  for (unsigned n = 0; n < held; ++n) {
    if (!held_as_limited(item, at + "[" + std::to_string(n) + "]", rest.substr(pair + 2), entries, level + 1)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool Saved_state_as_limited() {
  // Entries the caps passed over are not held: the file is read again.
  if (ufin->passedOverEntries()) return false;
  for (const ZELManager::ReadLimit& limit : Saved_state_limits(true)) {
    if (limit.entries.empty()) continue;
    if (!held_as_limited(limit.path, "", limit.path, limit.entries, 0)) return false;
  }
  return true;
}

void Check_saved_state() {
  checked_grid.clear();
  check_constants_kept();
  check_layout();
  const unsigned particles = ufin->writtenSize(std::string(kSaved) + ".Particles[]");
  if (particles != static_cast<unsigned>(Particle_Number)) refuse_emptied(std::string(kSaved) + ".Particles");
  check_count("state holds", particles, "particles", Particle_Number, "object_type");
  // The oblique grid's step writes the whole spectrum anew.
  const Zero_entries vorticity_zeros{SW_EQ != 2, 0, 2};
  Checked_grid checked;
  checked.fields.resize(2 + static_cast<std::size_t>(std::max(N_spec, 0)));
  for (std::vector<double>& field : checked.fields) field.reserve(field_size());
  check_saved_grid(std::string(kSaved) + ".Zeta", {"zeta0", "zeta1"}, "fluid", NZ_, NZ_ - NZ, "mesh", &vorticity_zeros,
                   checked.fields.data());
  int species = 0;
  while (saved_row(std::string(kSaved) + ".Concentration[" + std::to_string(species) + "]", 0, 0) > 0) ++species;
  species = static_cast<int>(std::max<long long>(species, written_past(std::string(kSaved) + ".Concentration[]")));
  check_count("state holds", species, "ion species", N_spec, "constitutive_eq");
  for (int n = 0; n < N_spec; ++n) {
    check_same(Location{kConstants + ".Ions[" + std::to_string(n) + "]"}.sub("Valency"),
               "ion species " + std::to_string(n) + " has the valency", ion_valency(n), valency_item(n));
  }
  const Zero_entries concentration_zeros{true, 1, 2};
  for (int n = 0; n < N_spec; ++n) {
    check_saved_grid(std::string(kSaved) + ".Concentration[" + std::to_string(n) + "]", {"ck"},
                     "ion concentration " + std::to_string(n), NZ_, NZ_ - NZ, "mesh", &concentration_zeros,
                     &checked.fields[2 + static_cast<std::size_t>(n)]);
  }
  // The momentum density of oscillatory shear, in files that say what they were saved with.
  std::string saved;
  if (SW_EQ == 1 && Shear_AC == 1 && ufin->get(kLayout + ".constitutive_eq", saved, INDEX())) {
    check_saved_grid(std::string(kExtra) + ".Momentum_x", {"rhop"}, "momentum density", NZ, 0, "oscillatory shear");
  } else if (const std::string momentum = std::string(kExtra) + ".Momentum_x";
             saved_row(momentum, 0, 0) > 0 || written_past(momentum + "[]") != 0 || written_past(momentum + "[0][]") != 0) {
    // This run drops it; only an oscillatory shear run on this mesh saves it, so one of another
    // shape is no run's.
    check_saved_grid(momentum, {"rhop"}, "momentum density (" + momentum + ")", NZ, 0, "mesh");
  }
  // The amounts of ions, one per species, where the file holds them.
  if (const unsigned amounts = ufin->writtenSize(std::string(kExtra) + ".Total_solute[]"); amounts != 0) {
    check_count("amounts of ions (" + std::string(kExtra) + ".Total_solute) number", amounts, "entries", N_spec,
                "constitutive_eq");
  }
  // The constants, one entry per species and per ion species, where the file holds them.
  if (const unsigned charges = ufin->writtenSize(kConstants + ".Species[]"); charges != 0) {
    check_count("charges of species (" + kConstants + ".Species) number", charges, "entries", Component_Number,
                "object_type");
  }
  if (const unsigned valences = ufin->writtenSize(kConstants + ".Ions[]"); valences != 0) {
    check_count("valences of ion species (" + kConstants + ".Ions) number", valences, "entries", N_spec,
                "constitutive_eq");
  }
  check_saved_values();
  check_saved_numbers();
  check_saved_neutral();
  check_saved_positions();
  // Checked by setting it: the run seeds the generator afresh as it starts, and the restore sets it
  // again.
  restore_random_state();
  checked.file = ufin;
  checked.nx = NX;
  checked.ny = NY;
  checked.nz = NZ_;
  checked_grid = std::move(checked);
}

// Puts the vorticity parts, then each species' concentration, each field's grid in one put.
void save_grid(double** zeta, double** concentration) {
  if (NZ_ <= 0) return;
  const std::vector<unsigned> extents{static_cast<unsigned>(NX), static_cast<unsigned>(NY), static_cast<unsigned>(NZ_)};
  ufres->putRows(grid_location(0), zeta[0], extents);
  ufres->putRows(grid_location(1), zeta[1], extents);
  for (int n = 0; n < N_spec; ++n) {
    Location at = grid_location(2);
    at.index[0] = static_cast<unsigned>(n);
    ufres->putRows(at, concentration[n], extents);
  }
}

// The state goes into the restart file's store, saved as the run ends. A failure here (memory
// that can not be had, among others) is a failed save: the file on disk stays as it was.
void Save_Restart_zel(double** zeta, double* uk_dc, Particle* particles, CTime jikan, double** concentration) {
  errno = 0;
  try {
    ufres->put(std::string("resume.Calculation"), std::string("CONTINUE"), INDEX());
    save_grid(zeta, concentration);
    RowPuts puts;
    walk_state([&puts](const Location& at, auto& value, bool) { puts.put(at, value); }, zeta, uk_dc, particles, jikan,
               concentration, false);
    puts.flush();
    ufres->put(std::string(kExtra) + ".random.MT_state", genrand_state(), INDEX());
    save_layout();
    save_output_identity();
  } catch (const std::exception& e) {
    const std::string failed = std::string("data file not saved: ") + (Res_zel != nullptr ? Res_zel : "restart file");
    const std::string what = e.what();
    if (what.rfind(failed, 0) == 0) throw;
    throw std::runtime_error(failed + ": " + Library_failure(e, errno));
  }
}

void Force_restore_parameters(double** zeta, double* uk_dc, Particle* particles, CTime& jikan,
                              double** concentration) {
  restore_grid(zeta, concentration);
  RowReader rows(*ufin);
  const bool whole = saved_whole();
  const auto restore = [&rows, whole](const Location& at, auto& value, bool optional) {
    read_saved(rows, at, value, optional, whole);
  };
  walk_state(restore, zeta, uk_dc, particles, jikan, concentration, false);
  // The thermal noise draws on where the saved run stopped (a file saved without the state draws
  // on from the fresh generator).
  restore_random_state();
}

void Restore_saved_state_again(double** zeta, double* uk_dc, Particle* particles, CTime& jikan,
                               double** concentration) {
  Force_restore_parameters(zeta, uk_dc, particles, jikan, concentration);
  checked_grid.clear();
}
