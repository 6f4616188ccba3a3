// Growable array of fixed-size blocks: element i lives in block i >> 10 at offset i & 1023, so
// growth never moves stored elements (only the small first block is replaced as it grows from 1 to
// 64 to 1024 elements) and every access is one shift and one mask.
#pragma once

#include <cstdlib>
#include <new>

template <class T>
class UtilBlockVector {
public:
    static constexpr unsigned kBlockShift = 10;
    static constexpr unsigned kBlockSize = 1u << kBlockShift;
    static constexpr unsigned kBlockMask = kBlockSize - 1;

    UtilBlockVector() = default;
    UtilBlockVector(const UtilBlockVector&) = delete;
    UtilBlockVector& operator=(const UtilBlockVector&) = delete;
    virtual ~UtilBlockVector() {
        release();
        delete fill_;
    }

    unsigned size() const { return size_; }
    unsigned capacity() const { return capacity_; }
    unsigned tableSlots() const { return slots_; }
    unsigned blockCount() const { return blocks_; }
    const T* fillValue() const { return fill_; }

    void setFill(const T& v) {
        delete fill_;
        fill_ = new T(v);
    }

    // Checked element access: a position at or beyond the size throws that position.
    T& at(unsigned i) {
        if (i >= size_) throw i;
        return raw(i);
    }
    T& raw(unsigned i) { return table_[i >> kBlockShift][i & kBlockMask]; }
    const T& raw(unsigned i) const { return table_[i >> kBlockShift][i & kBlockMask]; }
    // Elements i onward, below the size, lie one after another up to the end of i's block.
    static unsigned runAt(unsigned i) { return kBlockSize - (i & kBlockMask); }

    // Whether the storage has room for a elements: a below the capacity, or at it within a block
    // (a record's reads fill each section's storage to its capacity often).
    bool holds(unsigned a) const { return blocks_ > 0 && (a < capacity_ || (a == capacity_ && (a & kBlockMask) != 0)); }

    // Makes room for a elements; runs only when the storage does not hold them.
    void grow(unsigned a) {
        if (holds(a)) return;
        const unsigned long long na = a;
        const unsigned newCap = a <= 1 ? 1u
                                : a <= 64 ? 64u
                                : a <= kBlockSize ? kBlockSize
                                                  : static_cast<unsigned>((na / kBlockSize) * kBlockSize + kBlockSize);
        const unsigned needed = a / kBlockSize + 1;
        if (needed > slots_) {
            const unsigned t = newCap / kBlockSize + 1;
            unsigned slots = t <= 2 ? 2u : t <= 128 ? 128u : (t / 128) * 128 + 128;
            if (slots < needed) slots = needed;
            void* p = std::realloc(static_cast<void*>(table_), sizeof(T*) * slots);
            if (!p) throw std::bad_alloc();
            table_ = static_cast<T**>(p);
            for (unsigned s = slots_; s < slots; ++s) table_[s] = nullptr;
            slots_ = slots;
        }
        const unsigned firstWanted = firstBlockSize(newCap);
        if (blocks_ == 0) {
            table_[0] = newBlock(firstWanted, 0, nullptr);
            blocks_ = 1;
        } else if (firstBlockSize(capacity_) < firstWanted) {
            const unsigned oldFirst = firstBlockSize(capacity_);
            T* b = newBlock(firstWanted, oldFirst, table_[0]);
            delete[] table_[0];
            table_[0] = b;
        }
        for (unsigned b = blocks_; b < needed; ++b) table_[b] = newBlock(kBlockSize, 0, nullptr);
        if (needed > blocks_) blocks_ = needed;
        if (newCap > capacity_) capacity_ = newCap;
    }

    void setSize(unsigned n) { size_ = n; }

    // Empties the vector; the fill value stays. A vector of one block keeps it (a record's cache
    // is emptied and filled again for every record read): the places past the size are written
    // before they are read again, as after an erase. A larger one frees every block and the table.
    void clear() {
        if (blocks_ == 1 && capacity_ <= kBlockSize) {
            size_ = 0;
            return;
        }
        release();
    }

private:
    static unsigned firstBlockSize(unsigned cap) { return cap <= 1 ? 1u : cap <= 64 ? 64u : kBlockSize; }

    T* newBlock(unsigned n, unsigned copied, const T* from) {
        T* b = new T[n];
        for (unsigned i = 0; i < copied; ++i) b[i] = from[i];
        if (fill_)
            for (unsigned i = copied; i < n; ++i) b[i] = *fill_;
        return b;
    }

    void release() {
        for (unsigned b = 0; b < blocks_; ++b) delete[] table_[b];
        std::free(static_cast<void*>(table_));
        table_ = nullptr;
        capacity_ = size_ = slots_ = blocks_ = 0;
    }

    T** table_ = nullptr;
    T* fill_ = nullptr;
    unsigned capacity_ = 0;
    unsigned size_ = 0;
    unsigned slots_ = 0;
    unsigned blocks_ = 0;
};
