// Text store of a string array section: one entry per element in flat sequence order, each entry
// the store's own copy of a text or null for a null element.
#pragma once

#include <vector>

#include "zel/section/value_store.h"

namespace CacheUtilCore {

class StringArrayValue : public ArrayDataObject {
public:
    StringArrayValue() = default;
    StringArrayValue(const StringArrayValue&) = delete;
    StringArrayValue& operator=(const StringArrayValue&) = delete;
    ~StringArrayValue() override { clear(); }

    void clear() override;
    unsigned size() const override { return static_cast<unsigned>(entries_.size()); }
    bool insert(unsigned pos, unsigned count, bool before) override;
    bool erase(unsigned pos, unsigned count) override;
    virtual void push(const char* text);
    virtual bool set(unsigned i, const char* text, bool extend);
    // The stored pointer itself (no copy); false for a null entry or a position out of range.
    virtual bool get(unsigned i, char** out) const;
    virtual bool transfer(unsigned base, const std::vector<unsigned>& positions, unsigned count);

private:
    std::vector<char*> entries_;
};

}  // namespace CacheUtilCore
