// Value stream: a flat export of the values of one record (or of the data below one path) without
// names, brackets or frame lines: a marker per top-level item, element counts where arrays begin,
// and the values in text-form order; as text (blank-separated, one line per row) or raw (native
// binary values and counts).
#pragma once
#include "zel/stream/cache_output.h"

class KSSteamDataFormat : public CacheOutputFormat {
 public:
  enum Mode { TEXT = 0, RAW = 1 };
  explicit KSSteamDataFormat(int mode) : streamMode_(mode) {}
  ~KSSteamDataFormat() override = default;
  bool outNAME(CacheOutputData*) override { return true; }
  bool outDATA(CacheOutputData* node, unsigned first, unsigned stored, unsigned positions, int separator) override;
  bool outDefaultData(DefineTable* def) override;
  bool outLCBRA(CacheOutputData*, bool) override { return true; }
  bool outRCBRA(CacheOutputData*, bool) override { return true; }
  bool outLABRA(CacheOutputData*, bool) override { return true; }
  bool outRABRA(CacheOutputData*, bool) override { return true; }
  int getIndent(CacheOutputData*, int, bool) override { return 0; }
  virtual bool number(unsigned n);
  virtual bool family_number(unsigned n);

 private:
  template <class T>
  void raw(T value) {
    stream_->write(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void rawText(const char* text);
  void outStreamValue(CacheOutputData* node, unsigned position);
  int streamMode_;
};

class KSSteamDataController : public CacheDataController {
 public:
  KSSteamDataController() = default;
  ~KSSteamDataController() override = default;
  bool tail() override;
  bool write() override;

 protected:
  bool beforeStructureArray(CacheOutputData* node, unsigned count) override;

 private:
  KSSteamDataFormat* streamFormat() { return dynamic_cast<KSSteamDataFormat*>(format_); }
};
