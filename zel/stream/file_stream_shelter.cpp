// Mode codes of the file stream owners.
#include "zel/stream/file_stream_shelter.h"

#include "zel/util/checked_io.h"

namespace fsshelter {

namespace {
using std::ios_base;
struct ModeRow {
  FileStreamShelterMode code;
  ios_base::openmode flags;
};
// Codes 11 to 14 are 1 to 4 with binary added. A code is valid when it has a row, even one with
// empty flags.
const ModeRow kModes[] = {
    {1, ios_base::app},
    {2, ios_base::in},
    {3, ios_base::in | ios_base::out},
    {4, ios_base::out},
    {11, ios_base::app | ios_base::binary},
    {12, ios_base::in | ios_base::binary},
    {13, ios_base::in | ios_base::out | ios_base::binary},
    {14, ios_base::out | ios_base::binary},
    {80, ios_base::openmode{}},
    {81, ios_base::app},
    {82, ios_base::ate},
    {100, ios_base::openmode{}},
    {101, ios_base::ate},
    {102, ios_base::binary},
    {103, ios_base::app},
};
const ModeRow* findMode(FileStreamShelterMode code) {
  for (const ModeRow& row : kModes) {
    if (row.code == code) return &row;
  }
  return nullptr;
}
}  // namespace

// Code 80 and an unknown code such as 5 both give empty flags; modeCheck tells them apart.
std::ios_base::openmode FileStreamShelter::mode(FileStreamShelterMode code) {
  const ModeRow* row = findMode(code);
  return row != nullptr ? row->flags : std::ios_base::openmode{};
}

bool FileStreamShelter::modeCheck(FileStreamShelterMode code) { return findMode(code) != nullptr; }

void FileStreamShelter::open(const char* path, std::ios_base::openmode flags) {
  // A null path must stop here, before the library's open; the caller sees it through fail().
  if (path == nullptr || fzel_fail_now(FzelCall::open)) {
    stream_->setstate(std::ios_base::failbit);
    return;
  }
  // The flags go in unchanged, so empty ones make the open fail.
  stream_->open(path, flags);
}

void OutFileStreamShelter::open(const char* path, std::ios_base::openmode flags) {
  if (path == nullptr) {
    stream_->setstate(std::ios_base::failbit);
    return;
  }
  // Code 2 (in) becomes in | out, which needs an existing file and keeps its contents; code 4
  // (out) truncates.
  stream_->open(path, flags | std::ios_base::out);
}

}  // namespace fsshelter
