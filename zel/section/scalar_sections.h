// Scalar sections: the single value of a non-array item in one slot. Setters accept every element
// type and convert it to the section's own; getters answer only in the own type.
#pragma once

#include <cstdio>
#include <memory>
#include <type_traits>

#include "zel/section/cache_section.h"
#include "zel/section/value_conversion.h"
#include "zel/section/value_store.h"
#include "zel/util/number_convert.h"

namespace CacheUtilCore {

// Keeps one number of type T beside a flag that tells whether it is set. Setters of every element
// type meet in store, which converts to T, raises the flag and reports the change; getters meet in
// read, which answers only when the asked type is T itself. The small classes for byte, short, int
// and double add just a type tag and a debug listing, while the text section follows the same flag
// rules with its own storage and a number converter.
template <class T>
class CoreTemplateScalarSection : public ScalarSection {
public:
    using ScalarSection::getData;
    void clear() override {
        // The old number stays in value_; reads test set_ first, so it does not show through them.
        set_ = false;
        editing();
        markResting();
    }
    unsigned int sequenceSize() override { return set_ ? 1u : 0u; }

    bool set(unsigned char v) override { return store(v); }
    bool set(short v) override { return store(v); }
    bool set(int v) override { return store(v); }
    bool set(double v) override { return store(v); }
    bool set(const char* v) override { return store(v); }
    bool null() override {
        // Unlike clear, this overwrites the number as well, and it leaves the section changed but
        // not resting.
        value_.set(T{});
        set_ = false;
        editing();
        return true;
    }
    bool get(unsigned char& out) override { return read(out); }
    bool get(short& out) override { return read(out); }
    bool get(int& out) override { return read(out); }
    bool get(double& out) override { return read(out); }
    // T is a number type in each section below, so asking for text answers false even while a
    // value is set.
    bool get(char** out) override { return read(out); }

    virtual void del() {
        set_ = false;
        editing();
    }

    bool getData(unsigned int, CoreCacheDataInfo& info) override { return readInfo(info); }
    bool getData(const SectionIndex&, CoreCacheDataInfo& info) override { return readInfo(info); }
    bool getData(unsigned int, CoreCacheUnionType& value, bool& isSet) override {
        return isSet = read(unionValue<T>(value));
    }
    bool getData(const SectionIndex&, CoreCacheUnionType& value, bool& isSet) override {
        return isSet = read(unionValue<T>(value));
    }
    // The value as element 0: a scalar read in every record is read here; false while unset.
    bool getRowElement(unsigned int idx, CoreCacheUnionType& value, bool& isSet) override {
        // For idx 1 and up the test stops before the read, leaving isSet and value as the caller
        // passed them.
        return idx == 0 && (isSet = read(unionValue<T>(value)));
    }

    bool isPrimitive() const override { return true; }

protected:
    // Has to agree with T: readInfo reports this tag next to the union member picked by T, and a
    // reader goes by the tag to choose the member.
    virtual BaseDataType tag() const = 0;

    template <class U>
    bool store(U v) {
        T t{};
        convertValue(v, t);
        // Stored already converted, so later reads need no conversion and the type first given is
        // not remembered.
        value_.set(t);
        set_ = true;
        editing();
        return true;
    }

    template <class U>
    bool read(U& out) {
        // Decided at compile time, with no conversion on reading: an int section holding 7 gives 7
        // to get(int&), but get(double&) returns false and leaves out untouched.
        if constexpr (std::is_same_v<U, T>) {
            if (set_) value_.get(out);
            return set_;
        } else {
            (void)out;
            return false;
        }
    }

    bool readInfo(CoreCacheDataInfo& info) {
        info.type = tag();
        info.set = read(unionValue<T>(info.value));
        return info.set;
    }

    bool isSetFlag() const { return set_; }
    T storedValue() const {
        // Does not look at set_: after clear or del it still gives the last number, so callers ask
        // isSetFlag first.
        T v{};
        value_.get(v);
        return v;
    }

private:
    TemplateScalarValue<T> value_;
    bool set_ = false;
};

class CoreByteScalarSection : public CoreTemplateScalarSection<unsigned char> {
public:
    void debugValue() override;

protected:
    BaseDataType tag() const override { return BaseByte; }
};

class CoreShortScalarSection : public CoreTemplateScalarSection<short> {
public:
    void debugValue() override;

protected:
    BaseDataType tag() const override { return BaseShort; }
};

class CoreIntScalarSection : public CoreTemplateScalarSection<int> {
public:
    void debugValue() override;

protected:
    BaseDataType tag() const override { return BaseInt; }
};

class CoreDoubleScalarSection : public CoreTemplateScalarSection<double> {
public:
    void debugValue() override;

protected:
    BaseDataType tag() const override { return BaseDouble; }
};

// The text counterpart of the template: it takes numbers too, but reads back only as char**, so a
// stored 12 is not available through get(int&).
class CoreStringScalarSection : public ScalarSection {
public:
    void clear() override;
    // Asks for more than the flag: a set text of size 0 counts as no element here, although get
    // still returns true for it.
    unsigned int sequenceSize() override { return set_ && value_.size() ? 1u : 0u; }

    bool set(const char* text) override;
    bool set(unsigned char v) override;
    bool set(short v) override;
    bool set(int v) override;
    bool set(double v) override;
    bool null() override;
    bool get(char** out) override;
    using ScalarSection::get;
    using ScalarSection::getData;
    // Unsets the value without emptying the text, where null does both.
    virtual void del();

    bool getData(unsigned int, CoreCacheDataInfo& info) override;
    bool getData(const SectionIndex&, CoreCacheDataInfo& info) override;
    bool getData(unsigned int, CoreCacheUnionType& value, bool& isSet) override;
    bool getData(const SectionIndex&, CoreCacheUnionType& value, bool& isSet) override;

    bool isPrimitive() const override { return true; }

private:
    UtilNumberConvert::NumberConverter& converter();

    StringScalarValue value_;
    bool set_ = false;
    // Null until a number is stored; holding it by unique_ptr also makes the section non-copyable.
    std::unique_ptr<UtilNumberConvert::NumberConverter> converter_;
};

}  // namespace CacheUtilCore
