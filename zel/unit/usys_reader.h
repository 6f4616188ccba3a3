// Reader of unit-system texts: a \begin{unit_system}{"name"} block of unit lines ([U], [U]=[D], [U]=f[D])
// and constant lines (name = value), closed by \end{unit_system}. Each completed block becomes a named
// unit system holding the texts of its lines.
#pragma once

#include <deque>
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#ifndef ZEL_USYSYY_SCANNER
#undef yyFlexLexer
#define yyFlexLexer usysyyFlexLexer
#include <FlexLexer.h>
#undef yyFlexLexer
#endif

#include "zel/unit/interp_messages.h"
#include "zel/unit/scanner_text_input.h"
#include "zel/unit/unit_system.h"
#include "zel/util/scanner_failure.h"

// Token codes of the unit-system scanner.
enum usys_token_code {
    USYS_TOKEN_UNIT_TEXT = 257,
    USYS_TOKEN_CONSTANT_NAME = 258,
    USYS_TOKEN_VALUE_TEXT = 259,
    USYS_TOKEN_SYSTEM_NAME = 260,
    USYS_TOKEN_BEGIN_SYSTEM = 261,
    USYS_TOKEN_END_SYSTEM = 262,
    USYS_TOKEN_ASSIGN = 263,
};

// The message collector of the reader: the interpreter's collector with a longer "near" piece.
class unitsys_yyyyerror : public ipyyyyerror {
public:
    unitsys_yyyyerror(FlexLexer* lexer, std::ostream* out) : ipyyyyerror(lexer, out) { nearLimit_ = 1023; }
};

class usysLexerClass : public usysyyFlexLexer {
public:
    usysLexerClass(std::istream* in = nullptr, std::ostream* out = nullptr);
    ~usysLexerClass() override;
    usysLexerClass(const usysLexerClass&) = delete;
    usysLexerClass& operator=(const usysLexerClass&) = delete;

    int yylex() override;
    void switch_io(std::istream* in, std::ostream* out);
    void LexerInputInitialize(const char* text);
    int LexerInputBuffer(char* buffer, int size);
    int get_lineno() const { return yylineno; }
    void reset_lineno() { yylineno = 0; }
    void linenopp() { ++yylineno; }
    void lexerror(const char* message);
    void setMessages(unitsys_yyyyerror* messages) { messages_ = messages; }

    // Token texts in reading order; the grammar takes the oldest.
    std::deque<std::string>& texts() { return texts_; }
    // Back to the scanner's first state with no pending texts: every parse starts clean.
    void startClean();

protected:
    int LexerInput(char* buffer, int size) override;
    // Fatal scanner errors end the parse (usysParserClass::yyparse reports them), never the process.
    void LexerError(const char* message) override { throw ScannerFailure(message); }

private:
    int pushText(int token);
    int pushSystemName();

    std::deque<std::string> texts_;
    ScannerTextInput input_;
    unitsys_yyyyerror* messages_ = nullptr;
    bool ownMessages_ = false;
};

// The systems read so far, and the one being read.
struct UnitSystemMap {
    std::map<std::string, std::unique_ptr<UnitSystemData>> systems;
    std::string currentName;
    UnitSystemData current;
};

class usysParserClass {
public:
    typedef int YYYYSTYPE;

    usysParserClass(std::istream* in, std::ostream* out);
    ~usysParserClass();
    usysParserClass(const usysParserClass&) = delete;
    usysParserClass& operator=(const usysParserClass&) = delete;

    void switch_io(std::istream* in, std::ostream* out);
    int yyparse();
    int yyyylex(YYYYSTYPE* value);
    void yyyyerror(const char* message);

    int ParserAction_START_UNIT_SYSTEM(const char* name);
    int ParserAction_APPEND_UNIT(const char* text, bool keepBrackets);
    int ParserAction_DEFINE_UNIT();
    int ParserAction_DEFINE_CONSTANT();
    int ParserAction_END_UNIT_SYSTEM();
    int setUnitDef(const char* name);
    int setUnitDef(const char* name, const char* second);
    int setUnitDef(const char* name, const char* factor, const char* definition);

    // Takes the oldest token text off the queue.
    std::string takeText();
    // Reports the result of a unit line: true when the parse must stop.
    bool unitResult(int result);

    usysLexerClass* lexer() { return lexer_.get(); }
    unitsys_yyyyerror* messages() { return messages_.get(); }
    void setTarget(UnitSystemMap* target) { target_ = target; }

private:
    int defineFrom(std::size_t count);

    std::unique_ptr<usysLexerClass> lexer_;
    std::unique_ptr<unitsys_yyyyerror> messages_;
    std::vector<std::string> words_;
    UnitSystemMap* target_ = nullptr;
};

typedef int UnitSystemReaderInputOutputType;

class UnitSystemReader {
public:
    UnitSystemReader();
    virtual ~UnitSystemReader();
    UnitSystemReader(const UnitSystemReader&) = delete;
    UnitSystemReader& operator=(const UnitSystemReader&) = delete;

    virtual const char* who() const { return "usys"; }
    virtual int parse();
    virtual int parse(const char* text);
    virtual int input(UnitSystemReaderInputOutputType type);
    virtual int input(const char* path);
    virtual int output(UnitSystemReaderInputOutputType type);
    virtual int output(const char* path);
    virtual void close();
    virtual int error();
    virtual void errorReset();
    virtual std::string get();
    virtual void clear() {}

    static const char* get_si() { return fusi_si_unit_system_text(); }
    void setFile(const char* path) { path_ = path ? path : ""; }
    const std::string& getFile() const { return path_; }
    int getList(std::vector<std::string>& names);
    UnitSystemData* getUnitSys(const char* name);
    usysParserClass* parser() { return parser_.get(); }

private:
    std::string path_;
    UnitSystemMap map_;
    UnitSystemReaderInputOutputType inputType_ = 0;
    UnitSystemReaderInputOutputType outputType_ = 0;
    std::unique_ptr<std::ifstream> inputFile_;
    std::unique_ptr<std::ofstream> outputFile_;
    std::unique_ptr<usysParserClass> parser_;
};
