// Text channels of the lexer, the two-entry text queue, the linked cell lists and the diagnostics list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "zel/reader/kop_stack.h"
#include "zel/reader/parser_error.h"
#include "zel/reader/text_stack.h"
#include "zel/reader/zel_lexer.h"

// Checks the edges of the small stores that hold names, strings, list cells and diagnostics: what
// a full or empty queue hands out, how much a cut leaves, and when counted errors turn into the
// status -1. The objects are local to their tests, so no state passes between them. Within a test
// the order of calls matters, since later checks build on what earlier pushes, pops and cuts left
// behind.
TEST(LexerChannels, NameQueueOverAndUnderrun) {
  zelFlexLexer lexer;
  testing::internal::CaptureStdout();
  lexer.putname("a", 0);
  lexer.putname("b", 0);
  lexer.putname("c", 0);
  const std::string first = lexer.getname();
  const std::string second = lexer.getname();
  const std::string third = lexer.getname();
  // The third put finds two names waiting and drops "a"; the third get finds none, reports it and
  // hands out "c" again.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Lexer:NAME STACK is OVER.Lexer:NAME STACK is ZERO.");
  EXPECT_EQ(first, "b");
  EXPECT_EQ(second, "c");
  EXPECT_EQ(third, "c");
}

TEST(LexerChannels, CutsAndStringBuffer) {
  zelFlexLexer lexer;
  lexer.putname("ab[", 1);
  EXPECT_STREQ(lexer.getname(), "ab");
  // A cut longer than the text, here 5 of 2 characters, leaves the text whole.
  lexer.putname("ab", 5);
  EXPECT_STREQ(lexer.getname(), "ab");
  lexer.putAnother("n+1]", 1);
  EXPECT_STREQ(lexer.getAnother(), "n+1");
  // A null text cuts the one already held: "n+1" loses one more character.
  lexer.putAnother(nullptr, 1);
  EXPECT_STREQ(lexer.getAnother(), "n+");

  EXPECT_STREQ(lexer.getstring(), "");
  std::istringstream in("\\begin{def} 'abc'");
  zelFlexLexer reader(&in);
  reader.yylex();
  EXPECT_EQ(reader.yylex(), zeltok::STRING);
  reader.cutstring(3);  // equal to the length: unchanged
  EXPECT_STREQ(reader.getstring(), "abc");
  // The argument is the length to keep, not the number of characters to drop as in putname.
  reader.cutstring(1);
  EXPECT_STREQ(reader.getstring(), "a");
  reader.cutstring(0);
  EXPECT_EQ(reader.sizestring(), 0);
}

TEST(LexerChannels, TextQueueKeepsTheTwoNewest) {
  UtilYYTextStack stack;
  EXPECT_EQ(stack.push("x", 0), 1);
  EXPECT_EQ(stack.push("y", 0), 2);
  EXPECT_EQ(stack.push("z", 0), 2);
  EXPECT_STREQ(stack.front(), "y");
  stack.pop();
  EXPECT_STREQ(stack.front(), "z");
  stack.pop();
  EXPECT_EQ(stack.count, 0);
}

TEST(KopCells, StacksAndQueues) {
  kop_cell_list list;
  kop_init_cell(&list);
  kop_push_string_queue(&list, "a");
  kop_push_string_queue(&list, "b");
  // The popped string belongs to the caller, who must free it.
  char* t = kop_pop_string_queue(&list);
  EXPECT_STREQ(t, "a");
  std::free(t);
  kop_reset_string_queue(&list);
  EXPECT_EQ(kop_how_many_cell(&list), 0);

  kop_push_string_stack(&list, "a");
  kop_push_string_stack(&list, "b");
  EXPECT_STREQ(kop_get_string_stack(&list), "b");
  t = kop_pop_string_stack(&list);
  EXPECT_STREQ(t, "b");
  std::free(t);
  kop_reset_string_stack(&list);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);

  // An empty stack also gives 0, so the value alone cannot tell it from a stored 0.
  EXPECT_EQ(kop_pop_integer_stack(&list), 0);
  EXPECT_EQ(kop_how_many_cell(&list), 0);
  kop_push_integer_queue(&list, 1);
  kop_push_integer_queue(&list, 2);
  EXPECT_EQ(list.tail->previous, list.head);
  EXPECT_EQ(kop_pop_integer_queue(&list), 1);
  EXPECT_EQ(list.head, list.tail);
  EXPECT_EQ(kop_pop_integer_queue(&list), 2);
  EXPECT_EQ(list.tail, nullptr);
  int x = 0;
  // The cell points to a local variable, so the reset must drop the cell without freeing its
  // target.
  kop_push_pointer_stack(&list, &x);
  EXPECT_EQ(kop_get_pointer_stack(&list), &x);
  kop_reset_pointer_stack(&list);
  EXPECT_EQ(kop_delete_header_cell(&list), nullptr);
}

TEST(ParserErrors, CountsStatusAndJoinedText) {
  ParserErrorCache errors;
  EXPECT_EQ(errors.lastError(), 0);
  // Code 4 is counted and code 50 is not: nineteen plus one give status 19.
  for (int i = 0; i < 19; ++i) errors.setError(4, "e\n");
  errors.setError(50, "w\n");
  EXPECT_EQ(errors.status(), 19);
  EXPECT_EQ(errors.lastError(), 50);
  errors.setError(7, "e\n");
  EXPECT_EQ(errors.status(), -1);  // the twentieth counted error reaches the limit

  ParserErrorCache fatal;
  fatal.setError(50, "w\n");
  EXPECT_EQ(fatal.status(), 0);
  for (int code : {2, 100, 101, -1}) {
    ParserErrorCache one;
    one.setError(code, "x");
    EXPECT_EQ(one.status(), -1) << code;
  }

  ParserErrorCache two(5);
  two.setError(4, "a\n");
  two.setError(50, "b\n");
  EXPECT_STREQ(two.getMessage(""), "a\nb\n");
  // The separator follows the last message too, and null acts like an empty one.
  EXPECT_STREQ(two.getMessage("|"), "a\n|b\n|");
  EXPECT_STREQ(two.getMessage(nullptr), "a\nb\n");
}
