// Matching of names against patterns with * and ?.
#include <gtest/gtest.h>

#include "support/match.h"
#include "tests/case_names.h"
#include "tests/lead_bytes.h"

namespace eolkit {
namespace {

struct MatchCase {
    const char* description;
    const char* pattern;
    const char* name;
    bool matches;
};

const MatchCase match_cases[] = {
    {"ExactName", "faq.txt", "faq.txt", true},
    {"CaseIgnoredForAsciiLetters", "FAQ.TXT", "faq.txt", true},
    {"StarMatchesAnyRun", "*.txt", "readme.txt", true},
    {"StarMatchesNothing", "a*b", "ab", true},
    {"StarAlone", "*", ".hidden", true},
    {"QuestionMarkIsOneCharacter", "a?c", "abc", true},
    {"QuestionMarkNeedsACharacter", "a?c", "ac", false},
    {"OtherExtension", "*.txt", "readme.c", false},
    {"StarDotStarMatchesNameWithoutDot", "*.*", "Makefile", true},
    {"PrefixDotStarMatchesNameWithoutDot", "a*.*", "abc", true},
    {"DotStarKeepsItsPrefix", "a*.*", "bc", false},
    {"BacktrackingAcrossStars", "*a*b*c", "xaxbxbxc", true},
    {"TrailingLiteralAfterStar", "*.txt", "a.txt.bak", false},
    {"HighBytesMatchOnlyThemselves", "\xC4*", "\xC4rger", true},
    {"HighBytesAreNotCaseFolded", "\xC4*", "\xE4rger", false},
    {"EmptyPatternMatchesNothing", "", "a", false},
};

class MatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, Matches)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(name_matches(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Names, MatchTest, ::testing::ValuesIn(match_cases), test::case_name);

struct RuleCase {
    const char* description;
    const char* pattern;
    const char* name;
    MatchRule rule;
    bool matches;
};

// In code page 932 "\x83\x41" is katakana a and "\x83\x61" another character; "\x82\x60" is a
// full-width A, whose case the system folds with "\x82\x81".
const RuleCase rule_cases[] = {
    {"QuestionMarkTakesADoubleByteCharacterWhole", "?.txt", "\x83\x41.txt", {test::shift_jis_lead_byte, false}, true},
    {"QuestionMarkIsOneByteInASingleByteCodePage", "?.txt", "\x83\x41.txt", {test::no_lead_byte, false}, false},
    {"TwoQuestionMarksAreTooManyForOneCharacter", "??.txt", "\x83\x41.txt", {test::shift_jis_lead_byte, false},
     false},
    {"SecondByteIsNotCaseFolded", "\x83\x61*", "\x83\x41.txt", {test::shift_jis_lead_byte, false}, false},
    {"SecondByteIsNoLetterForAnAsciiPattern", "*a.txt", "\x83\x41.txt", {test::shift_jis_lead_byte, false}, false},
    {"SecondByteIsNoWildcardEither", "\x83*", "\x83\x41", {test::shift_jis_lead_byte, false}, false},
    {"StarBacktracksByWholeCharacters", "*A", "\x83\x41", {test::shift_jis_lead_byte, false}, false},
    {"StarBacktracksOverDoubleByteCharacters", "*B", "\x83\x41\x83\x42" "b", {test::shift_jis_lead_byte, false}, true},
    {"SameDoubleByteCharacterMatches", "\x83\x41*", "\x83\x41.txt", {test::shift_jis_lead_byte, false}, true},
    {"FoldingBeyondAsciiIsUnknownToTheStrictRule", "\x82\x60*", "\x82\x81", {test::shift_jis_lead_byte, false},
     false},
    {"FoldingBeyondAsciiMayMatch", "\x82\x60*", "\x82\x81", {test::shift_jis_lead_byte, true}, true},
    {"SingleByteLetterBeyondAsciiMayMatch", "\xC4rger", "\xE4rger", {test::no_lead_byte, true}, true},
    {"LetterBeyondAsciiMayMatchAnAsciiLetter", "\xFD*", "i.txt", {test::no_lead_byte, true}, true},
    {"AsciiStaysStrictWhereBeyondAsciiMayFold", "*.doc", "report.docx", {test::no_lead_byte, true}, false},
    {"BeyondAsciiMatchesNoDigitOrDot", "a\xE4", "a.", {test::no_lead_byte, true}, false},
};

class MatchRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(MatchRuleTest, ReadsAndComparesCharactersByTheRule)
{
    const RuleCase& c = GetParam();
    EXPECT_EQ(name_matches(c.pattern, c.name, c.rule), c.matches) << c.pattern << " against " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Names, MatchRuleTest, ::testing::ValuesIn(rule_cases), test::case_name);

} // namespace
} // namespace eolkit
