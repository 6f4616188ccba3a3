// Text store of a string array section.
#include "zel/structure/string_array_value.h"

#include <algorithm>
#include <cstring>

namespace CacheUtilCore {

namespace {

// The first block's size; each further block is twice the one before, or the text's size.
constexpr std::size_t kFirstBlock = 4096;

}  // namespace

bool StringArrayValue::inBlocks(const char* text) const {
    for (const Block& b : blocks_) {
        if (text >= b.bytes.get() && text < b.bytes.get() + b.size) return true;
    }
    return false;
}

char* StringArrayValue::copyText(const char* text, bool fresh) {
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    // Texts dropped in the blocks stay until the clear: once they are more than half of what was
    // laid, new texts take allocations of their own, so that the blocks never grow past twice
    // the live texts they hold.
    if (!fresh || (laid_ >= kFirstBlock && dropped_ * 2 > laid_)) {
        char* c = new char[n];
        std::memcpy(c, text, n);
        return c;
    }
    if (blocks_.empty() || blocks_.back().size - used_ < n) {
        const std::size_t last = blocks_.empty() ? kFirstBlock / 2 : blocks_.back().size;
        const std::size_t size = std::max(last * 2, n);
        blocks_.push_back(Block{std::make_unique<char[]>(size), size});
        used_ = 0;
    }
    char* c = blocks_.back().bytes.get() + used_;
    std::memcpy(c, text, n);
    used_ += n;
    laid_ += n;
    return c;
}

void StringArrayValue::release(char* text) {
    if (!text) return;
    if (inBlocks(text)) {
        dropped_ += std::strlen(text) + 1;
    } else {
        delete[] text;
    }
}

void StringArrayValue::clear() {
    if (blocks_.empty()) {
        for (char* t : entries_) delete[] t;
    } else {
        for (char* t : entries_) {
            if (t && !inBlocks(t)) delete[] t;
        }
        // The largest block is kept for the texts to come.
        if (blocks_.size() > 1) {
            Block last = std::move(blocks_.back());
            blocks_.clear();
            blocks_.push_back(std::move(last));
        }
    }
    entries_.clear();
    used_ = laid_ = dropped_ = 0;
}

void StringArrayValue::push(const char* text) {
    char* c = copyText(text, true);
    try {
        entries_.push_back(c);
    } catch (...) {
        release(c);
        throw;
    }
}

bool StringArrayValue::set(unsigned i, const char* text, bool extend) {
    const std::size_t n = entries_.size();
    if (i >= n) {
        if (i == 0xFFFFFFFFu) return false;
        if (!extend) {
            if (i > n) return false;
            push(text);
            return true;
        }
        entries_.resize(static_cast<std::size_t>(i) + 1, nullptr);
    }
    char* c = copyText(text, entries_[i] == nullptr);
    release(entries_[i]);
    entries_[i] = c;
    return true;
}

bool StringArrayValue::get(unsigned i, char** out) const {
    *out = nullptr;
    if (i >= entries_.size()) return false;
    *out = entries_[i];
    return *out != nullptr;
}

bool StringArrayValue::insert(unsigned pos, unsigned count, bool before) {
    if (count == 0) return true;
    const std::size_t n = entries_.size();
    std::size_t at;
    if (before) {
        if (pos > n) return false;
        at = pos;
    } else if (pos >= n) {
        if (!(n == 0 && pos == 0)) return false;
        at = 0;
    } else {
        at = static_cast<std::size_t>(pos) + 1;
    }
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), count, nullptr);
    return true;
}

bool StringArrayValue::erase(unsigned pos, unsigned count) {
    if (count == 0) return true;
    const std::size_t n = entries_.size();
    if (pos >= n) return false;
    std::size_t end = static_cast<std::size_t>(pos) + count;
    if (end > n) end = n;
    for (std::size_t i = pos; i < end; ++i) release(entries_[i]);
    entries_.erase(entries_.begin() + pos, entries_.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
}

// Moves the entries of the block base .. base+m-1 to the absolute positions given (ascending),
// last first, so every target is null before it receives its entry; no text is copied or lost.
bool StringArrayValue::transfer(unsigned base, const std::vector<unsigned>& positions, unsigned count) {
    const unsigned m = static_cast<unsigned>(positions.size());
    if (count < m) return false;
    if (count == m) return true;
    unsigned extra = count - m;
    unsigned at = base + m;
    if (entries_.size() < at) {
        extra += at - static_cast<unsigned>(entries_.size());
        at = static_cast<unsigned>(entries_.size());
    }
    if (!insert(at, extra, true)) return false;
    for (unsigned j = m; j-- > 0;) {
        const unsigned source = base + j, target = positions[j];
        if (target == source || target >= base + count) return true;
        if (target >= entries_.size() || source >= entries_.size()) return false;
        release(entries_[target]);
        entries_[target] = entries_[source];
        entries_[source] = nullptr;
    }
    return true;
}

}  // namespace CacheUtilCore
