// Geometry questions over an array section's level list, independent of the element type: level
// walks from index vector to flat position, level size lists, range checks, stepping an index
// vector to the next element, and the iterator over all index vectors of a section.
#pragma once

#include <vector>

#include "zel/structure/array_size_model.h"

class StructureCacheOperation;

namespace CacheUtilCore {

class CacheSection;
class NumberArraySize;
class StructureCacheComponent;

class NumberArrayTool {
public:
    using Index = std::vector<unsigned>;

    static int indexToSequenceAtLevelOptional(NumberArraySize* nas, AbstractCacheArraySize* level, unsigned index,
                                              unsigned& seq, unsigned& start, unsigned& end, bool grow);
    static bool indexToSequenceOptional(NumberArraySize* nas, const Index& index, unsigned& seq, bool grow,
                                        bool skipLast);
    static int indexToSequenceAtLevelInsertLast(NumberArraySize* nas, AbstractCacheArraySize* level, unsigned index,
                                                unsigned& seq, unsigned& start, unsigned& end, bool grow,
                                                bool atEnd);
    static bool indexToSequenceInsert(NumberArraySize* nas, const Index& index, unsigned& seq, bool grow,
                                      bool atEnd);
    static int indexToSequenceRange(NumberArraySize* nas, unsigned unused, const Index* index, unsigned& first,
                                    unsigned& last);
    static bool nextSequenceRange(NumberArraySize* nas, unsigned level, unsigned& first, unsigned& last);
};

class SectionTool {
public:
    using Index = std::vector<unsigned>;

    // The row sizes that stepping found along one index path, kept by a caller that steps through
    // every element of a section that does not change meanwhile (the text writer): while the step
    // stays in the same row, the sizes are taken from here instead of walked again.
    struct RowSizes {
        Index prefix;  // the index entries before the last one, when the sizes were walked
        Index sizes;
        bool valid = false;
    };

    static int indexToSequenceMax(CacheSection& section, const Index& index, unsigned& seq, Index* rowSizes);
    static bool getArraySizeList(CacheSection& section, Index& sizes, bool all);
    static int getRowSizeIndex(CacheSection& section, const Index& index, unsigned& rowSize);
    static int positiveSize(CacheSection* section, const Index* index);
    static int indexToLastSequenceSize(CacheSection& section, const Index& index, unsigned& seq,
                                       unsigned& rowLength, unsigned* fixedSize);
    static bool checkIndexRange(CacheSection& section, const Index& index);
    static bool getNextIndex(CacheSection& section, Index& index, bool check, unsigned short* carries);
    static bool getLastSequenceSize(CacheSection& section, Index& index, unsigned& seq, unsigned& left,
                                    unsigned& rowLength, unsigned* fixedSize);
    static bool getLastSequenceNextIndex(CacheSection& section, Index& index, unsigned rowEnd);
    // The same move of the index, for a caller that does not look at the result: the index that it
    // reaches is not checked against the stored sizes.
    static void advanceLastSequenceIndex(CacheSection& section, Index& index, unsigned rowEnd, RowSizes* rows);
    static unsigned getTopArraySize(CacheSection& section);
    // Gives array level `level` of the component's sections a fixed size, or the size held by the
    // pointer component's section of the same slot; every slot for a negative slot.
    static bool setInitialFixArraySize(StructureCacheComponent* component, unsigned level, unsigned size,
                                       StructureCacheComponent* pointer, int slot, bool unused);
};

// Iterates over every index vector of a section, innermost entry fastest. IsDone() is true while
// an item is available.
class SectionIndexIterator {
public:
    explicit SectionIndexIterator(CacheSection* section);
    SectionIndexIterator(CacheSection* section, int level);
    virtual void initialize();
    virtual ~SectionIndexIterator() = default;
    virtual void First();
    virtual bool IsDone();
    virtual void CurrentItem(std::vector<unsigned>& out);
    virtual void Next();

private:
    unsigned top_ = 0;
    unsigned rowBound_ = 0;
    std::vector<unsigned> current_;
    std::vector<unsigned> walk_;
    CacheSection* section_;
};

}  // namespace CacheUtilCore

// The section of definition id: slot 1 (current record) when flag is non-zero, else slot 0.
bool futl_get_asize_value(unsigned flag, int id, StructureCacheOperation* operation,
                          CacheUtilCore::CacheSection** out);
bool futl_normalize_uint_vector(const std::vector<unsigned>& in, std::vector<unsigned>& out, bool cut);
int futl_index_to_sequence_max(const std::vector<unsigned>& index, CacheUtilCore::CacheSection* section,
                               unsigned& seq, std::vector<unsigned>* rowSizes);
bool futl_index_max(CacheUtilCore::CacheSection* section, std::vector<unsigned>& sizes);
bool futl_get_next_index(CacheUtilCore::CacheSection* section, std::vector<unsigned>& index,
                         const std::vector<unsigned>& limit, unsigned& carries);
