// Built-in functions of the unit expression language, the interpreter's message collector (error counting,
// located error texts, output of "put"), and the interpreter's exception.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class FlexLexer;

class interpreter_function {
public:
    int lookup(const char* name) const;
    int op_query(int code) const;
    const char* op_name(int code) const;
    double op_func(int code, double x, double y, double z) const;
    double pi() const;
};

// Counts errors and composes "[error N] line L near "T": message.\n" texts, located by the scanner's line
// number and current token. Messages go to the output stream when one is set, otherwise they are kept.
class ipyyyyerror {
public:
    ipyyyyerror(FlexLexer* lexer, std::ostream* out);
    virtual ~ipyyyyerror() = default;

    void init();
    void yyyyerror(const char* message);
    void yyyywarning(const char* message);
    void yyyywhere();
    void yyyymessage(const char* text);
    std::string yyyyget() const;
    int yyyysize() const { return errorCount_; }
    void yyyyfile(const char* name);
    void switch_output(std::ostream* out) { out_ = out; }
    void clearMessage();

    void setSimple(short simple) { simple_ = simple; }
    short simple() const { return simple_; }

protected:
    // Longest piece of the current token shown after "near".
    std::size_t nearLimit_ = 32;

private:
    void deliver();

    short simple_ = 0;
    std::ostream* out_ = nullptr;
    int errorCount_ = 0;
    std::string text_;
    std::string file_;
    std::vector<std::string> messages_;
    FlexLexer* lexer_;
};

class InterpreterException {
public:
    InterpreterException(int code, const char* detail);
    virtual ~InterpreterException() = default;
    virtual int WhatsWrong() const { return code_; }
    virtual const char* ErrorMessage(int code) const;
    virtual const char* GetMessage();

private:
    int code_;
    std::string detail_;
    std::string message_;
};

[[noreturn]] void GoInterpreterError(int code, const char* text);
