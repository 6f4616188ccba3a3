// Code generation of the unit expression compiler: node pools, instruction blocks, function blocks, labels.
#include "zel/unit/interp_parser.h"

#include <cstring>

// Turns parsed statements into postfix instructions. Expression trees are built from nodes pooled
// in the current block, genExpression flattens a tree into that block's instruction list, and
// clearNode frees the nodes for the next tree. The current block is the main block until
// beginFunction pushes a function's block; endFunction goes back to the one before it. Jumps are
// first written with label numbers, which resolvingLabel replaces by instruction positions, so it
// has to run between yyparse and the execution of the code.
int ipyyparse(intParserClass* self);

// The result is either a literal or the argument itself, so it must not be freed and may live no
// longer than the argument.
const char* intp_grammar_text(const char* message) {
    if (std::strcmp(message, "syntax error") == 0) return "parse error";
    if (std::strcmp(message, "memory exhausted") == 0) return "parser stack overflow";
    return message;
}

// The order of kCharacters must follow the token codes from INTP_TOKEN_LPAREN to INTP_TOKEN_CARET:
// INTP_TOKEN_LPAREN + 4 gives ';'.
int intp_character_token(int code) {
    static const char kCharacters[] = "(){};,=%+-*/^";
    if (code >= INTP_TOKEN_LPAREN && code <= INTP_TOKEN_CARET) return kCharacters[code - INTP_TOKEN_LPAREN];
    return 2;  // the grammar's "undefined token"
}

intParserCode::intParserCode(int result) : resultVariable(result) {
    code.reserve(32);
    labels.reserve(16);
    chunks_.push_back(std::make_unique<std::array<intp_node_type, 32>>());
    std::memset(static_cast<void*>(chunks_.back()->data()), 0, sizeof(std::array<intp_node_type, 32>));
}

// Node 40 is slot 8 of chunk 1. Chunks are allocated one by one and never moved, so pointers to
// nodes stay valid while the pool grows. After clearNodes the same slots are handed out again with
// their old contents, which is why putNode sets every field.
intp_node_type* intParserCode::getnode() {
    std::size_t chunk = nodesInUse_ / 32, slot = nodesInUse_ % 32;
    if (chunk >= chunks_.size()) {
        chunks_.push_back(std::make_unique<std::array<intp_node_type, 32>>());
        std::memset(static_cast<void*>(chunks_.back()->data()), 0, sizeof(std::array<intp_node_type, 32>));
    }
    ++nodesInUse_;
    return &(*chunks_[chunk])[slot];
}

// Room for the next instruction or label. The arrays grow geometrically, so that a long text does not
// copy its code over and over.
void intParserCode::checkcode() {
    if (code.size() == code.capacity()) code.reserve(code.capacity() * 2);
}

void intParserCode::checklabel() {
    if (labels.size() == labels.capacity()) labels.reserve(labels.capacity() * 2);
}

// Code and labels have to go together, since the jumps in the code refer to labels by number. The
// chunks and the capacity of both arrays are kept for reuse.
void intParserCode::reset() {
    for (auto& chunk : chunks_) std::memset(static_cast<void*>(chunk->data()), 0, sizeof(std::array<intp_node_type, 32>));
    nodesInUse_ = 0;
    code.clear();
    labels.clear();
    position = 0;
}

// A null name means the current block. An unknown name is not an error: getcodeid creates an empty
// block for it, with no result variable.
intParserCode* intParserCodeCache::get(const char* name) {
    if (!name) return current_;
    return get(getcodeid(name, -1));
}

// Finds or creates the block of a name. The result variable is fixed when the block is created; a
// later call with another variable returns the same id and leaves it alone.
int intParserCodeCache::getcodeid(const char* name, int variable) {
    std::string key = name ? name : "";
    auto it = names_.find(key);
    if (it != names_.end()) return it->second;
    int id = static_cast<int>(functions_.size());
    functions_.push_back(std::make_unique<intParserCode>(variable >= 0 ? variable : -1));
    names_.emplace(key, id);
    return id;
}

intParserCode* intParserCodeCache::get(int id) {
    if (id < 0 || id >= static_cast<int>(functions_.size())) return nullptr;
    return functions_[id].get();
}

// An id out of range changes nothing, so a pop may be paired only with a push that took effect.
void intParserCodeCache::push(int id) {
    intParserCode* block = get(id);
    if (!block) return;
    callStack_.push_back(current_);
    current_ = block;
}

// Returns 0 when no block was open; the main block is then current.
int intParserCodeCache::pop() {
    if (callStack_.empty()) {
        current_ = &main_;
        return 0;
    }
    current_ = callStack_.back();
    callStack_.pop_back();
    return 1;
}

void intParserCodeCache::resetCompile() {
    callStack_.clear();
    current_ = &main_;
}

intParserClass::intParserClass(std::istream* in, std::ostream* out)
    : lexer_(std::make_unique<intpLexerClass>(in, out)),
      messages_(std::make_unique<ipyyyyerror>(lexer_.get(), out)) {
    // The collector needs the lexer when it is constructed, so the lexer learns of the collector
    // only here. The initializers above rely on lexer_ being declared before messages_.
    lexer_->setMessages(messages_.get());
    lexer_->setDatabase(&database_);
}

intParserClass::~intParserClass() = default;

void intParserClass::switch_io(std::istream* in, std::ostream* out) {
    lexer_->switch_io(in, out);
    if (out) messages_->switch_output(out);
}

int intParserClass::yyparse() {
    // A text left unfinished inside a function definition must not capture the statements of the next one.
    code_.resetCompile();
    // Main-block code that has run is never run again (only function blocks are called): drop it, so that a
    // long-lived interpreter does not grow with every text. A pending top-level return keeps the block.
    intParserCode* main = code_.mainBlock();
    // With 12 instructions and position 12 everything has run and the block is emptied; with
    // position 5 the other 7 are kept and new code is appended behind them.
    if (main->position >= static_cast<int>(main->code.size())) main->reset();
    try {
        return ipyyparse(this);
    } catch (const ScannerFailure& failure) {
        yyyyerror(failure.what());  // an input that cannot be read is an error of this parse
        return 1;
    }
}

// The lexer knows the place for the token's value only during the call, so it keeps no pointer to
// the parser's variable afterwards.
int intParserClass::yyyylex(YYYYSTYPE* value) {
    lexer_->setValuePlace(value);
    int token = lexer_->yylex();
    lexer_->setValuePlace(nullptr);
    return token;
}

void intParserClass::yyyyerror(const char* message) { messages_->yyyyerror(message); }

void intParserClass::clearNode() { code_.current()->clearNodes(); }

// The number x means different things by kind: for a variable it is the database index, for a
// constant the value itself.
intp_node_type* intParserClass::putNode(int kind, double x) {
    intp_node_type* node = code_.current()->getnode();
    node->left = node->right = nullptr;
    node->index = 0;
    fusi_init_value(node->value);
    if (kind == INTP_NODE_VARIABLE) {
        node->kind = INTP_NODE_VARIABLE;
        node->index = static_cast<int>(x);
        return node;
    }
    node->value.defined = true;
    if (kind == INTP_NODE_CONSTANT) {
        node->kind = INTP_NODE_CONSTANT;
        node->value.value = x;
    } else if (kind == INTP_FUNCTION_PI) {
        // Pi is folded into a constant while compiling, so it needs no operand and no OPERATE
        // instruction.
        node->kind = INTP_NODE_CONSTANT;
        node->value.value = functions_.pi();
    } else {
        node->kind = kind;
        node->value.value = x;
    }
    return node;
}

// Either child may be null; genExpression skips it, so an operation with one operand leaves one
// side empty.
intp_node_type* intParserClass::putExpression(int kind, intp_node_type* left, intp_node_type* right) {
    intp_node_type* node = putNode(kind, 0);
    node->left = left;
    node->right = right;
    return node;
}

// Emits both operands before their operator: the tree of 2+3*4 becomes push 2, push 3, push 4,
// operate MUL, operate ADD. A null tree emits nothing.
void intParserClass::genExpression(intp_node_type* node) {
    // Post-order without recursion: a long chain such as 1+1+...+1 builds a tree as deep as it is long.
    struct Frame {
        intp_node_type* node;
        int stage;
    };
    std::vector<Frame> pending;
    if (node) pending.push_back({node, 0});
    while (!pending.empty()) {
        // The stage is advanced before a child is pushed, and the node is read through n, because
        // push_back may move the frames and leave f dangling.
        Frame& f = pending.back();
        intp_node_type* n = f.node;
        if (f.stage == 0) {
            f.stage = 1;
            if (n->left) pending.push_back({n->left, 0});
        } else if (f.stage == 1) {
            f.stage = 2;
            if (n->right) pending.push_back({n->right, 0});
        } else {
            pending.pop_back();
            if (n->kind == INTP_NODE_VARIABLE)
                genCode(INTP_PUSHVAR, n->index);
            else if (n->kind == INTP_NODE_CONSTANT)
                genCode(INTP_PUSHCONST, n->value.value);
            else {
                // A bare function name has no operand: give it an undefined one, so the statement fails
                // instead of reading beneath the stack.
                if (!n->left && !n->right && functions_.op_query(n->kind) >= 1) {
                    genCode(INTP_PUSHCONST, 0.0);
                    // genCode marks every constant as defined, so the flag is cleared afterwards
                    // on the instruction just appended.
                    code_.current()->code.back().number.defined = false;
                }
                genCode(INTP_OPERATE, n->kind);
            }
        }
    }
}

// Appends to the current block. Only PUSHCONST and PUTCONST keep x as a floating-point number; for
// the others it is an index, label or operator code and is cut to an integer.
void intParserClass::genCode(int code, double x) {
    intParserCode* block = code_.current();
    block->checkcode();
    intp_code_type instruction;
    instruction.code = code;
    instruction.operand = 0;
    fusi_init_value(instruction.number);
    if (code == INTP_PUSHCONST || code == INTP_PUTCONST) {
        instruction.number.value = x;
        instruction.number.defined = true;
    } else {
        instruction.operand = static_cast<int>(x);
    }
    block->code.push_back(instruction);
}

// Label numbers count from 0 in each block, so a label can be used only by jumps of the same
// block. The 0 stored here is a placeholder until resolvingLabel finds the position.
int intParserClass::newLabel() {
    intParserCode* block = code_.current();
    block->checklabel();
    block->labels.push_back(0);
    return static_cast<int>(block->labels.size()) - 1;
}

void intParserClass::resolvingLabel() {
    auto resolve = [](intParserCode* block) {
        const int n = static_cast<int>(block->code.size());
        // All labels are located before any jump is changed, so that forward jumps work too: with
        // LABEL 0 at instruction 7, JMP 0 becomes JMP 7.
        for (int i = 0; i < n; ++i) {
            const intp_code_type& c = block->code[i];
            if (c.code != INTP_LABEL || c.operand < 0) continue;
            if (c.operand >= static_cast<int>(block->labels.size())) block->labels.resize(c.operand + 1, 0);
            block->labels[c.operand] = i;
        }
        for (auto& c : block->code) {
            if (c.code != INTP_JMP && c.code != INTP_JMPZ) continue;
            if (c.operand >= 0 && c.operand < static_cast<int>(block->labels.size())) c.operand = block->labels[c.operand];
        }
    };
    resolve(code_.mainBlock());
    for (int id = 0; id < code_.size(); ++id) resolve(code_.get(id));
}

void intParserClass::fatal(const char* message) { GoInterpreterError(3, message); }

// Blocks are keyed by the variable's name, so calls compiled earlier under this name already refer
// to the block opened here.
void intParserClass::beginFunction(int variable) {
    const char* name = database_.getkey(variable);
    code_.push(code_.getcodeid(name ? name : "", variable));
}

void intParserClass::endFunction() { code_.pop(); }

// A block without a result variable, such as the main block, discards the expression and emits
// only RET -1. Otherwise the tree must be emitted before clearNode, because the next putNode
// overwrites its nodes.
void intParserClass::genReturn(intp_node_type* node) {
    int result = code_.current()->resultVariable;
    if (result >= 0) {
        genExpression(node);
        clearNode();
        genCode(INTP_RET, result);
    } else {
        clearNode();
        genCode(INTP_RET, -1);
    }
}

// A call may precede the function's definition: getcodeid then creates an empty block to be filled
// later. The id stays valid because blocks are only ever appended.
void intParserClass::genCall(int variable) {
    const char* name = database_.getkey(variable);
    genCode(INTP_CALL, code_.getcodeid(name ? name : "", variable));
}
