// Scalar sections: debug listings and the text section, which formats numbers with the library's
// number converter before storing them.
#include "zel/section/scalar_sections.h"

namespace CacheUtilCore {

// Lists the number scalars on stderr, with a dash for an unset one, and implements the section
// that keeps its value as text. Number setters go through the converter into the text setter, and
// the getData forms end in get, so the set flag alone decides whether a read answers. Changes call
// editing, which marks the section changed and drops its resting mark.
void CoreByteScalarSection::debugValue() {
    if (isSetFlag())
        std::fprintf(stderr, "(%d)\n", static_cast<int>(storedValue()));
    else
        std::fprintf(stderr, "(-)\n");
}

void CoreShortScalarSection::debugValue() {
    if (isSetFlag())
        std::fprintf(stderr, "(%d)\n", static_cast<int>(storedValue()));
    else
        std::fprintf(stderr, "(-)\n");
}

void CoreIntScalarSection::debugValue() {
    if (isSetFlag())
        std::fprintf(stderr, "(%d)\n", storedValue());
    else
        std::fprintf(stderr, "(-)\n");
}

void CoreDoubleScalarSection::debugValue() {
    // %g keeps six significant digits, so 0.123456789 is listed as 0.123457.
    if (isSetFlag())
        std::fprintf(stderr, "(%g)\n", storedValue());
    else
        std::fprintf(stderr, "(-)\n");
}

UtilNumberConvert::NumberConverter& CoreStringScalarSection::converter() {
    // Built when the first number is stored and then kept, so a section given only text never
    // creates one.
    if (!converter_) converter_ = std::make_unique<UtilNumberConvert::NumberConverter>();
    return *converter_;
}

void CoreStringScalarSection::clear() {
    value_.clear();
    set_ = false;
    editing();
    // Must come after editing, which drops the resting mark; in the other order a cleared section
    // would not count as resting.
    markResting();
}

bool CoreStringScalarSection::set(const char* text) {
    value_.set(text);
    set_ = true;
    editing();
    return true;
}

// The cast passes the byte on as an int, so 65 is converted as a number and not as a character.
bool CoreStringScalarSection::set(unsigned char v) { return set(converter().convertString(static_cast<int>(v))); }
bool CoreStringScalarSection::set(short v) { return set(converter().convertString(v)); }
bool CoreStringScalarSection::set(int v) { return set(converter().convertString(v)); }
bool CoreStringScalarSection::set(double v) { return set(converter().convertString(v)); }

bool CoreStringScalarSection::null() {
    value_.clear();
    set_ = false;
    editing();
    return true;
}

bool CoreStringScalarSection::get(char** out) {
    if (set_) value_.get(out);
    return set_;
}

void CoreStringScalarSection::del() {
    // Only the flag goes: the old text stays in value_, but get no longer hands it out.
    set_ = false;
    editing();
}

bool CoreStringScalarSection::getData(unsigned int, CoreCacheDataInfo& info) {
    // The type is filled in even when nothing is set; stringValue is then left as the caller had
    // it.
    info.type = BaseString;
    info.set = get(&info.value.stringValue);
    return info.set;
}

bool CoreStringScalarSection::getData(const SectionIndex&, CoreCacheDataInfo& info) {
    return getData(0u, info);
}

bool CoreStringScalarSection::getData(unsigned int, CoreCacheUnionType& value, bool& isSet) {
    return isSet = get(&value.stringValue);
}

bool CoreStringScalarSection::getData(const SectionIndex&, CoreCacheUnionType& value, bool& isSet) {
    return isSet = get(&value.stringValue);
}

}  // namespace CacheUtilCore
