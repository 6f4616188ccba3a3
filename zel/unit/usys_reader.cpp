// Scanner input, grammar actions and the reader object of unit-system texts.
#include "zel/unit/usys_reader.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "zel/util/string_helpers.h"

// Turns unit-system text into named sets of unit lines. Characters come from a memory text or a
// stream, the scanner queues token texts beside the token codes, the grammar takes them oldest
// first, and the actions gather them in words_ until a line is complete. A block must be started
// before units are added, and ended before it can be looked up by name. The reader owns the map
// and the file streams, and an unreadable input ends a parse with result 1 instead of an
// exception.
int usysyyparse(usysParserClass* self);

// Both compared texts are Bison's standard wordings. Other messages come back as the same pointer,
// so the result lives only as long as the argument.
const char* usys_grammar_text(const char* message) {
    if (std::strcmp(message, "syntax error") == 0) return "parse error";
    if (std::strcmp(message, "memory exhausted") == 0) return "parser stack overflow";
    return message;
}

usysLexerClass::usysLexerClass(std::istream* in, std::ostream* out) : usysyyFlexLexer(in, out) {
    yytext = nullptr;
    yyleng = 0;
}

usysLexerClass::~usysLexerClass() {
    // Only a collector made in lexerror is deleted here; one given through setMessages belongs to
    // the parser.
    if (ownMessages_) delete messages_;
}

void usysLexerClass::switch_io(std::istream* in, std::ostream* out) {
    if (!in && !out) return;
    // LexerInput asks input_ first, so a text left there would be read instead of the new stream.
    if (in) input_.set(nullptr);
    switch_streams(in, out);
}

void usysLexerClass::LexerInputInitialize(const char* text) {
    input_.set(text);
    // Throws away what flex has buffered from the previous source.
    yyrestart(yyin);
}

int usysLexerClass::LexerInputBuffer(char* buffer, int size) {
    return input_.read(buffer, size);
}

int usysLexerClass::LexerInput(char* buffer, int size) {
    if (input_.active()) return LexerInputBuffer(buffer, size);
    // A stream is read up to the end of a line at a time (so a terminal still answers line by line),
    // never one character per call: that would move the token read so far at every character of a
    // long line.
    if (size <= 0 || yyin.eof()) return 0;
    int n = 0;
    // The size test comes before get(), so a character that no longer fits stays in the stream for
    // the next call. A line "ab" with its newline returns 3; a line longer than size arrives in
    // pieces.
    for (int c; n < size && (c = yyin.get()) != std::char_traits<char>::eof();) {
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    // A stream that cannot be read (a directory) fails the scan, as flex's own reading does.
    return n == 0 && yyin.bad() ? -1 : n;
}

void usysLexerClass::lexerror(const char* message) {
    if (!messages_) {
        messages_ = new unitsys_yyyyerror(this, nullptr);
        ownMessages_ = true;
    }
    messages_->yyyyerror(message);
}

// Returns the token unchanged so that a scanner rule can queue and return in one step. The grammar
// must take one text for each queued one, or later tokens get the wrong text.
int usysLexerClass::pushText(int token) {
    texts_.emplace_back(yytext, yyleng);
    return token;
}

int usysLexerClass::pushSystemName() {
    std::string name;
    futl_extract_literal(yytext, name);
    texts_.push_back(name);
    return USYS_TOKEN_SYSTEM_NAME;
}

usysParserClass::usysParserClass(std::istream* in, std::ostream* out)
    : lexer_(std::make_unique<usysLexerClass>(in, out)),
      messages_(std::make_unique<unitsys_yyyyerror>(lexer_.get(), out)) {
    // The lexer only borrows this pointer. lexer_ is declared before messages_, so it already
    // exists when the collector receives it.
    lexer_->setMessages(messages_.get());
}

usysParserClass::~usysParserClass() = default;

void usysParserClass::switch_io(std::istream* in, std::ostream* out) {
    lexer_->switch_io(in, out);
    if (out) messages_->switch_output(out);
}

int usysParserClass::yyparse() {
    // Nothing of an earlier, possibly failed, parse carries over.
    lexer_->startClean();
    words_.clear();
    if (target_) {
        // Only the half-read block is dropped; systems completed by earlier parses stay in the
        // map.
        target_->currentName.clear();
        target_->current.units.clear();
    }
    try {
        return usysyyparse(this);
    } catch (const ScannerFailure& failure) {
        // An input that cannot be read (a directory given as a unit-system file) is an error of this parse.
        yyyyerror(failure.what());
        return 1;
    }
}

int usysParserClass::yyyylex(YYYYSTYPE* value) {
    // The value carries nothing; the token's text is fetched with takeText.
    if (value) *value = 0;
    return lexer_->yylex();
}

void usysParserClass::yyyyerror(const char* message) { messages_->yyyyerror(message); }

std::string usysParserClass::takeText() {
    auto& texts = lexer_->texts();
    if (texts.empty()) return std::string();
    // Copied before pop_front, which destroys the element.
    std::string text = texts.front();
    texts.pop_front();
    return text;
}

// Only a negative result stops the parse; a positive one is reported and reading goes on.
bool usysParserClass::unitResult(int result) {
    if (result < 0) {
        yyyyerror("unit error.");
        return true;
    }
    if (result > 0) yyyyerror("Unit conversion service cannot be offered.");
    return false;
}

int usysParserClass::ParserAction_START_UNIT_SYSTEM(const char* name) {
    // Units record their line from this counter, so their numbers are relative to the block's
    // start.
    lexer_->reset_lineno();
    if (!target_) return -1;
    target_->currentName = name ? name : "";
    target_->current.units.clear();
    return target_->currentName.empty() ? -1 : 0;
}

int usysParserClass::ParserAction_APPEND_UNIT(const char* text, bool keepBrackets) {
    if (!text) return 0;
    char* stripped = futl_ignore_space_strdup(text);
    std::string word = stripped ? stripped : "";
    std::free(stripped);
    // Strips the enclosing pair: "[kg]" has size 4 and gives substr(1, 2), "kg". A lone "[" gives
    // an empty word.
    if (!keepBrackets && !word.empty() && word[0] == '[') word = word.substr(1, word.size() >= 2 ? word.size() - 2 : 0);
    words_.push_back(word);
    return 0;
}

int usysParserClass::defineFrom(std::size_t count) {
    int result;
    // Words after the third are ignored. Callers make sure that there is at least one.
    if (count >= 3)
        result = setUnitDef(words_[0].c_str(), words_[1].c_str(), words_[2].c_str());
    else if (count == 2)
        result = setUnitDef(words_[0].c_str(), words_[1].c_str());
    else
        result = setUnitDef(words_[0].c_str());
    // Cleared only now, because the c_str() pointers passed above point into words_.
    words_.clear();
    return result;
}

int usysParserClass::ParserAction_DEFINE_UNIT() {
    if (words_.empty()) return -1;
    return defineFrom(words_.size());
}

int usysParserClass::ParserAction_DEFINE_CONSTANT() {
    if (words_.size() < 2) return -1;
    return defineFrom(words_.size());
}

namespace {

// Takes the texts by value, so the stored unit does not depend on words_. At least one text is
// required, as the first supplies the name.
int append_unit(UnitSystemMap* target, int line, std::vector<std::string> texts) {
    if (!target) return -1;
    UnitDefine unit;
    bool began = false;
    unit.name = futl_remove_bracket(texts[0], true, &began);
    unit.bracket = began;
    unit.line = line;
    unit.texts = std::move(texts);
    target->current.units.push_back(std::move(unit));
    return 0;
}

}  // namespace

int usysParserClass::setUnitDef(const char* name) { return append_unit(target_, lexer_->get_lineno(), {name}); }

int usysParserClass::setUnitDef(const char* name, const char* second) {
    return append_unit(target_, lexer_->get_lineno(), {name, second});
}

// The number of stored texts tells the forms apart: one for a bare name, two with a second text,
// three with a factor in between.
int usysParserClass::setUnitDef(const char* name, const char* factor, const char* definition) {
    return append_unit(target_, lexer_->get_lineno(), {name, factor, definition});
}

int usysParserClass::ParserAction_END_UNIT_SYSTEM() {
    // A block without a name or without units is refused and leaves the map as it was.
    if (!target_ || target_->currentName.empty() || target_->current.units.empty()) return -1;
    auto system = std::make_unique<UnitSystemData>();
    system->units = target_->current.units;
    // A repeated name replaces the earlier system and destroys it, so pointers obtained from
    // getUnitSys for that name become invalid.
    target_->systems[target_->currentName] = std::move(system);
    return 0;
}

UnitSystemReader::UnitSystemReader() : parser_(std::make_unique<usysParserClass>(&std::cin, &std::cout)) {
    parser_->setTarget(&map_);
}

UnitSystemReader::~UnitSystemReader() {
    parser_.reset();  // reads the input stream: goes first
}

int UnitSystemReader::parse(const char* text) {
    if (!parser_) return -1;
    parser_->setTarget(&map_);
    parser_->lexer()->LexerInputInitialize(text ? text : "");
    int result = parser_->yyparse();
    // Takes the text away again, so that a later parse() without an argument reads the stream.
    parser_->lexer()->LexerInputInitialize(nullptr);
    return result;
}

int UnitSystemReader::parse() {
    if (!parser_) return -1;
    parser_->setTarget(&map_);
    return parser_->yyparse();
}

int UnitSystemReader::input(UnitSystemReaderInputOutputType type) {
    inputType_ = type;
    return 0;
}

int UnitSystemReader::input(const char* path) {
    if (!path) return -1;
    auto stream = std::make_unique<std::ifstream>(path);
    if (!stream->is_open()) return -1;
    // The scanner moves to the new stream before the next line destroys the old one. A failed open
    // returns earlier and keeps the current input.
    parser_->switch_io(stream.get(), &std::cout);
    inputFile_ = std::move(stream);
    inputType_ = 3;
    return 0;
}

int UnitSystemReader::output(UnitSystemReaderInputOutputType type) {
    outputType_ = type;
    return 0;
}

int UnitSystemReader::output(const char* path) {
    if (!path) return -1;
    auto stream = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
    if (!stream->is_open()) return -1;
    outputFile_ = std::move(stream);
    return 0;
}

void UnitSystemReader::close() {
    if (!inputFile_) return;
    // The scanner must not keep reading a closed stream.
    parser_->switch_io(&std::cin, nullptr);
    inputFile_.reset();
}

int UnitSystemReader::error() { return parser_->messages()->yyyysize(); }

void UnitSystemReader::errorReset() { parser_->messages()->clearMessage(); }

std::string UnitSystemReader::get() { return parser_->messages()->yyyyget(); }

int UnitSystemReader::getList(std::vector<std::string>& names) {
    if (map_.systems.empty()) return 0;
    for (const auto& entry : map_.systems) names.push_back(entry.first);
    // Counts the whole vector, including names it held before, so pass an empty one to get the
    // number of systems.
    return static_cast<int>(names.size());
}

// The map keeps ownership; the caller must not delete the result.
UnitSystemData* UnitSystemReader::getUnitSys(const char* name) {
    if (!name) return nullptr;
    auto it = map_.systems.find(name);
    return it == map_.systems.end() ? nullptr : it->second.get();
}
