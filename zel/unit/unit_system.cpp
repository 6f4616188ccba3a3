// Naming dimensions in the terms of a unit system, and the text of the built-in SI system.
#include "zel/unit/unit_system.h"

#include <cmath>
#include <cstdio>

namespace {

struct BasicUnit {
    const char* name;
    float dimension[9];
};

const BasicUnit basic_unit[9] = {
    {"kg", {1, 0, 0, 0, 0, 0, 0, 0, 0}}, {"m", {0, 1, 0, 0, 0, 0, 0, 0, 0}},   {"s", {0, 0, 1, 0, 0, 0, 0, 0, 0}},
    {"A", {0, 0, 0, 1, 0, 0, 0, 0, 0}},  {"K", {0, 0, 0, 0, 1, 0, 0, 0, 0}},   {"mol", {0, 0, 0, 0, 0, 1, 0, 0, 0}},
    {"cd", {0, 0, 0, 0, 0, 0, 1, 0, 0}}, {"rad", {0, 0, 0, 0, 0, 0, 0, 1, 0}}, {"sr", {0, 0, 0, 0, 0, 0, 0, 0, 1}},
};

// Derived units tried when naming a dimension; the row names are not used (the system's own unit is).
const BasicUnit compo_unit[7] = {
    {"N", {1, 1, -2, 0, 0, 0, 0, 0, 0}},  {"N", {1, 1, -2, 0, 0, 0, 0, 0, 0}}, {"Pa", {1, -1, -2, 0, 0, 0, 0, 0, 0}},
    {"J", {1, 2, -2, 0, 0, 0, 0, 0, 0}},  {"W", {1, 2, -3, 0, 0, 0, 0, 0, 0}}, {"C", {0, 0, 1, 1, 0, 0, 0, 0, 0}},
    {"V", {1, 2, -3, -1, 0, 0, 0, 0, 0}},
};

// Per row and base quantity: 1 the exponent must equal the row's, -1 it may differ by at most 1.0001,
// 0 not considered.
const int compo_cond[7][18] = {
    {1, -1, 1, 0}, {1, 1, -1, 0}, {1, 1, -1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, {0, 0, 1, 1}, {1, 1, 1, 1},
};

const int order_unit[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

bool near_vector(const std::vector<float>& dim, const float* row) {
    if (dim.size() < 9) return false;
    for (int i = 0; i < 9; ++i)
        if (std::fabs(dim[i] - row[i]) >= 1e-4f) return false;
    return true;
}

const char kSiText[] =
    "\\begin{unit_system}{\"SI\"}\n"
    "[kg]\t// mass\n"
    "[m]\t\t// length\n"
    "[s]\t\t// time\n"
    "[A]\t\t// electric current\n"
    "[K]\t\t// thermodynamic temperature\n"
    "[mol]\t// amount of substance\n"
    "[cd]\t// luminous intensity\n"
    "[rad]\t// plane angle\n"
    "[sr]\t// solid angle\n"
    "[Hz]=[1/s]\t// frequency\n"
    "[N]=[kg*m/s^2]\t// force\n"
    "[Pa]=[N/m^2]\t// pressure\n"
    "[J]=[N*m]\t// energy\n"
    "[W]=[J/s]\t// power\n"
    "[C]=[A*s]\t// electric charge\n"
    "[V]=[W/A]\t// voltage\n"
    "[F]=[C/V]\t// electrostatic capacity\n"
    "[ohm]=[V/A]\t// electric resistance\n"
    "[S]=[A/V]\t// conductance\n"
    "[Wb]=[V*s]\t// magnetic flux\n"
    "[T]=[Wb/m^2]\t// magnetic flux density\n"
    "[H]=[Wb/A]\t// inductance\n"
    "[m^2]\t\t// area\n"
    "[m^3]\t\t// volume\n"
    "[kg/m^3]\t// mass density\n"
    "[m/s]\t\t// velocity\n"
    "[m/s^2]\t\t// acceleration\n"
    "[rad/s]\t\t// angular velocity\n"
    "[rad/s^2]\t// angular acceleration\n"
    "[N*m]\t\t// moment of force\n"
    "[N/m]\t\t// surface tension\n"
    "[Pa*s]\t\t// viscosity\n"
    "[m^2/s]\t\t// kinematic viscosity\n"
    "[W/m^2]\t\t// heat flux density, irradiance\n"
    "[J/K]\t\t// heat capacity, entropy\n"
    "[J/kg/K]\t// specific heat capacity\n"
    "[W/m/K]\t\t// thermal conductivity\n"
    "[V/m]\t\t// electric field strength\n"
    "[C/m^2]\t\t// electric flux density\n"
    "[F/m]\t\t// dielectric conctant\n"
    "[A/m^2]\t\t// current density\n"
    "[A/m]\t\t// magnetic field strength\n"
    "[H/m]\t\t// permeability\n"
    "[mol/m^3]\t// molarity\n"
    "[cd/m^2]\t// luminance\n"
    "[1/m]\t\t// wave number\n"
    "\\end{unit_system}\n";

}  // namespace

const char* fusi_si_unit_system_text() { return kSiText; }

int UnitSystemData::equalUnitDim(const float* a, const float* b) {
    if (!a || !b) return 0;
    for (int i = 0; i < 9; ++i)
        if (std::fabs(a[i] - b[i]) >= 1e-4f) return 0;
    return 1;
}

void UnitSystemData::checkBase() {
    if (!baseIndices.empty()) return;
    baseIndices.assign(9, -1);
    for (int i = 0; i < 9; ++i) {
        for (std::size_t u = 0; u < units.size(); ++u) {
            if (near_vector(units[u].dimension, basic_unit[i].dimension)) {
                baseIndices[i] = static_cast<int>(u);
                break;
            }
        }
    }
    compositeIndices.assign(7, -1);
    for (int i = 0; i < 7; ++i) {
        for (std::size_t u = 0; u < units.size(); ++u) {
            if (near_vector(units[u].dimension, compo_unit[i].dimension)) {
                compositeIndices[i] = static_cast<int>(u);
                break;
            }
        }
    }
}

const char* UnitSystemData::getUnitName(const float* dim) {
    checkBase();
    if (const char* composite = getCompositeUnitName(dim)) return composite;
    return getFundamentalUnitName(dim, nullptr, -1);
}

const char* UnitSystemData::getCompositeUnitName(const float* dim) {
    if (!dim || compositeIndices.size() < 7) return nullptr;
    for (int row = 6; row >= 0; --row) {
        if (compositeIndices[row] < 0) continue;
        int n = 0, m = 0, p = -1;
        for (int k = 0; k < 9; ++k) {
            const int cond = compo_cond[row][k];
            if (cond == 0) continue;
            ++n;
            const float diff = std::fabs(dim[k] - compo_unit[row].dimension[k]);
            if (cond == 1) {
                if (p < 0) p = k;
                if (diff < 1e-4f) ++m;
            } else if (diff <= 1.0001f) {
                ++m;
            }
        }
        if (n > 0 && m >= n) {
            float rest[9];
            for (int k = 0; k < 9; ++k) rest[k] = dim[k] - compo_unit[row].dimension[k];
            std::string composite = units[compositeIndices[row]].name;
            return getFundamentalUnitName(rest, composite.c_str(), p);
        }
    }
    return nullptr;
}

const char* UnitSystemData::getFundamentalUnitName(const float* dim, const char* compositeName, int position) {
    nameBuffer_.clear();
    if (!dim) return nameBuffer_.c_str();
    int written = 0;
    for (int j = 0; j < 9; ++j) {
        if (compositeName && j == position) {
            if (written > 0) nameBuffer_ += "*";
            nameBuffer_ += compositeName;
            ++written;
        }
        const int k = order_unit[j];
        const float a = dim[k];
        if (std::fabs(a) < 1e-4f) continue;
        const int index = (k < static_cast<int>(baseIndices.size())) ? baseIndices[k] : -1;
        const std::string name = index >= 0 ? units[index].name : basic_unit[k].name;
        if (written == 0) {
            if (a < 0) nameBuffer_ += "1/";
        } else {
            nameBuffer_ += a >= 0 ? "*" : "/";
        }
        nameBuffer_ += name;
        ++written;
        if (std::fabs(a - 1.0f) >= 1e-4f && std::fabs(a + 1.0f) >= 1e-4f) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "^%g", static_cast<double>(std::fabs(a)));
            nameBuffer_ += buffer;
        }
    }
    return nameBuffer_.c_str();
}
