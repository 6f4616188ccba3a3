// Value stream writer: family markers, counts and values, as text or raw.
#include "zel/stream/value_stream.h"

#include <cstdint>
#include <cstring>

#include "zel/define/define_table.h"
#include "zel/section/cache_section.h"
#include "zel/stream/number_text.h"

// Writes counts, family markers and values to one stream, as separated text or as raw binary,
// depending on streamMode_. The controller goes through its families, puts a marker before each
// one that has data and hands it to output(); member values go out as runs, with a count in front
// for arrays. A value that is missing is replaced by a default of the same raw width, so that what
// follows stays in step with the counts.
bool KSSteamDataFormat::number(unsigned n) {
  if (stream_ == nullptr) return false;
  if (streamMode_ == RAW) {
    raw(static_cast<std::uint32_t>(n));
  } else {
    *stream_ << n << " \n";
  }
  return true;
}

// The tab sets a marker apart from a count in text; in raw form both are the same 32-bit number,
// told apart by position.
bool KSSteamDataFormat::family_number(unsigned n) {
  if (stream_ == nullptr) return false;
  if (streamMode_ == RAW) {
    raw(static_cast<std::uint32_t>(n));
  } else {
    *stream_ << '\t' << n << " \n";
  }
  return true;
}

// The length goes first and no terminating zero follows: "abc" is 3 and then three bytes. Null and
// empty text both come out as length 0.
void KSSteamDataFormat::rawText(const char* text) {
  const std::uint32_t length = text != nullptr ? static_cast<std::uint32_t>(std::strlen(text)) : 0u;
  raw(length);
  if (length > 0) stream_->write(text, length);
}

void KSSteamDataFormat::outStreamValue(CacheOutputData* node, unsigned position) {
  CacheUtilCore::CacheSection* section = node->section;
  const bool text = streamMode_ != RAW;
  bool set = false;
  switch (node->def->type) {
    case E_TYPE_SHORT: {
      short v = 0;
      // Zeroed again because a failed or unset read may have left something in v.
      if (section == nullptr || !section->getData(position, v, set) || !set) v = 0;
      if (text) {
        *stream_ << v;
      } else {
        raw(static_cast<std::int16_t>(v));
      }
      break;
    }
    case E_TYPE_INT:
    case E_TYPE_ID:
    case E_TYPE_ID_REF:
    case E_TYPE_ARRAYSIZE:
    case E_TYPE_LONG: {
      int v = 0;
      if (section == nullptr || !section->getData(position, v, set) || !set) v = 0;
      if (text) {
        *stream_ << v;
      } else if (node->def->type == E_TYPE_LONG) {
        // The value is read as int but widened, matching the 64-bit zero that outDefaultData
        // writes for this type.
        raw(static_cast<std::int64_t>(v));
      } else {
        raw(static_cast<std::int32_t>(v));
      }
      break;
    }
    case E_TYPE_SINGLE:
    case E_TYPE_FLOAT:
    case E_TYPE_DOUBLE: {
      double v = 0.0;
      if (section == nullptr || !section->getData(position, v, set) || !set) v = 0.0;
      const bool isDouble = node->def->type == E_TYPE_DOUBLE;
      if (text) {
        *stream_ << fzel_precision_double(isDouble ? 7 : 6, v, number_);
      } else if (isDouble) {
        raw(v);
      } else {
        raw(static_cast<float>(v));
      }
      break;
    }
    case E_TYPE_STRING:
    case E_TYPE_KEY:
    case E_TYPE_KEY_REF:
    case E_TYPE_SELECT:
    case E_TYPE_ANY: {
      char* v = nullptr;
      if (section == nullptr || !section->getData(position, &v, set) || !set) v = nullptr;
      if (!text) {
        rawText(v);
      } else if (node->def->type == E_TYPE_ANY) {
        fzel_wrt_pointer(*stream_, v);
      } else {
        stream_->put(' ');
        fzel_wrt_string_quote(*stream_, v);
      }
      break;
    }
    default:
      break;
  }
}

bool KSSteamDataFormat::outDefaultData(DefineTable* def) {
  if (stream_ == nullptr || def == nullptr) return false;
  const bool text = streamMode_ != RAW;
  switch (def->type) {
    case E_TYPE_SHORT:
      if (text) {
        *stream_ << '0';
      } else {
        raw(std::int16_t{0});
      }
      break;
    case E_TYPE_INT:
    case E_TYPE_ID:
    case E_TYPE_ID_REF:
    case E_TYPE_ARRAYSIZE:
    case E_TYPE_SINGLE:
    case E_TYPE_FLOAT:
      if (text) {
        *stream_ << (def->type == E_TYPE_SINGLE || def->type == E_TYPE_FLOAT ? "0.0" : "0");
      } else {
        // One 32-bit zero serves integers and floats alike, as 0.0f has all bits clear.
        raw(std::int32_t{0});
      }
      break;
    case E_TYPE_LONG:
    case E_TYPE_DOUBLE:
      if (text) {
        *stream_ << (def->type == E_TYPE_DOUBLE ? "0.0" : "0");
      } else {
        raw(std::int64_t{0});
      }
      break;
    case E_TYPE_STRING:
    case E_TYPE_KEY:
    case E_TYPE_KEY_REF:
    case E_TYPE_SELECT:
      if (text) {
        *stream_ << " \"\"";
      } else {
        // A zero length, just what rawText writes for null.
        raw(std::uint32_t{0});
      }
      break;
    case E_TYPE_ANY:
      if (text) {
        fzel_wrt_pointer(*stream_, nullptr);
      } else {
        raw(std::uint32_t{0});
      }
      break;
    default:
      break;
  }
  return true;
}

bool KSSteamDataFormat::outDATA(CacheOutputData* node, unsigned first, unsigned stored, unsigned positions, int) {
  if (stream_ == nullptr || node == nullptr) return false;
  // Written before the test for zero positions, so an empty array still shows its count of 0.
  if (node->def->arrayDepth > 0 && node->ownLevels > 0) number(positions);
  if (positions == 0) return true;
  const bool text = streamMode_ != RAW;
  // With first 10, stored 2 and positions 4, the values at 10 and 11 go out, then two defaults.
  // Stored values beyond positions are left out.
  for (unsigned i = 0; i < positions; ++i) {
    if (i < stored) {
      outStreamValue(node, first + i);
    } else {
      outDefaultData(node->def);
    }
    if (text) stream_->put(' ');
  }
  if (text) stream_->put('\n');
  return true;
}

bool KSSteamDataController::beforeStructureArray(CacheOutputData*, unsigned count) {
  KSSteamDataFormat* format = streamFormat();
  return format != nullptr && format->number(count);
}

bool KSSteamDataController::tail() {
  if (format_ == nullptr || format_->getStream() == nullptr) return false;
  format_->getStream()->put('\n');
  return true;
}

bool KSSteamDataController::write() {
  KSSteamDataFormat* format = streamFormat();
  if (format == nullptr || format->getStream() == nullptr) return false;
  bool result = true;
  bool found = false;
  for (OutputTree* family : families_) {
    DefineTable* def = family->data->def;
    // With data, the marker is 1 or 0 by reality and the data follow either way. Without data, a
    // family gets a 0, or nothing at all when its first flag is set.
    if (family->data->hasData != 0) {
      found = true;
      format->family_number(def->reality != 0 ? 1 : 0);
      result = output(family);
      // Stops the remaining families, but the closing newline is still written and the failure
      // returned.
      if (!result) break;
    } else if (!(def->flagCount >= 1 && def->flags[0] != 0)) {
      format->family_number(0);
    }
  }
  // Comes on top of the zeros from the loop: two families without data or flags give three in all.
  if (!found) format->family_number(0);
  tail();
  return result;
}
