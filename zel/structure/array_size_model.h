// Level sizes of nested ragged arrays: one object per array level holding the cumulative row ends
// of that level, in a plain ragged model and an extended model that adds fixed and pointer-given
// sizes and the rigidity rules of the cache's global array-size mode.
#pragma once

#include <vector>

namespace CacheUtilCore {

// Models the row structure of a nested array, one level object per nesting depth, where a row's
// length is its entry minus the entry before it. The abstract level class stores these ends and
// gives neutral answers to the questions about fixed and pointer sizes, so callers can query a
// level without knowing which model it uses. The extended class answers the same questions from a
// small record whose kind decides which other fields count. A section's levels sit by value in a
// vector template behind an abstract interface, and a factory chooses the model from the cache
// status. Pointers to levels therefore last only until that vector reallocates.
class CacheSection;
class StructureCacheStatus;

// A standard vector plus the positional insert rule shared by level entries and level vectors:
// a negative count erases, insertion past the end only with extend (which pads with the value).
template <class T>
class UtilStdVector : public std::vector<T> {
public:
    using std::vector<T>::vector;
    using std::vector<T>::insert;

    // Clips the range to the end of the vector: with 5 elements, pos 3 and count 10 erase elements
    // 3 and 4. A count of zero or less succeeds without change, but a start at or past the end
    // fails when there is something to erase.
    bool eraseRange(unsigned pos, int count) {
        if (count <= 0) return true;
        if (pos >= this->size()) return false;
        // The sum is formed in std::size_t so that, where it is wider than unsigned, a large pos
        // plus count does not wrap below the size.
        std::size_t end = static_cast<std::size_t>(pos) + static_cast<unsigned>(count);
        if (end > this->size()) end = this->size();
        this->erase(this->begin() + pos, this->begin() + static_cast<std::ptrdiff_t>(end));
        return true;
    }

    // With before set, pos may equal the size, which appends; without it, pos must name an
    // existing element and the copies go behind it. Padding covers the gap as well as the new
    // elements: size 2, pos 5 and count 3 give size 8, with elements 2 to 7 all equal to value.
    bool insert(unsigned pos, int count, const T& value, bool before, bool extend) {
        if (count == 0) return true;
        if (count < 0) return eraseRange(pos, -count);
        const std::size_t n = this->size();
        const std::size_t c = static_cast<unsigned>(count);
        if (before ? pos <= n : pos < n) {
            const std::size_t at = before ? pos : static_cast<std::size_t>(pos) + 1;
            std::vector<T>::insert(this->begin() + static_cast<std::ptrdiff_t>(at), c, value);
            return true;
        }
        if (!extend) return false;
        this->resize(static_cast<std::size_t>(pos) + c, value);
        return true;
    }
};

// One array level: entry j is the cumulative end of row j. The base holds the entries and answers
// every size-kind question as the plain ragged model does; the extended model overrides those.
class AbstractCacheArraySize {
public:
    virtual ~AbstractCacheArraySize() = default;

    virtual int extendedSize() const = 0;

    // Entries.
    virtual unsigned size() const { return static_cast<unsigned>(sizes_.size()); }
    virtual unsigned& at(unsigned i);
    virtual unsigned& back() { return sizes_.back(); }
    virtual bool set(unsigned i, unsigned v);
    virtual bool assign(unsigned i, unsigned v);
    virtual void push_back(unsigned v) { sizes_.push_back(v); }
    // Keeps the entries below n and adds zeros, not copies of the last end. Added entries must be
    // filled in before row lengths are taken, since a length is the difference of two neighbouring
    // ends.
    virtual void reset(unsigned n) { sizes_.resize(n); }
    virtual void clear() { sizes_.clear(); }
    virtual void resize(unsigned n) { sizes_.resize(n); }
    // Padding with the current last end adds empty rows: {3, 5} resized to 4 with value 5 becomes
    // {3, 5, 5, 5}, which reads as rows of 3, 2, 0 and 0.
    virtual void resize(unsigned n, const unsigned& v) { sizes_.resize(n, v); }
    // Unchecked, as is back(): the index must be below size(), and back() needs at least one
    // entry.
    virtual unsigned& operator[](unsigned i) { return sizes_[i]; }
    virtual bool erase(unsigned pos, int count) { return sizes_.eraseRange(pos, count); }
    // Works on the raw ends and leaves the entries behind the insertion as they are, so the caller
    // has to shift the later ends when the new rows have a length.
    virtual bool insert(unsigned pos, int count, const unsigned& v, bool before, bool extend) {
        return sizes_.insert(pos, count, v, before, extend);
    }
    virtual bool insert(unsigned pos, int count, bool before, bool extend) {
        return sizes_.insert(pos, count, 0u, before, extend);
    }
    virtual unsigned searchMaxArraySize() const;
    // Leaves exactly one row of length 0, which differs from clear(), after which the level has no
    // rows.
    virtual void resetSize() { sizes_.assign(1, 0u); }

    // Size kinds and rigidity (plain ragged answers).
    virtual void setStatus(StructureCacheStatus*) {}
    virtual void partOfMultiArray(bool) {}
    virtual bool partOfMultiArray() const { return false; }
    virtual void variableLevel(short) {}
    virtual bool resizable() const { return true; }
    virtual bool rigidSize() const { return false; }
    virtual bool rigidOperation() const { return false; }
    virtual bool limitedSize() const { return false; }
    virtual bool queryWatchMaxSize() const { return false; }
    virtual void watchMaxSize(unsigned, bool, bool) {}
    virtual void watchMaxSize() {}
    virtual void searchMaxSize() {}
    virtual bool hasNumberSize() const { return false; }
    virtual unsigned getNumberSize() const { return 0; }
    virtual void setNumberSize(unsigned) {}
    virtual bool setPointer(CacheSection*) { return false; }
    virtual CacheSection* getPointer() const { return nullptr; }
    virtual int getGlobalSpec() const { return 0; }
    // Goes through the virtual getPointer(), so a model that overrides that one method also gets
    // the matching answer here.
    virtual bool hasPointerSize() const { return getPointer() != nullptr; }
    virtual unsigned short dimPointerSize() const { return 0; }
    virtual bool setPointerSize(const std::vector<unsigned>&, unsigned) { return false; }
    // The false result leaves the output argument untouched, so callers must test it before they
    // use the value.
    virtual bool getPointerSize(const std::vector<unsigned>&, unsigned&) const { return false; }
    virtual int positiveSize(const std::vector<unsigned>* index) const;
    virtual bool checkRange(unsigned, const std::vector<unsigned>&, unsigned) const { return true; }

    const std::vector<unsigned>& entries() const { return sizes_; }
    // Entry i, reading past the end as the last entry (0 for a level without entries).
    unsigned entryOrLast(unsigned i) const {
        // Reading the last end for a missing row makes the row's length come out as 0: with {3,
        // 5}, entries 4 and 3 both read as 5.
        if (sizes_.empty()) return 0;
        return i < sizes_.size() ? sizes_[i] : sizes_.back();
    }

protected:
    // Running totals, not lengths: rows of 2, 0 and 3 elements are held as {2, 2, 5}. The ends
    // must not decrease, because the unsigned difference of neighbours would wrap.
    UtilStdVector<unsigned> sizes_;
};

class DefaultArraySize : public AbstractCacheArraySize {
public:
    int extendedSize() const override { return 0; }
};

// Size kind of an extended level: 0 and 1 variable, 2 resizable fixed number, 3 pointer size
// (the row length is another item's value at the same index), 4 fixed number of the definition.
struct CacheArraySizeCommon {
    bool multi = false;
    // Selects which of the fields below are meaningful; number counts for kinds 2 and 4, pointer
    // for kind 3.
    short kind = 0;
    unsigned number = 0;
    // A plain pointer that is copied along with the level, so copies of a level refer to the same
    // section; the record does not delete it.
    CacheSection* pointer = nullptr;
    StructureCacheStatus* status = nullptr;
};

// Overrides the size questions while the inherited entries stay available. Most answers derive
// from the kind; the global mode enters through getGlobalSpec().
class ExtendedArraySize : public AbstractCacheArraySize {
public:
    int extendedSize() const override { return 1; }

    void setStatus(StructureCacheStatus* s) override { common_.status = s; }
    void partOfMultiArray(bool f) override { common_.multi = f; }
    bool partOfMultiArray() const override { return common_.multi; }
    // Changes the kind alone. A number or pointer from an earlier kind stays stored and is merely
    // hidden: after a switch from 3 to 0, getPointer() returns null although the field is still
    // filled.
    void variableLevel(short k) override { common_.kind = k; }
    // Resizable is not the opposite of rigid: kind 2 is both, because its rows share one number
    // that may still change.
    bool resizable() const override { return common_.kind != 3 && common_.kind != 4; }
    // Global mode 2 makes even variable levels of kind 0 or 1 rigid, whereas limitedSize() looks
    // at the kind alone.
    bool rigidSize() const override { return common_.kind >= 2 || getGlobalSpec() == 2; }
    bool rigidOperation() const override;
    bool limitedSize() const override { return common_.kind >= 2; }
    bool hasNumberSize() const override { return common_.kind == 2 || common_.kind == 4; }
    unsigned getNumberSize() const override { return common_.number; }
    // Silently ignored for kinds 0, 1 and 3, so the kind has to be set before the number.
    void setNumberSize(unsigned n) override {
        if (hasNumberSize()) common_.number = n;
    }
    virtual void setFixNumberSize(unsigned n, bool fixed);
    bool setPointer(CacheSection* section) override;
    CacheSection* getPointer() const override { return common_.kind == 3 ? common_.pointer : nullptr; }
    int getGlobalSpec() const override;
    unsigned short dimPointerSize() const override;
    bool setPointerSize(const std::vector<unsigned>& index, unsigned value) override;
    bool getPointerSize(const std::vector<unsigned>& index, unsigned& out) const override;
    int positiveSize(const std::vector<unsigned>* index) const override;
    bool checkRange(unsigned i, const std::vector<unsigned>& index, unsigned add) const override;

    short kind() const { return common_.kind; }

private:
    int positivePointerSize(const std::vector<unsigned>* index) const;

    CacheArraySizeCommon common_;
};

// The own levels of one array section.
class AbstractCacheArraySizeVector {
public:
    virtual ~AbstractCacheArraySizeVector() = default;
    virtual int extendedSize() const = 0;
    virtual void initialArraySize(unsigned level, unsigned number, CacheSection* pointer, bool fixed) = 0;
    virtual unsigned size() const = 0;
    virtual AbstractCacheArraySize* at(unsigned i) = 0;
    virtual AbstractCacheArraySize& back() = 0;
    virtual void reset(unsigned n) = 0;
    virtual void clear() = 0;
    virtual void resize(unsigned n) = 0;
    virtual AbstractCacheArraySize& operator[](unsigned i) = 0;
    virtual bool erase(unsigned pos, int count) = 0;
    virtual bool insert(unsigned pos, int count, bool before, bool extend) = 0;
    virtual void searchMaxSize() = 0;
};

template <class Level>
class BasicArraySizeVector : public AbstractCacheArraySizeVector {
public:
    unsigned size() const override { return static_cast<unsigned>(levels_.size()); }
    // Signals a bad index by throwing the int 0, which a handler for std::exception will not
    // catch. The returned pointer refers to an element inside the vector.
    AbstractCacheArraySize* at(unsigned i) override {
        if (i >= levels_.size()) throw 0;
        return &levels_[i];
    }
    AbstractCacheArraySize& back() override { return levels_.back(); }
    // Unlike resize(), this does not run the markLevels() hook.
    void reset(unsigned n) override { levels_.resize(n); }
    void clear() override { levels_.clear(); }
    // The hook runs after the size has changed, so a derived class sees the final set of levels.
    void resize(unsigned n) override {
        levels_.resize(n);
        markLevels();
    }
    AbstractCacheArraySize& operator[](unsigned i) override { return levels_[i]; }
    bool erase(unsigned pos, int count) override { return levels_.eraseRange(pos, count); }
    // New levels are default-constructed; for the extended model that means kind 0, no number, and
    // null pointer and status.
    bool insert(unsigned pos, int count, bool before, bool extend) override {
        return levels_.insert(pos, count, Level(), before, extend);
    }

    virtual bool set(unsigned i, const Level& level) {
        if (i >= levels_.size()) return false;
        levels_[i] = level;
        return true;
    }
    // Grows the vector where set() would refuse. Skipped positions get default levels: assigning
    // index 3 to a vector of size 1 gives size 4, with levels 1 and 2 at their defaults.
    virtual bool assign(unsigned i, const Level& level) {
        if (i >= levels_.size()) levels_.resize(static_cast<std::size_t>(i) + 1);
        levels_[i] = level;
        return true;
    }
    virtual void push_back(const Level& level) { levels_.push_back(level); }
    virtual void resize(unsigned n, const Level& level) {
        levels_.resize(n, level);
        markLevels();
    }
    virtual bool insert(unsigned pos, int count, const Level& level, bool before, bool extend) {
        return levels_.insert(pos, count, level, before, extend);
    }

protected:
    // Hook for models whose levels depend on their place in the vector or on how many there are;
    // the plain model needs nothing here.
    virtual void markLevels() {}

    UtilStdVector<Level> levels_;
};

// Plain levels have no number, pointer or kind, so the initial size settings are accepted and
// dropped.
class DefaultArraySizeVector : public BasicArraySizeVector<DefaultArraySize> {
public:
    int extendedSize() const override { return 0; }
    void initialArraySize(unsigned, unsigned, CacheSection*, bool) override {}
    void searchMaxSize() override {}
};

class ExtendedArraySizeVector : public BasicArraySizeVector<ExtendedArraySize> {
public:
    explicit ExtendedArraySizeVector(StructureCacheStatus* status) : status_(status) {}
    int extendedSize() const override { return 1; }
    void initialArraySize(unsigned level, unsigned number, CacheSection* pointer, bool fixed) override;
    void searchMaxSize() override;

protected:
    void markLevels() override;

private:
    // Not owned; the status has to outlive the vector's use of it.
    StructureCacheStatus* status_;
};

// A plain vector for global mode 0, an extended one otherwise (also without a status).
AbstractCacheArraySizeVector* createAsizeArrayVector(StructureCacheStatus* status);

}  // namespace CacheUtilCore
