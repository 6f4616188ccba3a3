// Two-entry text queue: two buffers whose roles swap instead of copying texts.
#include "zel/reader/text_stack.h"

#include <utility>

UtilYYTextStack::UtilYYTextStack(int growth_block)
    : first(new recycle_string(growth_block)), second(new recycle_string(growth_block)) {}

UtilYYTextStack::~UtilYYTextStack() {
  delete first;
  delete second;
}

void UtilYYTextStack::swap() { std::swap(first, second); }

int UtilYYTextStack::push(const char* text, int cut) {
  recycle_string* slot;
  if (count == 2) {
    swap();  // the dropped older text's slot becomes the newer one
    slot = second;
  } else if (count == 0) {
    slot = first;
    count = 1;
  } else {
    slot = second;
    count = 2;
  }
  slot->set(text);
  if (cut >= 1 && cut <= slot->length) {
    slot->length -= cut;
    slot->data[slot->length] = '\0';
  }
  return count;
}

const char* UtilYYTextStack::front() { return first->get(); }

void UtilYYTextStack::pop() {
  if (count == 2) {
    swap();
    count = 1;
  } else {
    count = 0;
  }
}
