// Value holders of the sections: one scalar value, an array of values in block storage, and the
// per-element set flags of an array. None of them marks anything changed; the sections do.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "zel/section/block_vector.h"

namespace CacheUtilCore {

class BasicDataObject {
public:
    virtual ~BasicDataObject() = default;
    virtual void clear() = 0;
};

class ArrayDataObject : public BasicDataObject {
public:
    virtual unsigned size() const = 0;
    virtual bool insert(unsigned pos, unsigned count, bool before) = 0;
    virtual bool erase(unsigned pos, unsigned count) = 0;
};

template <class T>
class TemplateScalarValue : public BasicDataObject {
public:
    void clear() override {}
    void set(T v) { value_ = v; }
    void get(T& out) const { out = value_; }
    unsigned size() const { return 1; }
    bool insert(unsigned, unsigned, bool) { return false; }
    bool erase(unsigned, unsigned) { return false; }

private:
    T value_{};
};

class StringScalarValue : public BasicDataObject {
public:
    StringScalarValue() = default;
    StringScalarValue(const StringScalarValue&) = delete;
    StringScalarValue& operator=(const StringScalarValue&) = delete;
    ~StringScalarValue() override { delete[] text_; }
    void clear() override {
        delete[] text_;
        text_ = nullptr;
    }
    void set(const char* text) {
        char* copy = nullptr;
        if (text) {
            const std::size_t n = std::strlen(text) + 1;
            copy = new char[n];
            std::memcpy(copy, text, n);
        }
        delete[] text_;
        text_ = copy;
    }
    void get(char** out) const { *out = text_; }
    unsigned size() const { return text_ ? 1u : 0u; }

private:
    char* text_ = nullptr;
};

template <class T>
class TemplateArrayValue : public ArrayDataObject {
public:
    void clear() override { store_.clear(); }
    unsigned size() const override { return store_.size(); }
    bool insert(unsigned pos, unsigned count, bool before) override { return insert(pos, count, T{}, before); }

    bool erase(unsigned pos, unsigned count) override {
        if (static_cast<int>(count) <= 0) return true;
        const unsigned n = store_.size();
        if (pos >= n) return false;
        const unsigned long long end = static_cast<unsigned long long>(pos) + count;
        if (end >= n) {
            store_.setSize(pos);
            return true;
        }
        for (unsigned i = static_cast<unsigned>(end); i < n; ++i) store_.raw(i - count) = store_.raw(i);
        store_.setSize(n - count);
        return true;
    }

    virtual void initial(const T& fill) { store_.setFill(fill); }

    virtual void push(const T& v) {
        const unsigned n = store_.size();
        store_.grow(n + 1);
        store_.raw(n) = v;
        store_.setSize(n + 1);
    }

    // Without extend only existing positions are written; with extend the store grows and the
    // positions skipped between the old size and pos are reset (no stale element comes back).
    virtual bool set(unsigned pos, const T& v, bool extend) {
        const unsigned n = store_.size();
        if (pos < n) {
            store_.raw(pos) = v;
            return true;
        }
        if (!extend || pos == 0xFFFFFFFFu) return false;
        if (pos == n && pos < store_.capacity() && store_.blockCount() > 0) {
            // One element past the end within the capacity (the last place too: a record's row of
            // one element fills its block of one): a parse appends values this way.
            store_.raw(pos) = v;
            store_.setSize(pos + 1);
            return true;
        }
        store_.grow(pos + 1);
        const T blank = store_.fillValue() ? *store_.fillValue() : T{};
        for (unsigned i = n; i < pos; ++i) store_.raw(i) = blank;
        store_.raw(pos) = v;
        store_.setSize(pos + 1);
        return true;
    }

    // Appends count values a block at a time: fill(to, i, k) writes values i .. i+k-1 at to.
    template <class Fill>
    void append(unsigned count, Fill fill) {
        const unsigned n = store_.size();
        if (!store_.holds(n + count)) store_.grow(n + count);
        for (unsigned i = 0; i < count;) {
            const unsigned k = std::min(count - i, UtilBlockVector<T>::runAt(n + i));
            fill(&store_.raw(n + i), i, k);
            i += k;
        }
        store_.setSize(n + count);
    }

    // Writes over count stored values from pos (pos + count <= size()) a block at a time:
    // fill(to, i, k) writes values i .. i+k-1 at to.
    template <class Fill>
    void overwrite(unsigned pos, unsigned count, Fill fill) {
        for (unsigned i = 0; i < count;) {
            const unsigned k = std::min(count - i, UtilBlockVector<T>::runAt(pos + i));
            fill(&store_.raw(pos + i), i, k);
            i += k;
        }
    }

    virtual bool get(unsigned pos, T& out) {
        if (pos >= store_.size()) return false;
        out = store_.raw(pos);
        return true;
    }

    virtual bool insert(unsigned pos, unsigned count, const T& v, bool before) {
        unsigned at = before ? pos : pos + 1;
        if (static_cast<int>(count) <= 0) {
            if (count == 0) return true;
            return erase(at, static_cast<unsigned>(-static_cast<int>(count)));
        }
        const unsigned n = store_.size();
        if (at > n) {
            count += at - n;
            at = n;
        }
        store_.grow(n + count);
        for (unsigned i = n; i > at; --i) store_.raw(i - 1 + count) = store_.raw(i - 1);
        for (unsigned i = 0; i < count; ++i) store_.raw(at + i) = v;
        store_.setSize(n + count);
        return true;
    }

    // Spreads the block start .. start+m-1 (m = positions.size()) to the absolute positions
    // given, inside a block grown to newCount elements; vacated places become 0.
    virtual bool transfer(unsigned start, const std::vector<unsigned>& positions, unsigned newCount) {
        const unsigned count = static_cast<unsigned>(positions.size());
        if (newCount < count) return false;
        if (newCount == count) return true;
        const unsigned n = store_.size();
        if (start + count <= n)
            insert(start + count, newCount - count, T{}, true);
        else if (start + newCount > n)
            insert(n, start + newCount - n, T{}, true);
        for (unsigned k = count; k-- > 0;) {
            const unsigned from = start + k, to = positions[k];
            if (to == from || to >= start + newCount) return true;
            store_.at(to) = store_.at(from);
            store_.at(from) = T{};
        }
        return true;
    }

    const UtilBlockVector<T>& storage() const { return store_; }

private:
    UtilBlockVector<T> store_;
};

// Set flags of an array section: 1 set, 0 null or never written (the flags' fill value is 0).
class FillArrayValue {
public:
    FillArrayValue() { flags_.initial(0); }

    unsigned size() const { return flags_.size(); }
    bool isSet(unsigned pos) {
        scratch_ = 0;
        flags_.get(pos, scratch_);
        return scratch_ > 0;
    }
    bool set(unsigned pos, unsigned char flag, bool extend) { return flags_.set(pos, flag, extend); }
    void push(unsigned char flag) { flags_.push(flag); }
    const UtilBlockVector<unsigned char>& storage() const { return flags_.storage(); }
    void appendSet(unsigned count) {
        flags_.append(count, [](unsigned char* to, unsigned, unsigned k) { std::memset(to, 1, k); });
    }
    // Marks count stored flags from pos set (pos + count <= size()).
    void markSet(unsigned pos, unsigned count) {
        flags_.overwrite(pos, count, [](unsigned char* to, unsigned, unsigned k) { std::memset(to, 1, k); });
    }
    bool insert(unsigned pos, unsigned count, bool before) { return flags_.insert(pos, count, 0, before); }
    bool erase(unsigned pos, unsigned count) { return flags_.erase(pos, count); }
    bool transfer(unsigned start, const std::vector<unsigned>& positions, unsigned newCount) {
        return flags_.transfer(start, positions, newCount);
    }
    void clear() { flags_.clear(); }

private:
    unsigned char scratch_ = 0;
    TemplateArrayValue<unsigned char> flags_;
};

}  // namespace CacheUtilCore

namespace util {

// Linked stack of values, pushed and popped inline by the structure cache's iterators.
template <class T>
struct simple_stack {
    struct node {
        node* next;
        T value;
    };
    int count = 0;
    node* head = nullptr;

    simple_stack() = default;
    simple_stack(const simple_stack&) = delete;
    simple_stack& operator=(const simple_stack&) = delete;
    ~simple_stack() {
        while (head) {
            node* n = head->next;
            delete head;
            head = n;
        }
        count = 0;
    }
};

}  // namespace util
