// Reusable, growable C text: keeps its storage when set anew or cleared, so that the many short
// texts of a parse do not allocate again and again.
#pragma once

class recycle_string {
 public:
  recycle_string() = default;
  explicit recycle_string(int growth_block) : block(growth_block) {}
  ~recycle_string();
  recycle_string(const recycle_string&) = delete;
  recycle_string& operator=(const recycle_string&) = delete;

  // Copy of text; null changes nothing.
  void set(const char* text);
  // Appends text; null changes nothing.
  void cat(const char* text);
  // The held text; an empty text when nothing was ever stored; never null.
  char* get();
  // Length 0, storage kept.
  void clear();

  char* data = nullptr;  // malloc'd, null until the first store
  int capacity = 0;      // bytes data can hold, terminator included
  int length = 0;        // characters held
  int block = 32;        // smallest growth step; taken as 32 when not positive
  char empty[1] = {'\0'};

 private:
  int growth_block();
  int grown_size(int len);
};
