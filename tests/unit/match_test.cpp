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
    {"QuestionMarkTakesADoubleByteCharacterWhole", "?.txt", "\x83\x41.txt", {test::shift_jis, false}, true},
    {"QuestionMarkIsOneByteInASingleByteCodePage", "?.txt", "\x83\x41.txt", {test::single_bytes, false}, false},
    {"TwoQuestionMarksAreTooManyForOneCharacter", "??.txt", "\x83\x41.txt", {test::shift_jis, false},
     false},
    {"SecondByteIsNotCaseFolded", "\x83\x61*", "\x83\x41.txt", {test::shift_jis, false}, false},
    {"SecondByteIsNoLetterForAnAsciiPattern", "*a.txt", "\x83\x41.txt", {test::shift_jis, false}, false},
    {"SecondByteIsNoWildcardEither", "\x83*", "\x83\x41", {test::shift_jis, false}, false},
    {"StarBacktracksByWholeCharacters", "*A", "\x83\x41", {test::shift_jis, false}, false},
    {"StarBacktracksOverDoubleByteCharacters", "*B", "\x83\x41\x83\x42" "b", {test::shift_jis, false}, true},
    {"SameDoubleByteCharacterMatches", "\x83\x41*", "\x83\x41.txt", {test::shift_jis, false}, true},
    {"FoldingBeyondAsciiIsUnknownToTheStrictRule", "\x82\x60*", "\x82\x81", {test::shift_jis, false},
     false},
    {"FoldingBeyondAsciiMayMatch", "\x82\x60*", "\x82\x81", {test::shift_jis, true}, true},
    {"SingleByteLetterBeyondAsciiMayMatch", "\xC4rger", "\xE4rger", {test::single_bytes, true}, true},
    {"LetterBeyondAsciiMayMatchAnAsciiLetter", "\xFD*", "i.txt", {test::single_bytes, true}, true},
    {"AsciiStaysStrictWhereBeyondAsciiMayFold", "*.doc", "report.docx", {test::single_bytes, true}, false},
    {"BeyondAsciiMatchesNoDigitOrDot", "a\xE4", "a.", {test::single_bytes, true}, false},
    // UTF-8: a valid sequence is one character; a byte that begins none is one alone, and so is
    // each byte of an overlong form, of a surrogate, of a code beyond U+10FFFF and of a sequence
    // cut short.
    {"QuestionMarkTakesTwoBytesOfUtf8", "?", "\xC5\xBB", {utf8_character_length, false}, true},
    {"QuestionMarkTakesThreeBytesOfUtf8", "?", "\xE6\x97\xA5", {utf8_character_length, false}, true},
    {"QuestionMarkTakesFourBytesOfUtf8", "?", "\xF0\x9F\x98\x80", {utf8_character_length, false}, true},
    {"QuestionMarkTakesTheLastCodePoint", "?", "\xF4\x8F\xBF\xBF", {utf8_character_length, false}, true},
    {"BeyondTheLastCodePointIsFourCharacters", "????", "\xF4\x90\x80\x80", {utf8_character_length, false},
     true},
    {"OverlongSlashIsTwoCharacters", "??", "\xC0\xAF", {utf8_character_length, false}, true},
    {"OverlongOfThreeBytesIsThreeCharacters", "???", "\xE0\x80\xAF", {utf8_character_length, false}, true},
    {"SurrogateIsThreeCharacters", "???", "\xED\xA0\x80", {utf8_character_length, false}, true},
    {"CutShortBeforeADotIsOneCharacterAndTheDot", "?.", "\xE6\x97.", {utf8_character_length, false}, false},
    {"CutShortSequenceBytesCountAlone", "??.", "\xE6\x97.", {utf8_character_length, false}, true},
    {"ContinuationByteAloneIsOneCharacter", "?a", "\x80" "a", {utf8_character_length, false}, true},
    {"StarBacktracksByUtf8Characters", "*\xBB", "\xC5\xBB", {utf8_character_length, false}, false},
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
