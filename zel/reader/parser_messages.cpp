// Diagnostics of the parser: each message with the current file name, the line and the text near the error
// in front, the fixed data-error messages, and the check that a value fits the type of its definition.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zel/reader/zel_parser_class.h"

namespace {

// Whether the lexer's line n, met with no token text (the end of the file, or a NUL byte), has been
// counted past a line break that ends the file: only past the file's last line break (a NUL byte
// before it is text on its line), and only when the file's last byte is one.
bool countedPastLastBreak(const char* path, int n) {
  std::FILE* in = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (in == nullptr) return true;
  long breaks = 0;
  int last = '\n';
  for (int c; (c = std::fgetc(in)) != EOF; last = c) breaks += c == '\n';
  std::fclose(in);
  return n > breaks && last == '\n';
}

}  // namespace

int zelParserClass::whereLine() const {
  const int n = lexer ? lexer->get_line_no() : 0;
  if (n <= 0) return n;
  const char* t = lexer->getText();
  const bool noText = t == nullptr || t[0] == '\0';
  // A newline token has already been counted; at the end of a file only when a line break ends it.
  const bool counted = noText ? countedPastLastBreak(lexer->get_curfile(), n) : t[0] == '\n';
  return counted ? n - 1 : n;
}

void zelParserClass::yyyywhere() {
  const char* t = lexer ? lexer->getText() : nullptr;
  const bool noText = t == nullptr || t[0] == '\0';
  bool wrote = false;
  if (lexer != nullptr && lexer->get_line_no() > 0) {
    const int line = whereLine();
    char number[32];
    std::snprintf(number, sizeof number, "line %d", line);
    diagText.cat(number);
    wrote = true;
  }
  if (!noText) {
    // The whole token up to its line's end: a number cut short would read as another number. Only a
    // token longer than any number is cut, and the cut is marked.
    constexpr int kLongest = 64;
    int count = 0;
    while (count < kLongest && t[count] != '\0' && t[count] != '\n') ++count;
    // A cut falls between characters, not inside one of several UTF-8 bytes.
    if (count == kLongest) {
      while (count > 0 && (static_cast<unsigned char>(t[count]) & 0xC0) == 0x80) --count;
    }
    if (count > 0) {
      if (wrote) diagText.cat(" ");
      diagText.cat("near \"");
      // A control byte would not show in the message: it is named by its code.
      std::string near;
      for (int i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c < 0x20 || c == 0x7f) {
          char code[8];
          std::snprintf(code, sizeof code, "\\x%02x", c);
          near += code;
        } else {
          near += static_cast<char>(c);
        }
      }
      diagText.cat(near.c_str());
      if (t[count] != '\0' && t[count] != '\n') diagText.cat("...");
      diagText.cat("\"");
      wrote = true;
    }
  }
  if (wrote) diagText.cat(": ");
}

namespace {

void cat_number_and_file(recycle_string& text, int number, const char* file) {
  char head[48];
  std::snprintf(head, sizeof head, "[error %d] ", number);
  text.set(head);
  if (file) {
    text.cat(file);
    text.cat(":");
  }
}

}  // namespace

bool zelParserClass::followsLastError(int line) {
  const char* file = lexer ? lexer->get_curfile() : nullptr;
  const std::string name = file != nullptr ? file : "";
  const bool follows = diagCount > 0 && line == lastErrorLine && name == lastErrorFile;
  lastErrorFile = name;
  lastErrorLine = line;
  return follows;
}

void zelParserClass::yyyyerror(const char* text) {
  // A syntax error right after another error on its line is that error's consequence.
  if (followsLastError(whereLine()) && text != nullptr && std::strcmp(text, "parse error") == 0) return;
  // A data item whose colon is followed by the end of its section or a ";" has no value.
  const char* token = lexer ? lexer->getText() : nullptr;
  if (valueAwaited && listDepth == 0 && text != nullptr && std::strcmp(text, "parse error") == 0 && token != nullptr &&
      (std::strncmp(token, "\\end{", 5) == 0 || std::strcmp(token, ";") == 0)) {
    refuseMissingValue();
    return;
  }
  ++diagCount;
  cat_number_and_file(diagText, diagCount, lexer ? lexer->get_curfile() : nullptr);
  yyyywhere();
  if (text) diagText.cat(text);
  diagText.cat(".\n");
  error_mem_add(diagText.get());
}

void zelParserClass::yyyyAddError(const char* text) {
  followsLastError(lexer ? lexer->get_line_no() : 0);
  ++diagCount;
  if (text == nullptr) return;
  cat_number_and_file(diagText, diagCount, lexer ? lexer->get_curfile() : nullptr);
  diagText.cat(text);
  diagText.cat(".\n");
  error_mem_add(diagText.get());
}

void zelParserClass::yyyywarning(const char* text) {
  diagText.set("[warning] ");
  yyyywhere();
  if (text) diagText.cat(text);
  diagText.cat(".\n");
  warn_mem_add(diagText.get());
}

void zelParserClass::error_print(int code, const char* name, const char* data, int) {
  const char* file = lexer && lexer->get_curfile() ? lexer->get_curfile() : "";
  if (name == nullptr) name = "";
  if (data == nullptr) data = "";
  const int line = lexer ? lexer->get_line_no() : 0;
  std::vector<char> text(std::strlen(name) + std::strlen(data) + std::strlen(file) + 256);
  switch (code) {
    case 1000:
      std::snprintf(text.data(), text.size(), "%s:line %d near %s :Brackets are illegal, definition[%s].\n", file,
                    line, data, name);
      break;
    case 1100:
      std::snprintf(text.data(), text.size(), "%s:line %d near %s :Data error, definition[%s].\n", file, line, data,
                    name);
      break;
    case 2001:
      std::snprintf(text.data(), text.size(), "%s:line %d:Type mismatch, definition[%s] data[%s].\n", file, line,
                    name, data);
      break;
    case 3001:
      std::snprintf(text.data(), text.size(), "%s:line %d:Data overflow, definition[%s] data[%s].\n", file, line,
                    name, data);
      break;
    case 4001:
      std::snprintf(text.data(), text.size(),
                    "%s:line %d:class declaration can not have any values, definition[%s] data[%s].\n", file, line,
                    name, data);
      break;
    case 9001:
      std::snprintf(text.data(), text.size(), "%s:line %d:Data not find, name[%s] data[%s].\n", file, line, name,
                    data);
      break;
    case 9003:
      std::snprintf(text.data(), text.size(), "%s:line %d:Data not access, name[%s] data[%s].\n", file, line, name,
                    data);
      break;
    case 9999:
      std::snprintf(text.data(), text.size(), "%s:line %d:DB system error, name[%s] data[%s].\n", file, line, name,
                    data);
      break;
    default:
      std::snprintf(text.data(), text.size(), "Errror. %s line %d\n", file, line);
      break;
  }
  error_mem_add(text.data());
}

int zelParserClass::error_eval_entity(const char* name, E_DATA_TYPE type, const char* data, int valueKind, int line) {
  if (valueKind < 0) return 0;
  enum { None, Integer, Real, Text } group = None;
  switch (static_cast<int>(type)) {
    case 2: case 3: case 4: case 10: case 11: case 15: group = Integer; break;
    case 5: case 6: case 7: group = Real; break;
    case 8: case 9: case 12: case 13: case 14: group = Text; break;
    case 21: return -1;
    default: break;
  }
  const bool number = valueKind == 1 || valueKind == 10;
  if ((number && group == Text) || (valueKind == 100 && (group == Integer || group == Real))) {
    error_print(2001, name, data, line);
    return -1;
  }
  return 0;
}
