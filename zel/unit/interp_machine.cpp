// Stack machine of the unit expression language: runs instruction blocks over a stack of unit values.
#include "zel/unit/interp_parser.h"

#include <cmath>
#include <cstdio>
#include <cstring>

intParserStack::intParserStack() : values_(64) {
    // The first slots start zeroed; only their flags, exponents and numbers are ever used.
    std::memset(static_cast<void*>(values_.data()), 0, sizeof(DUSI_VALUE) * values_.size());
}

// Called after top has moved, so top == capacity means that the slot does not exist yet: with 64
// slots, index 64 makes it grow to 128. Resizing can move the slots, so a reference taken before a
// push must not be used after it.
void intParserStack::stackcheck() {
    if (top < capacity) return;
    std::size_t old = values_.size();
    values_.resize(old + 64);
    for (std::size_t i = old; i < values_.size(); ++i) fusi_init_value(values_[i]);
    capacity += 64;
}

// The slot may still hold what an earlier value left there, so the caller has to overwrite it.
DUSI_VALUE& intParserStack::push() {
    ++top;
    stackcheck();
    return values_[top];
}

namespace {

bool is_zero(double x) { return x == 0.0; }  // NaN counts as non-zero

}  // namespace

// The op_ methods return 1 on success and 0 on failure. operate() passes the left operand as r
// too, so each of them must cope with r being a.
int intParserClass::op_add(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) { return fusi_add_value(a, b, r) ? 1 : 0; }
int intParserClass::op_sub(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) { return fusi_sub_value(a, b, r) ? 1 : 0; }
int intParserClass::op_mul(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) { return fusi_mul_value(a, b, r) ? 1 : 0; }
int intParserClass::op_div(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) { return fusi_div_value(a, b, r) ? 1 : 0; }
int intParserClass::op_pow(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) { return fusi_pow_value(a, b, r) ? 1 : 0; }

int intParserClass::op_mod(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) {
    if (!a.defined || !b.defined) return 0;
    // Operands outside the 64-bit range, NaN, or a divisor that truncates to 0 have no remainder.
    auto fits = [](double x) { return !std::isnan(x) && std::fabs(x) < 9.0e18; };
    // The limit lies below 2^63 (about 9.22e18), so the casts that follow cannot overflow.
    if (!fits(a.value) || !fits(b.value)) return 0;
    // Both operands lose their fraction before the division: 7.9 mod 3.2 becomes 7 % 3 = 1. The
    // sign follows the left operand, so -7 mod 3 is -1.
    long long x = static_cast<long long>(a.value), y = static_cast<long long>(b.value);
    if (y == 0) return 0;
    r.value = (y == -1) ? 0.0 : static_cast<double>(x % y);
    r.defined = true;
    return 1;
}

namespace {

template <typename Compare>
int compare_values(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r, Compare cmp) {
    // Only numbers are compared; the exponents are neither checked nor changed. An undefined
    // operand is a failure, not a false result.
    if (!a.defined || !b.defined) return 0;
    r.value = cmp(a.value, b.value) ? 1.0 : 0.0;
    r.defined = true;
    return 1;
}

}  // namespace

int intParserClass::op_eq(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) {
    return compare_values(a, b, r, [](double x, double y) { return x == y; });
}
int intParserClass::op_gt(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) {
    return compare_values(a, b, r, [](double x, double y) { return x > y; });
}
int intParserClass::op_ge(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) {
    return compare_values(a, b, r, [](double x, double y) { return x >= y; });
}
int intParserClass::op_ls(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) {
    return compare_values(a, b, r, [](double x, double y) { return x < y; });
}
int intParserClass::op_le(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) {
    return compare_values(a, b, r, [](double x, double y) { return x <= y; });
}
int intParserClass::op_nt(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) {
    return compare_values(a, b, r, [](double x, double y) { return x != y; });
}
// Both operands have been computed before this runs, so there is no short circuit: an undefined
// right side fails the operation even when the left side is 0. The same holds for op_or().
int intParserClass::op_and(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) {
    return compare_values(a, b, r, [](double x, double y) { return !is_zero(x) && !is_zero(y); });
}
int intParserClass::op_or(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) {
    return compare_values(a, b, r, [](double x, double y) { return !is_zero(x) || !is_zero(y); });
}

int intParserClass::op_min(DUSI_VALUE& a, DUSI_VALUE& r) {
    if (!a.defined) return 0;
    // Subtracting from 0.0 turns 0 into +0, where a plain negation would give -0.
    r.value = 0.0 - a.value;
    r.defined = true;
    return 1;
}

int intParserClass::op_func(int code, DUSI_VALUE& a, DUSI_VALUE& r) {
    if (!a.defined) return 0;
    // The operand is the only argument passed on. A result outside the function's domain, such as
    // the NaN of log(-1), still counts as defined.
    r.value = functions_.op_func(code, a.value, 0.0, 0.0);
    r.defined = true;
    return 1;
}

void intParserClass::operate(int code) {
    // The negation code is singled out because it takes one operand and is handled further down.
    const bool binary = code >= INTP_OP_ADD && code <= INTP_OP_OR && code != INTP_OP_MINUS;
    if (binary) {
        // top is the index of the uppermost value and -1 for an empty stack, so two operands need
        // top >= 1.
        if (stack_.top < 1) {
            ok_ = false;
            return;
        }
        // The result replaces the left operand. With 6 in slot 0 and 3 in slot 1, a subtraction
        // lowers top to 0 and leaves 3 in slot 0. Slot 1 is above top by then but stays readable,
        // as nothing is pushed in between.
        --stack_.top;
        DUSI_VALUE& a = stack_.at(stack_.top);
        DUSI_VALUE& b = stack_.at(stack_.top + 1);
        int result = 0;
        switch (code) {
            case INTP_OP_ADD: result = op_add(a, b, a); break;
            case INTP_OP_SUB: result = op_sub(a, b, a); break;
            case INTP_OP_MUL: result = op_mul(a, b, a); break;
            case INTP_OP_DIV: result = op_div(a, b, a); break;
            case INTP_OP_MOD: result = op_mod(a, b, a); break;
            case INTP_OP_POW: result = op_pow(a, b, a); break;
            case INTP_OP_EQ: result = op_eq(a, b, a); break;
            case INTP_OP_GT: result = op_gt(a, b, a); break;
            case INTP_OP_GE: result = op_ge(a, b, a); break;
            case INTP_OP_LS: result = op_ls(a, b, a); break;
            case INTP_OP_LE: result = op_le(a, b, a); break;
            case INTP_OP_NT: result = op_nt(a, b, a); break;
            case INTP_OP_AND: result = op_and(a, b, a); break;
            default: result = op_or(a, b, a); break;
        }
        // A failed operation has no value: its left operand must not stand in for it (m^99999 would
        // be stored as m).
        if (result == 0) a.defined = false;
        // A failure sticks: a later operation that succeeds does not set ok_ back to true.
        if (ok_) ok_ = result != 0;
        return;
    }
    if (code == INTP_OP_MINUS) {
        if (stack_.top < 0) {
            ok_ = false;
            return;
        }
        DUSI_VALUE& a = stack_.at(stack_.top);
        int result = op_min(a, a);
        if (result == 0) a.defined = false;
        if (ok_) ok_ = result != 0;
        return;
    }
    // The slot is both argument and result. An undefined argument stays undefined and does not
    // clear ok_ here; an INTP_STORE of it does.
    if (functions_.op_query(code) == 1 && stack_.top >= 0) {
        DUSI_VALUE& a = stack_.at(stack_.top);
        op_func(code, a, a);
    }
}

void intParserClass::abandonRun() {
    // The loop in execute() tests this flag before each instruction, so every nested run ends in
    // turn.
    aborted_ = true;
    ok_ = false;
}

void intParserClass::runInstruction(intParserCode* block, const intp_code_type& instruction, bool& returned) {
    returned = false;
    switch (instruction.code) {
        case INTP_STORE: {
            if (stack_.top < 0) {
                ok_ = false;
                break;
            }
            DUSI_VALUE& value = stack_.at(stack_.top);
            // Only the index moves, so the reference to the value stays good until the next push.
            --stack_.top;
            DUSI_VALUE* variable = database_.getData(instruction.operand);
            if (!variable) break;
            // An undefined value is not stored: the variable keeps what it had and the run is
            // marked as failed.
            if (!value.defined) {
                ok_ = false;
                break;
            }
            // set() also stores the flags of the value. The variable's own unit flag is saved and
            // put back, so assigning a plain number to a unit symbol does not turn it into an
            // ordinary variable.
            const bool unitFlag = variable->unitFlag;
            database_.set(instruction.operand, value, PDB_SET_VALUE);
            variable->unitFlag = unitFlag;
            break;
        }
        case INTP_PUSHVAR: {
            DUSI_VALUE* variable = database_.getData(instruction.operand);
            DUSI_VALUE& slot = stack_.push();
            if (variable) {
                fusi_copy_number(slot, *variable);
            } else {
                // A missing variable still takes up a slot, so that the stack depth fits the
                // instructions that follow. The undefined value overwrites leftovers in the slot
                // and makes a later arithmetic operation or store fail.
                DUSI_VALUE undefined;
                fusi_init_value(undefined);
                fusi_copy_number(slot, undefined);
            }
            break;
        }
        case INTP_PUSHCONST: fusi_copy_number(stack_.push(), instruction.number); break;
        case INTP_OPERATE: operate(instruction.operand); break;
        case INTP_LABEL: break;
        // execute() adds 1 after this instruction, so a jump to 7 goes on at 8. Nothing is lost if
        // 7 is a label, since INTP_LABEL does nothing.
        case INTP_JMP: block->position = instruction.operand; break;
        case INTP_JMPZ: {
            if (stack_.top < 0) {
                ok_ = false;
                break;
            }
            double x = stack_.at(stack_.top).value;
            --stack_.top;
            // The condition is taken off the stack whether or not the jump is made. NaN is not
            // equal to 0, so it does not jump.
            if (x == 0.0) block->position = instruction.operand;
            break;
        }
        case INTP_GET: {
            float f = 0.0f;
            // Input that is not a number counts as 0. The value passes through a float, so it
            // keeps only about seven significant digits.
            if (std::scanf("%f", &f) != 1) f = 0.0f;
            DUSI_VALUE v;
            fusi_init_value(v);
            v.defined = true;
            v.value = f;
            database_.set(instruction.operand, v, PDB_SET_VALUE);
            break;
        }
        case INTP_PUTVAR: {
            DUSI_VALUE* variable = database_.getData(instruction.operand);
            if (!variable) break;
            char buffer[64];
            // %g prints six significant digits, so 1234567 appears as 1.23457e+06.
            std::snprintf(buffer, sizeof buffer, "%g", variable->value);
            messages_->yyyymessage(buffer);
            break;
        }
        case INTP_PUTCONST: {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%g", instruction.number.value);
            messages_->yyyymessage(buffer);
            break;
        }
        case INTP_PUTSTR: messages_->yyyymessage(lexer_->pull(instruction.operand)); break;
        case INTP_CALL: {
            intParserCode* called = code_.get(instruction.operand);
            if (!called) break;
            // Each call nests another execute() on the C++ stack, so the depth limit keeps endless
            // recursion in an expression from exhausting it.
            if (code_.depth() >= kMaxCallDepth) {
                abandonRun();
                break;
            }
            called->restart();
            code_.push(instruction.operand);
            // The called run starts with a true flag, so afterwards the flag is the called run's result.
            int result = execute();
            ok_ = result != 0 && !aborted_;
            break;
        }
        case INTP_RET: {
            // A non-negative operand names the variable that receives the return value; a negative
            // one returns without a value.
            if (instruction.operand >= 0 && stack_.top >= 0) {
                DUSI_VALUE& value = stack_.at(stack_.top);
                --stack_.top;
                database_.set(instruction.operand, value, PDB_SET_VALUE);
            }
            code_.pop();
            returned = true;
            break;
        }
        default: break;
    }
}

int intParserClass::execute() {
    const bool outermost = code_.depth() == 0;
    // Only the outermost run clears the flag, so a new run is not stopped by an earlier abandoned
    // one.
    if (outermost) aborted_ = false;
    ok_ = true;
    intParserCode* block = code_.current();
    // The run starts at the stored position, not at 0, so instructions appended to the block since
    // the last run are executed without repeating the earlier ones.
    while (block->position < static_cast<int>(block->code.size())) {
        if (aborted_) break;
        bool returned = false;
        intp_code_type instruction = block->code[block->position];
        runInstruction(block, instruction, returned);
        // INTP_RET has already popped the block, so popping again here would take away the
        // caller's.
        if (returned) return ok_ ? 1 : 0;
        ++block->position;
    }
    if (aborted_) {
        // Calls nested too deeply: the whole run is abandoned, and the main block skips what is left of it.
        ok_ = false;
        block->position = static_cast<int>(block->code.size());
        code_.pop();
        if (outermost) {
            code_.resetCompile();
            // Operands left by the abandoned calls would otherwise be taken as operands by the
            // next run.
            stack_.top = -1;
        }
        return 0;
    }
    // A called block that ends without INTP_RET is popped here; at depth 0 the main block stays
    // current.
    if (code_.depth() > 0) code_.pop();
    return ok_ ? 1 : 0;
}
