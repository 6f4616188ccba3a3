// Unit-system texts: the reader's accepted forms, its errors, and starting clean after a bad text.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/scratch_folder.h"
#include "zel/unit/usys_reader.h"

namespace {

// Parses with the reader's messages captured from standard output.
int parse(UnitSystemReader& reader, const char* text, std::string* printed = nullptr) {
    // GoogleTest allows one stdout capture at a time, so the capture is ended before returning and
    // callers must not hold one of their own around this helper.
    testing::internal::CaptureStdout();
    // A null text selects the overload without arguments, which reads the source opened earlier
    // with input().
    int result = text ? reader.parse(text) : reader.parse();
    std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return result;
}

std::string block(const char* name, const char* body) {
    // The closing line is appended directly to the body, so a body that is not empty must end with
    // its own newline.
    return std::string("\\begin{unit_system}{\"") + name + "\"}\n" + body + "\\end{unit_system}\n";
}

}  // namespace

TEST(UnitSystemReader, BuiltinSiText) {
    EXPECT_EQ(std::strlen(UnitSystemReader::get_si()), 1251u);
    UnitSystemReader reader;
    EXPECT_EQ(parse(reader, UnitSystemReader::get_si()), 0);
    std::vector<std::string> names;
    EXPECT_EQ(reader.getList(names), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"SI"}));
    UnitSystemData* si = reader.getUnitSys("SI");
    ASSERT_NE(si, nullptr);
    // This is an ASSERT because the fixed indexes below, up to 45, would run past the end of a
    // shorter list.
    ASSERT_EQ(si->units.size(), 46u);
    EXPECT_EQ(si->units[0].name, "kg");
    EXPECT_TRUE(si->units[0].bracket);
    EXPECT_EQ(si->units[0].texts, (std::vector<std::string>{"[kg]"}));
    // The first text is the unit itself with its brackets, and what follows the equals sign comes
    // after it. Here that is a definition with no factor, so there are two texts.
    EXPECT_EQ(si->units[9].texts, (std::vector<std::string>{"[Hz]", "[1/s]"}));
    EXPECT_EQ(si->units[45].name, "1/m");
    // Three texts would mean a factor and a definition together, as in [km] = 1000 [m]; no unit of
    // the SI text has both.
    for (const auto& u : si->units) EXPECT_LT(u.texts.size(), 3u) << u.name;
    EXPECT_EQ(reader.error(), 0);
}

TEST(UnitSystemReader, LineForms) {
    UnitSystemReader reader;
    std::string printed;
    std::string text = "\\begin{unit_system}  {\"L\"}\n"
                       "c = 3e8 // light\n"
                       "[km] = 1000 [m]\n"
                       "[ kg * m ]\n"
                       "[U]= // x\n"
                       "[V]\n" +
                       std::string("\\end{unit_system}\n") + block("Empty", "");
    ASSERT_EQ(parse(reader, text.c_str(), &printed), 0);
    EXPECT_EQ(printed, "  ");  // stray text before the name goes to the output
    // A system without units is accepted by the parser, which returned 0, but it is not stored.
    EXPECT_EQ(reader.getUnitSys("Empty"), nullptr);
    UnitSystemData* l = reader.getUnitSys("L");
    ASSERT_NE(l, nullptr);
    // Five lines give four units, because [V] is used up as the definition of [U] and gets no
    // entry of its own.
    ASSERT_EQ(l->units.size(), 4u);
    EXPECT_EQ(l->units[0].name, "c");
    EXPECT_FALSE(l->units[0].bracket);
    EXPECT_EQ(l->units[0].texts, (std::vector<std::string>{"c", "3e8"}));
    EXPECT_EQ(l->units[1].texts, (std::vector<std::string>{"[km]", "1000", "[m]"}));
    // Blanks inside the brackets are dropped, both from the text and from the name derived from
    // it.
    EXPECT_EQ(l->units[2].texts, (std::vector<std::string>{"[kg*m]"}));
    EXPECT_EQ(l->units[2].name, "kg*m");
    // After "=" the slashes start no comment: x is the value, and the next unit its definition.
    EXPECT_EQ(l->units[3].texts, (std::vector<std::string>{"[U]", "x", "[V]"}));
}

TEST(UnitSystemReader, ErrorsKeepEarlierSystems) {
    UnitSystemReader reader;
    std::vector<std::string> names{"keep"};
    EXPECT_EQ(reader.getList(names), 0);
    // With no systems stored the list is left as it was, not cleared, so the caller's old entry
    // survives.
    EXPECT_EQ(names.size(), 1u);

    std::string printed;
    // In B the bracketed [U] has a number but no definition before the block ends, which is the
    // syntax error. A is complete by then and is kept, while B is dropped whole, including its
    // valid [s].
    std::string text = block("A", "[m]\n") + block("B", "[s]\n[U]=5\n");
    EXPECT_EQ(parse(reader, text.c_str(), &printed), 1);
    EXPECT_NE(printed.find("parse error"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the error prefix.
    EXPECT_EQ(printed.rfind("[error 1] line ", 0), 0u);
    EXPECT_NE(reader.getUnitSys("A"), nullptr);
    EXPECT_EQ(reader.getUnitSys("B"), nullptr);
    // The error count outlasts the parse and stays until errorReset() is called.
    EXPECT_EQ(reader.error(), 1);
    reader.errorReset();
    EXPECT_EQ(reader.error(), 0);

    // A second system of the same name replaces the first.
    ASSERT_EQ(parse(reader, block("A", "[kg]\n[s]\n").c_str()), 0);
    // Two units show a replacement; merging with the earlier [m] would have given three.
    EXPECT_EQ(reader.getUnitSys("A")->units.size(), 2u);
}

TEST(UnitSystemReader, BadTextThenGoodTextStartsClean) {
    struct Case {
        const char* label;
        std::string bad;
    } cases[] = {
        {"stops after =", "\\begin{unit_system}{\"B\"}\n[a]="},
        {"stops in a comment", "/* never closed"},
        {"stops with texts queued", "\\begin{unit_system}{\"B\"}\n[a]=2 [b] [c] c = \\begin{unit_system}"},
        {"stops before the name", "\\begin{unit_system}"},
    };
    for (const auto& c : cases) {
        UnitSystemReader reader;
        // The result of the bad text is ignored, since only the state it leaves in the scanner and
        // parser matters. Texts still queued from it, such as [b] or [c], would show up in the
        // unit lists compared below.
        parse(reader, c.bad.c_str());
        ASSERT_EQ(parse(reader, block("G", "[m]\n[km]=1000[m]\n").c_str()), 0) << c.label;
        UnitSystemData* g = reader.getUnitSys("G");
        ASSERT_NE(g, nullptr) << c.label;
        ASSERT_EQ(g->units.size(), 2u) << c.label;
        EXPECT_EQ(g->units[0].texts, (std::vector<std::string>{"[m]"})) << c.label;
        EXPECT_EQ(g->units[1].texts, (std::vector<std::string>{"[km]", "1000", "[m]"})) << c.label;
        EXPECT_EQ(reader.getUnitSys("B"), nullptr) << c.label;
    }
}

TEST(UnitSystemReader, Files) {
    UnitSystemReader reader;
    EXPECT_EQ(reader.input("/nonexistent/units.usys"), -1);
    std::string path = (testscratch::Process_folder() / "units_reader_test.usys").string();
    // A line of 30,000 characters is read whole, in a time that grows with its length only.
    const std::string longName(30000, 'u');
    {
        // The inner scope closes the stream, so the whole text is on disk before the reader opens
        // the file.
        std::ofstream f(path);
        f << block("F", ("[m]\n[s]\n[" + longName + "] = 1000 [m]\n").c_str());
    }
    ASSERT_EQ(reader.input(path.c_str()), 0);
    EXPECT_EQ(parse(reader, nullptr), 0);
    reader.close();
    ASSERT_NE(reader.getUnitSys("F"), nullptr);
    ASSERT_EQ(reader.getUnitSys("F")->units.size(), 3u);
    EXPECT_EQ(reader.getUnitSys("F")->units[2].name, longName);
    std::remove(path.c_str());
}

TEST(ScannerFailure, UnitSystemScannerFatalErrorThrows) {
    // The qualified call bypasses the virtual override and runs the base class's yylex. Flex's
    // default handler for a fatal scanner error ends the process, so the error has to arrive as an
    // exception for the test run to continue.
    usysLexerClass lexer;
    EXPECT_THROW(lexer.usysyyFlexLexer::yylex(), ScannerFailure);
}

// A directory given as a unit-system file opens as a stream but cannot be read: the parse fails
// with the scanner's message, the process goes on.
TEST(ScannerFailure, UnitSystemFileThatIsADirectoryIsAnError) {
    UnitSystemReader reader;
    // Opening succeeds with 0 here, unlike the missing path in the Files test, which gives -1. The
    // failure appears only when the parser starts to read.
    ASSERT_EQ(reader.input(testscratch::Process_folder().c_str()), 0);
    std::string printed;
    EXPECT_NE(parse(reader, nullptr, &printed), 0);
    EXPECT_GE(reader.error(), 1);
    EXPECT_NE(printed.find("input in flex scanner failed"), std::string::npos) << printed;
    reader.close();
    EXPECT_EQ(parse(reader, block("G", "[m]\n").c_str()), 0);  // the reader stays usable
}
