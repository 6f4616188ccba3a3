// Linked cell lists: stacks and queues of texts, ints and pointers.
#include "zel/reader/kop_stack.h"

#include <cstdlib>
#include <cstring>

namespace {

// The links and the value start out null, so a cell that is linked in before its value is stored
// never holds stray data.
kop_cell* new_cell() {
  auto* cell = static_cast<kop_cell*>(std::malloc(sizeof(kop_cell)));
  if (cell) {
    cell->next = nullptr;
    cell->previous = nullptr;
    cell->value.pointer = nullptr;
  }
  return cell;
}

// The value is a union, so texts may be true only for lists filled by the string pushes; with ints
// or borrowed pointers, free would get something that is not an owned text.
void free_all(kop_cell_list* list, bool texts) {
  kop_cell* cell = list->head;
  while (cell) {
    // The link is read first because the cell is gone after the free below.
    kop_cell* next = cell->next;
    if (texts) std::free(cell->value.text);
    std::free(cell);
    cell = next;
  }
  kop_init_cell(list);
}

// The text is copied before a cell is added, so a failure of either allocation returns -999 with
// the list unchanged.
int push_text(kop_cell_list* list, const char* text, bool at_head) {
  char* copy = kop_strdup(text);
  if (copy == nullptr) return -999;
  kop_cell* cell = at_head ? kop_add_header_cell(list) : kop_add_tail_cell(list);
  if (cell == nullptr) {
    std::free(copy);
    return -999;
  }
  cell->value.text = copy;
  return 0;
}

}  // namespace

void kop_init_cell(kop_cell_list* list) {
  list->head = nullptr;
  list->tail = nullptr;
  list->count = 0;
}

int kop_how_many_cell(const kop_cell_list* list) { return list->count; }

// Pushing 1 and then 2 gives the order 2, 1: head moves to each new cell, while tail is set only
// by the first and stays on 1.
kop_cell* kop_add_header_cell(kop_cell_list* list) {
  kop_cell* cell = new_cell();
  if (cell == nullptr) return nullptr;
  cell->next = list->head;
  list->head = cell;
  if (list->tail == nullptr) list->tail = cell;
  ++list->count;
  return cell;
}

// Adding 1 and then 2 here gives the order 1, 2, so taking from the head returns the oldest first.
kop_cell* kop_add_tail_cell(kop_cell_list* list) {
  kop_cell* cell = new_cell();
  if (cell == nullptr) return nullptr;
  cell->previous = list->tail;
  if (list->tail) list->tail->next = cell;
  list->tail = cell;
  if (list->head == nullptr) list->head = cell;
  ++list->count;
  return cell;
}

// Frees the cell but not a text it holds, so the value must be taken out beforehand. A null result
// means the list is now empty, whether or not a cell was removed.
kop_cell* kop_delete_header_cell(kop_cell_list* list) {
  kop_cell* head = list->head;
  if (head == nullptr) return nullptr;
  list->head = head->next;
  if (list->head) list->head->previous = nullptr;
  // When the last cell goes, tail must be cleared too, or the next add at the tail would write
  // through a freed cell.
  if (list->tail == head) list->tail = nullptr;
  --list->count;
  std::free(head);
  return list->head;
}

// The text must not be null. The size includes the terminator, so "abc" takes 4 bytes.
char* kop_strdup(const char* text) {
  const std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

int kop_push_string_stack(kop_cell_list* list, const char* text) { return push_text(list, text, true); }
int kop_push_string_queue(kop_cell_list* list, const char* text) { return push_text(list, text, false); }

int kop_push_integer_stack(kop_cell_list* list, int value) {
  kop_cell* cell = kop_add_header_cell(list);
  if (cell == nullptr) return -999;
  cell->value.integer = value;
  return 0;
}

int kop_push_integer_queue(kop_cell_list* list, int value) {
  kop_cell* cell = kop_add_tail_cell(list);
  if (cell == nullptr) return -999;
  cell->value.integer = value;
  return 0;
}

int kop_push_pointer_stack(kop_cell_list* list, void* pointer) {
  kop_cell* cell = kop_add_header_cell(list);
  if (cell == nullptr) return -999;
  cell->value.pointer = pointer;
  return 0;
}

char* kop_get_string_stack(const kop_cell_list* list) { return list->head ? list->head->value.text : nullptr; }
// Stacks and queues differ only in the end they add to; both are read at the head.
char* kop_get_string_queue(const kop_cell_list* list) { return kop_get_string_stack(list); }
// An empty list gives 0, just like a stored 0; kop_how_many_cell tells them apart.
int kop_get_integer_stack(const kop_cell_list* list) { return list->head ? list->head->value.integer : 0; }
int kop_get_integer_queue(const kop_cell_list* list) { return kop_get_integer_stack(list); }
void* kop_get_pointer_stack(const kop_cell_list* list) { return list->head ? list->head->value.pointer : nullptr; }

// The text is fetched before its cell is freed; an empty list gives null.
char* kop_pop_string_stack(kop_cell_list* list) {
  char* text = kop_get_string_stack(list);
  kop_delete_header_cell(list);
  return text;
}
char* kop_pop_string_queue(kop_cell_list* list) { return kop_pop_string_stack(list); }

int kop_pop_integer_stack(kop_cell_list* list) {
  const int value = kop_get_integer_stack(list);
  kop_delete_header_cell(list);
  return value;
}
int kop_pop_integer_queue(kop_cell_list* list) { return kop_pop_integer_stack(list); }

void* kop_pop_pointer_stack(kop_cell_list* list) {
  void* pointer = kop_get_pointer_stack(list);
  kop_delete_header_cell(list);
  return pointer;
}

// Texts still in the list are freed, so pointers obtained from kop_get_string_stack become
// invalid; popped texts are unaffected.
void kop_reset_string_stack(kop_cell_list* list) { free_all(list, true); }
void kop_reset_string_queue(kop_cell_list* list) { free_all(list, true); }
void kop_reset_integer_stack(kop_cell_list* list) { free_all(list, false); }
void kop_reset_integer_queue(kop_cell_list* list) { free_all(list, false); }
// Only the cells are freed; what the pointers refer to remains the caller's to release.
void kop_reset_pointer_stack(kop_cell_list* list) { free_all(list, false); }
