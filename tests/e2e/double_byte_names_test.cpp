// Names whose characters take two bytes, the second of which may be the byte of '\' or of a
// letter A-Z: each program lists, converts and renames them whole, wherever they stand in the
// pattern, and DROPCASE lowers only the letters that are characters of their own. Under wine
// the Windows programs run in code page 932; natively the same names are UTF-8, in which no
// byte of a character is ASCII, and the programs treat them alike.
#include <cstring>

#include "code_page_932.h"
#include "harness.h"
#include "tests/case_names.h"
#include "tests/program_texts.h"

namespace eolkit::test {
namespace {

struct DoubleByteCase {
    const char* description;
    const char* program;
    std::string name;    // the file's name before the run, in UTF-8
    std::string pattern; // the program's argument
    std::string after;   // the file's name after the run
    const char* input;   // the file's bytes before the run
    const char* output;  // and after it
};

const DoubleByteCase double_byte_cases[] = {
    {"PatternBeginsWithTheCharacter", "eolplus", katakana_so + "a.txt", katakana_so + "*.txt", katakana_so + "a.txt",
     "x\n", "x\r\n"},
    {"PatternEndsWithTheCharacter", "eolplus", "a" + katakana_so, "*" + katakana_so, "a" + katakana_so, "x\n",
     "x\r\n"},
    {"NameIsTheCharacterAlone", "eolminus", ability_sign, ability_sign, ability_sign, "x\r\n", "x\n"},
    // Under wine the argument reaches the program quoted, for its blank: "my \x83\x5C".
    {"QuotedArgumentEndsWithTheCharacter", "eolplus", "my " + katakana_so, "my " + katakana_so, "my " + katakana_so,
     "x\n", "x\r\n"},
    {"DropcaseLowersTheLettersAfterTheCharacter", "dropcase", table_sign + "A.TXT", table_sign + "*.TXT",
     table_sign + "a.txt", "x\n", "x\n"},
    // In code page 932 the second bytes of these are A, C and E: they stay as they are.
    {"DropcaseKeepsASecondByteInAToZ", "dropcase", katakana_a + ".TXT", "*.TXT", katakana_a + ".txt", "x\n", "x\n"},
    {"DropcaseKeepsTheSecondBytesOfCharactersInARow", "dropcase", katakana_a + katakana_i + katakana_u + ".TXT",
     "*.TXT", katakana_a + katakana_i + katakana_u + ".txt", "x\n", "x\n"},
    {"DropcaseLowersTheAsciiLettersBetweenTheCharacters", "dropcase",
     "AB" + katakana_a + "CD" + katakana_i + "E" + katakana_u + "F.DOC", "*" + katakana_u + "F.DOC",
     "ab" + katakana_a + "cd" + katakana_i + "e" + katakana_u + "f.doc", "x\n", "x\n"},
    {"PatternWithASecondByteInAToZ", "eolplus", "Readme" + katakana_i + ".TXT", "readme" + katakana_i + ".txt",
     "Readme" + katakana_i + ".TXT", "x\n", "x\r\n"},
};

class DoubleByteNameTest : public ProgramTest, public ::testing::WithParamInterface<DoubleByteCase> {};

TEST_P(DoubleByteNameTest, FileIsFoundAndHandledUnderItsWholeName)
{
    const DoubleByteCase& c = GetParam();
    write(c.name, c.input);

    RunOptions options;
    options.locale = japanese_locale;
    RunResult result = run(c.program, {c.pattern}, options);
    std::string line = std::string(c.program) == "dropcase" ? renamed(as_printed(c.name), as_printed(c.after))
                                                           : converted(as_printed(c.name), std::strlen(c.input));
    EXPECT_EQ(result.out, crlf(line + summary(1)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read(c.after), c.output);
    EXPECT_EQ(stored_names(), std::vector<std::string>{c.after});
}

INSTANTIATE_TEST_SUITE_P(CodePage932, DoubleByteNameTest, ::testing::ValuesIn(double_byte_cases), case_name);

} // namespace
} // namespace eolkit::test
