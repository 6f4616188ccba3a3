// Reading an output record by record, as an analysis of a run does: an output shaped like the
// engine's (a common part, then records of E, t and particles of 6 doubles), every value of every
// record read with jump(r) or nextRecord() and get, in the text form and in the binary form. Each
// read (open included) is timed against a plain from_chars scan of the text file, and every byte the
// open and the reads of the records take from the file (rchar of /proc/self/io) against the file's
// size, with the open's share shown apart. Runs are paired (each read next to its scan) and the
// figures are medians over the runs, so that the load of the machine cancels out.
// Usage: bench_record_read [records=10000] [runs=5] [particles=8] [shape=engine]
// shape: engine (E, t and the particles), tiny (t and a 1-element array), strings (t and an array of
// 20 strings) or mixed (t and an array of 1 to 50 doubles, varying by record). The save, stored and
// follower figures are made for the engine shape only.
// Prints one line per form and way:
//   form=<text|binary> way=<jump|next> shape=<s> records=<n> file_mb=<m> read_s=<t> scan_s=<t>
//       read_over_scan=<r> bytes_over_size=<b> open_bytes_over_size=<o> ok=<0|1>
//   (bytes_over_size counts the open and the reads; open_bytes_over_size the open alone)
// and one line per way: figure=binary_over_text way=<jump|next> ratio=<r>; last, one value put into
// the middle record of an output ten times as long and the output written, against its open, per form,
// then one value put into its common part and the output written:
//   figure=put_write_over_open form=<text|binary> records=<n> file_mb=<m> save_s=<t> open_s=<t> ratio=<r> ok=<0|1>
//   figure=put_common_write_over_open (the same fields)
// and a text one byte longer each run put into its common part (the common part grows) and the
// output written:
//   figure=put_common_grow_write_over_open (the same fields)
// and every record of that output read once as the file holds it (as a resume checks its output):
//   figure=stored_records_over_open form=<text|binary> records=<n> file_mb=<m> read_s=<t> open_s=<t> ratio=<r>
//       bytes_over_size=<b> ok=<0|1>
// and a reader following the output while a writer appends records/10 records to it, one write each
// (the count, the last record jumped to or next, its values read after each append): every byte the
// reader takes from the file over the file's final size.
//   figure=follower form=<text|binary> way=<jump|next> appends=<n> file_mb=<m> read_s=<t> bytes_over_size=<b> ok=<0|1>
// and the same for 1000 records of t and one value (shape=tiny) or 1 to 50 values (shape=mixed), appended
// to an output of none:
//   figure=follower form=<text|binary> shape=<tiny|mixed> way=<jump|next> appends=1000 (the same fields)
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "zel/api/zel_location.h"
#include "tests/process_io.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

const char* const kMembers[6] = {"R.x", "R.y", "R.z", "v.x", "v.y", "v.z"};

// The value written for member m of particle i in record r: distinct, with all 17 digits in use.
double valueOf(int r, int i, int m) { return (r * 0.7311 + i * 1.37 + m) / 3.0 + 1e-9 * (r % 97); }

enum class Shape { engine, tiny, strings, mixed };

Shape shapeOf(const char* name) {
  const std::string s = name;
  return s == "tiny" ? Shape::tiny : s == "strings" ? Shape::strings : s == "mixed" ? Shape::mixed : Shape::engine;
}

const char* nameOf(Shape shape) {
  return shape == Shape::tiny ? "tiny" : shape == Shape::strings ? "strings" : shape == Shape::mixed ? "mixed" : "engine";
}

// The elements of record r's array in the shapes other than the engine's.
int elementsOf(Shape shape, int r) { return shape == Shape::strings ? 20 : shape == Shape::mixed ? 1 + r % 50 : 1; }

std::string textOf(int r, int k) {
  std::string text(1, 'w');
  text += std::to_string(r);
  text += '_';
  text += std::to_string(k);
  return text;
}

// Whether text is textOf(r, k), told without making a string, so that the check costs little
// beside the read it checks.
bool isTextOf(const std::string& text, int r, int k) {
  char rd[12], kd[12];
  const std::string_view rs(rd, static_cast<std::size_t>(std::to_chars(rd, rd + sizeof rd, r).ptr - rd));
  const std::string_view ks(kd, static_cast<std::size_t>(std::to_chars(kd, kd + sizeof kd, k).ptr - kd));
  const std::string_view t(text);
  return t.size() == 2 + rs.size() + ks.size() && t[0] == 'w' && t.substr(1, rs.size()) == rs &&
         t[1 + rs.size()] == '_' && t.substr(2 + rs.size()) == ks;
}

// Record r's values put into the record out holds.
void putRecord(ZELManager& out, int r, int particles) {
  out.put(std::string("E"), 1.0 + r, INDEX());
  out.put(std::string("t"), r, INDEX());
  for (int i = 0; i < particles; ++i) {
    const Location particle{"Particles[" + std::to_string(i) + "]"};
    for (int m = 0; m < 6; ++m) out.put(particle.sub(kMembers[m]), valueOf(r, i, m));
  }
}

void writeOutput(const std::string& file, int records, int particles, Shape shape = Shape::engine) {
  std::ofstream("def.zel") << "\\begin{def}\nrun:{name:string seed:int}\nE:double;\nt:int;\n"
                              "Particles[]:{R:{x:double y:double z:double} v:{x:double y:double z:double}};\n"
                              "a[]:double;\ns[]:string;\n"
                              "\\end{def}\n";
  ZELManager out(file, "def.zel", false);
  out.put(std::string("run.name"), std::string("bench"), INDEX());
  out.put(std::string("run.seed"), 7, INDEX());
  for (int r = 0; r < records; ++r) {
    out.newRecord();
    if (shape == Shape::engine) {
      putRecord(out, r, particles);
      continue;
    }
    out.put(std::string("t"), r, INDEX());
    for (int k = 0; k < elementsOf(shape, r); ++k) {
      if (shape == Shape::strings) {
        out.put(Location("s[" + std::to_string(k) + "]"), textOf(r, k));
      } else {
        out.put(Location("a[" + std::to_string(k) + "]"), valueOf(r, k, 0));
      }
    }
  }
  out.write();
}

// Every value of the current record r of a shape other than the engine's read; true when each is
// the one written.
bool readShaped(const ZELManager& in, Shape shape, int r, const std::vector<Location>& at) {
  int t = -1;
  bool ok = in.get(std::string("t"), t, INDEX()) && t == r;
  std::string v;
  for (int k = 0; k < elementsOf(shape, r) && ok; ++k) {
    if (shape == Shape::strings) {
      ok = in.get(at[static_cast<std::size_t>(k)], v) && isTextOf(v, r, k);
    } else {
      double x = 0;
      ok = in.get(at[static_cast<std::size_t>(k)], x) && x == valueOf(r, k, 0);
    }
  }
  return ok;
}

// Opens the file and reads every value of every record, by jump or by next; true when every value
// is the one written.
bool readEvery(const std::string& file, bool byJump, int records, int particles, long long& openBytes,
               Shape shape) {
  const long long before = testio::Bytes_read();
  ZELManager in(file, 0);
  openBytes = testio::Bytes_read() - before;
  bool ok = static_cast<int>(in.totalRecord()) == records;
  std::vector<Location> at;
  if (shape != Shape::engine) {
    for (int k = 0; k < 50; ++k) at.emplace_back((shape == Shape::strings ? "s[" : "a[") + std::to_string(k) + "]");
  }
  for (int i = 0; i < particles && shape == Shape::engine; ++i) {
    const Location particle{"Particles[" + std::to_string(i) + "]"};
    for (int m = 0; m < 6; ++m) at.push_back(particle.sub(kMembers[m]));
  }
  for (int r = 0; r < records && ok; ++r) {
    // By next: the first record is jumped to (the common part has no next), the rest are next.
    ok = byJump || r == 0 ? in.jump(r) : in.nextRecord();
    if (shape != Shape::engine) {
      ok = ok && readShaped(in, shape, r, at);
      continue;
    }
    double e = 0;
    int t = -1;
    ok = ok && in.get(std::string("E"), e, INDEX()) && in.get(std::string("t"), t, INDEX()) && e == 1.0 + r && t == r;
    for (int k = 0; k < particles * 6 && ok; ++k) {
      double v = 0;
      ok = in.get(at[static_cast<std::size_t>(k)], v) && v == valueOf(r, k / 6, k % 6);
    }
  }
  return ok;
}

// A plain scan of the text file: read whole, every number in it read with from_chars. The count of
// numbers read, so that the scan is not taken away.
long scanText(const std::string& file) {
  std::ifstream text(file, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
  long count = 0;
  double sum = 0;
  const char* p = all.data();
  const char* end = p + all.size();
  while (p < end) {
    if ((*p >= '0' && *p <= '9') || *p == '-') {
      double v = 0;
      const auto r = std::from_chars(p, end, v);
      if (r.ec == std::errc()) {
        sum += v;
        ++count;
        p = r.ptr;
        continue;
      }
    }
    ++p;
  }
  return sum != 0 ? count : count + 1;
}

// The same output written as text directly, records records long (the library's own writing of
// 10^5 records would take most of the run).
void writeTextOutput(const std::string& file, int records, int particles) {
  std::ofstream out(file, std::ios::binary);
  out << "\\include{\"def.zel\"}\n\n\\begin{data}\nrun:{\"bench\",7}\n\\end{data}\n";
  char number[32];
  const auto put = [&](double v) { out.write(number, std::to_chars(number, number + sizeof number, v).ptr - number); };
  for (int r = 0; r < records; ++r) {
    out << "\n\\begin{record}{\"#" << r << "\"}\n\\begin{data}\nE:";
    put(1.0 + r);
    out << "\nt:" << r << "\nParticles[]:[";
    for (int i = 0; i < particles; ++i) {
      for (int m = 0; m < 6; ++m) {
        out << (m == 0 ? "{{" : m == 3 ? "}{" : ",");
        put(valueOf(r, i, m));
      }
      out << "}}";
    }
    out << "]\n\\end{data}\n\\end{record}\n";
  }
}

// The binary form of text written as binary.
void toBinary(const char* text, const char* binary) {
  std::string message;
  BinaryConvert convert;
  if (!convert.convert(text, binary, 0, message, -1, nullptr, nullptr)) {
    std::fprintf(stderr, "conversion failed: %s\n", message.c_str());
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One timed open and read of every record of file; every byte the open and the reads took from the
// file, and the open's alone, over the file's size.
double timedRead(const std::string& file, bool byJump, int records, int particles, Shape shape, double& bytes,
                 double& opened, bool& ok) {
  long long openBytes = 0;
  const long long before = testio::Bytes_read();
  const auto t0 = Clock::now();
  ok = readEvery(file, byJump, records, particles, openBytes, shape) && ok;
  const double seconds = since(t0);
  const double size = static_cast<double>(fs::file_size(file));
  bytes = static_cast<double>(testio::Bytes_read() - before) / size;
  opened = static_cast<double>(openBytes) / size;
  return seconds;
}

// One value put into the middle record of file (or into its common part) and the file written,
// against an open of it; each run times both, side by side. The value put and the records around it
// are read back. A grown put is a text one byte longer than the one before put into the common part.
enum class Put { Record, Common, CommonGrown };

std::string grownName(int run) { return "bench" + std::string(static_cast<std::size_t>(run) + 1, '+'); }

void saveFigure(const std::string& file, const char* form, int saved, int runs, int particles, Put put) {
  const bool common = put != Put::Record;
  std::vector<double> ratios, saves, opens;
  bool ok = true;
  for (int run = 0; run < runs; ++run) {
    const auto t0 = Clock::now();
    {
      ZELManager z(file, 0);
      ok = static_cast<int>(z.totalRecord()) == saved && ok;
    }
    opens.push_back(since(t0));
    {
      ZELManager z(file, 0);
      ok = z.jump(common ? -1 : saved / 2) && ok;
      const auto t1 = Clock::now();
      ok = (put == Put::CommonGrown ? z.put(std::string("run.name"), grownName(run), INDEX())
            : common              ? z.put(std::string("run.seed"), 100 + run, INDEX())
                                  : z.put(std::string("E"), -1.0 - run, INDEX())) &&
           z.write() && ok;
      saves.push_back(since(t1));
    }
    ratios.push_back(saves.back() / opens.back());
  }
  {
    ZELManager z(file, 0);
    double e = 0, v = 0;
    int seed = 0;
    std::string name;
    ok = put == Put::CommonGrown
             ? z.jump(-1) && z.get(std::string("run.name"), name, INDEX()) && name == grownName(runs - 1) && ok
         : common ? z.jump(-1) && z.get(std::string("run.seed"), seed, INDEX()) && seed == 100 + runs - 1 && ok
                  : z.jump(saved / 2) && z.get(std::string("E"), e, INDEX()) && e == -1.0 - (runs - 1) && ok;
    ok = z.jump(saved / 2 + 1) && z.get(Location("Particles[" + std::to_string(particles - 1) + "]").sub("v.z"), v) &&
         v == valueOf(saved / 2 + 1, particles - 1, 5) && ok;
    ok = z.jump(saved - 1) && z.get(Location("Particles[0]").sub("R.x"), v) && v == valueOf(saved - 1, 0, 0) && ok;
  }
  std::printf("figure=%s form=%s records=%d file_mb=%.1f save_s=%.4f open_s=%.4f ratio=%.2f ok=%d\n",
              put == Put::CommonGrown ? "put_common_grow_write_over_open"
              : common                ? "put_common_write_over_open"
                                      : "put_write_over_open",
              form, saved,
              static_cast<double>(fs::file_size(file)) / 1e6, median(saves), median(opens), median(ratios), ok ? 1 : 0);
  std::fflush(stdout);
}

// Every record's bytes as the file holds them read once, as a resume reads its output to check the
// restart file's digest of it, against an open of the file; each run times both, side by side. The
// bytes the reads take, over the file's size.
void storedBytesFigure(const std::string& file, const char* form, int records, int runs) {
  std::vector<double> reads, opens, ratios, bytes;
  bool ok = true;
  for (int run = 0; run < runs; ++run) {
    auto t0 = Clock::now();
    ZELManager z(file, 0);
    opens.push_back(since(t0));
    const long long before = testio::Bytes_read();
    t0 = Clock::now();
    std::string stored;
    std::size_t total = 0;
    for (int r = 0; r < records; ++r) {
      ok = z.savedRecordBytes(r, stored, true) && ok;
      total += stored.size();
    }
    reads.push_back(since(t0));
    ok = ok && total > 0;
    ratios.push_back(reads.back() / opens.back());
    bytes.push_back(static_cast<double>(testio::Bytes_read() - before) / static_cast<double>(fs::file_size(file)));
  }
  std::printf("figure=stored_records_over_open form=%s records=%d file_mb=%.2f read_s=%.4f open_s=%.4f ratio=%.2f "
              "bytes_over_size=%.2f ok=%d\n",
              form, records, static_cast<double>(fs::file_size(file)) / 1e6, median(reads), median(opens),
              median(ratios), median(bytes), ok ? 1 : 0);
  std::fflush(stdout);
}

// A reader following file while a writer appends appends records to it, one write each: after each
// append the reader counts the records, goes to the last (by jump or next) and reads its values.
// The bytes the reader's calls take from the file, over the file's final size.
void followerFigure(const std::string& file, const char* form, int appends, int particles) {
  for (int way = 0; way < 2; ++way) {
    const bool byJump = way == 0;
    const std::string followed = std::string("follow_") + (byJump ? "jump" : "next") + fs::path(file).extension().string();
    fs::copy_file(file, followed, fs::copy_options::overwrite_existing);
    ZELManager writer(followed, 0);
    ZELManager reader(followed, 0);
    const int first = static_cast<int>(reader.totalRecord());
    bool ok = first > 0 && reader.jump(first - 1);
    long long bytes = 0;
    double seconds = 0;
    const Location last{"Particles[" + std::to_string(particles - 1) + "]"};
    for (int k = 0; k < appends && ok; ++k) {
      const int r = first + k;
      writer.newRecord();
      putRecord(writer, r, particles);
      ok = writer.write();
      const long long before = testio::Bytes_read();
      const auto t0 = Clock::now();
      ok = ok && static_cast<int>(reader.totalRecord()) == r + 1 && (byJump ? reader.jump(r) : reader.nextRecord());
      double e = 0, v = 0;
      int t = -1;
      ok = ok && reader.get(std::string("E"), e, INDEX()) && reader.get(std::string("t"), t, INDEX()) &&
           reader.get(last.sub("v.z"), v) && e == 1.0 + r && t == r && v == valueOf(r, particles - 1, 5);
      seconds += since(t0);
      bytes += testio::Bytes_read() - before;
    }
    const double size = static_cast<double>(fs::file_size(followed));
    std::printf("figure=follower form=%s way=%s appends=%d file_mb=%.2f read_s=%.4f bytes_over_size=%.2f ok=%d\n", form,
                byJump ? "jump" : "next", appends, size / 1e6, seconds, static_cast<double>(bytes) / size, ok ? 1 : 0);
    std::fflush(stdout);
  }
}

// A reader following an output of records t:int and A[]:double while a writer appends one record per
// write: tiny records of one value each, or mixed ones of 1 to 50 values. After each append the reader
// counts the records, goes to the last (by jump or next) and reads t. The bytes the reader's calls
// take from the file (the look at /proc/self/io taken off), over the file's final size.
void smallFollowerFigure(const char* form, bool mixed, int appends) {
  const bool binary = std::string(form) == "binary";
  std::ofstream("small_def.zel") << "\\begin{def}\nt:int;\nA[]:double;\nname:string;\n\\end{def}\n";
  {
    ZELManager out("small.zel", "small_def.zel", false);
    out.put(std::string("name"), std::string("follower"), INDEX());
    out.write();
  }
  if (binary) toBinary("small.zel", "small.zlb");
  const std::string source = binary ? "small.zlb" : "small.zel";
  for (int way = 0; way < 2; ++way) {
    const bool byJump = way == 0;
    const std::string followed = std::string("small_follow") + (binary ? ".zlb" : ".zel");
    fs::copy_file(source, followed, fs::copy_options::overwrite_existing);
    ZELManager writer(followed, 0);
    ZELManager reader(followed, 0);
    bool ok = reader.totalRecord() == 0;
    long long bytes = 0;
    long long before = testio::Bytes_read();
    const long long look = testio::Bytes_read() - before;
    double seconds = 0;
    for (int k = 0; k < appends && ok; ++k) {
      writer.newRecord();
      const std::vector<double> values(mixed ? 1 + (k * 37) % 50 : 1, k / 3.0);
      ok = writer.put(std::string("t"), k, INDEX()) && writer.putArray(std::string("A[]"), values) && writer.write();
      before = testio::Bytes_read();
      const auto t0 = Clock::now();
      int t = -1;
      ok = ok && static_cast<int>(reader.totalRecord()) == k + 1 &&
           (byJump || k == 0 ? reader.jump(k) : reader.nextRecord()) && reader.get(std::string("t"), t, INDEX()) &&
           t == k;
      seconds += since(t0);
      bytes += testio::Bytes_read() - before - look;
    }
    const double size = static_cast<double>(fs::file_size(followed));
    std::printf("figure=follower form=%s shape=%s way=%s appends=%d file_mb=%.3f read_s=%.4f bytes_over_size=%.2f "
                "ok=%d\n",
                form, mixed ? "mixed" : "tiny", byJump ? "jump" : "next", appends, size / 1e6, seconds,
                static_cast<double>(bytes) / size, ok ? 1 : 0);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int particles = argc > 3 ? std::max(1, std::atoi(argv[3])) : 8;
  const Shape shape = argc > 4 ? shapeOf(argv[4]) : Shape::engine;
  std::string pattern = (fs::temp_directory_path() / "bench_record_read.XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  fs::current_path(dir);
  writeOutput("out.zel", records, particles, shape);
  toBinary("out.zel", "out.zlb");
  // Each run reads the text form, the binary form and scans the text, side by side; the ratios are
  // taken within a run.
  for (int way = 0; way < 2; ++way) {
    const bool byJump = way == 0;
    std::vector<double> text, binary, scan, textBytes, binaryBytes, textOpen, binaryOpen, textRatio, binaryRatio,
        binaryOverText;
    bool textOk = true, binaryOk = true, scanOk = true;
    for (int run = 0; run < runs; ++run) {
      double tb = 0, bb = 0, to = 0, bo = 0;
      text.push_back(timedRead("out.zel", byJump, records, particles, shape, tb, to, textOk));
      binary.push_back(timedRead("out.zlb", byJump, records, particles, shape, bb, bo, binaryOk));
      textOpen.push_back(to);
      binaryOpen.push_back(bo);
      const auto t0 = Clock::now();
      scanOk = scanText("out.zel") > 0 && scanOk;
      scan.push_back(since(t0));
      textBytes.push_back(tb);
      binaryBytes.push_back(bb);
      textRatio.push_back(text.back() / scan.back());
      binaryRatio.push_back(binary.back() / scan.back());
      binaryOverText.push_back(binary.back() / text.back());
    }
    const char* name = byJump ? "jump" : "next";
    for (int form = 0; form < 2; ++form) {
      const bool isText = form == 0;
      const char* file = isText ? "out.zel" : "out.zlb";
      std::printf("form=%s way=%s shape=%s records=%d file_mb=%.2f read_s=%.4f scan_s=%.4f read_over_scan=%.2f "
                  "bytes_over_size=%.2f open_bytes_over_size=%.2f ok=%d\n",
                  isText ? "text" : "binary", name, nameOf(shape), records, static_cast<double>(fs::file_size(file)) / 1e6,
                  median(isText ? text : binary), median(scan), median(isText ? textRatio : binaryRatio),
                  median(isText ? textBytes : binaryBytes), median(isText ? textOpen : binaryOpen), (isText ? textOk : binaryOk) && scanOk ? 1 : 0);
    }
    std::printf("figure=binary_over_text way=%s ratio=%.2f\n", name, median(binaryOverText));
    std::fflush(stdout);
  }
  if (shape != Shape::engine) {
    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
  }
  // One value put into the middle record of a 10^5-record output and the output written, against
  // an open of it, in the text form and in the binary form; each run times both, side by side.
  const int saved = 10 * records;
  writeTextOutput("save.zel", saved, particles);
  toBinary("save.zel", "save.zlb");
  for (const Put put : {Put::Record, Put::Common, Put::CommonGrown}) {
    saveFigure("save.zel", "text", saved, runs, particles, put);
    saveFigure("save.zlb", "binary", saved, runs, particles, put);
  }
  storedBytesFigure("save.zel", "text", saved, runs);
  storedBytesFigure("save.zlb", "binary", saved, runs);
  // A reader following an output of one record while records/10 are appended to it.
  const int appends = std::max(1, records / 10);
  writeOutput("start.zel", 1, particles);
  toBinary("start.zel", "start.zlb");
  followerFigure("start.zel", "text", appends, particles);
  followerFigure("start.zlb", "binary", appends, particles);
  // The same with records of a few bytes, where a look's own cost shows beside each record's.
  for (const bool mixed : {false, true}) {
    smallFollowerFigure("text", mixed, 1000);
    smallFollowerFigure("binary", mixed, 1000);
  }
  fs::current_path("/");
  fs::remove_all(dir);
  return 0;
}
