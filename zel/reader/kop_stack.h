// Small linked cell lists used as stacks (add and take at the head) or queues (add at the tail, take at the
// head), holding owned texts, ints or borrowed pointers. Cells are malloc'd; a failed allocation leaves the
// list as it was.
#pragma once

struct kop_cell {
  kop_cell* next;      // towards the tail
  kop_cell* previous;  // towards the head; set only for cells added at the tail
  union {
    char* text;
    int integer;
    void* pointer;
  } value;
};

struct kop_cell_list {
  kop_cell* head;
  kop_cell* tail;
  int count;
};

void kop_init_cell(kop_cell_list* list);
int kop_how_many_cell(const kop_cell_list* list);
kop_cell* kop_add_header_cell(kop_cell_list* list);
kop_cell* kop_add_tail_cell(kop_cell_list* list);
kop_cell* kop_delete_header_cell(kop_cell_list* list);
char* kop_strdup(const char* text);

int kop_push_string_stack(kop_cell_list* list, const char* text);
int kop_push_string_queue(kop_cell_list* list, const char* text);
int kop_push_integer_stack(kop_cell_list* list, int value);
int kop_push_integer_queue(kop_cell_list* list, int value);
int kop_push_pointer_stack(kop_cell_list* list, void* pointer);

char* kop_get_string_stack(const kop_cell_list* list);
char* kop_get_string_queue(const kop_cell_list* list);
int kop_get_integer_stack(const kop_cell_list* list);
int kop_get_integer_queue(const kop_cell_list* list);
void* kop_get_pointer_stack(const kop_cell_list* list);

// The text's ownership passes to the caller (free it).
char* kop_pop_string_stack(kop_cell_list* list);
char* kop_pop_string_queue(kop_cell_list* list);
int kop_pop_integer_stack(kop_cell_list* list);
int kop_pop_integer_queue(kop_cell_list* list);
void* kop_pop_pointer_stack(kop_cell_list* list);

void kop_reset_string_stack(kop_cell_list* list);
void kop_reset_string_queue(kop_cell_list* list);
void kop_reset_integer_stack(kop_cell_list* list);
void kop_reset_integer_queue(kop_cell_list* list);
void kop_reset_pointer_stack(kop_cell_list* list);
