// Variable store of the unit expression language: one unit value per name, plus the watch list of data-file
// values that special symbols refer to and the recalculation list of units derived from such values.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zel/unit/unit_value.h"

struct ParserDatabaseContent {
    std::string name;
    DUSI_VALUE value;
};

struct ParserDatabaseWatch {
    std::string path;               // data path with emptied brackets (a.b[])
    std::vector<unsigned> indices;  // one per bracket pair
    double value = 0.0;             // last value read
};

struct ParserDatabaseRecalc {
    bool active = false;
    std::string name;
    std::string factor;
    std::string definition;
};

// What set() stores besides the flags, the number and the exponents.
enum ParserDatabaseSetOption {
    PDB_SET_VALUE = 0,          // nothing more
    PDB_SET_DEFINITION = 1,     // definition factor part = the value's number
    PDB_SET_USER = 2,           // user factor part = the value's number
    PDB_SET_ALL = 3,            // both factor parts and copies of both texts
};

class intParserDatabase {
public:
    intParserDatabase();
    ~intParserDatabase();
    intParserDatabase(const intParserDatabase&) = delete;
    intParserDatabase& operator=(const intParserDatabase&) = delete;

    int findIndex(const char* name) const;
    int find(const char* name, DUSI_VALUE& value) const;
    DUSI_VALUE* find(const char* name);
    DUSI_VALUE* getData(int index);
    DUSI_VALUE* get(int index) { return getData(index); }
    int getSize() const { return static_cast<int>(names_.size()); }
    const char* getkey(int index) const;
    int set(const char* name, DUSI_VALUE& value, ParserDatabaseSetOption option);
    int set(int index, DUSI_VALUE& value, ParserDatabaseSetOption option);
    int setPrefixUnit(const char* name, const char* base, DUSI_VALUE* baseValue, double prefixFactor,
                      DUSI_VALUE* out);

    int setRecalc(const char* name, double factor, const char* definition);
    int setRecalc(const char* name, const char* factor, const char* definition);
    int delRecalc(const char* name);
    void clearRecalc();
    int sizeRecalc() const { return static_cast<int>(recalcs_.size()); }
    ParserDatabaseRecalc* getReculc(int index);

    void setSpecial(const char* text);
    int getSpecialValue(const char* text, double& value) const;
    ParserDatabaseWatch* getWatch(int index);
    int sizeWatch() const { return static_cast<int>(watches_.size()); }
    int getSpecial(std::vector<std::string>& paths) const;
    void clearSpecial();

private:
    void grow();

    std::vector<std::unique_ptr<ParserDatabaseContent>> contents_;
    std::map<std::string, int> names_;
    std::map<std::string, int> specials_;
    std::vector<ParserDatabaseWatch> watches_;
    std::vector<ParserDatabaseRecalc> recalcs_;
    std::map<std::string, int> recalcNames_;
};
