// The Win32 name rules, in single-byte and double-byte code pages: where the directory part of a
// name ends, how DROPCASE lowers a name, which names reach their own entry, and which entries a
// search lists only through their 8.3 alias.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/match.h"
#include "support/platform/win32_names.h"
#include "tests/case_names.h"
#include "tests/lead_bytes.h"

namespace eolkit {
namespace {

struct DirectoryPartCase {
    const char* description;
    const char* path;
    std::size_t length;
    IsLeadByte is_lead_byte;
};

// In code page 932 U+30BD (katakana so) is "\x83\x5C" and U+8868 (table) "\x95\x5C"; both end
// in the byte of '\'. In a single-byte code page the same bytes are two characters, '\' the second.
const DirectoryPartCase directory_part_cases[] = {
    {"Empty", "", 0, test::no_lead_byte},
    {"BareName", "a.txt", 0, test::no_lead_byte},
    {"Backslash", "sub\\a.txt", 4, test::no_lead_byte},
    {"Slash", "sub/a.txt", 4, test::no_lead_byte},
    {"LastOfMixedSeparators", "a/b\\c/d*", 6, test::no_lead_byte},
    {"TrailingSeparator", "sub\\", 4, test::no_lead_byte},
    {"Root", "\\a", 1, test::no_lead_byte},
    {"DriveColon", "C:a.txt", 2, test::no_lead_byte},
    {"DriveAndRoot", "C:\\a.txt", 3, test::no_lead_byte},
    {"ColonAfterTheSecondCharacterIsNoDrive", "ab:c", 0, test::no_lead_byte},
    {"SingleByteCodePageSplitsAfterTheSecondByte", "\x83\x5C" "a.txt", 2, test::no_lead_byte},
    {"DoubleByteCharacterInAName", "\x83\x5C" "a.txt", 0, test::shift_jis_lead_byte},
    {"DoubleByteCharacterBeforeAWildcard", "\x83\x5C*.txt", 0, test::shift_jis_lead_byte},
    {"DoubleByteCharacterEndsTheName", "sub\\\x95\x5C", 4, test::shift_jis_lead_byte},
    {"DirectoryNamedWithADoubleByteCharacter", "\x95\x5C\\a.txt", 3, test::shift_jis_lead_byte},
    {"TwoDoubleByteCharactersInARow", "\x83\x5C\x95\x5C", 0, test::shift_jis_lead_byte},
    {"LeadByteAtTheEnd", "sub\\\x83", 4, test::shift_jis_lead_byte},
    {"LeadByteBeforeTheEndStopsThere", "\x83", 0, test::shift_jis_lead_byte},
    {"DriveBeforeADoubleByteCharacter", "C:\x83\x5C", 2, test::shift_jis_lead_byte},
    {"SecondBytesOutsideADoubleByteCharacterStaySeparators", "a\\\x83\x5C\\b", 5, test::shift_jis_lead_byte},
};

class Win32DirectoryPartTest : public ::testing::TestWithParam<DirectoryPartCase> {};

TEST_P(Win32DirectoryPartTest, EndsAfterTheLastSeparatorOutsideACharacter)
{
    const DirectoryPartCase& c = GetParam();
    EXPECT_EQ(win32_directory_part_length(c.path, c.is_lead_byte), c.length);
}

INSTANTIATE_TEST_SUITE_P(Names, Win32DirectoryPartTest, ::testing::ValuesIn(directory_part_cases), test::case_name);

struct LowerCase {
    const char* description;
    const char* name;
    const char* lowered;
    CharacterLength character_length;
};

// Katakana a, i and u are "\x83\x41", "\x83\x43" and "\x83\x45" in code page 932: second bytes
// that are A, C and E.
const LowerCase lower_cases[] = {
    {"AsciiLetters", "Faq.TXT", "faq.txt", test::single_bytes},
    {"DigitsAndPunctuationStay", "1-2_3.$$$", "1-2_3.$$$", test::single_bytes},
    {"SingleByteCodePageLowersEveryByteInAToZ", "\x83\x41.TXT", "\x83" "a.txt", test::single_bytes},
    {"SecondByteStays", "\x83\x41.TXT", "\x83\x41.txt", test::shift_jis},
    {"SecondBytesOfCharactersInARowStay", "\x83\x41\x83\x43\x83\x45.TXT", "\x83\x41\x83\x43\x83\x45.txt",
     test::shift_jis},
    {"AsciiAroundDoubleByteCharacters", "AB\x83\x41" "CD\x83\x45" "EF.TXT", "ab\x83\x41" "cd\x83\x45" "ef.txt",
     test::shift_jis},
    {"LetterAfterALeadByteAtTheEndIsNone", "A\x83", "a\x83", test::shift_jis},
    {"BytesBeyondAsciiStay", "\xC4RGER.TXT", "\xC4rger.txt", test::single_bytes},
};

class LowerLettersTest : public ::testing::TestWithParam<LowerCase> {};

TEST_P(LowerLettersTest, LowersOnlySingleByteLetters)
{
    const LowerCase& c = GetParam();
    std::string name = c.name;
    lower_letters(name.data(), c.character_length);
    EXPECT_EQ(name, c.lowered);
}

INSTANTIATE_TEST_SUITE_P(Names, LowerLettersTest, ::testing::ValuesIn(lower_cases), test::case_name);

struct ReachCase {
    const char* description;
    const char* name;
    bool reaches;
    IsLeadByte is_lead_byte;
};

const ReachCase reach_cases[] = {
    {"OrdinaryName", "a.txt", true, test::no_lead_byte},
    {"NameWithBlanksInside", "two words .txt", true, test::no_lead_byte},
    {"LeadingDotAndBlank", " .profile", true, test::no_lead_byte},
    {"Backslash", "x\\..\\..\\VICTIM.TXT", false, test::no_lead_byte},
    {"Slash", "o/x.txt", false, test::no_lead_byte},
    {"DriveColon", "z:y.txt", false, test::no_lead_byte},
    {"ColonLaterOn", "a:b:c.txt", false, test::no_lead_byte},
    {"TrailingDot", "a.txt.", false, test::no_lead_byte},
    {"TrailingDots", "a..", false, test::no_lead_byte},
    {"TrailingBlank", "a.txt ", false, test::no_lead_byte},
    {"Asterisk", "a*b.txt", false, test::no_lead_byte},
    {"QuestionMark", "q?.txt", false, test::no_lead_byte},
    {"AngleBrackets", "a<b>.txt", false, test::no_lead_byte},
    {"DoubleQuote", "say \"hi\".txt", false, test::no_lead_byte},
    {"Bar", "a|b.txt", false, test::no_lead_byte},
    {"ControlCharacter", "tab\there.txt", false, test::no_lead_byte},
    {"Empty", "", false, test::no_lead_byte},
    // Katakana so and the table sign end in 0x5C, the byte of '\'.
    {"SecondByteOfABackslash", "\x83\x5C.txt", true, test::shift_jis_lead_byte},
    {"SecondByteOfABackslashAtTheEnd", "a\x95\x5C", true, test::shift_jis_lead_byte},
    {"SameBytesInASingleByteCodePage", "\x83\x5C.txt", false, test::no_lead_byte},
    {"BackslashAfterADoubleByteCharacter", "\x83\x5C\\x.txt", false, test::shift_jis_lead_byte},
    {"LeadByteAloneAtTheEnd", "a\x83", true, test::shift_jis_lead_byte},
    {"Device", "nul.txt", false, test::no_lead_byte},
    {"PortWithASuperscriptDigit", "COM\xB9.txt", false, test::no_lead_byte},
    {"DeviceNameInsideALongerName", "null.txt", true, test::no_lead_byte},
};

class NameReachTest : public ::testing::TestWithParam<ReachCase> {};

TEST_P(NameReachTest, ReachesItsOwnEntryOnly)
{
    const ReachCase& c = GetParam();
    EXPECT_EQ(win32_name_reaches_its_entry(c.name, c.is_lead_byte, test::superscripts_of_1252), c.reaches);
}

INSTANTIATE_TEST_SUITE_P(Names, NameReachTest, ::testing::ValuesIn(reach_cases), test::case_name);

struct DeviceCase {
    const char* description;
    const char* name;
    bool device;
    IsSuperscriptDigit is_superscript_digit = test::superscripts_of_1252;
};

const DeviceCase device_cases[] = {
    {"Con", "CON", true},
    {"LowerCase", "prn", true},
    {"MixedCase", "aUx", true},
    {"WithExtension", "nul.txt", true},
    {"WithTwoExtensions", "Com1.tar.gz", true},
    {"BlanksBeforeTheDot", "nul .txt", true},
    {"BlankAlone", "con ", true},
    {"DotAlone", "lpt9.", true},
    {"FirstPort", "COM1", true},
    {"LastPrinter", "LPT9", true},
    {"ConsoleInput", "conin$", true},
    {"ConsoleOutput", "CONOUT$.log", true},
    {"Clock", "clock$", true},
    {"PortZero", "com0", true},
    {"PrinterZeroWithExtension", "LPT0.txt", true},
    {"PortSuperscriptOne", "COM\xB9", true},
    {"PrinterSuperscriptTwoWithExtension", "lpt\xB2.txt", true},
    {"PortSuperscriptThreeBeforeBlanks", "Com\xB3 .log", true},
    {"SuperscriptAndADigitAreTwoCharacters", "COM\xB9" "1", false},
    {"SameByteIsNoSuperscriptInAnotherCodePage", "COM\xB9.txt", false, test::no_superscripts},
    {"OtherByteBeyondAscii", "COM\xBC.txt", false},
    {"SuperscriptAfterANameOfTheFixedDevices", "CON\xB9", false},
    {"PortTenIsNone", "com10", false},
    {"PortWithoutANumber", "com", false},
    {"PortWithALetter", "lptx", false},
    {"LongerName", "console.txt", false},
    {"ShorterName", "nu.txt", false},
    {"BlankBeforeTheName", " nul.txt", false},
    {"DeviceAfterADot", "x.nul", false},
    {"DeviceNameLaterOn", "my con.txt", false},
    {"Empty", "", false},
};

class DeviceNameTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceNameTest, FollowsWindowsRule)
{
    const DeviceCase& c = GetParam();
    EXPECT_EQ(is_reserved_device_name(c.name, c.is_superscript_digit), c.device);
}

INSTANTIATE_TEST_SUITE_P(Names, DeviceNameTest, ::testing::ValuesIn(device_cases), test::case_name);

struct AliasCase {
    const char* description;
    const char* pattern;
    const char* long_name;
    const char* alias;
    bool only_through_alias;
    CharacterLength character_length;
};

const AliasCase alias_cases[] = {
    {"WordFile", "*.doc", "report.docx", "REPO~PAJ.DOC", true, test::single_bytes},
    {"LongNameMatches", "*.doc", "readme.doc", "", false, test::single_bytes},
    {"LongNameMatchesAndSoDoesItsAlias", "*.doc", "my readme.doc", "MYREAD~1.DOC", false, test::single_bytes},
    {"Spreadsheet", "*.xls", "budget.xlsx", "BUDGET~1.XLS", true, test::single_bytes},
    {"Slides", "*.PPT", "talk.pptx", "TALK~1.PPT", true, test::single_bytes},
    {"WebPage", "*.htm", "index.html", "INDEX~1.HTM", true, test::single_bytes},
    {"DigitAfterTheExtension", "*.txt", "notes.txt1", "NOTES~1.TXT", true, test::single_bytes},
    {"AliasItselfNamed", "repo~paj.doc", "report.docx", "REPO~PAJ.DOC", true, test::single_bytes},
    {"CaseOfTheLongNameIgnored", "*.DOC", "Report.Doc", "", false, test::single_bytes},
    {"QuestionMarksOverAlias", "??????~1.*", "longname.text", "LONGNA~1.TEX", true, test::single_bytes},
    {"StarDotStarMatchesEveryLongName", "*.*", "Makefile", "", false, test::single_bytes},
    // Where the rule cannot judge the long name, the system's answer stands.
    {"LetterBeyondAsciiWhoseCaseMayFold", "\xC4*.doc", "\xE4rger.docx.doc", "RGER~1.DOC", false, test::single_bytes},
    {"LetterBeyondAsciiMayMatchTheAlias", "*\xE4.doc", "\xC4.doc", "A~1.DOC", false, test::single_bytes},
    {"FullWidthLetterMayFold", "\x82\x60*", "\x82\x81.docx", "~1.DOC", false, test::shift_jis},
    // Neither name passes the rule: the system matched by rules of its own, which stand.
    {"NeitherNameMatches", "*.", "longfilename", "LONGFI~1", false, test::single_bytes},
    {"NoAlias", "*.doc", "report.docx", "", false, test::single_bytes},
    // A question mark is one character, also when it takes two bytes.
    {"QuestionMarkOverADoubleByteCharacter", "?.doc", "\x83\x41.doc", "", false, test::shift_jis},
    {"DoubleByteLongNameOnlyThroughAlias", "*.txt", "\x83\x41.txtx", "83A~1.TXT", true, test::shift_jis},
    {"DoubleByteCharacterIsLeftToTheSystem", "*a.doc", "\x83\x41.doc", "A~1.DOC", false, test::shift_jis},
};

class AliasMatchTest : public ::testing::TestWithParam<AliasCase> {};

TEST_P(AliasMatchTest, PassesOverWhatOnlyTheAliasMatches)
{
    const AliasCase& c = GetParam();
    EXPECT_EQ(matches_only_through_alias(c.pattern, c.long_name, c.alias, c.character_length), c.only_through_alias);
}

INSTANTIATE_TEST_SUITE_P(Names, AliasMatchTest, ::testing::ValuesIn(alias_cases), test::case_name);

} // namespace
} // namespace eolkit
