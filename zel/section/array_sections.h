// Array sections: every element of an array item (or of an item inside a structure array) for one
// slot, in flat sequence order, with one set flag per element. Values and flags move together on
// inserts, erasures and transfers.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include "zel/section/cache_section.h"
#include "zel/section/value_conversion.h"
#include "zel/section/value_store.h"
#include "zel/structure/number_array_size.h"
#include "zel/structure/string_array_value.h"
#include "zel/util/number_convert.h"

namespace CacheUtilCore {

// Erases count elements from start in the values and their flags together, or nothing when no
// value is stored at start (a flag array may be longer than the values after a del).
template <class Values>
bool eraseValuesAndFlags(Values& values, FillArrayValue& flags, unsigned start, unsigned count) {
    if (start >= values.size()) return false;
    values.erase(start, count);
    if (start < flags.size()) flags.erase(start, count);
    return true;
}

// Spreads a block of values and flags to new positions; moved flags keep their state.
template <class Values>
bool transferValuesAndFlags(Values& values, FillArrayValue& flags, unsigned start,
                            const std::vector<unsigned>& positions, unsigned newCount) {
    if (!values.transfer(start, positions, newCount)) return false;
    return flags.transfer(start, positions, newCount);
}

// Shared reading by index vector: a position inside a fixed size that holds nothing reads as the
// type's default, marked set.
class ArrayValueSection : public ArraySection {
public:
    using ArraySection::getData;
    bool getData(const SectionIndex& index, CoreCacheDataInfo& info) override;
    bool getData(const SectionIndex& index, CoreCacheUnionType& value, bool& isSet) override;
    bool getData(unsigned int seq, CoreCacheDataInfo& info) override;
    bool getData(unsigned int seq, CoreCacheUnionType& value, bool& isSet) override = 0;
    bool getRowElement(unsigned int idx, CoreCacheUnionType& value, bool& isSet) override;

    bool addChild(CacheSection*) override { return false; }
    bool removeChild(CacheSection*) override { return false; }
    bool insertChildren(int, unsigned int, unsigned int, unsigned int, bool) override { return false; }
    bool eraseChildren(int, int, unsigned int, unsigned int) override { return false; }
    bool eraseChildren(const SectionIndex&, unsigned int) override { return false; }
    bool transferChildren(int, unsigned int, const SectionIndex&, unsigned int) override { return false; }
    bool isPrimitive() const override { return true; }

protected:
    virtual BaseDataType tag() const = 0;
    virtual void setDefault(CoreCacheUnionType& value) const = 0;
};

template <class T>
class CoreTemplateArraySection : public ArrayValueSection {
public:
    bool set(unsigned int seq, unsigned char v, bool extend) override { return store(seq, v, extend); }
    bool set(unsigned int seq, short v, bool extend) override { return store(seq, v, extend); }
    bool set(unsigned int seq, int v, bool extend) override { return store(seq, v, extend); }
    bool set(unsigned int seq, double v, bool extend) override { return store(seq, v, extend); }
    bool set(unsigned int seq, const char* v, bool extend) override { return store(seq, v, extend); }

    bool setRun(unsigned int first, const int* v, unsigned int count) override { return storeRun(first, v, count); }
    bool setRun(unsigned int first, const double* v, unsigned int count) override {
        return storeRun(first, v, count);
    }

    bool null(unsigned int seq, bool extend) override {
        if (!values_.set(seq, T{}, extend)) return false;
        editing();
        return flags_.set(seq, 0, extend);
    }

    bool get(unsigned int seq, unsigned char& out, bool* isSet) override { return read(seq, out, isSet); }
    bool get(unsigned int seq, short& out, bool* isSet) override { return read(seq, out, isSet); }
    bool get(unsigned int seq, int& out, bool* isSet) override { return read(seq, out, isSet); }
    bool get(unsigned int seq, double& out, bool* isSet) override { return read(seq, out, isSet); }
    bool get(unsigned int seq, char** out, bool* isSet) override { return read(seq, *out, isSet); }

    bool getData(unsigned int seq, unsigned char& out, bool& isSet) override { return get(seq, out, &isSet); }
    bool getData(unsigned int seq, short& out, bool& isSet) override { return get(seq, out, &isSet); }
    bool getData(unsigned int seq, int& out, bool& isSet) override { return get(seq, out, &isSet); }
    bool getData(unsigned int seq, double& out, bool& isSet) override { return get(seq, out, &isSet); }
    bool getData(unsigned int seq, char** out, bool& isSet) override { return get(seq, out, &isSet); }
    bool getData(unsigned int seq, CoreCacheUnionType& value, bool& isSet) override {
        return get(seq, unionValue<T>(value), &isSet);
    }
    using ArrayValueSection::getData;
    // The element at its own place in a one-level array, read in this call: a Location read in
    // every record reads its element here.
    bool getRowElement(unsigned int idx, CoreCacheUnionType& value, bool& isSet) override {
        return rowValue(idx, unionValue<T>(value), isSet);
    }
    // The same read straight from the storage, with no call through the section's table: the
    // value and its mark, false where getRowElement finds no element.
    bool rowValue(unsigned idx, T& out, bool& isSet) {
        unsigned seq = 0;
        NumberArraySize* sizes = ArraySection::getArraySize();
        if (!sizes || !sizes->firstLevelPlace(idx, seq)) return false;
        const UtilBlockVector<T>& values = values_.storage();
        const UtilBlockVector<unsigned char>& flags = flags_.storage();
        isSet = seq < flags.size() && flags.raw(seq) > 0;
        if (seq >= values.size()) return false;
        out = values.raw(seq);
        return true;
    }

    virtual void push(T v) {
        values_.push(v);
        flags_.push(1);
        editing();
    }

    // Marks an element null and keeps its value; the flags alone grow when needed.
    virtual bool del(unsigned int seq) {
        flags_.set(seq, 0, true);
        editing();
        return true;
    }

    bool insert(int level, unsigned int start, unsigned int count, bool before) override {
        bool result = true;
        if (insertMultiArrayPreprocess(level, start, count, before, result)) return result;
        if (!values_.insert(start, count, before)) return false;
        editing();
        return flags_.insert(start, count, before);
    }

    // Values and flags are erased together or not at all.
    bool erase(int level, unsigned int start, unsigned int count) override {
        if (!eraseMultiArrayPreprocess(level, start, count, true)) return false;
        if (count == 0) return true;
        if (!eraseValuesAndFlags(values_, flags_, start, count)) return false;
        editing();
        return true;
    }

    bool transfer(int level, unsigned int start, const SectionIndex& positions, unsigned int newCount) override;

    void clear() override {
        // An empty section (a record slot no record filled) is cleared by its mark of change alone.
        if (values_.size() != 0 || flags_.size() != 0 || !atReset()) {
            values_.clear();
            flags_.clear();
            resetArraySection();
        }
        editing();
        markResting();
    }

    const TemplateArrayValue<T>& values() const { return values_; }
    unsigned flagCount() const { return flags_.size(); }

    // Values of positions first up to first + count as getData reads each, an unset one as T{};
    // positions past the stored values are not read. They go to emit(values, flags, n) a block at
    // a time, values[k] standing where flags[k] is 0 as well, and a run of n unset positions as
    // emit(nullptr, nullptr, n). The number read.
    template <class Emit>
    unsigned readValues(unsigned first, unsigned count, Emit&& emit) {
        const UtilBlockVector<T>& values = values_.storage();
        const UtilBlockVector<unsigned char>& flags = flags_.storage();
        const unsigned size = values.size();
        const unsigned end = first < size ? first + std::min(count, size - first) : first;
        const unsigned flagged = std::min(end, std::max(first, flags.size()));
        for (unsigned seq = first; seq < flagged;) {
            const unsigned run = std::min({flagged - seq, UtilBlockVector<T>::runAt(seq),
                                           UtilBlockVector<unsigned char>::runAt(seq)});
            emit(&values.raw(seq), &flags.raw(seq), run);
            seq += run;
        }
        if (flagged < end) emit(nullptr, nullptr, end - flagged);
        return end - first;
    }

    bool allSet(unsigned int first, unsigned int end) override {
        if (end <= first) return true;
        bool all = true;
        const unsigned read = readValues(first, end - first, [&](const T*, const unsigned char* flags, unsigned n) {
            all = all && flags != nullptr && std::memchr(flags, 0, n) == nullptr;
        });
        return all && read == end - first;
    }

    // Appends the values of positions first up to end to out, as getData reads each, stopping at
    // the first that getData would not read as set.
    void readSetRun(unsigned first, unsigned end, std::vector<T>& out) {
        if (end <= first) return;
        bool stopped = false;
        readValues(first, end - first, [&](const T* values, const unsigned char* flags, unsigned n) {
            if (stopped || values == nullptr) {
                stopped = true;
                return;
            }
            const void* unset = std::memchr(flags, 0, n);
            const unsigned k =
                unset != nullptr ? static_cast<unsigned>(static_cast<const unsigned char*>(unset) - flags) : n;
            out.insert(out.end(), values, values + k);
            stopped = unset != nullptr;
        });
    }

protected:
    template <class U>
    bool store(unsigned seq, U v, bool extend) {
        T t{};
        convertValue(v, t);
        if (!values_.set(seq, t, extend)) return false;
        editing();
        return flags_.set(seq, 1, extend);
    }

    // A run that starts at the end of the values is appended whole: one growth of the storage and
    // of the set flags, and one change mark. A run within the stored values and flags is written
    // over in place, as whole.
    template <class U>
    bool storeRun(unsigned seq, const U* v, unsigned count) {
        if constexpr (std::is_arithmetic_v<T>) {
            const auto fill = [v](T* to, unsigned i, unsigned k) {
                if constexpr (std::is_same_v<T, U>) {
                    std::memcpy(to, v + i, sizeof(T) * k);
                } else {
                    for (unsigned j = 0; j < k; ++j) convertValue(v[i + j], to[j]);
                }
            };
            if (count > 0 && seq == values_.size() && seq == flags_.size() && seq + count > seq) {
                values_.append(count, fill);
                flags_.appendSet(count);
                editing();
                return true;
            }
            if (count > 0 && seq + count > seq && seq + count <= values_.size() && seq + count <= flags_.size()) {
                values_.overwrite(seq, count, fill);
                flags_.markSet(seq, count);
                editing();
                return true;
            }
        }
        return CacheSection::setRun(seq, v, count);
    }

    template <class U>
    bool read(unsigned seq, U& out, bool* isSet) {
        if constexpr (std::is_same_v<U, T>) {
            if (isSet) *isSet = flags_.isSet(seq);
            return values_.get(seq, out);
        } else {
            (void)seq;
            (void)out;
            (void)isSet;
            return false;
        }
    }

    void printValues(const char* format);

    TemplateArrayValue<T> values_;
    FillArrayValue flags_;
};

class CoreByteArraySection : public CoreTemplateArraySection<unsigned char> {
protected:
    BaseDataType tag() const override { return BaseByte; }
    void setDefault(CoreCacheUnionType& v) const override { v.byteValue = CoreCacheDefaultValue::byteValue(); }
};

class CoreShortArraySection : public CoreTemplateArraySection<short> {
protected:
    BaseDataType tag() const override { return BaseShort; }
    void setDefault(CoreCacheUnionType& v) const override { v.shortValue = CoreCacheDefaultValue::shortValue(); }
};

class CoreIntArraySection : public CoreTemplateArraySection<int> {
public:
    void debugValue() override;

protected:
    BaseDataType tag() const override { return BaseInt; }
    void setDefault(CoreCacheUnionType& v) const override { v.intValue = CoreCacheDefaultValue::intValue(); }
};

class CoreDoubleArraySection : public CoreTemplateArraySection<double> {
public:
    void debugValue() override;

protected:
    BaseDataType tag() const override { return BaseDouble; }
    void setDefault(CoreCacheUnionType& v) const override { v.doubleValue = CoreCacheDefaultValue::doubleValue(); }
};

class CoreStringArraySection : public ArrayValueSection {
public:
    bool set(unsigned int seq, const char* text, bool extend) override;
    bool set(unsigned int seq, unsigned char v, bool extend) override;
    bool set(unsigned int seq, short v, bool extend) override;
    bool set(unsigned int seq, int v, bool extend) override;
    bool set(unsigned int seq, double v, bool extend) override;
    bool null(unsigned int seq, bool extend) override;
    bool get(unsigned int seq, char** out, bool* isSet) override;
    using ArraySection::get;

    bool getData(unsigned int seq, char** out, bool& isSet) override { return get(seq, out, &isSet); }
    bool getData(unsigned int seq, CoreCacheUnionType& value, bool& isSet) override {
        return get(seq, &value.stringValue, &isSet);
    }
    using ArrayValueSection::getData;

    virtual void push(const char* text);
    virtual bool del(unsigned int seq);
    bool insert(int level, unsigned int start, unsigned int count, bool before) override;
    bool erase(int level, unsigned int start, unsigned int count) override;
    bool transfer(int level, unsigned int start, const SectionIndex& positions, unsigned int newCount) override;
    void clear() override;
    void debugValue() override;

    const StringArrayValue& values() const { return values_; }

protected:
    BaseDataType tag() const override { return BaseString; }
    void setDefault(CoreCacheUnionType& v) const override {
        v.stringValue = const_cast<char*>(CoreCacheDefaultValue::stringValue());
    }

private:
    UtilNumberConvert::NumberConverter& converter();

    StringArrayValue values_;
    FillArrayValue flags_;
    std::unique_ptr<UtilNumberConvert::NumberConverter> converter_;
};

}  // namespace CacheUtilCore
