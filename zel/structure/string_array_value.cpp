// Text store of a string array section.
#include "zel/structure/string_array_value.h"

#include <cstring>

namespace CacheUtilCore {

namespace {

char* copyText(const char* text) {
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    char* c = new char[n];
    std::memcpy(c, text, n);
    return c;
}

}  // namespace

void StringArrayValue::clear() {
    for (char* t : entries_) delete[] t;
    entries_.clear();
}

void StringArrayValue::push(const char* text) {
    char* c = copyText(text);
    try {
        entries_.push_back(c);
    } catch (...) {
        delete[] c;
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
    char* c = copyText(text);
    delete[] entries_[i];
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
    for (std::size_t i = pos; i < end; ++i) delete[] entries_[i];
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
        delete[] entries_[target];
        entries_[target] = entries_[source];
        entries_[source] = nullptr;
    }
    return true;
}

}  // namespace CacheUtilCore
