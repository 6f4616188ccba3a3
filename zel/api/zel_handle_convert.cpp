// ZELhandle binary converter: records of a binary file written by the streaming writer are
// collected as text in the buffer file and appended to the file in binary form.
#include <string>

#include "zel/api/ks_exception.h"
#include "zel/api/zel_handle.h"
#include "zel/binary/binary_convert.h"

void ZELhandle::prepareConverter() {
  if (converter == nullptr) converter = new BinaryConvert();
  std::string message;
  if (!converter->setupConvert(fileName.c_str(), message)) throw KSException(KS_INTERNAL_ERROR, message);
}

void ZELhandle::convertBuffer() {
  std::string message;
  if (!converter->execConvert(bufferName.c_str(), message)) throw KSException(KS_INTERNAL_ERROR, message);
}

void ZELhandle::dropConverter() {
  delete converter;
  converter = nullptr;
}
