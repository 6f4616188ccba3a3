// Function table, message composition and the interpreter exception.
#include "zel/unit/interp_messages.h"

#include <FlexLexer.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The code is the link between the parts: lookup() returns it to the scanner and op_func() selects
// the computation by it, so a new function needs both a row here and a case there.
struct intp_func_row {
    const char* name;
    int code;
    int arguments;
};

// Sorted by name: lookup is a binary search.
const intp_func_row intp_func_tbl[15] = {
    {"abs", 1152, 1},  {"acos", 1164, 1}, {"asin", 1163, 1},  {"atan", 1165, 1}, {"cos", 1161, 1},
    {"exp", 1156, 1},  {"int", 1158, 1},  {"log", 1153, 1},   {"log10", 1154, 1}, {"pi", 1166, 0},
    {"pow", 1157, 2},  {"round", 1159, 1}, {"sin", 1160, 1},  {"sqrt", 1155, 1}, {"tan", 1162, 1},
};

const intp_func_row* find_code(int code) {
    // The rows are sorted by name, not by code, so this search is linear.
    for (const auto& row : intp_func_tbl)
        if (row.code == code) return &row;
    return nullptr;
}

// Truncation toward zero through a 64-bit integer; values that do not fit are already integral.
double truncate64(double x) {
    if (std::isnan(x) || std::fabs(x) >= 9.0e18) return std::trunc(x);
    // The cast drops the fraction toward zero, so -2.7 becomes -2.
    return static_cast<double>(static_cast<long long>(x));
}

}  // namespace

int interpreter_function::lookup(const char* name) const {
    if (!name) return 0;
    // The range is half-open, and 15 must match the number of rows. For cos the search visits log,
    // atan, exp and then cos, and returns 1161.
    int lower = 0, upper = 15;
    while (lower < upper) {
        int middle = (lower + upper) / 2;
        int c = std::strcmp(name, intp_func_tbl[middle].name);
        if (c == 0) return intp_func_tbl[middle].code;
        if (c < 0)
            upper = middle;
        else
            lower = middle + 1;
    }
    return 0;
}

int interpreter_function::op_query(int code) const {
    const intp_func_row* row = find_code(code);
    // A known function without arguments gives 0, so an unknown code needs -1 to be told apart.
    return row ? row->arguments : -1;
}

const char* interpreter_function::op_name(int code) const {
    const intp_func_row* row = find_code(code);
    return row ? row->name : "";
}

double interpreter_function::pi() const { return 3.141592653589793; }

double interpreter_function::op_func(int code, double x, double y, double) const {
    switch (code) {
        case 1152: return std::fabs(x);
        case 1153: return std::log(x);
        case 1154: return std::log10(x);
        case 1155: return std::sqrt(x);
        case 1156: return std::exp(x);
        case 1157: return std::pow(x, y);
        case 1158: return truncate64(x);
        // Halves are rounded away from zero: 2.5 becomes 3 and -2.5 becomes -3. NaN fails the
        // comparison and remains NaN.
        case 1159: return x >= 0.0 ? truncate64(x + 0.5) : truncate64(x - 0.5);
        case 1160: return std::sin(x);
        case 1161: return std::cos(x);
        case 1162: return std::tan(x);
        case 1163: return std::asin(x);
        case 1164: return std::acos(x);
        case 1165: return std::atan(x);
        case 1166: return pi();
        default: return 0.0;
    }
}

ipyyyyerror::ipyyyyerror(FlexLexer* lexer, std::ostream* out) : lexer_(lexer) {
    init();
    out_ = out;
}

void ipyyyyerror::init() {
    errorCount_ = 0;
    simple_ = 0;
    text_.clear();
    file_.clear();
    messages_.clear();
}

void ipyyyyerror::deliver() {
    // With a stream the text is flushed at once; without one it is kept for yyyyget().
    if (out_)
        (*out_) << text_ << std::flush;
    else
        messages_.push_back(text_);
}

void ipyyyyerror::yyyyerror(const char* message) {
    text_.clear();
    ++errorCount_;
    if (simple_ <= 0) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "[error %d] ", errorCount_);
        text_ += buffer;
        if (!file_.empty()) text_ += file_ + ":";
    }
    yyyywhere();
    if (message) text_ += message;
    if (simple_ <= 0) text_ += ".\n";
    deliver();
}

void ipyyyyerror::yyyywarning(const char* message) {
    text_.clear();
    if (simple_ <= 0) text_ += "[warning] ";
    yyyywhere();
    if (message) text_ += message;
    if (simple_ <= 0) text_ += ".\n";
    deliver();
}

void ipyyyyerror::yyyywhere() {
    int line = lexer_ ? lexer_->lineno() : -1;
    const char* token = lexer_ ? lexer_->YYText() : nullptr;
    if (!token) token = "";
    const bool tokenEmptyOrBreak = token[0] == '\0' || token[0] == '\n';
    bool appended = false;
    char buffer[1024];
    if (simple_ <= 0 && line >= 1) {
        std::snprintf(buffer, sizeof buffer, "line %d", tokenEmptyOrBreak ? line - 1 : line);
        text_ += buffer;
        appended = true;
    }
    if (!tokenEmptyOrBreak) {
        std::size_t n = 0;
        while (token[n] != '\0' && token[n] != '\n' && n < nearLimit_) ++n;
        if (appended) text_ += " ";
        // The precision prints just the first n characters of the token, which end at nearLimit_
        // or a line break; snprintf cuts whatever does not fit the buffer.
        std::snprintf(buffer, sizeof buffer, "near \"%.*s\"", static_cast<int>(n), token);
        text_ += buffer;
        appended = true;
    }
    if (appended) text_ += ": ";
}

// Output of the put instructions goes out as it is, without prefix or location, and does not count
// as an error. Null is ignored, which covers a string number that pull() does not know.
void ipyyyyerror::yyyymessage(const char* text) {
    if (!text) return;
    if (out_)
        (*out_) << text << std::flush;
    else
        messages_.emplace_back(text);
}

std::string ipyyyyerror::yyyyget() const {
    std::string all;
    // The list is not emptied by reading it; that takes clearMessage() or init().
    for (const auto& m : messages_) all += m + "\n";
    return all;
}

void ipyyyyerror::yyyyfile(const char* name) {
    // Null keeps the current name, while an empty name removes the file part from later errors.
    if (name) file_ = name;
}

void ipyyyyerror::clearMessage() {
    // Numbering starts again at 1, but unlike init() this keeps the file name and the simple_
    // setting.
    errorCount_ = 0;
    messages_.clear();
}

InterpreterException::InterpreterException(int code, const char* detail) : code_(code) {
    if (detail) detail_ = detail;
}

const char* InterpreterException::ErrorMessage(int code) const {
    switch (code) {
        case 0: return "normal";
        case 1: return "recoverable error found";
        case 2: return "memory allocation error";
        case 3: return "fatal error";
        case 4: return "parse error";
        default: return "undefined error";
    }
}

const char* InterpreterException::GetMessage() {
    // The text is built in a member so that the returned pointer outlives the call. It holds until
    // the next GetMessage() or the end of the exception object. Code 4 with detail x gives "parse
    // error:x" and a line break.
    message_ = ErrorMessage(WhatsWrong());
    message_ += ":" + detail_ + "\n";
    return message_.c_str();
}

void GoInterpreterError(int code, const char* text) { throw InterpreterException(code, text); }
