// Divided records: record-file names and the save plan.
#include "zel/stream/divided_records.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "zel/stream/record_edit_log.h"
#include "zel/stream/record_index.h"
#include "zel/util/durable_file.h"
#include "zel/util/file_utility.h"
#include "zel/util/string_helpers.h"

// Names the record files, plans the file changes of one save and carries them out. The source and
// output paths must be set first; makeDivideRecordData then compares the edits with the index of
// the source file and fills a plan of copies and a list of deletions. The execute methods copy the
// planned files into the output directory and add the sources of moved ones to that list.
// deleteFiles comes last, so that the old files exist until the save has succeeded.
void fcache_record_divide_filename(std::string& out, unsigned r, int i) {
  char number[16];
  std::snprintf(number, sizeof number, "%08u", r);
  std::string suffix;
  if (i == 2) {
    suffix = "A";
  } else if (i == 3) {
    suffix = "B";
  } else if (i >= 4) {
    // The digits of i - 2 become letters, 0 as A up to 9 as J: i = 4 gives C, and i = 12 gives 10
    // and so BA.
    for (char c : std::to_string(i - 2)) suffix += static_cast<char>('A' + (c - '0'));
  }
  out = std::string("rec") + number + suffix + ".zp";
}

bool fcache_make_record_divide_filename(std::string& name, const char* dir, unsigned r, bool check) {
  for (int i = 0; i < 1000; ++i) {
    fcache_record_divide_filename(name, r, i);
    if (!check) return true;
    std::string full;
    futl_makepath(dir != nullptr ? dir : "", name.c_str(), full);
    // Names for different record numbers can't clash with each other, so only the files already on
    // the disk are tested.
    if (fcache_file_exist(full.c_str()) != 1) return true;
  }
  return false;
}

bool fcache_make_output_directory(const char* base, const char* ext, std::string& out) {
  if (base == nullptr || base[0] == 0) return false;
  out = base;
  if (ext != nullptr) {
    out += ".";
    out += ext;
  }
  return true;
}

void CacheDividedRecordOperation::setSourceOutputFile(bool same, const char* source, const char* output) {
  sameFile_ = same;
  if (source == nullptr || output == nullptr) return;
  source_ = source;
  output_ = output;
  std::string dir;
  if (fcache_make_output_directory(output, "directory", dir)) {
    directoryPath_ = dir;
    futl_filepart(dir.c_str(), directoryName_);
  }
}

void CacheDividedRecordOperation::setOutputDirectoryPath(const char* path) {
  if (path != nullptr) directoryPath_ = path;
}

void CacheDividedRecordOperation::addDivideFile(unsigned r, const char* source, const char* name,
                                                const char* label, bool move) {
  if (r == 0 || source == nullptr || name == nullptr) return;
  plan_.put(new CacheDivideRecordData(r, source, name, label, move));
}

void CacheDividedRecordOperation::addDeleteFilePath(const char* path) {
  if (path != nullptr && path[0] != 0) deletes_.emplace_back(path);
}

bool CacheDividedRecordOperation::makeSourceFilePath(const char* recordFile, std::string& out) const {
  if (recordFile == nullptr) return false;
  // A name with a slash is taken as a path as it stands; a bare one lies in the directory of the
  // source file, not of the output.
  if (std::strchr(recordFile, '/') != nullptr) {
    out = recordFile;
  } else {
    out = source_ + ".directory/" + recordFile;
  }
  return true;
}

bool CacheDividedRecordOperation::getFilePath(std::string& out, const char* name, const char* delimiter) const {
  if (name == nullptr) return false;
  out = directoryPath_ + (delimiter != nullptr ? delimiter : "/") + name;
  return true;
}

bool CacheDividedRecordOperation::getDirectoryFile(std::string& out, const char* name,
                                                   const char* delimiter) const {
  if (name == nullptr) return false;
  out = directoryName_ + (delimiter != nullptr ? delimiter : "/") + name;
  return true;
}

CacheDivideRecordData* CacheDividedRecordOperation::getDivideRecord(unsigned r) const { return plan_.find(r); }

int CacheDividedRecordOperation::startDevidedRecord() const {
  return plan_.empty() ? -1 : static_cast<int>(plan_.at(0)->getRecordNo());
}

void CacheDividedRecordOperation::setRecordLinkFileWithDirectory(unsigned r) {
  // The cast turns the initial -1 into the largest unsigned number, so the first record replaces
  // it and later ones do so only when lower: 7, 3, 5 leave 3.
  if (r < static_cast<unsigned>(firstDirectoryLink_)) firstDirectoryLink_ = static_cast<int>(r);
}

bool CacheDividedRecordOperation::newName(unsigned r, std::string& name) {
  if (fcache_make_record_divide_filename(name, directoryPath_.c_str(), r, true)) return true;
  std::printf("Can not make a record file name : record = %d.\n", static_cast<int>(r));
  return false;
}

// Plans, for every record from the first one touched by edits, where its record file comes from;
// in place, the files of erased or replaced records go on the delete list.
void CacheDividedRecordOperation::makeDivideRecordData() {
  if (edit_ == nullptr || index_ == nullptr || !index_->isDividedRecord()) return;
  CacheRecordWork* log = edit_->work.get();
  const unsigned total = edit_->currentCount();
  // The first record whose file may change, counted from 1, with 0 for the common data. The log
  // counts from 0, hence the + 1; without a log only records past the original count are new.
  unsigned start;
  if (edit_->common) {
    start = 0;
  } else if (log != nullptr) {
    start = log->getStartChangeRecord() + 1;
  } else {
    start = edit_->originalCount + 1;
  }
  const bool inPlace = sameFile_;
  std::string location;
  std::string name;

  // For another output file the untouched leading records need copies too, under the names they
  // have; in place their files stay as they are.
  if (!inPlace) {
    for (unsigned r = 1; r < start; ++r) {
      const char* f = index_->getRecFile(r, nullptr);
      if (f == nullptr) continue;
      if (std::strchr(f, '/') != nullptr) setRecordLinkFileWithDirectory(r);
      std::string part;
      if (!futl_filepart(f, part)) {
        std::printf("Can not make a record file name : record = %d.\n", static_cast<int>(r));
        continue;
      }
      makeSourceFilePath(f, location);
      addDivideFile(r, location.c_str(), part.c_str(), index_->getLabel(r), false);
    }
  }

  for (unsigned r = start; r <= total; ++r) {
    if (r == 0) {
      if (edit_->common && edit_->common->getFile() != nullptr && inPlace) {
        const char* old = index_->getRecFile(0, nullptr);
        if (old != nullptr && makeSourceFilePath(old, location)) addDeleteFilePath(location.c_str());
      }
      continue;
    }
    const unsigned p = r - 1;
    const int original = log != nullptr ? log->getOriginalRecord(p) : (r <= edit_->originalCount ? static_cast<int>(p) : -1);
    const char* temp = log != nullptr && log->isEditedRecord(p) ? log->getEditedRecordFilePath(p) : nullptr;
    if (temp != nullptr) {
      const char* label = log->getRecordLabel(p);
      if (original >= 0) {
        const unsigned k = static_cast<unsigned>(original) + 1;
        const char* old = index_->getRecFile(k, nullptr);
        // The replaced file is only listed here, because the old data file links to it until the
        // save is complete.
        if (inPlace && old != nullptr && makeSourceFilePath(old, location)) addDeleteFilePath(location.c_str());
        if (label == nullptr) label = index_->getLabel(k);
      }
      // The name is one not found on the disk, so the copy can't overwrite the old file of that
      // number. In place the edit's file is moved, otherwise it stays.
      if (newName(r, name)) addDivideFile(r, temp, name.c_str(), label, inPlace);
      continue;
    }
    if (original < 0) continue;
    const unsigned k = static_cast<unsigned>(original) + 1;
    const char* old = index_->getRecFile(k, nullptr);
    if (old == nullptr) continue;
    const char* label = index_->getLabel(k);
    if (k == r && inPlace) continue;
    makeSourceFilePath(old, location);
    // With record 3 of 5 erased, entry 4 becomes record 3. If rec00000003.zp is still on the disk,
    // the copy is named rec00000003A.zp.
    if (newName(r, name)) addDivideFile(r, location.c_str(), name.c_str(), label, inPlace && k != r);
  }

  if (inPlace) {
    // Entries that some record still comes from; the files of the others belong to erased records.
    // Erasing 3 of 5 keeps 0, 1, 2, 4 and 5 and lists the file of 3. Edited entries count as kept
    // because the loop above has listed their files, and moved ones because executeOperation lists
    // them after the copy.
    std::set<unsigned> kept;
    for (unsigned k = 0; k < start; ++k) kept.insert(k);
    for (unsigned r = start; r <= total; ++r) {
      if (r == 0) {
        kept.insert(0);
        continue;
      }
      const int original = log != nullptr ? log->getOriginalRecord(r - 1)
                                          : (r <= edit_->originalCount ? static_cast<int>(r - 1) : -1);
      if (original >= 0) kept.insert(static_cast<unsigned>(original) + 1);
    }
    const unsigned entries = static_cast<unsigned>(index_->sizeRecord());
    for (unsigned k = start; k <= entries; ++k) {
      if (kept.count(k) != 0) continue;
      const char* old = index_->getRecFile(k, nullptr);
      if (old != nullptr && makeSourceFilePath(old, location)) addDeleteFilePath(location.c_str());
    }
  }
}

bool CacheDividedRecordOperation::executeFileOperation(unsigned r) {
  if (plan_.empty()) return true;
  if (directoryPath_.size() < 3) return false;
  CacheDivideRecordData* entry = plan_.find(r);
  return entry == nullptr ? true : executeOperation(entry);
}

bool CacheDividedRecordOperation::executeRemainingFileOperation() {
  if (plan_.empty()) return true;
  if (directoryPath_.size() < 3) return false;
  bool all = true;
  for (CacheDivideRecordData* entry : plan_) {
    if (!entry->isExecuted() && !executeOperation(entry)) all = false;
  }
  return all;
}

bool CacheDividedRecordOperation::executeOperation(CacheDivideRecordData* entry) {
  if (entry == nullptr) return false;
  std::string target;
  futl_makepath(directoryPath_.c_str(), entry->getFileName(), target);
  // A failure here returns before the entry is marked as executed, so
  // executeRemainingFileOperation tries it again.
  if (fcache_directory(directoryPath_.c_str()) != 2 &&
      (fcache_dir_create(directoryPath_.c_str(), 0777) != 0 || !fzel_sync_folder_of(directoryPath_.c_str()))) {
    return false;
  }
  // A record file copied onto itself would be emptied: nothing to do then. A copy is on the disk,
  // with its name in the folder, before the data file that links to it replaces the old one.
  const bool same = futl_path_compare(entry->getSourceFilePath(), target.c_str()) == 0;
  const int copy = same ? 0 : fcache_file_copy(entry->getSourceFilePath(), target.c_str());
  const bool copied = same || (copy == 0 && fzel_sync_path(target.c_str()) && fzel_sync_folder_of(target.c_str()));
  // Also taken when the copy succeeded but could not be synced; errno is saved because the removal
  // may change it.
  if (!copied && (copy == 0 || copy == -30)) {
    // The target is a new name: a copy that failed part way is not left behind.
    const int error = errno;
    std::remove(target.c_str());
    errno = error;
  }
  // A moved file's source goes with the other deletions once the whole save has succeeded: until
  // then the old data file still links to it.
  if (copied && entry->isMoveFile() && !same) addDeleteFilePath(entry->getSourceFilePath());
  // Set after a failed copy too: executeRemainingFileOperation neither repeats nor reports it, so
  // the caller must heed the result of the first call.
  entry->setExecuted(true);
  return copied;
}

// Call this after the file operations, which still add to the list, and once the new data file is
// in place.
bool CacheDividedRecordOperation::deleteFiles() {
  if (deletes_.empty()) return true;
  bool all = true;
  for (const std::string& path : deletes_) {
    if (fcache_file_delete(path.c_str()) != 0) all = false;
  }
  // The directory goes only when no record file is planned for it and each deletion succeeded.
  if (all && plan_.empty() && directoryPath_.size() > 8) fcache_dir_delete(directoryPath_.c_str(), false);
  return all;
}
