// Value sections of the structure cache: the interface through which one item's values of one slot
// are stored, read, inserted and erased, and the scalar and array bases with their defaults.
#pragma once

#include <vector>

#include "zel/structure/array_size_model.h"
#include "zel/structure/core_value_types.h"

namespace CacheUtilCore {

class ArraySection;
class NumberArraySize;
struct StructureCacheAttribute;

using SectionIndex = std::vector<unsigned int>;

class CacheSectionInterface {
public:
    virtual ~CacheSectionInterface() = default;

    virtual bool setData(unsigned int seq, unsigned char v, bool extend) = 0;
    virtual bool setData(unsigned int seq, short v, bool extend) = 0;
    virtual bool setData(unsigned int seq, int v, bool extend) = 0;
    virtual bool setData(unsigned int seq, double v, bool extend) = 0;
    virtual bool setData(unsigned int seq, const char* v, bool extend) = 0;
    virtual bool setNull(unsigned int seq, bool extend) = 0;
    virtual bool setData(const SectionIndex& index, unsigned char v, bool extend) = 0;
    virtual bool setData(const SectionIndex& index, short v, bool extend) = 0;
    virtual bool setData(const SectionIndex& index, int v, bool extend) = 0;
    virtual bool setData(const SectionIndex& index, double v, bool extend) = 0;
    virtual bool setData(const SectionIndex& index, const char* v, bool extend) = 0;
    virtual bool setNull(const SectionIndex& index, bool extend) = 0;
    virtual bool appendData(const SectionIndex& index, unsigned char v, bool extend) = 0;
    virtual bool appendData(const SectionIndex& index, short v, bool extend) = 0;
    virtual bool appendData(const SectionIndex& index, int v, bool extend) = 0;
    virtual bool appendData(const SectionIndex& index, double v, bool extend) = 0;
    virtual bool appendData(const SectionIndex& index, const char* v, bool extend) = 0;
    virtual bool appendNull(const SectionIndex& index, bool extend) = 0;
    virtual bool getData(unsigned int seq, unsigned char& out, bool& set) = 0;
    virtual bool getData(unsigned int seq, short& out, bool& set) = 0;
    virtual bool getData(unsigned int seq, int& out, bool& set) = 0;
    virtual bool getData(unsigned int seq, double& out, bool& set) = 0;
    virtual bool getData(unsigned int seq, char** out, bool& set) = 0;
    virtual bool getData(unsigned int seq, CoreCacheDataInfo& info) = 0;
    virtual bool getData(unsigned int seq, CoreCacheUnionType& value, bool& set) = 0;
    virtual bool getData(const SectionIndex& index, CoreCacheDataInfo& info) = 0;
    virtual bool getData(const SectionIndex& index, CoreCacheUnionType& value, bool& set) = 0;
    virtual int indexToSequence(const SectionIndex& index, unsigned int& seq, bool extend, bool rigid) = 0;
    virtual bool sequenceToIndex(unsigned int seq, SectionIndex& index) = 0;
};

class CacheSection : public CacheSectionInterface {
public:
    ~CacheSection() override = default;

    virtual void doChanged() {
        changed_ = true;
        resting_ = false;
    }
    virtual void clearChanged() { changed_ = false; }
    virtual bool changed() const { return changed_; }
    virtual void editing() { doChanged(); }
    // Stores count values from position first on, as setData(first + i, values[i], true) of each
    // in turn would; sections that keep numbers in blocks take a run at their end, or within what
    // they hold, in one pass.
    virtual bool setRun(unsigned int first, const int* values, unsigned int count);
    virtual bool setRun(unsigned int first, const double* values, unsigned int count);
    virtual void clear() = 0;
    virtual NumberArraySize* getArraySize() { return nullptr; }
    // The section as an array section, or null: a virtual call where the jump's per-item clear
    // would otherwise pay a dynamic_cast for every section of the item.
    virtual ArraySection* asArray() { return nullptr; }
    // Whether getData(seq, ...) reads each of positions first up to end as set, told at once; false
    // also where the section can not tell so without reading each.
    virtual bool allSet(unsigned int /*first*/, unsigned int /*end*/) { return false; }
    // Element idx of a one-level array of values held here, read at its own place as a read by
    // the index [idx] reads it, or (idx 0) the set value of a number scalar; false (nothing read)
    // for any other section, a place past the row or an unset scalar.
    virtual bool getRowElement(unsigned int, CoreCacheUnionType&, bool&) { return false; }
    virtual bool addChild(CacheSection*) { return false; }
    virtual bool removeChild(CacheSection*) { return false; }
    virtual unsigned int sequenceSize() = 0;
    virtual bool indexSize(const SectionIndex& index, unsigned int& size, unsigned short from, unsigned short to,
                           bool extension) = 0;
    virtual bool insert(int level, unsigned int start, unsigned int count, bool before) = 0;
    virtual bool erase(int level, unsigned int start, unsigned int count) = 0;
    virtual bool insert(const SectionIndex& index, unsigned int count, bool before, bool equilibrate,
                        bool repeat) = 0;
    virtual bool erase(const SectionIndex& index, unsigned int count, bool repeat) = 0;
    virtual bool transfer(int level, unsigned int start, const SectionIndex& positions, unsigned int newCount) = 0;
    virtual bool transferChildren(int level, unsigned int start, const SectionIndex& positions,
                                  unsigned int newCount) = 0;
    virtual CacheSection* getParentArrayLevel(int level) = 0;
    virtual bool insertChildren(int depth, unsigned int level, unsigned int start, unsigned int count,
                                bool before) = 0;
    virtual bool eraseChildren(int depth, int level, unsigned int start, unsigned int count) = 0;
    virtual bool eraseChildren(const SectionIndex& index, unsigned int count) = 0;
    virtual bool shiftIndex(unsigned int level, unsigned int start, unsigned int count, unsigned int* newStart,
                            unsigned int* newCount, bool before, bool insert) = 0;
    virtual unsigned short parentArrayDimension() = 0;
    virtual unsigned short fullArrayDimension() = 0;
    virtual unsigned short partArrayDimension() = 0;
    virtual bool isArray(int level) = 0;
    virtual bool isPartArray() = 0;
    virtual bool isStructure() const { return false; }
    // A structure given emptied ("s:{}") in this slot: it holds no member, whatever another slot holds.
    virtual bool emptied() const { return false; }
    virtual void setEmptied() {}
    virtual bool isPrimitive() const { return false; }
    virtual void debugArray() {}
    virtual void debugValue() {}

    CacheSection* parentSection() const { return parent_; }
    void setParentSection(CacheSection* parent) { parent_ = parent; }

    // The section holds nothing, as its clear leaves it, and nothing was stored or handed out to be
    // changed since: a clear of the slot passes it by. A section of values marks itself so at the
    // end of its clear; any change (doChanged) drops the mark.
    bool resting() const { return resting_; }

protected:
    void markResting() { resting_ = true; }
    void dropResting() { resting_ = false; }

private:
    bool changed_ = false;
    bool resting_ = false;
    CacheSection* parent_ = nullptr;
};

// Defaults of a section that holds at most one value, at sequence 0.
class ScalarSection : public CacheSection {
public:
    bool setData(unsigned int, unsigned char v, bool) override { return set(v); }
    bool setData(unsigned int, short v, bool) override { return set(v); }
    bool setData(unsigned int, int v, bool) override { return set(v); }
    bool setData(unsigned int, double v, bool) override { return set(v); }
    bool setData(unsigned int, const char* v, bool) override { return set(v); }
    bool setNull(unsigned int, bool) override { return null(); }
    bool setData(const SectionIndex&, unsigned char v, bool) override { return set(v); }
    bool setData(const SectionIndex&, short v, bool) override { return set(v); }
    bool setData(const SectionIndex&, int v, bool) override { return set(v); }
    bool setData(const SectionIndex&, double v, bool) override { return set(v); }
    bool setData(const SectionIndex&, const char* v, bool) override { return set(v); }
    bool setNull(const SectionIndex&, bool) override { return null(); }
    bool appendData(const SectionIndex&, unsigned char v, bool) override { return set(v); }
    bool appendData(const SectionIndex&, short v, bool) override { return set(v); }
    bool appendData(const SectionIndex&, int v, bool) override { return set(v); }
    bool appendData(const SectionIndex&, double v, bool) override { return set(v); }
    bool appendData(const SectionIndex&, const char* v, bool) override { return set(v); }
    bool appendNull(const SectionIndex&, bool) override { return null(); }
    bool getData(unsigned int, unsigned char& out, bool& isSet) override { return isSet = get(out); }
    bool getData(unsigned int, short& out, bool& isSet) override { return isSet = get(out); }
    bool getData(unsigned int, int& out, bool& isSet) override { return isSet = get(out); }
    bool getData(unsigned int, double& out, bool& isSet) override { return isSet = get(out); }
    bool getData(unsigned int, char** out, bool& isSet) override { return isSet = get(out); }
    bool getData(unsigned int, CoreCacheDataInfo&) override { return false; }
    bool getData(unsigned int, CoreCacheUnionType&, bool&) override { return false; }
    bool getData(const SectionIndex&, CoreCacheDataInfo&) override { return false; }
    bool getData(const SectionIndex&, CoreCacheUnionType&, bool&) override { return false; }
    int indexToSequence(const SectionIndex&, unsigned int& seq, bool, bool) override {
        seq = 0;
        return 1;
    }
    bool sequenceToIndex(unsigned int, SectionIndex& index) override;

    bool indexSize(const SectionIndex&, unsigned int& size, unsigned short, unsigned short, bool) override {
        size = sequenceSize();
        return true;
    }
    bool insert(int, unsigned int, unsigned int, bool) override { return false; }
    bool erase(int, unsigned int, unsigned int) override { return false; }
    bool insert(const SectionIndex&, unsigned int, bool, bool, bool) override { return false; }
    bool erase(const SectionIndex& index, unsigned int count, bool repeat) override;
    bool transfer(int, unsigned int, const SectionIndex&, unsigned int) override { return false; }
    bool transferChildren(int, unsigned int, const SectionIndex&, unsigned int) override { return false; }
    CacheSection* getParentArrayLevel(int) override { return nullptr; }
    bool insertChildren(int, unsigned int, unsigned int, unsigned int, bool) override { return false; }
    bool eraseChildren(int, int, unsigned int, unsigned int) override { return false; }
    bool eraseChildren(const SectionIndex&, unsigned int) override { return false; }
    bool shiftIndex(unsigned int, unsigned int, unsigned int, unsigned int*, unsigned int*, bool, bool) override {
        return false;
    }
    unsigned short parentArrayDimension() override { return 0; }
    unsigned short fullArrayDimension() override { return 0; }
    unsigned short partArrayDimension() override { return 0; }
    bool isArray(int) override { return false; }
    bool isPartArray() override { return false; }

    virtual bool attachRelation(StructureCacheStatus* status, StructureCacheAttribute* attribute,
                                CacheSection* parent);
    virtual bool insertMultiArrayPreprocess(int, unsigned int&, unsigned int&, bool, bool&) { return false; }
    virtual bool eraseMultiArrayPreprocess(int&, unsigned int&, unsigned int&, bool) { return true; }
    virtual bool set(unsigned char) { return false; }
    virtual bool set(short) { return false; }
    virtual bool set(int) { return false; }
    virtual bool set(double) { return false; }
    virtual bool set(const char*) { return false; }
    virtual bool null() { return false; }
    virtual bool get(unsigned char&) { return false; }
    virtual bool get(short&) { return false; }
    virtual bool get(int&) { return false; }
    virtual bool get(double&) { return false; }
    virtual bool get(char**) { return false; }
};

// Defaults of a section whose values form a flat sequence mapped by its array geometry. The
// index-vector store, insert and erase operations live with the array tools.
class ArraySection : public CacheSection {
public:
    ArraySection() = default;
    ArraySection(const ArraySection&) = delete;
    ArraySection& operator=(const ArraySection&) = delete;
    ~ArraySection() override;
    ArraySection* asArray() override { return this; }

    bool setData(unsigned int seq, unsigned char v, bool extend) override { return set(seq, v, extend); }
    bool setData(unsigned int seq, short v, bool extend) override { return set(seq, v, extend); }
    bool setData(unsigned int seq, int v, bool extend) override { return set(seq, v, extend); }
    bool setData(unsigned int seq, double v, bool extend) override { return set(seq, v, extend); }
    bool setData(unsigned int seq, const char* v, bool extend) override { return set(seq, v, extend); }
    bool setNull(unsigned int seq, bool extend) override { return null(seq, extend); }
    bool setData(const SectionIndex& index, unsigned char v, bool extend) override;
    bool setData(const SectionIndex& index, short v, bool extend) override;
    bool setData(const SectionIndex& index, int v, bool extend) override;
    bool setData(const SectionIndex& index, double v, bool extend) override;
    bool setData(const SectionIndex& index, const char* v, bool extend) override;
    bool setNull(const SectionIndex& index, bool extend) override;
    bool appendData(const SectionIndex& index, unsigned char v, bool extend) override;
    bool appendData(const SectionIndex& index, short v, bool extend) override;
    bool appendData(const SectionIndex& index, int v, bool extend) override;
    bool appendData(const SectionIndex& index, double v, bool extend) override;
    bool appendData(const SectionIndex& index, const char* v, bool extend) override;
    bool appendNull(const SectionIndex& index, bool extend) override;
    bool getData(unsigned int, unsigned char&, bool&) override { return false; }
    bool getData(unsigned int, short&, bool&) override { return false; }
    bool getData(unsigned int, int&, bool&) override { return false; }
    bool getData(unsigned int, double&, bool&) override { return false; }
    bool getData(unsigned int, char**, bool&) override { return false; }
    bool getData(unsigned int, CoreCacheDataInfo&) override { return false; }
    bool getData(unsigned int, CoreCacheUnionType&, bool&) override { return false; }
    bool getData(const SectionIndex&, CoreCacheDataInfo&) override { return false; }
    bool getData(const SectionIndex&, CoreCacheUnionType&, bool&) override { return false; }
    int indexToSequence(const SectionIndex& index, unsigned int& seq, bool extend, bool rigid) override;
    bool sequenceToIndex(unsigned int seq, SectionIndex& index) override;

    // The geometry handed out may be changed by the taker: the section is no longer taken as resting.
    NumberArraySize* getArraySize() override {
        dropResting();
        return sizes_;
    }
    unsigned int sequenceSize() override;
    bool indexSize(const SectionIndex& index, unsigned int& size, unsigned short from, unsigned short to,
                   bool extension) override;
    bool insert(int level, unsigned int start, unsigned int count, bool before) override = 0;
    bool erase(int level, unsigned int start, unsigned int count) override = 0;
    bool insert(const SectionIndex& index, unsigned int count, bool before, bool equilibrate, bool repeat) override;
    bool erase(const SectionIndex& index, unsigned int count, bool repeat) override;
    CacheSection* getParentArrayLevel(int level) override;
    bool shiftIndex(unsigned int level, unsigned int start, unsigned int count, unsigned int* newStart,
                    unsigned int* newCount, bool before, bool insert) override;
    unsigned short parentArrayDimension() override;
    unsigned short fullArrayDimension() override;
    unsigned short partArrayDimension() override;
    bool isArray(int level) override { return level < 0 || fullArrayDimension() >= level + 1; }
    bool isPartArray() override { return partArrayDimension() > 0; }
    void debugArray() override;

    // Drops the geometry and the held mark.
    virtual void resetArraySection();
    // Whether the geometry and the held mark are as a reset leaves them.
    bool atReset() const;
    // The slot holds this array as given, elements or none: an array given empty ("[]") is empty
    // there, and reads do not look past it to another slot. Cleared with the values.
    void hold() {
        held_ = true;
        dropResting();
    }
    bool held() const { return held_; }
    virtual bool attachRelation(StructureCacheStatus* status, StructureCacheAttribute* attribute,
                                CacheSection* parent);
    virtual bool indexToSequenceRandomSet(const SectionIndex& index, unsigned int& seq, bool extend,
                                          bool& equilibrate, CacheSection** section);
    virtual UtilStdVector<AbstractCacheArraySize*>* getSizeSequence();
    virtual bool insertMultiArrayPreprocess(int level, unsigned int& start, unsigned int& count, bool before,
                                            bool& result);
    virtual bool eraseMultiArrayPreprocess(int& level, unsigned int& start, unsigned int& count, bool flag);
    virtual bool insertIndex(const SectionIndex& index, bool before, bool insert, bool extend, unsigned int count,
                             int* level, unsigned int* pos);
    virtual bool eraseScalar(const SectionIndex& index, unsigned int count);
    virtual bool set(unsigned int, unsigned char, bool) { return false; }
    virtual bool set(unsigned int, short, bool) { return false; }
    virtual bool set(unsigned int, int, bool) { return false; }
    virtual bool set(unsigned int, double, bool) { return false; }
    virtual bool set(unsigned int, const char*, bool) { return false; }
    virtual bool null(unsigned int, bool) { return false; }
    virtual bool get(unsigned int, unsigned char&, bool*) { return false; }
    virtual bool get(unsigned int, short&, bool*) { return false; }
    virtual bool get(unsigned int, int&, bool*) { return false; }
    virtual bool get(unsigned int, double&, bool*) { return false; }
    virtual bool get(unsigned int, char**, bool*) { return false; }

    // Index-vector editing: single and repeated insertions and erasures.
    bool insertSingle(const SectionIndex& index, unsigned int count, bool before, bool extend);
    bool eraseSingle(const SectionIndex& index, unsigned int count);
    int insertRepeat(const SectionIndex& index, unsigned int count, bool insert, bool before, bool extend);
    int insertRepeatRecursive(int top, std::vector<unsigned>& sizes, std::vector<unsigned>& work,
                              unsigned int count, bool insert, bool before, bool extend);
    bool insertRepeatNext(int top, std::vector<unsigned>& sizes, std::vector<unsigned>& work);
    bool eraseRepeatNext(int top, std::vector<unsigned>& sizes, std::vector<unsigned>& work);

private:
    template <class T>
    bool storeAtIndex(const SectionIndex& index, T v, bool extend, bool isNull);
    template <class T>
    bool appendAtIndex(const SectionIndex& index, T v, bool extend, bool isNull);

    NumberArraySize* sizes_ = nullptr;
    bool held_ = false;
};

}  // namespace CacheUtilCore
