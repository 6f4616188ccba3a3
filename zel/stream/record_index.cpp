// Record index: the full sorted index, the window of the last records seen, and the index facade
// that switches between them.
#include "zel/stream/record_index.h"

#include <cstring>

// Finds where a record starts, by number or by label, in one of two stores. Setting a record and
// looking one up go to the window while it exists and to the full list otherwise, so what one
// store receives the other does not see. The full list keeps an entry per number and updates it on
// a second write; the window spends a slot on each write and is searched from the newest back.
// Clearing the index empties the full list and drops the window.
bool RecordValues::EqualRecLabel::operator()(const REC_INFORMATION_DATA& e) const {
  const char* label = e.getLabel();
  return label != nullptr && wanted.present() && std::strcmp(label, wanted.get()) == 0;
}

// Adds entry n or updates the one already there: setting 5 twice leaves a single entry 5. The list
// owns what is created here.
bool RecordValues::setRecordValue(unsigned n, const char* label, unsigned line, std::int64_t offset,
                                  const char* file, bool binary, int) {
  // An open indexes records in rising order: a number past the last is new, without a search.
  const bool past = entries.empty() || entries.at(entries.size() - 1)->getRecordNo() < n;
  REC_INFORMATION_DATA* e = past ? nullptr : entries.find(n);
  if (e == nullptr) {
    e = new REC_INFORMATION_DATA(n);
    entries.put(e);
  }
  // A null label keeps the label already stored, while line and offset are overwritten in any
  // case.
  if (label != nullptr) e->setLabel(label);
  e->setLine(line);
  e->setPosition(offset);
  if (file != nullptr && file[0] != 0) {
    existDivided = true;
    e->setFile(file);
    e->setRecFileBinary(binary);
  }
  return true;
}

bool RecordValues::changeRecordValue(unsigned n, bool setLabel, bool setLine, bool setOffset, const char* label,
                                     unsigned line, std::int64_t offset) {
  REC_INFORMATION_DATA* e = entries.find(n);
  if (e == nullptr) return false;
  if (setLabel && label != nullptr) e->setLabel(label);
  if (setLine) e->setLine(line);
  if (setOffset) e->setPosition(offset);
  return true;
}

bool RecordValues::searchRecordValue(const char* label, unsigned& n, unsigned& line,
                                     std::int64_t& offset) const {
  if (label == nullptr) return false;
  // A linear scan in number order: when records 3 and 7 share a label, 3 is returned. On a miss
  // the outputs stay as they were.
  const REC_INFORMATION_DATA* e = entries.findLabel(label);
  if (e == nullptr) return false;
  n = e->getRecordNo();
  line = e->getLine();
  offset = e->getPosition();
  return true;
}

bool RecordValues::getRecordValue(unsigned n, unsigned& line, std::int64_t& offset, const char** label) const {
  const REC_INFORMATION_DATA* e = entries.find(n);
  if (e == nullptr) return false;
  line = e->getLine();
  offset = e->getPosition();
  if (label != nullptr) *label = e->getLabel();
  return true;
}

const char* RecordValues::getRecordLabel(unsigned n) const {
  const REC_INFORMATION_DATA* e = entries.find(n);
  return e != nullptr ? e->getLabel() : nullptr;
}

bool RecordValues::getAllLabel(std::vector<const char*>& out) const {
  // Indexed by place in the list, not by record number: with entries 1 and 3, out[1] is the label
  // of record 3.
  out.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) out[i] = entries.at(i)->getLabel();
  return true;
}

bool RecordValues::setRecordFile(unsigned n, const char* file, bool binary) {
  if (file == nullptr || file[0] == 0) return false;
  REC_INFORMATION_DATA* e = entries.find(n);
  if (e == nullptr) return false;
  existDivided = true;
  e->setFile(file);
  e->setRecFileBinary(binary);
  return true;
}

const char* RecordValues::getRecordFile(unsigned n, bool*) const {
  const REC_INFORMATION_DATA* e = entries.find(n);
  return e != nullptr ? e->getFile() : nullptr;
}

void RecordValues::clearRecordValue() {
  entries.clear();
  divided = existDivided = existNondivided = false;
}

// A window slot per record, newest written last; when full, the oldest slot drops out.
bool TemporaryRecordValues::setRecordValue(unsigned n, const char* label, unsigned line, std::int64_t offset,
                                           const char* file, int) {
  // Counts rises in the record number, not writes: 1, 2, 2, 3 are four writes but leave seen at 3.
  if (newest < 0 || n > slots[static_cast<std::size_t>(newest)].number) ++seen;
  const int last = static_cast<int>(slots.size()) - 1;
  if (newest < last) {
    ++newest;
  } else {
    // Once the window is full, newest stays on the last slot and the contents move down: 4, 5, 6
    // become 5, 6, 7 when 7 arrives.
    for (int i = 0; i < last; ++i) slots[static_cast<std::size_t>(i)] = slots[static_cast<std::size_t>(i) + 1];
  }
  Temporary& slot = slots[static_cast<std::size_t>(newest)];
  slot.number = n;
  slot.label = label != nullptr ? label : "";
  slot.line = line;
  slot.offset = offset;
  slot.file = file != nullptr ? file : "";
  return true;
}

const TemporaryRecordValues::Temporary* TemporaryRecordValues::findNumber(unsigned n) const {
  // Goes back from newest, because a number set twice sits in two slots and the later one must
  // win. Slots past newest are unused and still carry number 0, so they must not be searched.
  for (int i = newest; i >= 0; --i) {
    if (slots[static_cast<std::size_t>(i)].number == n) return &slots[static_cast<std::size_t>(i)];
  }
  return nullptr;
}

bool TemporaryRecordValues::searchRecordValue(const char* label, unsigned& n, unsigned& line,
                                              std::int64_t& offset) const {
  if (label == nullptr) return false;
  // Newest first, so a repeated label gives the latest record, where the full index gives the
  // lowest number.
  for (int i = newest; i >= 0; --i) {
    const Temporary& slot = slots[static_cast<std::size_t>(i)];
    if (slot.label == label) {
      n = slot.number;
      line = slot.line;
      offset = slot.offset;
      return true;
    }
  }
  return false;
}

bool TemporaryRecordValues::getRecordValue(unsigned n, unsigned& line, std::int64_t& offset,
                                           const char** label) const {
  const Temporary* slot = findNumber(n);
  if (slot == nullptr) return false;
  line = slot->line;
  offset = slot->offset;
  // Points into the slot's own string, which a later setRecordValue may overwrite: copy the text
  // to keep it.
  if (label != nullptr) *label = slot->label.c_str();
  return true;
}

const char* TemporaryRecordValues::getRecordLabel(unsigned n) const {
  const Temporary* slot = findNumber(n);
  return slot != nullptr ? slot->label.c_str() : nullptr;
}

const char* TemporaryRecordValues::getRecordFile(unsigned n) const {
  const Temporary* slot = findNumber(n);
  return slot != nullptr ? slot->file.c_str() : nullptr;
}

void TemporaryRecordValues::clearRecordValue() {
  newest = -1;
  seen = 0;
  for (Temporary& slot : slots) slot = Temporary();
}

bool REC_LABELPOS_DATA::setRec(unsigned n, const char* label, unsigned line, std::int64_t offset,
                               const char* file, bool binary, int) {
  if (window) return window->setRecordValue(n, label, line, offset, file);
  return full.setRecordValue(n, label, line, offset, file, binary);
}

bool REC_LABELPOS_DATA::changeRecValue(unsigned n, bool setLabel, bool setLine, bool setOffset,
                                       const char* label, unsigned line, std::int64_t offset) {
  return full.changeRecordValue(n, setLabel, setLine, setOffset, label, line, offset);
}

bool REC_LABELPOS_DATA::searchRec(const char* label, unsigned& n, unsigned& line, std::int64_t& offset) const {
  return window ? window->searchRecordValue(label, n, line, offset) : full.searchRecordValue(label, n, line, offset);
}

bool REC_LABELPOS_DATA::getRec(unsigned n, unsigned& line, std::int64_t& offset, const char** label) const {
  return window ? window->getRecordValue(n, line, offset, label) : full.getRecordValue(n, line, offset, label);
}

const char* REC_LABELPOS_DATA::getLabel(unsigned n) const {
  return window ? window->getRecordLabel(n) : full.getRecordLabel(n);
}

bool REC_LABELPOS_DATA::getLabel(std::vector<const char*>& out) const {
  if (window) return false;
  return full.getAllLabel(out);
}

unsigned REC_LABELPOS_DATA::getRecPosSize() const {
  // Records passed, not slots held: a window of 2 that saw records 1 to 5 reports 5.
  if (window) return static_cast<unsigned>(window->seen);
  return static_cast<unsigned>(full.entries.size());
}

// Replaces a window already in use by an empty one. The full index is left as it is and answers
// again after uselessTemporary().
void REC_LABELPOS_DATA::useTemporary(int n) { window = std::make_unique<TemporaryRecordValues>(n); }

void REC_LABELPOS_DATA::clearRec(bool keepBinary) {
  full.clearRecordValue();
  // Binary mode survives when the caller wants it kept and it was asked for; if either is false,
  // the three fields return to their defaults.
  if (!keepBinary || !binaryAsked) {
    binaryMode = false;
    binaryAsked = false;
    firstBinaryRecord = 0;
  }
  beginBinary = -1;
  firstBlock = -1;
  window.reset();
}

bool REC_LABELPOS_DATA::dropRec(unsigned n) {
  // take() unlinks the entry without destroying it, so release() has to follow. Higher numbers do
  // not move down: dropping 2 from 1, 2, 3 leaves 1 and 3, and find(3) then needs the binary
  // search.
  REC_INFORMATION_DATA* entry = full.entries.take(n);
  if (entry == nullptr) return false;
  full.entries.release(entry);
  return true;
}
