// ZELhandle binary converter. The converter between the text and binary forms is not part of the
// library yet: a record of a binary file cannot be streamed, and the writer says so instead of
// leaving the record unconverted in its buffer file.
#include "zel/api/ks_exception.h"
#include "zel/api/zel_handle.h"

void ZELhandle::prepareConverter() {
  throw KSException(KS_INTERNAL_ERROR, "binary record conversion is not available.");
}

void ZELhandle::convertBuffer() {}

void ZELhandle::dropConverter() { converter = nullptr; }
