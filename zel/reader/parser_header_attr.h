// Attribute sets that a parse fills: the six fixed header entries ("header"), the choices of select types
// ("select"), display lists ("show") and user units ("unit"), with the units registered in the open file's
// unit interface.
#pragma once

#include <string>

#include "zel/define/define_set_table.h"
#include "zel/util/data_types.h"

class MasterCacheMaker;

int fzel_parser_content_header_size();
const char* fzel_parser_content_header_name(int i);

class zelParserHeader {
 public:
  explicit zelParserHeader(MasterCacheMaker* maker) : maker_(maker) {}
  int createHeaderInAttr();
  int setInfoDef(E_DATA_TYPE type, const char* name);
  int setInfoEnt(const char* name, const char* value);
  int getInfoEntNum();

 private:
  MasterCacheMaker* maker_;
};

typedef int E_ZEL_PARSE_ATTR_TYPE;

class zelParserAttr {
 public:
  explicit zelParserAttr(MasterCacheMaker* maker) : maker_(maker) {}
  int setShow(const char* key, const char* value, const char* text);
  int setSelect(const char* key, const char* value, const ZEARRY_TEMPLATE_WRAPPER<DZEL_ATTRIBUTE>& choices, void*);
  int inheritAttr(const char* newPath, const char* className);
  int setUnitDef(const char* name, const char* factor, const char* definition, std::string& message);
  int setUnitDef(const char* name, const char* text, std::string& message, bool constant);
  int setUnitDef(const char* unitText, std::string& message);
  int registUnitDef(const char* unitText);
  int setAttr(E_ZEL_PARSE_ATTR_TYPE, const char*, const char*, const char*) { return 0; }

 private:
  // A row of the "unit" set: key, value and, with withFactor, the factor text as its one string.
  void putUnitRow(const char* key, const char* value, const char* factor, bool withFactor);
  // Registers a user unit with the unit interface: 0, or 50 when it is refused.
  int enterUserUnit(const char* name, const char* factor, const char* definition, std::string& message);

  MasterCacheMaker* maker_;
};
