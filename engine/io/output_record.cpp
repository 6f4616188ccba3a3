// One output record per snapshot: a constant, the step number and every particle's position and
// velocity; and the save and close of the data files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/io/avs_files.h"
#include "engine/io/data_output.h"
#include "engine/io/run_lock.h"
#include "engine/parameters.h"
#include "zel/api/zel_location.h"
#include "zel/api/zel_manager.h"
#include "zel/util/durable_file.h"

namespace {

// The name of a data file of the run as given on the command line.
const char* name_of(const ZELManager* file) {
  const char* name = file == ufout ? Out_zel : file == ufres ? Res_zel : file == ufin ? In_zel : nullptr;
  return name != nullptr ? name : "data file";
}

// The output file whose records past the restart point a resumed run has removed.
const ZELManager* trimmed_output = nullptr;

// A resumed run continues its output after the record of its restart step. Records past that step
// were left by an earlier run from the same restart file that stopped before its end: this run
// writes them again, identically, so they go before its first append. They are found from the end,
// so a long output costs only the records that go. Where the file holds the run's parameters as
// they are, it is cut back in place (truncated and synced): nothing of what stays is written again.
// Where the parameters changed (an extended run), the removal goes into the one whole-file save
// that writes them (the old file or the new one, never a part of either).
void Remove_records_past_restart(ZELManager* manager) {
  const unsigned int total = manager->totalRecord();
  unsigned int keep = total;
  for (; keep > 0; --keep) {
    int t = 0;
    manager->jump(static_cast<int>(keep) - 1);
    if (!manager->get(std::string("t"), t, INDEX()) || t <= last_ts) break;
  }
  if (keep == total) return;
  bool cut = false;
  // The bytes a cut takes off are kept until the run has got through (its divergence puts them back).
  if (manager == ufout) Keep_resumed_output_tail(keep, total);
  try {
    cut = manager->cutRecordsFrom(static_cast<int>(keep));
  } catch (const std::exception& e) {
    const int error = errno;
    // A cut that took place but could not be synced has taken the records all the same.
    if (manager->totalRecord() == keep && error != 0) {
      throw std::runtime_error(std::string("data file cut, but it could not be synced: ") + name_of(manager) + ": " +
                               std::strerror(error));
    }
    throw std::runtime_error(std::string("data file not saved: ") + name_of(manager) + ": " + e.what());
  }
  if (cut && manager == ufout) Resumed_output_cut();
  if (!cut) {
    manager->deleteRecordsFrom(static_cast<int>(keep));
    Write_data_file(manager);
  }
  const unsigned int removed = total - keep;
  std::fprintf(stderr, "#removed %u record%s past step %d from %s\n", removed, removed == 1 ? "" : "s", last_ts,
               name_of(manager));
}

// Parameters that the output spells otherwise than the run writes them (an output whose parameters
// an extension wrote, then edited) go into the first save anew: the run ends with the output a
// straight run writes. Parameters held as the run writes them stay, and the output can be cut in
// place.
void Rewrite_respelled_parameters(ZELManager& output) {
  bool as_written = false;
  try {
    as_written = output.savedCommonAsWritten();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("data file could not be read: ") + name_of(&output) + ": " +
                             Library_failure(e, errno));
  }
  if (!as_written) output.rewriteCommon();
}

}  // namespace

void Output_zel(ZELManager* manager, AVS_parameters& /*avs*/, double** /*zeta*/, double* /*uk_dc*/,
                Particle* particles, CTime jikan) {
  if (RESUMED && manager != trimmed_output) {
    if (manager == ufout) {
      Note_resumed_output();
      Rewrite_respelled_parameters(*manager);
    }
    Remove_records_past_restart(manager);
    trimmed_output = manager;
  }
  // What the file holds so far (a fresh run's parameters, an extended run's new ones) is saved
  // first: a failed save ends the run here.
  Write_data_file(manager);
  try {
    // The append saves what the file holds once more: a save that fails there is told as any.
    errno = 0;
    manager->newRecord();
  } catch (const std::exception& e) {
    const int error = errno;
    throw std::runtime_error(std::string("data file not saved: ") + name_of(manager) + ": " +
                             Reason_within(Library_failure(e, error), error));
  }
  manager->put(std::string("E"), 1.0, INDEX());
  manager->put(std::string("t"), jikan.ts, INDEX());
  static const char* const kMembers[6] = {"R.x", "R.y", "R.z", "v.x", "v.y", "v.z"};
  for (int i = 0; i < Particle_Number; ++i) {
    char path[32];
    std::snprintf(path, sizeof path, "Particles[%d]", i);
    const Location particle{std::string(path)};
    const Particle& p = particles[i];
    const double values[6] = {p.x[0], p.x[1], p.x[2], p.v[0], p.v[1], p.v[2]};
    for (int m = 0; m < 6; ++m) manager->put(particle.sub(kMembers[m]), values[m]);
  }
  // The record reaches the disk (appended and synced) before the run goes on, so that a run stopped
  // at any moment keeps every snapshot it has taken.
  Write_data_file(manager);
  if (manager == ufout) {
    Note_output_record(*manager);
    Keep_avs_of_record();
  }
}

std::string Reason_within(std::string text, int error) {
  if (error != 0 && text.find(std::strerror(error)) != std::string::npos) return std::strerror(error);
  // The library's own step ("Kestrine core library Error:at newRecord:") names no cause.
  static const std::string kStep = "Kestrine core library Error:at ";
  if (text.rfind(kStep, 0) == 0) text.erase(0, std::min(text.size(), text.find(':', kStep.size()) + 1));
  // Each wrapper with the file it names, however often the library put one around another.
  for (bool cut = true; cut;) {
    cut = false;
    for (const char* said : {"data file saved, but it could not be read back: ",
                             "data file saved, but its folder could not be synced: "}) {
      if (text.rfind(said, 0) != 0) continue;
      text.erase(0, std::min(text.size(), text.find(": ", std::strlen(said)) + 2));
      cut = true;
    }
    const std::size_t blank = text.find_first_not_of(' ');
    text.erase(0, blank == std::string::npos ? text.size() : blank);
    const std::size_t colon = text.find(':');
    if (!text.empty() && text[0] == '/' && colon != std::string::npos && text.compare(colon, 2, ": ") == 0) {
      text.erase(0, colon + 2);
      cut = true;
    }
  }
  // A binary part read back wrong says why after the reader's words.
  static const std::string kBinaryRead = "binary read error. ";
  if (text.rfind(kBinaryRead, 0) == 0 && text.size() > kBinaryRead.size()) text.erase(0, kBinaryRead.size());
  const std::size_t start = text.find_first_not_of(' ');
  text.erase(0, start == std::string::npos ? text.size() : start);
  if (text.rfind("[error ", 0) == 0) text.erase(0, std::min(text.size(), text.find("] ") + 2));
  if (!text.empty() && text[0] == '/') text.erase(0, std::min(text.size(), text.find(':') + 1));
  const std::size_t from = text.find_first_not_of(' ');
  text.erase(0, from == std::string::npos ? text.size() : from);
  while (!text.empty() && (text.back() == '.' || text.back() == '\n')) text.pop_back();
  return text.empty() && error != 0 ? std::strerror(error) : text;
}

std::string Library_failure(const std::exception& e, int error) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return std::strerror(ENOMEM);
  const std::string reason = e.what();
  // The library's plain "failed at" text names its own step, no cause: the failed call's errno,
  // where one is left, is the reason.
  if (error != 0 && reason.rfind("Kestrine core library Error:at ", 0) == 0) return std::strerror(error);
  return reason;
}

void Write_data_file(ZELManager* file) {
  if (file == nullptr) return;
  bool saved = false;
  std::string reason;
  fzel_take_replace_note();
  errno = 0;
  try {
    saved = file->write();
  } catch (const std::exception& e) {
    reason = Library_failure(e, errno);
  }
  if (saved) {
    // The restart file is saved last, as the run ends: only the output goes on being written. Once
    // it is in place, the output and AVS files go with it as they are.
    if (file == ufout) Lock_saved_run_file(name_of(file));
    if (file == ufres) {
      Keep_resumed_output();
      Keep_resumed_avs();
    }
    return;
  }
  const int error = errno;
  const FzelReplaceNote note = fzel_take_replace_note();
  if (note.replaced) {
    // The new file is in place: its rename is not yet safe from a crash, or it could not be read
    // back; either way the run can not go on. A new restart file in place goes with the output and
    // AVS files as they are now: they are not put back.
    if (file == ufres) {
      Keep_resumed_output();
      Keep_resumed_avs();
    }
    if (note.folderError != 0) reason = std::strerror(note.folderError);
    // A reader that failed on what it read (not on a call of the system) says why in its message.
    if (reason.empty() && error == 0) reason = note.readBackError;
    if (reason.empty()) reason = error != 0 ? std::strerror(error) : "it could not be read back";
    reason = Reason_within(reason, error);
    const std::string why = note.folderError != 0 ? "its folder could not be synced: " : "it could not be read back: ";
    // A resumed run's output goes back as it was before the run: the line tells that, not a save.
    if (file == ufout && Resumed_output_held()) {
      const std::string failed = Put_back_resumed_output();
      if (failed.empty()) {
        throw std::runtime_error("data file put back as it was before the run, as " + why + name_of(file) + ": " +
                                 reason);
      }
      throw std::runtime_error("data file saved, but " + why + name_of(file) + ": " + reason + "; " + failed);
    }
    throw std::runtime_error("data file saved, but " + why + name_of(file) + ": " + reason);
  }
  if (reason.empty()) reason = error != 0 ? std::strerror(error) : "it could not be written";
  throw std::runtime_error(std::string("data file not saved: ") + name_of(file) + ": " + reason);
}

void Delete_data_file(ZELManager* file) {
  // The output and restart files are closed here only as the run ends, after their last save: the
  // process ends next, and takes their stores with it. Freeing the restart's store, which holds
  // the whole grid value by value, would cost the run's end several of its steps. Kept where they
  // stay reachable, they are no leak.
  static auto* const ending = new std::vector<ZELManager*>;
  if (file != nullptr && (file == ufout || file == ufres)) {
    ending->push_back(file);
    return;
  }
  delete file;
}

void Close_data_files() {
  for (ZELManager** file : {&ufin, &ufout, &ufres}) {
    delete *file;
    *file = nullptr;
  }
}
