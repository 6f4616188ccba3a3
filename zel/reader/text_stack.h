// Two-entry text queue of the text-form lexer: keeps the texts of the last two tokens of a kind so that the
// grammar can look one token ahead without losing the text that a reduction takes. A reader always gets the
// older text; a third store before a take drops the oldest.
#pragma once

#include "zel/util/recycle_string.h"

class UtilYYTextStack {
 public:
  explicit UtilYYTextStack(int growth_block = 32);
  ~UtilYYTextStack();
  UtilYYTextStack(const UtilYYTextStack&) = delete;
  UtilYYTextStack& operator=(const UtilYYTextStack&) = delete;

  // Stores text (null keeps the slot's old content), then cuts its last `cut` characters when
  // 1 <= cut <= length. Returns the count after the store.
  int push(const char* text, int cut);
  // The older text's characters; never null.
  const char* front();
  // Drops the older text.
  void pop();
  // True when the store dropped a text (the queue was full).
  bool full() const { return count == 2; }

  short count = 0;
  recycle_string* first;   // older
  recycle_string* second;  // newer

 private:
  void swap();
};
