// Helpers of the thin-copy scanner: output switching, common-part detection, memory input.
#include "zel/binary/thincopy_lexer.h"

#include <cstring>

thincopyFlexLexer::thincopyFlexLexer(std::istream* in, std::FILE* outStream)
    : thincpyyFlexLexer(in, nullptr), out(outStream) {}

void thincopyFlexLexer::output() {
  // Nothing more is written once a write failed.
  if (outputEnabled && outputOn && out && !std::ferror(out)) {
    std::fwrite(YYText(), 1, static_cast<std::size_t>(YYLeng()), out);
  }
}

void thincopyFlexLexer::checkOutput() {
  if (!outputEnabled || !out) return;
  if (header) {
    outputOn = true;
    return;
  }
  const int n = recordCounter;
  if (n < recordLimit) return;
  if (n >= 0) {
    outputOn = false;
    return;
  }
  // Before the first record with a negative limit: the common data is left out.
  outputOn = !(dataBlock || dataLine);
}

void thincopyFlexLexer::checkCommon() {
  if (!inRecord) common = true;
}

void thincopyFlexLexer::switch_io(std::istream* in, std::FILE* outStream) {
  thincpyyFlexLexer::switch_streams(in, nullptr);
  out = outStream;
}

void thincopyFlexLexer::reflesh() {
  if (yy_buffer_stack && yy_buffer_stack[yy_buffer_stack_top]) yy_flush_buffer(yy_buffer_stack[yy_buffer_stack_top]);
}

void thincopyFlexLexer::LexerInputInitialize(const char* text) {
  memory_ = text;
  memoryPosition_ = 0;
}

int thincopyFlexLexer::LexerInput(char* buf, int max_size) {
  if (!memory_) return thincpyyFlexLexer::LexerInput(buf, max_size);
  int n = 0;
  while (n < max_size && memory_[memoryPosition_] != '\0') buf[n++] = memory_[memoryPosition_++];
  return n;
}

