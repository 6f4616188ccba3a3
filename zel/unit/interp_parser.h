// Compiler and stack machine of the unit expression language: a one-pass LALR parser that turns each statement
// into an expression tree and emits it as postfix instructions into blocks (one main block, one per function),
// and the machine that runs those blocks over a stack of unit values.
#pragma once

#include <array>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "zel/unit/interp_database.h"
#include "zel/unit/interp_lexer.h"
#include "zel/unit/interp_messages.h"
#include "zel/unit/unit_value.h"

enum intp_node_kind { INTP_NODE_VARIABLE = 1000, INTP_NODE_CONSTANT = 1001 };

// Operators (also the OPERATE operands) and built-in function codes 1152-1166.
enum intp_operator {
    INTP_OP_ADD = 1025,
    INTP_OP_SUB = 1026,
    INTP_OP_MUL = 1027,
    INTP_OP_DIV = 1028,
    INTP_OP_MOD = 1029,
    INTP_OP_POW = 1030,
    INTP_OP_MINUS = 1031,
    INTP_OP_EQ = 1032,
    INTP_OP_GT = 1033,
    INTP_OP_GE = 1034,
    INTP_OP_LS = 1035,
    INTP_OP_LE = 1036,
    INTP_OP_NT = 1037,
    INTP_OP_AND = 1038,
    INTP_OP_OR = 1039,
};
constexpr int INTP_FUNCTION_PI = 1166;

enum intp_instruction {
    INTP_STORE = 1025,
    INTP_PUSHVAR = 1026,
    INTP_PUSHCONST = 1027,
    INTP_OPERATE = 1028,
    INTP_LABEL = 1029,
    INTP_JMP = 1030,
    INTP_JMPZ = 1031,
    INTP_GET = 1032,
    INTP_PUTVAR = 1033,
    INTP_PUTCONST = 1034,
    INTP_PUTSTR = 1035,
    INTP_CALL = 1036,
    INTP_RET = 1037,
};

struct intp_node_type {
    int kind;
    int index;
    DUSI_VALUE value;
    intp_node_type* left;
    intp_node_type* right;
};

struct intp_code_type {
    int code;
    int operand;
    DUSI_VALUE number;
};

class intParserCode {
public:
    explicit intParserCode(int result = -1);
    intp_node_type* getnode();
    void clearNodes() { nodesInUse_ = 0; }
    void checkcode();
    void checklabel();
    void reset();
    void restart() { position = 0; }

    std::vector<intp_code_type> code;  // instructions
    std::vector<int> labels;           // label positions
    int position = 0;                  // next instruction to run
    int resultVariable;

private:
    std::vector<std::unique_ptr<std::array<intp_node_type, 32>>> chunks_;
    std::size_t nodesInUse_ = 0;
};

class intParserCodeCache {
public:
    intParserCode* get(const char* name);
    int getcodeid(const char* name, int variable);
    intParserCode* get(int id);
    void push(int id);
    int pop();
    int depth() const { return static_cast<int>(callStack_.size()); }
    int size() const { return static_cast<int>(functions_.size()); }
    intParserCode* current() { return current_; }
    intParserCode* mainBlock() { return &main_; }
    // Compilation always starts in the main block with no function open.
    void resetCompile();

private:
    intParserCode main_;
    intParserCode* current_ = &main_;
    std::map<std::string, int> names_;
    std::vector<intParserCode*> callStack_;
    std::vector<std::unique_ptr<intParserCode>> functions_;
};

class intParserStack {
public:
    intParserStack();
    void stackcheck();
    DUSI_VALUE& push();
    DUSI_VALUE& at(int i) { return values_[i]; }

    int capacity = 64;
    int top = -1;

private:
    std::vector<DUSI_VALUE> values_;
};

class intParserClass {
public:
    typedef intp_semantic_value YYYYSTYPE;

    intParserClass(std::istream* in, std::ostream* out);
    ~intParserClass();
    intParserClass(const intParserClass&) = delete;
    intParserClass& operator=(const intParserClass&) = delete;

    void switch_io(std::istream* in, std::ostream* out);
    int yyparse();
    int yyyylex(YYYYSTYPE* value);
    void yyyyerror(const char* message);

    void clearNode();
    intp_node_type* putNode(int kind, double x);
    intp_node_type* putExpression(int kind, intp_node_type* left, intp_node_type* right);
    void genExpression(intp_node_type* node);
    void genCode(int code, double x);
    int newLabel();
    void resolvingLabel();
    [[noreturn]] void fatal(const char* message);

    // Grammar actions that need more than one call.
    void beginFunction(int variable);
    void endFunction();
    void genReturn(intp_node_type* node);
    void genCall(int variable);

    int execute();
    int op_add(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
    int op_sub(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
    int op_mul(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
    int op_div(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
    int op_mod(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
    int op_pow(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
    int op_eq(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
    int op_gt(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
    int op_ge(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
    int op_ls(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
    int op_le(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
    int op_nt(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
    int op_and(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
    int op_or(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
    int op_min(DUSI_VALUE& a, DUSI_VALUE& r);
    int op_func(int code, DUSI_VALUE& a, DUSI_VALUE& r);

    intpLexerClass* lexer() { return lexer_.get(); }
    ipyyyyerror* messages() { return messages_.get(); }
    intParserDatabase& database() { return database_; }
    intParserCodeCache& code() { return code_; }
    intParserStack& stack() { return stack_; }
    bool ok() const { return ok_; }

    // Deepest nesting of function calls in one run; deeper runs are abandoned as failed.
    static constexpr int kMaxCallDepth = 256;

private:
    void runInstruction(intParserCode* block, const intp_code_type& instruction, bool& returned);
    void operate(int code);
    void abandonRun();

    std::unique_ptr<intpLexerClass> lexer_;
    std::unique_ptr<ipyyyyerror> messages_;
    intParserCodeCache code_;
    intParserStack stack_;
    intParserDatabase database_;
    bool ok_ = true;
    interpreter_function functions_;
    bool aborted_ = false;
};

// The grammar's texts in the interpreter's own words ("parse error", "parser stack overflow").
const char* intp_grammar_text(const char* message);
// The character of a punctuation token code, or an undefined token for any other code.
int intp_character_token(int code);
