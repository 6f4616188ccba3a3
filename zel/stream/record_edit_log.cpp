// Record edit log: the current order of records after inserts and erases, the edited originals
// with their temporary record files, and the naming of those files.
#include "zel/stream/record_edit_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel/util/durable_file.h"
#include "zel/util/file_utility.h"

namespace {
// A null or empty path, or a file that fcache_file_exist does not answer 1 for, is passed over, so
// several owners or repeated calls may ask for the same deletion.
void deleteIfReadable(const char* path) {
  if (path != nullptr && path[0] != 0 && fcache_file_exist(path) == 1) fcache_file_delete(path);
}
}  // namespace

// ---- CacheChangeRecord ----

CacheChangeRecord* CacheChangeRecord::makeOld(unsigned original) {
  auto* e = new CacheChangeRecord();
  e->type_ = 0;
  e->original_ = original;
  return e;
}

CacheChangeRecord* CacheChangeRecord::makeNew() {
  auto* e = new CacheChangeRecord();
  e->type_ = 1;
  return e;
}

// A new record owns its temporary file, which goes with the entry. An old entry merely points at
// an original by number; the file of an edited original hangs on its CacheEditedRecord instead.
CacheChangeRecord::~CacheChangeRecord() {
  if (isNew()) deleteIfReadable(file_.get());
}

// The kind of an entry is fixed by makeOld or makeNew. The setters refuse the other kind and leave
// the entry as it was.
bool CacheChangeRecord::setOld(unsigned k) {
  if (!isOld()) return false;
  original_ = k;
  return true;
}

bool CacheChangeRecord::setLabel(const char* label) {
  if (!isNew()) return false;
  label_.set(label);
  return true;
}

bool CacheChangeRecord::setFile(const char* file) {
  if (!isNew()) return false;
  file_.set(file);
  return true;
}

bool CacheChangeRecord::setNew(const char* label, const char* file) {
  if (!isNew()) return false;
  label_.set(label);
  file_.set(file);
  return true;
}

bool CacheChangeRecord::sameLabel(const char* label) const {
  return isNew() && label != nullptr && label_.present() && std::strcmp(label, label_.get()) == 0;
}

// ---- CacheEditedRecord ----

void CacheEditedRecord::deleteFile() { deleteIfReadable(file_.get()); }

// The file must be deleted while file_ still holds its path.
void CacheEditedRecord::clear() {
  deleteFile();
  file_.clear();
  label_.clear();
  number_ = 0;
}

bool CacheEqualLabel::operator()(const CacheEditedRecord& e) const {
  return wanted.present() && e.getLabel() != nullptr && std::strcmp(e.getLabel(), wanted.get()) == 0;
}

bool cache_compare_record_number(const CacheEditedRecord* a, const CacheEditedRecord* b) {
  return a->getRecordNo() < b->getRecordNo();
}

// The copy comes from strdup, so the caller releases it with free, not delete. Null gives null.
char* fcache_record_operation_strdup(const char* text) { return text != nullptr ? strdup(text) : nullptr; }

bool fcache_record_operation_file_exist(const char* path) { return fcache_file_exist(path) == 1; }

// ---- CacheRecordWork: queries ----

CacheRecordWork::~CacheRecordWork() {
  // The edits go first; deleteRecord then still asks edited_ for each old entry in the list, so
  // edited_ must be alive, though empty, at that point.
  edited_.clear();
  clearChangedRecord();
}

// With start_ at -1 the order is untouched. Otherwise positions below start_ show the original of
// the same number, and position start_ + i shows changes_[i]. With start_ 2 and four entries there
// are 6 records.
unsigned CacheRecordWork::getRecordNumber() const {
  if (start_ == -1) return original_;
  return static_cast<unsigned>(start_) + static_cast<unsigned>(changes_.size());
}

// Maps a zero-based current position to what stands there; the queries and setters below go
// through it. Out of range gives false, -1 and null. In the untouched front part original is p and
// change stays null; in the list change is set, and a negative original marks a new record, so
// change may be used wherever true comes with original < 0.
bool CacheRecordWork::shown(unsigned p, int& original, CacheChangeRecord*& change) const {
  original = -1;
  change = nullptr;
  if (p >= getRecordNumber()) return false;
  if (start_ == -1 || p < static_cast<unsigned>(start_)) {
    original = static_cast<int>(p);
    return true;
  }
  change = changes_[p - static_cast<unsigned>(start_)];
  original = change->getOriginalRecordNumber();
  return true;
}

char CacheRecordWork::getStatus(unsigned p) const {
  int original;
  CacheChangeRecord* change;
  if (!shown(p, original, change)) return 0;
  return original >= 0 ? 'O' : 'I';
}

// The result of shown is not needed: -1 comes back both for a new record and for a position past
// the end. getStatus tells them apart, with 'I' against 0.
int CacheRecordWork::getOriginalRecord(unsigned p) const {
  int original;
  CacheChangeRecord* change;
  shown(p, original, change);
  return original;
}

// A new record counts as moved. After position 1 of five originals is erased, position 1 shows
// original 2 and so is moved, while position 0 is not.
bool CacheRecordWork::isMovedRecord(unsigned p) const {
  int original;
  CacheChangeRecord* change;
  if (!shown(p, original, change)) return false;
  return original < 0 || static_cast<unsigned>(original) != p;
}

bool CacheRecordWork::isEditedRecord(unsigned p) const {
  int original;
  CacheChangeRecord* change;
  if (!shown(p, original, change)) return false;
  if (original < 0) return true;
  // Edits are keyed by original number, not position, so inserts and erases elsewhere need not
  // renumber them. An entry that holds just a label counts as an edit too.
  return edited_.find(static_cast<unsigned>(original)) != nullptr;
}

CacheEditedRecord* CacheRecordWork::getEditRecord(unsigned p) const {
  int original;
  CacheChangeRecord* change;
  if (!shown(p, original, change) || original < 0) return nullptr;
  return edited_.find(static_cast<unsigned>(original));
}

CacheChangeRecord* CacheRecordWork::getChangeRecord(unsigned p) const {
  int original;
  CacheChangeRecord* change;
  shown(p, original, change);
  return change;
}

const char* CacheRecordWork::getEditedRecordFilePath(unsigned p) const {
  int original;
  CacheChangeRecord* change;
  if (!shown(p, original, change)) return nullptr;
  if (original < 0) return change->getFile();
  const CacheEditedRecord* e = edited_.find(static_cast<unsigned>(original));
  return e != nullptr ? e->getFile() : nullptr;
}

// Null for an original without an entry says that the log holds no label for it, not that the
// record has none.
const char* CacheRecordWork::getRecordLabel(unsigned p) const {
  int original;
  CacheChangeRecord* change;
  if (!shown(p, original, change)) return nullptr;
  if (original < 0) return change->getLabel();
  const CacheEditedRecord* e = edited_.find(static_cast<unsigned>(original));
  return e != nullptr ? e->getLabel() : nullptr;
}

// Searches in current order, and the first match wins. Labels of originals that have no entry in
// edited_ are not seen here, and p keeps its value when nothing matches.
bool CacheRecordWork::findRecordFromLabel(const char* label, unsigned& p) const {
  if (label == nullptr) return false;
  const unsigned count = getRecordNumber();
  for (unsigned i = 0; i < count; ++i) {
    int original;
    CacheChangeRecord* change;
    shown(i, original, change);
    if (original < 0) {
      if (change->sameLabel(label)) {
        p = i;
        return true;
      }
    } else {
      const CacheEditedRecord* e = edited_.find(static_cast<unsigned>(original));
      if (e != nullptr && e->getLabel() != nullptr && std::strcmp(e->getLabel(), label) == 0) {
        p = i;
        return true;
      }
    }
  }
  return false;
}

// The casts turn -1 into UINT_MAX, so an unset bound loses the comparison. UINT_MAX comes back
// when neither bound is set.
unsigned CacheRecordWork::getStartChangeRecord() const {
  const unsigned a = static_cast<unsigned>(lowestEdited_);
  const unsigned b = static_cast<unsigned>(start_);
  return a < b ? a : b;
}

// Walks down from the last position to the first changed one and returns the highest position, not
// the original number, that shows an original; -1 when none is there. Counting p one above the
// position keeps the unsigned loop from wrapping at 0.
int CacheRecordWork::getMaxOriginalChangedRecord() const {
  unsigned start = getStartChangeRecord();
  if (start == UINT_MAX) start = 0;
  const unsigned count = getRecordNumber();
  for (unsigned p = count; p > start; --p) {
    if (getStatus(p - 1) == 'O') return static_cast<int>(p - 1);
  }
  return -1;
}

// From the returned position on there are no originals. With five originals and two records
// appended, start_ is 5, no original is found from there, and 5 is returned. With one record
// inserted before three originals, the last original stands at position 3 and the result is 4, the
// record count.
unsigned CacheRecordWork::getStartNewRecord() const {
  const int max = getMaxOriginalChangedRecord();
  return max != -1 ? static_cast<unsigned>(max) + 1 : getStartChangeRecord();
}

bool CacheRecordWork::isAppendOnly() const {
  // With start_ equal to original_, the originals all stand in the front part in their old order,
  // so the list can hold new records alone.
  return start_ >= 0 && static_cast<unsigned>(start_) == original_ && edited_.empty() && !changes_.empty();
}

void CacheRecordWork::debugPrint() const {
  const unsigned count = getRecordNumber();
  for (unsigned p = 0; p < count; ++p) {
    const int original = getOriginalRecord(p);
    if (original >= 0) {
      std::printf("[%d]", original);
    } else if (getStatus(p) == 'I') {
      std::printf("[I]");
    } else {
      std::printf("[X]");
    }
  }
  std::printf("\n");
  for (unsigned p = 0; p < count; ++p) std::printf(isEditedRecord(p) ? " e " : " - ");
  std::printf("\n");
}

// ---- CacheRecordWork: changes ----

void CacheRecordWork::pushOriginals(std::vector<CacheChangeRecord*>& list, unsigned a, unsigned b) const {
  // The range is half open: b is not included, and nothing is added when a is not below b. The
  // list takes ownership of the entries.
  for (unsigned k = a; k < b; ++k) list.push_back(CacheChangeRecord::makeOld(k));
}

void CacheRecordWork::removeEdits(unsigned a, unsigned b) {
  for (unsigned k = a; k < b; ++k) eraseEditedRecordByEraseRecordOperation(k);
}

void CacheRecordWork::deleteChanges(std::size_t from, std::size_t count) {
  // The pointers are taken out of changes_ before they are deleted, so the list never holds a
  // dangling one. deleteRecord also drops the edits of originals that go.
  std::vector<CacheChangeRecord*> doomed(changes_.begin() + static_cast<std::ptrdiff_t>(from),
                                         changes_.begin() + static_cast<std::ptrdiff_t>(from + count));
  changes_.erase(changes_.begin() + static_cast<std::ptrdiff_t>(from),
                 changes_.begin() + static_cast<std::ptrdiff_t>(from + count));
  for (CacheChangeRecord* change : doomed) deleteRecord(change);
}

// Whatever originals stand between the insertion point and the old start_ must become list
// entries, since their position no longer equals their number. Entries in fresh are owned here
// until they are copied into changes_; each failing path deletes them first.
bool CacheRecordWork::insertRecord(unsigned pos, unsigned n, bool before) {
  if (n == 0) return true;
  unsigned t = before ? pos : pos + 1;
  std::vector<CacheChangeRecord*> fresh;
  for (unsigned i = 0; i < n; ++i) fresh.push_back(CacheChangeRecord::makeNew());
  auto fail = [&fresh]() {
    for (CacheChangeRecord* c : fresh) delete c;
    return false;
  };
  // Without originals the list is the whole order and start_ is 0. The first insert must name
  // position 0, and a later one past the end fails instead of being moved to the end.
  if (original_ == 0) {
    if (changes_.empty()) {
      if (pos != 0) return fail();
      changes_ = fresh;
    } else {
      if (t > changes_.size()) return fail();
      changes_.insert(changes_.begin() + t, fresh.begin(), fresh.end());
    }
    start_ = 0;
    return true;
  }
  if (start_ == -1) {
    if (!changes_.empty()) return fail();
    if (t > original_) t = original_;
    // Five originals with one record inserted after position 1: t is 2, the list becomes new, 2,
    // 3, 4, and start_ is 2, which makes 6 records.
    pushOriginals(fresh, t, original_);
    changes_ = fresh;
    start_ = static_cast<int>(t);
    return true;
  }
  const unsigned s = static_cast<unsigned>(start_);
  // An empty list with start_ set is what erasing the tail leaves: just the originals below s
  // remain, so those from s on must not be brought back.
  if (changes_.empty()) {
    if (t > s) t = s;
    pushOriginals(fresh, t, s);
    changes_ = fresh;
    start_ = static_cast<int>(t);
    return true;
  }
  if (t < s) {
    // Originals t to s - 1 leave the front part and go between the new records and the old list,
    // which keeps the order unbroken.
    pushOriginals(fresh, t, s);
    changes_.insert(changes_.begin(), fresh.begin(), fresh.end());
    start_ = static_cast<int>(t);
    return true;
  }
  const unsigned end = s + static_cast<unsigned>(changes_.size());
  if (t > end) t = end;
  changes_.insert(changes_.begin() + (t - s), fresh.begin(), fresh.end());
  return true;
}

// Erasing inside the front part moves start_ down to pos and lists the surviving originals behind
// the gap. Edits of erased originals are dropped as well. A count that runs past the end is cut to
// what is there.
bool CacheRecordWork::eraseRecord(unsigned pos, unsigned n) {
  if (n == 0) return true;
  if (original_ == 0) {
    if (changes_.empty()) return pos == 0;
    if (pos >= changes_.size()) return false;
    if (n > changes_.size() - pos) n = static_cast<unsigned>(changes_.size() - pos);
    deleteChanges(pos, n);
    return true;
  }
  if (start_ == -1) {
    if (!changes_.empty() || pos >= original_) return false;
    const unsigned end = pos + n < original_ ? pos + n : original_;
    removeEdits(pos, end);
    // Five originals with two erased at position 1: end is 3, the list becomes 3, 4, and start_ is
    // 1, which leaves 3 records.
    if (end < original_) pushOriginals(changes_, end, original_);
    start_ = static_cast<int>(pos);
    return true;
  }
  const unsigned s = static_cast<unsigned>(start_);
  if (changes_.empty()) {
    if (pos >= s) return false;
    if (pos + n - 1 < s) {
      removeEdits(pos, pos + n);
      pushOriginals(changes_, pos + n, s);
    } else {
      removeEdits(pos, s);
    }
    start_ = static_cast<int>(pos);
    return true;
  }
  if (pos < s) {
    // The range reaches from the front part into the list. With s 3, pos 2 and n 3, original 2
    // goes from the front and the first two list entries go with it.
    if (pos + n - 1 >= s) {
      removeEdits(pos, s);
      std::size_t drop = pos + n - s;
      if (drop > changes_.size()) drop = changes_.size();
      deleteChanges(0, drop);
    } else {
      removeEdits(pos, pos + n);
      std::vector<CacheChangeRecord*> front;
      pushOriginals(front, pos + n, s);
      changes_.insert(changes_.begin(), front.begin(), front.end());
    }
    start_ = static_cast<int>(pos);
    return true;
  }
  const unsigned r = pos - s;
  if (r >= changes_.size()) return false;
  if (n > changes_.size() - r) n = static_cast<unsigned>(changes_.size() - r);
  deleteChanges(r, n);
  return true;
}

CacheEditedRecord* CacheRecordWork::editedEntry(unsigned k, bool create) {
  CacheEditedRecord* e = edited_.find(k);
  if (e == nullptr && create) {
    e = new CacheEditedRecord(k);
    edited_.put(e);
  }
  return e;
}

bool CacheRecordWork::setRecordLabel(unsigned p, const char* label) {
  if (label == nullptr) return false;
  int original;
  CacheChangeRecord* change;
  if (!shown(p, original, change)) return false;
  if (original >= 0) {
    editedEntry(static_cast<unsigned>(original), true)->setLabel(label);
  } else {
    change->setLabel(label);
  }
  return true;
}

bool CacheRecordWork::setEditRecord(unsigned p, const char* label, const char* file) {
  int original;
  CacheChangeRecord* change;
  if (!shown(p, original, change)) return false;
  // This is a current position, unlike the keys of edited_; -1 means that none is set yet.
  if (lowestEdited_ == -1 || static_cast<int>(p) < lowestEdited_) lowestEdited_ = static_cast<int>(p);
  if (original >= 0) {
    CacheEditedRecord* e = editedEntry(static_cast<unsigned>(original), true);
    // A null label or file leaves the stored one alone, so either can be set by itself.
    if (label != nullptr) e->setLabel(label);
    if (file != nullptr) e->setFile(file);
  } else {
    if (label != nullptr) change->setLabel(label);
    if (file != nullptr) change->setFile(file);
  }
  return true;
}

// Unlike setEditRecord, this makes no entry for an original that has none; the path is then
// dropped without notice.
void CacheRecordWork::setEditedRecordFilePath(unsigned p, const char* file) {
  int original;
  CacheChangeRecord* change;
  if (!shown(p, original, change)) return;
  if (original >= 0) {
    CacheEditedRecord* e = edited_.find(static_cast<unsigned>(original));
    if (e != nullptr) e->setFile(file);
  } else {
    change->setFile(file);
  }
}

void CacheRecordWork::eraseEditedRecordByEraseRecordOperation(unsigned k) {
  CacheEditedRecord* e = edited_.take(k);
  delete e;
}

void CacheRecordWork::deleteRecord(CacheChangeRecord* change) {
  if (change == nullptr) return;
  // The edit is looked up by the entry's original number, so this must come before the entry is
  // deleted.
  if (change->isOld()) eraseEditedRecordByEraseRecordOperation(static_cast<unsigned>(change->getOriginalRecordNumber()));
  delete change;
}

void CacheRecordWork::clearChangedRecord() {
  std::vector<CacheChangeRecord*> doomed;
  doomed.swap(changes_);
  for (CacheChangeRecord* change : doomed) deleteRecord(change);
}

// Both bounds return to -1, after which the log again shows the originals in their own order.
// original_ keeps its old count.
void CacheRecordWork::clearRecordOperation() {
  edited_.clear();
  clearChangedRecord();
  lowestEdited_ = -1;
  start_ = -1;
}

// The entries and their paths stay. Deleting an entry later does no harm, since deleteIfReadable
// checks for the file first.
void CacheRecordWork::deleteFiles() {
  for (CacheEditedRecord* e : edited_) e->deleteFile();
  for (CacheChangeRecord* change : changes_) {
    if (change->isNew()) deleteIfReadable(change->getFile());
  }
}

// ---- CacheRecordOperation ----

CacheRecordOperation::~CacheRecordOperation() {
  // The records go before the directory, because the destructors of new records delete files that
  // may lie in it.
  work.reset();
  common.reset();
  removeWorkDirectory();
}

// Here n counts from 1 and 0 stands for the common entry, while the log counts from 0.
const char* CacheRecordOperation::getEditedRecordFilePath(unsigned n) const {
  if (n == 0) return common ? common->getFile() : nullptr;
  return work ? work->getEditedRecordFilePath(n - 1) : nullptr;
}

bool CacheRecordOperation::isAppendOnly() const {
  if (common) return false;
  if (!work) return true;
  return work->isAppendOnly();
}

// The log is made on first use from originalCount as it stands then, so that count must be right
// before the first change.
CacheRecordWork* CacheRecordOperation::log() {
  if (!work) work = std::make_unique<CacheRecordWork>(originalCount);
  return work.get();
}

CacheEditedRecord* CacheRecordOperation::commonEntry() {
  if (!common) common = std::make_unique<CacheEditedRecord>(0);
  return common.get();
}

// The mere existence of the common entry counts as a change, so calling commonEntry is enough to
// make this true.
bool CacheRecordOperation::hasChanges() const { return common != nullptr || (work && work->isChanged()); }

unsigned CacheRecordOperation::currentCount() const { return work ? work->getRecordNumber() : originalCount; }

void CacheRecordOperation::commit() {
  if (work) {
    // The count must be read before the log is cleared, because a cleared log answers with the old
    // number of originals. The next log starts from the new count.
    originalCount = work->getRecordNumber();
    work->clearRecordOperation();
    work.reset();
  }
  common.reset();
  removeWorkDirectory();
}

void CacheRecordOperation::removeWorkDirectory() {
  // The scratch entry is forgotten only when the deletion returns 0. The members are reset either
  // way, so the next file name asks for a new directory.
  if (workDirectoryMade && !workDirectory.empty() && fcache_dir_delete(workDirectory.c_str(), false) == 0) {
    fzel_scratch_forget(workDirectory);
  }
  workDirectoryMade = false;
  workDirectory.clear();
}

// For data path "data" and n 3 the name is "datatmpdir0/rec3~" when those names are free. If no
// directory can be made, the file goes beside the data as "data.3~". Once a directory has been
// made there is no such way out: a check that does not give 2 fails the call.
bool CacheRecordOperation::newRecordFileName(const char* dataPath, unsigned n, std::string& out) {
  if (dataPath == nullptr) return false;
  if (!workDirectoryMade) {
    std::string dir;
    if (fzel_create_extdir_name(dataPath, dir)) {
      workDirectoryMade = true;
      workDirectory = dir;
    }
  }
  std::string base;
  if (workDirectoryMade) {
    if (fcache_directory(workDirectory.c_str()) != 2) return false;
    base = workDirectory + "/rec" + std::to_string(n);
  } else {
    base = std::string(dataPath) + "." + std::to_string(n);
  }
  return fzel_create_extfile_name(base.c_str(), out);
}

bool fzel_create_extdir_name(const char* base, std::string& out) {
  if (base == nullptr) return false;
  for (int i = 0; i < 10000; ++i) {
    std::string candidate = std::string(base) + "tmpdir" + std::to_string(i);
    // A negative answer ends the search, 0 moves on to the next number, and a positive one means
    // the name is now ours.
    const int claimed = fzel_scratch_claim(candidate, true);
    if (claimed < 0) return false;
    if (claimed > 0) {
      out = candidate;
      return true;
    }
  }
  return false;
}

bool fzel_create_extfile_name(const char* base, std::string& out) {
  if (base == nullptr) return false;
  std::string candidate = base;
  for (int i = 0; i < 64; ++i) {
    candidate += "~";
    // O_EXCL makes the test and the creation one step, so two processes can not get the same name.
    // The empty file stays in place to hold the name, with access for the owner alone.
    const int fd = open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      fzel_scratch_add(candidate);
      out = candidate;
      return true;
    }
    // Just a taken name is worth another try, with one more tilde; other errors would come back
    // for a longer name too or need the caller's attention.
    if (errno != EEXIST) return false;
  }
  return false;
}

bool fzel_create_scratch_file(const char* base, std::string& out) {
  if (base == nullptr) return false;
  for (int i = 0; i < 64; ++i) {
    std::string candidate = std::string(base) + "zeltmp" + std::to_string(i) + "~";
    const int claimed = fzel_scratch_claim(candidate, false);
    if (claimed < 0) return false;
    if (claimed > 0) {
      out = candidate;
      return true;
    }
  }
  // Set by hand because the loop ends on claims that returned 0, which need not leave an errno
  // that says why.
  errno = EEXIST;
  return false;
}
