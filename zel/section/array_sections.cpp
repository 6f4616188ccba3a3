// Array sections: reading by index vector with rigid defaults, transfers after an enclosing level
// grew, the text section and the debug listings.
#include "zel/section/array_sections.h"

#include <cstdio>

#include "zel/structure/number_array_size.h"

namespace CacheUtilCore {

// The type is filled in before the read, so the caller has it even when the read returns false.
bool ArrayValueSection::getData(unsigned int seq, CoreCacheDataInfo& info) {
    info.type = tag();
    return getData(seq, info.value, info.set);
}

bool ArrayValueSection::getData(const SectionIndex& index, CoreCacheDataInfo& info) {
    unsigned seq = 0;
    // Looks the place up without growing the array (extend false) and with fixed sizes honoured
    // (rigid true). A result of 1 means seq is usable and -1 a fixed-size place that holds
    // nothing; others, such as 0 for a section with no sizes, end in false.
    const int r = indexToSequence(index, seq, false, true);
    if (r == -1) {
        // A place inside a fixed size that holds nothing is there but unset: no value is read.
        info.type = tag();
        setDefault(info.value);
        info.set = false;
        return true;
    }
    if (r != 1) return false;
    info.type = tag();
    return getData(seq, info.value, info.set);
}

// A false result only says that this short way found no element: getData then takes the full walk,
// which can still report an unset place inside a fixed size.
bool ArrayValueSection::getRowElement(unsigned int idx, CoreCacheUnionType& value, bool& isSet) {
    unsigned seq = 0;
    NumberArraySize* sizes = getArraySize();
    return sizes && sizes->firstLevelPlace(idx, seq) && getData(seq, value, isSet);
}

bool ArrayValueSection::getData(const SectionIndex& index, CoreCacheUnionType& value, bool& isSet) {
    // An element of a one-level array, the most read, is at its own index: no walk of the levels.
    if (index.size() == 1 && getRowElement(index[0], value, isSet)) return true;
    unsigned seq = 0;
    const int r = indexToSequence(index, seq, false, true);
    if (r == -1) {
        setDefault(value);
        isSet = false;
        return true;
    }
    if (r != 1) return false;
    return getData(seq, value, isSet);
}

template <class T>
bool CoreTemplateArraySection<T>::transfer(int level, unsigned int start, const SectionIndex& positions,
                                           unsigned int newCount) {
    // At a level above 0 of a part array only the sizes take the new positions, and values and
    // flags are not touched here. In the other cases both lists are spread, the flags only after
    // the values succeeded.
    if (level > 0 && isPartArray()) {
        NumberArraySize* nas = getArraySize();
        return nas ? nas->transferIndex(start, positions, newCount) : false;
    }
    return transferValuesAndFlags(values_, flags_, start, positions, newCount);
}

// The format goes straight to fprintf, so its one conversion must suit T, as %d does for int and
// %g for double.
template <class T>
void CoreTemplateArraySection<T>::printValues(const char* format) {
    for (unsigned i = 0; i < values_.size(); ++i) {
        T v{};
        bool isSet = false;
        if (get(i, v, &isSet) && isSet)
            std::fprintf(stderr, format, v);
        else
            std::fprintf(stderr, "(-)");
    }
    std::fprintf(stderr, "\n");
}

// The bodies of transfer and printValues stand in this source file, so a section of another
// element type needs its own instantiation here to link.
template class CoreTemplateArraySection<unsigned char>;
template class CoreTemplateArraySection<short>;
template class CoreTemplateArraySection<int>;
template class CoreTemplateArraySection<double>;

void CoreIntArraySection::debugValue() { printValues("(%d)"); }
void CoreDoubleArraySection::debugValue() { printValues("(%g)"); }

// Made when the first number is stored as text and then reused, so a section that takes only texts
// never allocates one.
UtilNumberConvert::NumberConverter& CoreStringArraySection::converter() {
    if (!converter_) converter_ = std::make_unique<UtilNumberConvert::NumberConverter>();
    return *converter_;
}

// The text goes in first: if the list refuses it, the flag and the change mark stay as they were.
bool CoreStringArraySection::set(unsigned int seq, const char* text, bool extend) {
    if (!values_.set(seq, text, extend)) return false;
    editing();
    return flags_.set(seq, 1, extend);
}

bool CoreStringArraySection::set(unsigned int seq, unsigned char v, bool extend) {
    return set(seq, converter().convertString(static_cast<int>(v)), extend);
}
bool CoreStringArraySection::set(unsigned int seq, short v, bool extend) {
    return set(seq, converter().convertString(v), extend);
}
bool CoreStringArraySection::set(unsigned int seq, int v, bool extend) {
    return set(seq, converter().convertString(v), extend);
}
bool CoreStringArraySection::set(unsigned int seq, double v, bool extend) {
    return set(seq, converter().convertString(v), extend);
}

// Unlike del, this overwrites the stored text with a null entry as well as lowering the flag.
bool CoreStringArraySection::null(unsigned int seq, bool extend) {
    if (!values_.set(seq, nullptr, extend)) return false;
    editing();
    return flags_.set(seq, 0, extend);
}

// The flag decides. For an unset element *out is not written, and the result only tells whether
// seq lies in the array: with a sequence size of 5, an unset position 3 gives true and an unset
// position 5 gives false. Callers must look at isSet before using the text.
bool CoreStringArraySection::get(unsigned int seq, char** out, bool* isSet) {
    const bool s = flags_.isSet(seq);
    if (isSet) *isSet = s;
    if (s) return values_.get(seq, out);
    return seq < sequenceSize();
}

void CoreStringArraySection::push(const char* text) {
    values_.push(text);
    flags_.push(1);
    editing();
}

// The text stays stored, but get looks at the flag first and no longer hands it out.
bool CoreStringArraySection::del(unsigned int seq) {
    flags_.set(seq, 0, true);
    editing();
    return true;
}

// An insertion point beyond the end of the text list first fills the gap with null entries, as
// the numeric sections do, so the texts stay aligned with the rows that reach them.
bool CoreStringArraySection::insert(int level, unsigned int start, unsigned int count, bool before) {
    bool result = true;
    // True means the insertion was at an outer level and is finished, with its outcome in result;
    // the texts are then not touched here.
    if (insertMultiArrayPreprocess(level, start, count, before, result)) return result;
    if (count == 0) return true;
    // With 3 texts, start 5 and count 2, the gap is 2: two entries go in at 3, then two at 5,
    // which makes 7.
    if (before && start > values_.size()) {
        const unsigned gap = start - values_.size();
        if (!values_.insert(values_.size(), gap, true)) return false;
        if (!values_.insert(start, count, true)) return false;
        editing();
        return flags_.insert(start, count, true);
    }
    if (!values_.insert(start, count, before)) return false;
    editing();
    return flags_.insert(start, count, before);
}

bool CoreStringArraySection::erase(int level, unsigned int start, unsigned int count) {
    if (!eraseMultiArrayPreprocess(level, start, count, true)) return false;
    // Must come before the erasure below, which fails for a start past the last text: outer rows
    // that held no elements leave a count of 0, and that is a success.
    if (count == 0) return true;
    if (!eraseValuesAndFlags(values_, flags_, start, count)) return false;
    editing();
    return true;
}

bool CoreStringArraySection::transfer(int level, unsigned int start, const SectionIndex& positions,
                                      unsigned int newCount) {
    if (level > 0 && isPartArray()) {
        NumberArraySize* nas = getArraySize();
        return nas ? nas->transferIndex(start, positions, newCount) : false;
    }
    return transferValuesAndFlags(values_, flags_, start, positions, newCount);
}

void CoreStringArraySection::clear() {
    if (values_.size() != 0 || flags_.size() != 0 || !atReset()) {
        values_.clear();
        flags_.clear();
        resetArraySection();
    }
    editing();
    markResting();
}

void CoreStringArraySection::debugValue() {
    for (unsigned i = 0; i < values_.size(); ++i) {
        char* t = nullptr;
        bool isSet = false;
        // set and push raise the flag without looking at the pointer, so a set element may hold a
        // null text, which %s must not be given.
        if (get(i, &t, &isSet) && isSet && t)
            std::fprintf(stderr, "('%s')", t);
        else
            std::fprintf(stderr, "(-)");
    }
    std::fprintf(stderr, "\n");
}

}  // namespace CacheUtilCore
