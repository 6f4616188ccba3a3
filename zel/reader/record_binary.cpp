// Hand-over of the binary part of a file and of finished steps of a conversion. Both belong to the binary
// form's reader and the converter's record strategy; until those are part of the library a file with a
// binary part cannot be read and a conversion read reports failure at its first step.
#include "zel/reader/zel_parser_class.h"

int zelParserClass::readContinuous() {
  if (strategy == nullptr) return 0;
  return 1;
}

int zelParserClass::readBinary() {
  return -1;
}
