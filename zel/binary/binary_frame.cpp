// Framing check of record blocks, as the scan that indexes a binary part makes it: the block's
// data is read once, in pieces, and walked for its frame alone (section count, binary IDs the name
// table knows, array levels, element counts, present markers, string lengths) until it ends exactly
// where its data length says. No value is stored; flipped bits inside a number can not be told.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "zel/binary/binary_read.h"
#include "zel/util/checked_io.h"

namespace binaryio {

namespace {

// The bytes of the data a check holds at once.
constexpr std::size_t kFrameWindow = std::size_t{1} << 16;

// The 4-byte word at p, its bytes reversed when the file's order is not ours.
std::uint32_t wordAt(const unsigned char* p, bool swap) {
  unsigned char b[4];
  std::memcpy(b, p, 4);
  if (swap) std::reverse(b, b + 4);
  std::uint32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

// The bytes of one block's data, fetched from the stream a window at a time.
class FrameCursor {
 public:
  // The window's bytes from `from` to `held` are the data's first ones, read already.
  FrameCursor(std::FILE* f, std::uint64_t length, bool swap, std::vector<unsigned char>& window,
              std::size_t from = 0, std::size_t held = 0)
      : f_(f), left_(length - (held - from)), swap_(swap), window_(window), at_(from), end_(held) {
    if (window_.size() < kFrameWindow) window_.resize(kFrameWindow);
  }

  // Whether n more bytes (n at most the window) are there; fetches them when needed.
  bool have(std::size_t n) {
    if (end_ - at_ >= n) return true;
    std::memmove(window_.data(), window_.data() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
    const std::size_t room = window_.size() - end_;
    const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(left_, room));
    if (ask > 0) {
      const std::size_t got = fzel_fread(window_.data() + end_, ask, f_);
      end_ += got;
      left_ -= got;
      if (got != ask) {
        left_ = 0;
        short_ = true;
      }
    }
    return end_ - at_ >= n;
  }

  bool u32(std::uint32_t& v) {
    if (!have(4)) return false;
    v = wordAt(window_.data() + at_, swap_);
    at_ += 4;
    return true;
  }

  bool byte(unsigned char& v) {
    if (!have(1)) return false;
    v = window_[at_++];
    return true;
  }

  // Passes over n bytes.
  bool skip(std::uint64_t n) {
    while (n > 0) {
      if (!have(1)) return false;
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - at_));
      at_ += take;
      n -= take;
    }
    return true;
  }

  // Passes over n values of unit bytes, each opening with a present marker of 0 or 1.
  bool markedValues(std::uint64_t n, std::size_t unit) {
    for (; n > 0; --n) {
      if (!have(unit) || window_[at_] > 1) return false;
      at_ += unit;
    }
    return true;
  }

  // Bytes of the data not yet walked.
  std::uint64_t rest() const { return left_ + (end_ - at_); }
  // Whether the data ends, whole, where the walk stands.
  bool ended() const { return !short_ && rest() == 0; }

 private:
  std::FILE* f_;
  std::uint64_t left_;
  bool swap_;
  std::vector<unsigned char>& window_;
  std::size_t at_;
  std::size_t end_;
  bool short_ = false;  // the stream held fewer bytes than the data length
};

// The bytes of one block's data held whole in memory: the same walk with no fetch.
class HeldCursor {
 public:
  HeldCursor(const unsigned char* bytes, std::size_t n, bool swap) : at_(bytes), end_(bytes + n), swap_(swap) {}

  bool have(std::size_t n) const { return static_cast<std::size_t>(end_ - at_) >= n; }

  bool u32(std::uint32_t& v) {
    if (!have(4)) return false;
    v = wordAt(at_, swap_);
    at_ += 4;
    return true;
  }

  bool byte(unsigned char& v) {
    if (!have(1)) return false;
    v = *at_++;
    return true;
  }

  bool skip(std::uint64_t n) {
    if (n > rest()) return false;
    at_ += n;
    return true;
  }

  bool markedValues(std::uint64_t n, std::size_t unit) {
    if (n > rest() / unit) return false;
    for (; n > 0; --n, at_ += unit) {
      if (*at_ > 1) return false;
    }
    return true;
  }

  std::uint64_t rest() const { return static_cast<std::uint64_t>(end_ - at_); }
  bool ended() const { return at_ == end_; }

 private:
  const unsigned char* at_;
  const unsigned char* end_;
  bool swap_;
};

}  // namespace

bool BinaryDataRead::checkStep(int& kind, std::string& label, long long& size, int* shift,
                               std::vector<unsigned char>& window, const unsigned char* ahead, std::size_t aheadBytes) {
  long long n = 0;
  std::uint64_t length = 0;
  // A plain header the caller holds is taken from its bytes and read past in one read (the
  // stream's bytes are the ones held); any other is read piece by piece.
  const std::size_t head = plainStepHeader(ahead, aheadBytes, kind, label, length);
  // A block held whole and of no more than a window is read with its header in one read.
  std::size_t held = head;
  if (head > 0) {
    if (length >= 4 && length <= aheadBytes - head && length <= kFrameWindow) {
      held = head + static_cast<std::size_t>(length);
    }
    if (window.size() < held) window.resize(held);
    if (fzel_fread(window.data(), held, f_) != held) return false;
    if (shift) *shift = 0;
    n = lengthBinarySTRINGNL(static_cast<unsigned>(label.size()));
  } else {
    if (!readStepHeader(kind, label, n, shift, nullptr)) return false;
    if (n == 0) {
      size = 0;
      return true;
    }
    if (!io.readUINT64(length, f_)) return false;
  }
  // A block read whole was in the stream; any other's data must fit in what follows.
  if (length < 4 || (held == head && !fits(length, 1))) {
    setErrorMessage(10, 0);
    return false;
  }
  // Every byte the block's length gives is in the stream: a block that fails from here on is not
  // one the end of the file cut short.
  whole_ = true;
  if (!checkSections(length, window, head, held)) {
    setErrorMessage(10, 0);
    return false;
  }
  size = static_cast<long long>(length) + n;
  return true;
}

bool BinaryDataRead::checkHeldStep(const unsigned char* bytes, std::size_t n, int& kind, std::string& label,
                                   long long& size) {
  std::uint64_t length = 0;
  const std::size_t head = plainStepHeader(bytes, n, kind, label, length);
  if (head == 0 || length < 4 || length > n - head || !info_ || !names_) return false;
  HeldCursor data(bytes + head, static_cast<std::size_t>(length), io.swap);
  if (!checkFrame(data)) return false;
  size = static_cast<long long>(length) + lengthBinarySTRINGNL(static_cast<unsigned>(label.size()));
  return true;
}

bool BinaryDataRead::checkSections(std::uint64_t length, std::vector<unsigned char>& window, std::size_t from,
                                   std::size_t held) {
  if (!info_ || !names_) return false;
  FrameCursor data(f_, length, io.swap, window, from, held);
  return checkFrame(data);
}

template <class Cursor>
bool BinaryDataRead::checkFrame(Cursor& data) {
  const bool marker = info_->nullMarker != 0;
  // Level entries are row ends, as the record reader takes them: rising, and within what a file of
  // this size could describe.
  const long long fileSize = streamSize();
  const std::uint64_t bound = fileSize < 0 ? (1ull << 30) : std::max<std::uint64_t>(fileSize, 1u << 16);
  std::uint32_t count = 0;
  if (!data.u32(count) || count > data.rest() / 4) return false;
  unsigned char lastType = 0;
  int group = 0, width = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t word = 0;
    if (!data.u32(word)) return false;
    int id = 0;
    std::memcpy(&id, &word, 4);
    if (id <= 0) continue;
    unsigned char type = 0, dims = 0;
    if (!names_->sectionShape(id, type, dims)) return false;
    const std::vector<unsigned>* fixed = dims > 0 ? definedRowLengths(id, dims) : nullptr;
    for (unsigned k = 0; k < dims; ++k) {
      std::uint32_t entries = 0;
      if (!data.u32(entries) || entries > data.rest() / 4) return false;
      // A row longer than the definitions' fixed size holds values no size counts, as the record's
      // read refuses it.
      const std::uint32_t longest = fixed != nullptr && (*fixed)[k] != 0 ? (*fixed)[k] : ~std::uint32_t{0};
      std::uint32_t previous = 0;
      for (std::uint32_t j = 0; j < entries; ++j) {
        std::uint32_t v = 0;
        if (!data.u32(v) || v < previous || v > bound || v - previous > longest) return false;
        previous = v;
      }
    }
    if (type == 0) continue;
    std::uint32_t values = 0;
    if (!data.u32(values)) return false;
    // Sections of one type follow each other: its group and width are looked up once for them.
    if (type != lastType) {
      lastType = type;
      group = info_->aboutTypeFromID(type);
      width = info_->getTypeByteFromID(type);
    }
    if (group == 3) {
      if (values > data.rest()) return false;
      for (std::uint32_t v = 0; v < values; ++v) {
        // A text is chunks of 255 bytes behind the length byte 255, then one shorter chunk.
        for (unsigned char chunk = 255; chunk == 255;) {
          if (!data.byte(chunk) || !data.skip(chunk)) return false;
        }
      }
      continue;
    }
    if (group == 1 ? (width != 1 && width != 2 && width != 4) : group == 2 ? (width != 4 && width != 8) : true) {
      return false;
    }
    const std::size_t unit = static_cast<std::size_t>(width) + (marker ? 1u : 0u);
    if (values > data.rest() / unit) return false;
    if (!(marker ? data.markedValues(values, unit) : data.skip(std::uint64_t{values} * unit))) return false;
  }
  // The sections end where the data length says the block ends.
  return data.ended();
}

const std::vector<unsigned>* BinaryDataRead::definedRowLengths(int id, unsigned dims) const {
  if (definedRows_ == nullptr || names_ == nullptr) return nullptr;
  const BinaryDataAttribute* a = names_->attributes().getAttribute(id);
  if (a == nullptr || !a->hasName) return nullptr;
  const auto found = definedRows_->find(a->name);
  return found != definedRows_->end() && found->second.size() == dims ? &found->second : nullptr;
}

}  // namespace binaryio
