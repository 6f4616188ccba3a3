// The unit service of one open data file: converts real values between a definition's unit and its use
// unit, answers the reader's questions about units, changes use units (also to those of a named unit
// system), and keeps the file's user unit definitions in step with the unit interpreter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zel/unit/unit_cache_access.h"
#include "zel/unit/unit_interpreter.h"
#include "zel/unit/usys_reader.h"

class DataAttrCache;
class DataAttrContent;
class DataAttrSet;
class DefineTable;

// One user unit definition as the cache manager exchanges it.
struct CacheUnitContent {
    bool flag = false;
    std::string name;
    std::string factor;
    std::string definition;
};

class CacheUnitInterface {
public:
    CacheUnitInterface();
    CacheUnitInterface(UnitCacheAccess* manager, DataAttrCache* attrs);
    ~CacheUnitInterface();
    CacheUnitInterface(const CacheUnitInterface&) = delete;
    CacheUnitInterface& operator=(const CacheUnitInterface&) = delete;

    void checkselfUnit();
    void initializeUnit();
    void clearUnit();
    void debugPrint();

    int convValueByUnit(DefineTable* def, double x, double& out, short direction);
    // False when convValueByUnit(def, ...) hands every value back unchanged.
    bool convertsValues(const DefineTable* def) const;
    int convValueByUnit(const char* unit1, double x, const char* unit2, double& out, short direction);
    void valueChangeON() { valueChange = true; }
    void valueChangeOFF() { valueChange = false; }
    int siValue(const char* unit, double x, double& out);

    float* getUnitDimension(const char* unit);
    int exchangeableUnit(const char* unit, float* dim);
    int getUnitList(const char* unit, std::vector<std::string>& list);
    int existUnit(const char* unit);
    int isBuiltinUnit(const char* unit, std::string* message);
    int tryUnit(const char* factor, const char* definition);
    int enterUnit(const char* name, const char* factor, const char* definition);
    static std::string define_unit(const char* text);
    static std::string data_unit(const char* text);

    int changeDefUnit(DefineTable* def, const char* unit, bool asDefinition);
    int changeAllDefUnit(const char* unit, std::vector<DefineTable*>& defs);

    void parseStartUnit();
    void parseSetSelf(bool ok);
    bool parseEndUnit(std::string& message);
    int getUsedZEL(std::vector<std::string>& names);
    DataAttrSet* unitAttrSet();

    // Unit systems.
    void checkselfUsys();
    void initializeUsys();
    void clearUnitSys();
    int setUnitSysFile(const char* path);
    int readUnitSysFile(std::string& message);
    int getUnitSysList(std::vector<std::string>& names);
    int setUnitSys(const char* name, std::vector<DefineTable*>& defs, std::string& message);
    int calcUnitSysDim(const char* name, std::string& message);

    // The interpreter, made on first use; null when it cannot be had.
    UnitInterpreter* unit();
    // The unit-system reader, made on first use; null when it cannot be had.
    UnitSystemReader* usys();
    bool hasInterpreter() const { return interpreter != nullptr; }
    bool hasSystemReader() const { return systemReader != nullptr; }

    std::string unitSystem = "default";
    bool valueChange = true;
    bool serviceOK = true;
    bool parsing = false;

private:
    // True while the interpreter holds an error that nobody cleared.
    bool errorPending();

    std::unique_ptr<UnitInterpreter> interpreter;
    std::unique_ptr<UnitSystemReader> systemReader;
    UnitCacheAccess* manager = nullptr;
    DataAttrCache* attrs = nullptr;
};

// User unit definitions of the attribute set "unit".
int funit_utl_regist_unit_definitions(DataAttrCache* attrs, CacheUnitInterface* iface, const char* name,
                                      const char* factor, const char* definition);
int funit_utl_set_definition(DataAttrCache* attrs, CacheUnitInterface* iface, CacheUnitContent& unit,
                             bool keepDefinition);
DataAttrContent* funit_utl_find_definition(DataAttrCache* attrs, const char* name);
int funit_utl_get_definitions(DataAttrCache* attrs, std::vector<CacheUnitContent>& list);
int funit_utl_get_definition(DataAttrCache* attrs, const char* name, CacheUnitContent& unit);
int funit_utl_compare_unit_name(const char* name, std::vector<DataAttrContent*>& entries);
int funit_utl_test_unit_definition(CacheUnitInterface* iface, const char* name, const char* factor,
                                   const char* definition);
int funit_utl_test_unit_definition(CacheUnitInterface* iface, const char* name, const char* text);
int funit_utl_set_definitions(DataAttrCache* attrs, CacheUnitInterface* iface, std::vector<CacheUnitContent>& list);
int funit_utl_cmp_definitions(DataAttrCache* attrs, std::vector<CacheUnitContent>& list);
