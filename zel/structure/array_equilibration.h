// Makes a ragged multi-level array section rectangular: per own level the longest row of the
// instance becomes every row's length, the level sizes are rewritten and the values move to their
// positions in the rectangular box; new positions stay unset.
#pragma once

#include <vector>

namespace CacheUtilCore {

class CacheSection;
class NumberArraySize;

struct UtilLevelEquilibration {
    unsigned max = 0;
    unsigned min = 4294967295u;
    unsigned stride = 0;
    unsigned offset = 0;
    std::vector<unsigned> ends;
};

class UtilArrayEquilibration {
public:
    UtilArrayEquilibration() = default;

    bool setup(CacheSection* section, const std::vector<unsigned>* prefix);
    bool operation();
    bool operationSequence(const std::vector<unsigned>* prefix);
    int padGrownLastRow();
    int createLevel();
    bool createEachLevel(int level, unsigned& start, unsigned& end);
    int operationIndex();
    bool equilibriumIndex();
    bool equilibriumLevel(unsigned depth, unsigned first, unsigned count, unsigned base);
    bool setTransform(unsigned first, unsigned count, unsigned base);
    bool equilibriumData();
    bool convertIndex();
    bool convertData();
    unsigned getTerminalSize(unsigned level, unsigned count);

private:
    unsigned firstOwnLevel_ = 0;
    unsigned instanceCount_ = 0;
    CacheSection* section_ = nullptr;
    const std::vector<unsigned>* grown_ = nullptr;  // the index of the store that grew the array
    NumberArraySize* sizes_ = nullptr;
    unsigned instance_ = 0;
    std::vector<UtilLevelEquilibration> levels_;
    std::vector<unsigned> transform_;
};

}  // namespace CacheUtilCore
