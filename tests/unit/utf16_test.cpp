// NT's UTF-16 names in the programs' UTF-8 and back: every name comes back as it was, a lone
// surrogate among them; the records' room is kept to the byte; a byte that begins no character
// makes no name; and the characters and units that the matcher and the pattern's width count.
#include <string>

#include <gtest/gtest.h>

#include "support/platform/utf16.h"

namespace eolkit {
namespace {

// Checks the conversion between UTF-16 names and WTF-8, the form of UTF-8 that can also carry lone
// surrogates. The tables feed parameterised tests that run each name both ways and measure first
// characters; the plain tests cover the limits of the room, malformed bytes and the decoder
// beneath. Converters return a length without the terminator, or -1 when the text does not fit or
// is malformed.
struct RoundTripCase {
    const char* description;
    std::u16string units;
    std::string text;
};

const RoundTripCase round_trip_cases[] = {
    {"Empty", u"", ""},
    {"Ascii", u"a.TXT", "a.TXT"},
    {"PolishInTwoBytes", u"\u017C\u00F3\u0142w.txt", "\xC5\xBC\xC3\xB3\xC5\x82w.txt"},
    {"JapaneseInThreeBytes", u"\u65E5\u672C\u8A9E.TXT", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.TXT"},
    {"PairOfSurrogatesInFourBytes", u"\U0001F600.txt", "\xF0\x9F\x98\x80.txt"},
    {"LoneHighSurrogate", std::u16string(1, char16_t(0xD800)) + u"a", "\xED\xA0\x80" "a"},
    {"LoneLowSurrogate", u"a" + std::u16string(1, char16_t(0xDFFF)), "a\xED\xBF\xBF"},
    {"LowBeforeHighIsNoPair", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xED\xB0\x80\xED\xA0\x80"},
    {"HighSurrogateEndsTheName", u"x" + std::u16string(1, char16_t(0xDBFF)), "x\xED\xAF\xBF"},
};

class RoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, UnitsBecomeTheTextAndComeBackAsTheyWere)
{
    const RoundTripCase& c = GetParam();
    char text[64];
    EXPECT_EQ(wtf8_from_utf16(c.units.c_str(), text, sizeof text), static_cast<long>(c.text.size()));
    EXPECT_EQ(std::string(text), c.text);
    char16_t units[32];
    EXPECT_EQ(utf16_from_wtf8(c.text.c_str(), units, 32), static_cast<long>(c.units.size()));
    EXPECT_EQ(std::u16string(units), c.units);
    // The length counts UTF-16 units and not characters: U+1F600 with ".txt" gives 2 + 4 = 6.
    EXPECT_EQ(utf16_length_of_wtf8(c.text.c_str()), c.units.size());
}

// GoogleTest accepts only unique names of letters, digits and underscores, which binds each new
// description in the table.
INSTANTIATE_TEST_SUITE_P(Names, RoundTripTest, testing::ValuesIn(round_trip_cases),
                         [](const auto& info) { return info.param.description; });

TEST(Utf16RoomTest, TextThatFillsItsRoomWithTheNulFitsAndOneByteLessDoesNot)
{
    const std::u16string name = u"\u65E5\u672C"; // six bytes
    char text[7];
    EXPECT_EQ(wtf8_from_utf16(name.c_str(), text, 7), 6);
    EXPECT_EQ(std::string(text), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(wtf8_from_utf16(name.c_str(), text, 6), -1);
    // Even the empty name needs one byte for its NUL.
    EXPECT_EQ(wtf8_from_utf16(u"", text, 0), -1);
}

TEST(Utf16RoomTest, UnitsThatFillTheirRoomWithTheZeroFitAndAPairDoesNotSplit)
{
    char16_t units[3];
    EXPECT_EQ(utf16_from_wtf8("ab", units, 3), 2);
    EXPECT_EQ(utf16_from_wtf8("abc", units, 3), -1);
    // A pair of surrogates takes its two units or none.
    EXPECT_EQ(utf16_from_wtf8("a\xF0\x9F\x98\x80", units, 3), -1);
    // Two units and the zero fill the room of three; with "a" before them, as above, they would
    // need four.
    EXPECT_EQ(utf16_from_wtf8("\xF0\x9F\x98\x80", units, 3), 2);
    // 0x1F600 - 0x10000 = 0xF600; its upper ten bits, 0x3D, are added to 0xD800 and its lower ten,
    // 0x200, to 0xDC00.
    EXPECT_EQ(units[0], char16_t(0xD83D));
    EXPECT_EQ(units[1], char16_t(0xDE00));
}

TEST(Utf16InvalidTest, ByteThatBeginsNoCharacterMakesNoName)
{
    char16_t units[16];
    // Besides stray and cut bytes, these hold overlong forms (C0 80, E0 80 80) and F4 90 80 80,
    // which would be 0x110000, one past the last code point. One bad byte refuses the whole text,
    // even after a good "a".
    for (const char* text : {"a\xFF", "\xC0\x80", "\xE0\x80\x80", "\xF4\x90\x80\x80", "\x80", "\xE6\x97", "\xC3" "a"})
        EXPECT_EQ(utf16_from_wtf8(text, units, 16), -1) << testing::PrintToString(text);
}

struct CharacterCase {
    const char* description;
    const char* text;
    // Bytes of the first character only; what follows it in the text must not count.
    std::size_t length;
};

const CharacterCase character_cases[] = {
    {"Ascii", "ab", 1},
    {"TwoBytes", "\xC5\xBC" "a", 2},
    {"ThreeBytes", "\xE6\x97\xA5", 3},
    {"FourBytes", "\xF0\x9F\x98\x80", 4},
    {"LoneSurrogateIsOneCharacter", "\xED\xA0\x80" "a", 3},
    {"ByteThatBeginsNoneIsAlone", "\xFF" "a", 1},
    {"CutSequenceGivesItsFirstByteAlone", "\xE6\x97", 1},
    {"SequenceBrokenByAsciiGivesItsFirstByteAlone", "\xE6" "a" "\xA5", 1},
};

class Wtf8CharacterTest : public testing::TestWithParam<CharacterCase> {};

TEST_P(Wtf8CharacterTest, TakesItsBytes)
{
    EXPECT_EQ(wtf8_character_length(GetParam().text), GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(Characters, Wtf8CharacterTest, testing::ValuesIn(character_cases),
                         [](const auto& info) { return info.param.description; });

TEST(Wtf8DecodeTest, TextThatEndsInsideACharacterAsksForMore)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>("\xE6\x97\xA5");
    char32_t value = 0;
    // 0 means that the bytes so far are a good beginning. wtf8_character_length gives 1 for a
    // similar cut, since there the NUL breaks the sequence.
    EXPECT_EQ(decode_wtf8(bytes, 1, &value), 0u);
    EXPECT_EQ(decode_wtf8(bytes, 2, &value), 0u);
    EXPECT_EQ(decode_wtf8(bytes, 3, &value), 3u);
    // The payload bits 6, 0x17 and 0x25 join as 0x6000 + 0x5C0 + 0x25 = 0x65E5.
    EXPECT_EQ(value, char32_t(0x65E5));
    // A byte that cannot go on the sequence ends it at once, whatever follows.
    EXPECT_EQ(decode_wtf8(reinterpret_cast<const unsigned char*>("\xE6" "a"), 2, &value), 1u);
    EXPECT_EQ(value, no_character);
}

} // namespace
} // namespace eolkit
