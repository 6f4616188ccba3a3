// Symbol resolution and input handling of the unit expression scanner.
#include "zel/unit/interp_lexer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "zel/unit/interp_database.h"
#include "zel/unit/unit_dictionary.h"
#include "zel/util/string_helpers.h"

namespace {

// The value of a built-in unit: its dimension, rationalised exponents and factor to SI.
void builtin_value(const UnitContent& unit, DUSI_VALUE& v) {
    // Fills in a value that the caller has already run through fusi_init_value(). unitFlag is not
    // touched here, so callers set it themselves.
    v.hasDimension = true;
    for (int i = 0; i < DUSI_DIMENSIONS; ++i) {
        // A dimension list shorter than DUSI_DIMENSIONS counts as 0 for the missing exponents, and
        // entries beyond that number are ignored.
        double e = i < static_cast<int>(unit.dimension.size()) ? unit.dimension[i] : 0.0;
        v.exponent[i] = fusi_unpack_rational(fusi_rationalize(e));
    }
    v.defined = true;
    v.value = unit.factor;
}

}  // namespace

intpLexerClass::intpLexerClass(std::istream* in, std::ostream* out) : ipyyFlexLexer(in, out) {
    // yyyywhere() reads the current token through YYText() and takes null as "no token", so an
    // error raised before the first match must find null here.
    yytext = nullptr;
    yyleng = 0;
}

intpLexerClass::~intpLexerClass() {
    if (ownMessages_) delete messages_;
}

void intpLexerClass::switch_io(std::istream* in, std::ostream* out) {
    if (!in && !out) return;
    // LexerInput() prefers the text input as long as it is active, so a new stream has to displace
    // it first.
    if (in) input_.set(nullptr);
    switch_streams(in, out);
}

void intpLexerClass::LexerInputInitialize(const char* text) {
    input_.set(text);
    // The previous input ended the buffer; start a fresh one so the new input is read. The mode stays.
    yyrestart(yyin);
}

int intpLexerClass::LexerInputBuffer(char* buffer, int size) {
    return input_.read(buffer, size);
}

int intpLexerClass::LexerInput(char* buffer, int size) {
    if (input_.active()) return LexerInputBuffer(buffer, size);
    return ipyyFlexLexer::LexerInput(buffer, size);
}

// The returned number is what an INTP_PUTSTR instruction later hands to pull(). A null text gives
// -1, for which pull() returns null.
int intpLexerClass::pool(const char* text) {
    if (!text) return -1;
    pool_.emplace_back(text);
    return static_cast<int>(pool_.size()) - 1;
}

const char* intpLexerClass::pull(int number) const {
    if (number < 0 || number >= static_cast<int>(pool_.size())) return nullptr;
    return pool_[number].c_str();
}

void intpLexerClass::lexerror(const char* message) {
    if (!messages_) {
        // Without a reporter from setMessages(), one is made at the first error. It has no stream,
        // so it collects its messages in a list.
        messages_ = new ipyyyyerror(this, nullptr);
        ownMessages_ = true;
    }
    messages_->yyyyerror(message);
}

// The first mention of a name enters it as a variable without a value, so a name can be used in
// code before anything is assigned to it.
int intpLexerClass::lookupSymbol(const char* name) {
    if (!database_ || !name) return -1;
    int index = database_->findIndex(name);
    if (index >= 0) return index;
    DUSI_VALUE v;
    fusi_init_value(v);
    return database_->set(name, v, PDB_SET_VALUE);
}

// The order of the attempts decides the meaning: a stored name first, then a prefix before a
// stored unit, then a built-in unit, and only with create a prefixed built-in unit or an unknown
// symbol.
int intpLexerClass::lookupUnitSymbol(const char* name, bool create) {
    if (!database_ || !name || !*name) return -1;
    std::string symbol = name;
    if (name[0] == '[') {
        std::vector<std::string> groups;
        // A bracketed name is reduced to its first group, which is stored under that text without
        // trying prefixes. If no group is found, the whole name goes through the attempts below.
        if (futl_get_bracket_string(name, groups, true) >= 1 && !groups.empty()) {
            const std::string& g = groups[0];
            int index = database_->findIndex(g.c_str());
            if (index >= 0) return index;
            DUSI_VALUE v;
            fusi_init_value(v);
            v.unitFlag = true;
            if (dictionary_) {
                if (UnitContent* unit = dictionary_->searchBuiltinUnit(g)) builtin_value(*unit, v);
            }
            return database_->set(g.c_str(), v, PDB_SET_DEFINITION);
        }
    }
    int index = database_->findIndex(symbol.c_str());
    if (index >= 0) return index;
    if (dictionary_) {
        UnitPrefixIterator it(dictionary_);
        std::string base;
        if (it.begin(symbol)) {
            while (it.next(base)) {
                // The first split whose base is already in the database wins. This makes prefixes
                // work on units the user defined, which the dictionary of built-in units need not
                // know.
                DUSI_VALUE* baseValue = database_->find(base.c_str());
                UnitPrefix* prefix = it.getPrefix();
                if (baseValue && prefix)
                    return database_->setPrefixUnit(symbol.c_str(), base.c_str(), baseValue, prefix->factor, nullptr);
            }
        }
        if (UnitContent* unit = dictionary_->searchBuiltinUnit(symbol)) {
            DUSI_VALUE v;
            fusi_init_value(v);
            v.unitFlag = true;
            builtin_value(*unit, v);
            return database_->set(symbol.c_str(), v, PDB_SET_DEFINITION);
        }
    }
    if (!create) return -1;
    DUSI_VALUE v;
    fusi_init_value(v);
    v.unitFlag = true;
    if (dictionary_) {
        auto [prefix, unit] = dictionary_->searchPrefixUnit(symbol);
        if (unit) {
            builtin_value(*unit, v);
            // For km, the prefix factor 1000 times the factor 1 of m gives 1000. If no unit
            // matches, the symbol is still stored as a unit, but without a value.
            if (prefix) v.value *= prefix->factor;
        }
    }
    return database_->set(symbol.c_str(), v, PDB_SET_DEFINITION);
}

int intpLexerClass::lookupSpecialSymbol(const char* text) {
    if (!database_ || !text || !*text) return -1;
    char* stripped = futl_ignore_space_strdup(text);
    if (!stripped) return -1;
    std::string t = stripped;
    // The copy is released with free(), so it must not go to delete.
    std::free(stripped);
    database_->setSpecial(t.c_str());
    int index = database_->findIndex(t.c_str());
    // A data-file value is marked as such: whatever is computed from it inherits the mark, so that a unit
    // built on it is derived again when the value changes, and a division by it while it is still 0 (not
    // read yet) is no error.
    if (index < 0) {
        DUSI_VALUE v;
        fusi_init_value(v);
        v.defined = true;
        v.dataDependent = true;
        return database_->set(t.c_str(), v, PDB_SET_VALUE);
    }
    DUSI_VALUE* v = database_->getData(index);
    // With cacheGet_ on, an already known symbol takes the value last read from the data file. If
    // there is none, -1 makes tokenSpecial() report an error; with cacheGet_ off the stored number
    // stays.
    if (cacheGet_) {
        double x = 0.0;
        if (!database_->getSpecialValue(t.c_str(), x)) return -1;
        v->value = x;
        v->defined = true;
    }
    v->dataDependent = true;
    return index;
}

int intpLexerClass::tokenName() {
    // Function names are tried first, so a variable cannot be called sin or log. Code 0 means that
    // the name is not a function.
    int code = functions_.lookup(yytext);
    if (code) {
        setIndex(code);
        return INTP_TOKEN_FUNCTION;
    }
    setIndex(lookupSymbol(yytext));
    return INTP_TOKEN_VARIABLE;
}

int intpLexerClass::tokenVariable(int index) {
    if (index < 0) {
        lexerror("word is wrong.");
        // By yacc convention token 0 is the end of the input, so the parse does not go on with an
        // invalid index.
        return 0;
    }
    setIndex(index);
    return INTP_TOKEN_VARIABLE;
}

int intpLexerClass::tokenUnitName() { return tokenVariable(lookupUnitSymbol(yytext, true)); }

int intpLexerClass::tokenSpecial() { return tokenVariable(lookupSpecialSymbol(yytext)); }

int intpLexerClass::tokenNumber() {
    if (value_) value_->number = std::atof(yytext);
    return INTP_TOKEN_NUMBER;
}

int intpLexerClass::tokenString() {
    setIndex(pool(stringBuffer_.c_str()));
    return INTP_TOKEN_STRING;
}
