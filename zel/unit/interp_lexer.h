// Scanner of the unit expression language: resolves names to variables of the symbol database at once, has a
// unit mode ("[" ... "]") in which names are unit symbols with SI prefixes, and special symbols {$path} that
// stand for values of the open data file.
#pragma once

#include <deque>
#include <istream>
#include <ostream>
#include <string>

#ifndef ZEL_IPYY_SCANNER
#undef yyFlexLexer
#define yyFlexLexer ipyyFlexLexer
#include <FlexLexer.h>
#undef yyFlexLexer
#endif

#include "zel/unit/interp_messages.h"
#include "zel/unit/scanner_text_input.h"
#include "zel/util/scanner_failure.h"

class intParserDatabase;
class UnitDictionary;
class UnitCacheAccess;
struct intp_node_type;

// Semantic value of one token or grammar symbol.
union intp_semantic_value {
    int index;              // variable index, function code, string number
    double number;          // number token
    intp_node_type* node;   // expression tree
};

// Token codes handed to the grammar.
enum intp_token_code {
    INTP_TOKEN_VARIABLE = 257,
    INTP_TOKEN_NUMBER = 258,
    INTP_TOKEN_STRING = 259,
    INTP_TOKEN_FUNCTION = 260,
    INTP_TOKEN_DEF = 262,
    INTP_TOKEN_RETURN = 263,
    INTP_TOKEN_GET = 264,
    INTP_TOKEN_PUT = 265,
    INTP_TOKEN_LPAREN = 266,
    INTP_TOKEN_RPAREN = 267,
    INTP_TOKEN_LBRACE = 268,
    INTP_TOKEN_RBRACE = 269,
    INTP_TOKEN_SEMICOLON = 270,
    INTP_TOKEN_COMMA = 271,
    INTP_TOKEN_ASSIGN = 272,
    INTP_TOKEN_PERCENT = 273,
    INTP_TOKEN_PLUS = 274,
    INTP_TOKEN_MINUS = 275,
    INTP_TOKEN_STAR = 276,
    INTP_TOKEN_SLASH = 277,
    INTP_TOKEN_CARET = 278,
};

class intpLexerClass : public ipyyFlexLexer {
public:
    intpLexerClass(std::istream* in = nullptr, std::ostream* out = nullptr);
    ~intpLexerClass() override;
    intpLexerClass(const intpLexerClass&) = delete;
    intpLexerClass& operator=(const intpLexerClass&) = delete;

    int yylex() override;
    void switch_io(std::istream* in, std::ostream* out);
    void LexerInputInitialize(const char* text);
    // Back to normal mode (the mode otherwise carries over from one input to the next).
    void resetMode();
    int LexerInputBuffer(char* buffer, int size);
    int get_lineno() const { return yylineno; }
    void linenopp() { ++yylineno; }

    int pool(const char* text);
    const char* pull(int number) const;

    int lookupSymbol(const char* name);
    int lookupUnitSymbol(const char* name, bool create);
    int lookupSpecialSymbol(const char* text);
    void lexerror(const char* message);

    void setMessages(ipyyyyerror* messages) { messages_ = messages; }
    void setDatabase(intParserDatabase* database) { database_ = database; }
    void setDictionary(UnitDictionary* dictionary) { dictionary_ = dictionary; }
    UnitDictionary* getDictionary() const { return dictionary_; }
    void setCache(UnitCacheAccess* cache) { cache_ = cache; }
    UnitCacheAccess* getCache() const { return cache_; }
    void setCacheGet(bool on) { cacheGet_ = on; }
    void setValuePlace(intp_semantic_value* place) { value_ = place; }

protected:
    int LexerInput(char* buffer, int size) override;
    // Fatal scanner errors end the parse (intParserClass::yyparse reports them), never the process.
    void LexerError(const char* message) override { throw ScannerFailure(message); }

private:
    // Actions of the scanner rules.
    int tokenName();
    int tokenVariable(int index);
    int tokenUnitName();
    int tokenSpecial();
    int tokenNumber();
    int tokenString();
    void setIndex(int index) {
        if (value_) value_->index = index;
    }

    ipyyyyerror* messages_ = nullptr;
    bool ownMessages_ = false;
    intParserDatabase* database_ = nullptr;
    UnitDictionary* dictionary_ = nullptr;
    std::string stringBuffer_;
    std::deque<std::string> pool_;  // deque: pulled pointers stay valid while the pool grows
    intp_semantic_value* value_ = nullptr;
    ScannerTextInput input_;
    interpreter_function functions_;
    UnitCacheAccess* cache_ = nullptr;
    bool cacheGet_ = false;
};
