// Text store of a string array section: one entry per element in flat sequence order, each entry
// the store's own copy of a text or null for a null element. The copies of texts given to empty
// entries are laid side by side in blocks that a clear empties at once, so that a record of texts
// read in costs no allocation per text; a text given over another has its own allocation.
#pragma once

#include <cstddef>
#include <memory>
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
    // The copy of text an entry holds: in the blocks for an entry that held none (while the
    // blocks hold more live text than dropped), else an allocation of its own.
    char* copyText(const char* text, bool fresh);
    // Lets go of an entry's text: an allocation of its own is freed, a copy in the blocks counted
    // as dropped until the next clear.
    void release(char* text);
    bool inBlocks(const char* text) const;

    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };
    std::vector<char*> entries_;
    std::vector<Block> blocks_;   // the last one is filled from used_ on
    std::size_t used_ = 0;        // bytes taken in the last block
    std::size_t laid_ = 0;        // bytes laid in the blocks since the clear
    std::size_t dropped_ = 0;     // of those, bytes of texts let go
};

}  // namespace CacheUtilCore
