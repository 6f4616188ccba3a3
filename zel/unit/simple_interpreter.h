// Shell of the unit expression interpreter: owns one compiler-and-machine and offers input, run, messages
// and the error count.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "zel/unit/interp_parser.h"

// Offers one object for running unit expressions, with virtual methods for input, output, runs and
// messages that a derived class can replace. It owns the interpreter and the file streams opened
// by path. The interpreter uses the input stream through a plain pointer, so the stream has to
// live as long as it is being read.
typedef int SimplerInterpreterInputOutputType;

class SimplerInterpreter {
public:
    SimplerInterpreter();
    virtual ~SimplerInterpreter();
    SimplerInterpreter(const SimplerInterpreter&) = delete;
    SimplerInterpreter& operator=(const SimplerInterpreter&) = delete;

    virtual int input(SimplerInterpreterInputOutputType type);
    virtual int input(const char* path);
    virtual int output(SimplerInterpreterInputOutputType type);
    virtual int output(const char* path);
    virtual void dump() { dump_ = 1; }
    virtual int exec();
    virtual int exec(const char* text);
    virtual int error();
    virtual void errorReset();
    virtual std::string get();
    virtual void clear() {}

    intParserClass* interpreter() { return interpreter_.get(); }

protected:
    SimplerInterpreterInputOutputType inputType_ = 0;
    SimplerInterpreterInputOutputType outputType_ = 0;
    // Null until input(path) opens a file; the interpreter starts on standard input.
    std::unique_ptr<std::ifstream> inputFile_;
    std::unique_ptr<std::ofstream> outputFile_;
    std::unique_ptr<intParserClass> interpreter_;
    int dump_ = 0;
};
