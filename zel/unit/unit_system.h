// A unit system: named units in text order with their dimensions, and the naming of any dimension in the
// system's terms (base units plus the derived units of force, pressure, energy, power, charge and voltage).
#pragma once

#include <string>
#include <vector>

// One unit line of a system.
struct UnitDefine {
    bool bracket = false;    // the name was written in square brackets
    bool dimensioned = false;  // the dimension vector has been computed
    int line = 0;            // the reader's line count when the unit was defined
    std::string name;        // without enclosing brackets and blanks
    std::vector<std::string> texts;  // name as written, then factor and definition as present
    std::vector<float> dimension;    // empty until computed, then 9 entries
};

class UnitSystemData {
public:
    const char* getUnitName(const float* dim);
    void checkBase();
    const char* getCompositeUnitName(const float* dim);
    const char* getFundamentalUnitName(const float* dim, const char* compositeName, int position);
    static int equalUnitDim(const float* a, const float* b);

    std::vector<int> baseIndices;
    std::vector<int> compositeIndices;
    std::vector<UnitDefine> units;

private:
    std::string nameBuffer_;
};

// The built-in SI system as unit-system text.
const char* fusi_si_unit_system_text();
