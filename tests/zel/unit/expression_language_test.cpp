// The unit expression language: scanner, grammar, code generation, stack machine and the shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/unit/simple_interpreter.h"

namespace {

class Language : public ::testing::Test {
protected:
    void SetUp() override { shell.interpreter()->messages()->switch_output(nullptr); }

    double value(const char* name) {
        DUSI_VALUE* v = shell.interpreter()->database().find(name);
        EXPECT_NE(v, nullptr) << name;
        return v ? v->value : -999.0;
    }
    bool defined(const char* name) {
        DUSI_VALUE* v = shell.interpreter()->database().find(name);
        return v && v->defined;
    }
    // The instruction codes of the main block: those of the latest text once the earlier ones have run.
    std::vector<int> codes() {
        std::vector<int> out;
        for (const auto& c : shell.interpreter()->code().mainBlock()->code) out.push_back(c.code);
        return out;
    }

    SimplerInterpreter shell;
};

// The scanner alone, on one text.
std::vector<int> tokens(intpLexerClass& lexer, const char* text, std::vector<intp_semantic_value>* values = nullptr) {
    lexer.LexerInputInitialize(text);
    std::vector<int> out;
    intp_semantic_value v{};
    // The scanner writes into one place that it uses again for the next token, so a value has to
    // be copied out before the next call. For names and strings the value is an index, looked up
    // later with getkey or pull.
    lexer.setValuePlace(&v);
    while (int t = lexer.yylex()) {
        out.push_back(t);
        if (values) values->push_back(v);
    }
    return out;
}

}  // namespace

TEST_F(Language, PrecedenceAndAssociativity) {
    // The grammar has its own precedence. % binds more loosely than +, so a is 7 % (2 + 1) = 1; ^
    // groups from the left, so b is (2^3)^2 = 64; the minus sign binds before ^, so c is (-2)^2 =
    // 4. The remainder works on whole numbers: 7 % 2.9 is 7 % 2 = 1, where a remainder of reals
    // would give 1.2.
    struct Case {
        const char* text;
        const char* name;
        double expected;
    } cases[] = {
        {"a = 7 % 2 + 1;", "a", 1},   {"b = 2^3^2;", "b", 64},     {"c = -2^2;", "c", 4},
        {"d = 2*-3;", "d", -6},       {"e = 2^-1;", "e", 0.5},     {"f = 1 + 2 * 3;", "f", 7},
        {"g = (1 + 2) * 3;", "g", 9}, {"h = 7 % 2.9;", "h", 1},    {"i = 10 - 4 - 3;", "i", 3},
        {"j = sqrt(16) + abs(-2);", "j", 6}, {"k = round(-2.5) + int(-2.7);", "k", -5},
        {"l = pi;", "l", 3.141592653589793},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell.exec(c.text), 1) << c.text;
        EXPECT_DOUBLE_EQ(value(c.name), c.expected) << c.text;
    }
    EXPECT_EQ(shell.error(), 0);
    // Code that has run is dropped before the next text: the main block holds only "l = pi;".
    EXPECT_EQ(codes(), (std::vector<int>{INTP_PUSHCONST, INTP_STORE}));
}

TEST_F(Language, FailedRunsKeepOldValues) {
    EXPECT_EQ(shell.exec("x = 2 * 3;"), 1);
    EXPECT_DOUBLE_EQ(value("x"), 6);
    EXPECT_EQ(shell.exec("x = y;"), 0);  // y never assigned
    EXPECT_DOUBLE_EQ(value("x"), 6);
    // A failed operation leaves no value: its left operand is not stored in its place.
    EXPECT_EQ(shell.exec("x = 1 / 0;"), 0);
    EXPECT_DOUBLE_EQ(value("x"), 6);
    EXPECT_EQ(shell.exec("x = [m]^32768;"), 0);  // an exponent past the 16-bit fields
    EXPECT_DOUBLE_EQ(value("x"), 6);
    EXPECT_EQ(shell.exec("x = [m] + [s];"), 0);
    EXPECT_EQ(shell.exec("z = 5 % 0;"), 0);  // no remainder by zero, and no crash
    EXPECT_EQ(shell.exec("w = sin;"), 0);    // a bare function has no operand
    // A run that fails part way must leave no operand behind, or the next text would start on a
    // stack that is not empty. Failed runs show in the result of exec; they do not count in
    // error(), which is still 0 here.
    EXPECT_EQ(shell.interpreter()->stack().top, -1);
    EXPECT_EQ(shell.error(), 0);
}

TEST_F(Language, SyntaxErrorRecoversAtSemicolon) {
    // The missing bracket is noticed at the semicolon, where the parser takes up again: the first
    // statement is dropped and y = 2 still runs.
    shell.exec("x = (1; y = 2;");
    EXPECT_EQ(shell.error(), 1);
    EXPECT_EQ(shell.get(), "[error 1] line 1 near \";\": parse error.\n\n");
    EXPECT_DOUBLE_EQ(value("y"), 2);
    EXPECT_FALSE(defined("x"));

    // Numbering goes on until the messages are cleared.
    shell.exec("put(-1);");
    EXPECT_EQ(shell.error(), 2);
    shell.errorReset();
    EXPECT_EQ(shell.error(), 0);
    shell.exec("q = ;");
    EXPECT_EQ(shell.get().rfind("[error 1] ", 0), 0u);
}

TEST_F(Language, CallsRunBeforeTheStatementInOrder) {
    shell.exec("def f() { return 3; } def g() { return 4; }");
    EXPECT_EQ(shell.exec("y = f() + g();"), 1);
    // Calls are moved ahead of the expression. A function leaves its result in the variable of its
    // own name, so f and g are called first, 3 and 4 are then pushed from those variables and
    // added, and 7 is stored.
    EXPECT_EQ(codes(), (std::vector<int>{INTP_CALL, INTP_CALL, INTP_PUSHVAR, INTP_PUSHVAR, INTP_OPERATE, INTP_STORE}));
    EXPECT_DOUBLE_EQ(value("y"), 7);

    // A name never defined runs an empty block and leaves the variable's old value.
    shell.exec("h = 9;");
    EXPECT_EQ(shell.exec("z = h();"), 1);
    EXPECT_DOUBLE_EQ(value("z"), 9);

    // A failed statement earlier in the text: the run's result is that of the later call.
    EXPECT_EQ(shell.exec("a = nothing; b = f();"), 1);
}

TEST_F(Language, DeepNestingAndRecursionAreBounded) {
    // Open brackets pile up on the parser stack until they close: 5000 levels fit, 10000 are
    // refused with a message.
    std::string nested = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')') + ";";
    EXPECT_EQ(shell.exec(nested.c_str()), 1);
    EXPECT_EQ(shell.error(), 0);
    std::string tooDeep = "y = " + std::string(10000, '(') + "1" + std::string(10000, ')') + ";";
    shell.exec(tooDeep.c_str());
    EXPECT_NE(shell.get().find("parser stack overflow"), std::string::npos);

    // Length costs no such stack: additions group from the left, so one is finished before the
    // next is read. The value is 1 + 200000.
    std::string chain = "z = 1";
    for (int i = 0; i < 200000; ++i) chain += "+1";
    chain += ";";
    EXPECT_EQ(shell.exec(chain.c_str()), 1);
    EXPECT_DOUBLE_EQ(value("z"), 200001);

    // A function that calls itself ends as a failed run instead of exhausting the stack.
    shell.errorReset();
    EXPECT_EQ(shell.exec("def r() { return r() + r(); } v = r();"), 0);
    EXPECT_EQ(shell.exec("after = 1;"), 1);
    EXPECT_DOUBLE_EQ(value("after"), 1);
}

TEST_F(Language, OutputAndReturn) {
    shell.exec("x = 2.5; put(x, 1e-5, \"a\\\"b\\nc\");");
    EXPECT_EQ(shell.get(), "2.5\n1e-05\na\"b\nc\n");
    shell.exec("return 5;");
    EXPECT_EQ(codes(), (std::vector<int>{INTP_RET}));
    // After a top-level return nothing later runs.
    EXPECT_EQ(shell.exec("late = 1;"), 1);
    // exec answered 1 for the text although the assignment did not run, so its result does not
    // prove that a variable was set.
    EXPECT_FALSE(defined("late"));
}

TEST_F(Language, UnitVariablesKeepTheirFlag) {
    shell.exec("[u] = 2;");
    // The name is stored without its brackets; they survive as the flag. The pointer is kept
    // across the next exec, which updates this same entry in place.
    DUSI_VALUE* u = shell.interpreter()->database().find("u");
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(u->unitFlag);
    shell.exec("[u] = 3;");
    EXPECT_TRUE(u->unitFlag);
    EXPECT_DOUBLE_EQ(u->value, 3);
}

TEST(ExpressionScanner, Tokens) {
    intParserClass parser(nullptr, nullptr);
    parser.messages()->switch_output(nullptr);
    intpLexerClass& lexer = *parser.lexer();

    std::vector<intp_semantic_value> values;
    EXPECT_EQ(tokens(lexer, "1.5e3m", &values), (std::vector<int>{INTP_TOKEN_NUMBER, INTP_TOKEN_VARIABLE}));
    EXPECT_DOUBLE_EQ(values[0].number, 1500);
    values.clear();
    EXPECT_EQ(tokens(lexer, "1..2", &values), (std::vector<int>{INTP_TOKEN_NUMBER, INTP_TOKEN_NUMBER}));
    EXPECT_DOUBLE_EQ(values[1].number, 0.2);
    // A small e right after digits belongs to the number, and a bare 1e is a bad word; the capital
    // E here is a separate name.
    EXPECT_EQ(tokens(lexer, "1E .5"), (std::vector<int>{INTP_TOKEN_NUMBER, INTP_TOKEN_VARIABLE, INTP_TOKEN_NUMBER}));
    // Dots and a leading # belong to a name, and puts is a name because the longer word wins over
    // the keyword put.
    EXPECT_EQ(tokens(lexer, "abc.def #work puts put"),
              (std::vector<int>{INTP_TOKEN_VARIABLE, INTP_TOKEN_VARIABLE, INTP_TOKEN_VARIABLE, INTP_TOKEN_PUT}));
    EXPECT_EQ(tokens(lexer, "sin [sin]"), (std::vector<int>{INTP_TOKEN_FUNCTION, INTP_TOKEN_VARIABLE}));
    EXPECT_EQ(parser.messages()->yyyysize(), 0);

    // Bad words and characters are reported and give no token.
    for (const char* bad : {"1e", "01", "12abc", "0e5", "$", "]"}) {
        EXPECT_TRUE(tokens(lexer, bad).empty()) << bad;
    }
    EXPECT_EQ(parser.messages()->yyyysize(), 6);
    parser.messages()->clearMessage();
    tokens(lexer, "01");
    EXPECT_EQ(parser.messages()->yyyyget(), "[error 1] line 1 near \"01\": word is wrong..\n\n");

    // Special symbols: blanks dropped from the name; only one plain index per part.
    values.clear();
    EXPECT_EQ(tokens(lexer, "{ $a.b[1] }", &values), (std::vector<int>{INTP_TOKEN_VARIABLE}));
    EXPECT_STREQ(parser.database().getkey(values[0].index), "{$a.b[1]}");
    EXPECT_NE(tokens(lexer, "{$a[1][2]}").size(), 1u);
}

TEST(ExpressionScanner, StringsAndCommentsAcrossTexts) {
    intParserClass parser(nullptr, nullptr);
    parser.messages()->switch_output(nullptr);
    intpLexerClass& lexer = *parser.lexer();
    std::vector<intp_semantic_value> values;
    // A string ends at the line break with an error but is kept as far as it got; what follows the
    // break is scanned separately, hence the check of the first token alone.
    EXPECT_EQ(tokens(lexer, "\"ab\ncd", &values).front(), INTP_TOKEN_STRING);
    EXPECT_STREQ(lexer.pull(values[0].index), "ab");
    EXPECT_EQ(parser.messages()->yyyysize(), 1);
    EXPECT_EQ(lexer.pull(99), nullptr);

    // The scanner stays inside an open comment when the next text is set, so this call and the
    // next have to follow one another in this order.
    EXPECT_TRUE(tokens(lexer, "/* open").empty());
    EXPECT_EQ(tokens(lexer, "still comment */ x"), (std::vector<int>{INTP_TOKEN_VARIABLE}));
    EXPECT_EQ(tokens(lexer, "// to the end\ny"), (std::vector<int>{INTP_TOKEN_VARIABLE}));
}

TEST(InterpreterMessages, LocationAndSimpleForm) {
    intParserClass parser(nullptr, nullptr);
    ipyyyyerror& m = *parser.messages();
    m.switch_output(nullptr);
    parser.lexer()->LexerInputInitialize("\n\nabcdefghijklmnopqrstuvwxyz0123456789XYZ");
    intp_semantic_value v{};
    parser.yyyylex(&v);
    m.yyyyerror("oops");
    EXPECT_EQ(m.yyyyget(), "[error 1] line 3 near \"abcdefghijklmnopqrstuvwxyz012345\": oops.\n\n");
    m.clearMessage();
    m.setSimple(1);
    m.yyyyerror("oops");
    EXPECT_EQ(m.yyyyget(), "near \"abcdefghijklmnopqrstuvwxyz012345\": oops\n");

    interpreter_function f;
    EXPECT_EQ(f.lookup("log10"), 1154);
    EXPECT_EQ(f.lookup("log"), 1153);
    EXPECT_EQ(f.lookup("Log"), 0);
    EXPECT_EQ(f.op_query(1157), 2);
    EXPECT_EQ(f.op_query(999), -1);
    EXPECT_STREQ(f.op_name(999), "");

    try {
        parser.fatal("x");
        FAIL();
    } catch (InterpreterException& e) {
        EXPECT_STREQ(e.GetMessage(), "fatal error:x\n");
    }
}

TEST(SymbolDatabase, GrowthOptionsAndLists) {
    intParserDatabase db;
    DUSI_VALUE v;
    fusi_init_value(v);
    for (int i = 0; i <= 512; ++i) { std::string name = "v"; name += std::to_string(i); db.set(name.c_str(), v, PDB_SET_VALUE); }
    EXPECT_EQ(db.findIndex("v512"), 512);
    EXPECT_STREQ(db.getkey(512), "v512");
    EXPECT_EQ(db.getData(513), nullptr);

    DUSI_VALUE texts;
    fusi_init_value(texts);
    texts.value = 4;
    texts.userFactor = 2;
    texts.definitionText = strdup("[m]");
    db.set("u", texts, PDB_SET_ALL);
    DUSI_VALUE plain;
    fusi_init_value(plain);
    plain.value = 9;
    // PDB_SET_VALUE replaces the number and leaves factor and definition alone; PDB_SET_ALL
    // replaces the texts too, so the missing definition in plain wipes the old one.
    db.set("u", plain, PDB_SET_VALUE);
    EXPECT_STREQ(db.find("u")->definitionText, "[m]");
    EXPECT_DOUBLE_EQ(db.find("u")->userFactor, 2);
    db.set("u", plain, PDB_SET_ALL);
    EXPECT_EQ(db.find("u")->definitionText, nullptr);
    fusi_clear_value(texts);

    EXPECT_EQ(db.setRecalc("km", 1000.0, "m"), 1);
    EXPECT_EQ(db.getReculc(0)->name, "[km]");
    EXPECT_EQ(db.getReculc(0)->factor, "1000");
    EXPECT_EQ(db.getReculc(0)->definition, "[m]");
    // Names match with or without brackets, so this replaces entry 0 instead of adding another.
    EXPECT_EQ(db.setRecalc("[km]", "2", "[s]"), 1);
    EXPECT_EQ(db.getReculc(0)->definition, "[s]");
    EXPECT_EQ(db.delRecalc("nothing"), 0);
    EXPECT_EQ(db.delRecalc("[km]"), 1);
    // Deleting marks the entry inactive and keeps its place, so the list does not shrink and
    // indices do not shift.
    EXPECT_EQ(db.sizeRecalc(), 1);
    EXPECT_FALSE(db.getReculc(0)->active);

    std::vector<std::string> paths{"keep"};
    EXPECT_EQ(db.getSpecial(paths), 0);
    EXPECT_EQ(paths.size(), 1u);
    db.setSpecial("{$a[1].b[2]}");
    db.setSpecial("{$a[1].b[2]}");
    // Entering the same path twice leaves one entry. The indices are taken out of the path:
    // a[1].b[2] is kept as a[].b[] with 1 and 2 beside it.
    ASSERT_EQ(db.sizeWatch(), 1);
    EXPECT_EQ(db.getWatch(0)->path, "a[].b[]");
    EXPECT_EQ(db.getWatch(0)->indices, (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(db.getSpecial(paths), 1);
    EXPECT_EQ(paths[0], "a[].b[]");
}

TEST(ScannerFailure, FatalScannerErrorsThrow) {
    intpLexerClass lexer;
    // Calling the base class version by its qualified name is what raises the fatal error here. It
    // has to arrive as an exception that a caller can catch; a flex scanner by default prints the
    // message and exits the process.
    EXPECT_THROW(lexer.ipyyFlexLexer::yylex(), ScannerFailure);
}
