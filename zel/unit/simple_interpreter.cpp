// Input, run and message access of the unit expression interpreter.
#include "zel/unit/simple_interpreter.h"

#include <iostream>

// Connects one interpreter to its input and runs it. A run parses, resolves the labels and then
// executes, in that order, since jumps are compiled with label numbers. exec(text) first hands the
// text to the lexer and then takes the same path. The methods error, errorReset and get work on
// the interpreter's message collector.
SimplerInterpreter::SimplerInterpreter() : interpreter_(std::make_unique<intParserClass>(&std::cin, &std::cout)) {}

SimplerInterpreter::~SimplerInterpreter() {
    // The interpreter reads the input file: delete it first.
    interpreter_.reset();
}

int SimplerInterpreter::input(SimplerInterpreterInputOutputType type) {
    inputType_ = type;
    return 0;
}

int SimplerInterpreter::input(const char* path) {
    if (!path) return -1;
    auto stream = std::make_unique<std::ifstream>(path);
    if (!stream->is_open()) return -1;
    // The scanner must leave the old stream before inputFile_ is replaced, because the assignment
    // destroys that stream. A path that cannot be opened returns earlier and leaves the current
    // input in place.
    interpreter_->switch_io(stream.get(), &std::cout);
    inputFile_ = std::move(stream);
    inputType_ = 3;
    return 0;
}

int SimplerInterpreter::output(SimplerInterpreterInputOutputType type) {
    outputType_ = type;
    return 0;
}

int SimplerInterpreter::output(const char* path) {
    if (!path) return -1;
    auto stream = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
    if (!stream->is_open()) return -1;
    outputFile_ = std::move(stream);
    return 0;
}

int SimplerInterpreter::exec() {
    interpreter_->yyparse();
    interpreter_->resolvingLabel();
    return interpreter_->execute();
}

int SimplerInterpreter::exec(const char* text) {
    interpreter_->lexer()->LexerInputInitialize(text);
    return exec();
}

int SimplerInterpreter::error() { return interpreter_->messages()->yyyysize(); }

void SimplerInterpreter::errorReset() { interpreter_->messages()->clearMessage(); }

std::string SimplerInterpreter::get() { return interpreter_->messages()->yyyyget(); }
