// The manual pages explain every message that their program prints: the DIAGNOSTICS section of
// each page as the build gives it out, English and Polish, names every message of tests/program_texts.h as a reader sees
// it in man, line by line, with any one word where the program puts a name or a number.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/case_names.h"
#include "tests/program_texts.h"

namespace eolkit::test {
namespace {

struct Language {
    const char* description;
    const char* directory; // of the pages, in the build
    const char* heading;   // of the section that explains the messages
};

const Language languages[] = {
    {"English", "man", "DIAGNOSTICS"},
    {"Polish", "man/pl", "DIAGNOSTYKA"},
};

// The page as man shows it, on lines too long to be broken, without hyphenation.
std::string rendered(const std::string& page)
{
    std::string command = "LC_ALL=C.UTF-8 MANWIDTH=4000 man --no-hyphenation --no-justification -l '" + page + "' 2>&1";
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    pclose(pipe);
    return text;
}

// The section under the heading up to the next heading (a line that starts with no blank), every
// run of white space in it one blank; empty when the page has no such section.
std::string section(const std::string& text, const std::string& heading)
{
    std::size_t start = text.find("\n" + heading + "\n");
    if (start == std::string::npos)
        return "";
    start += heading.size() + 2;
    std::size_t end = start;
    while (end < text.size()) {
        std::size_t next = text.find('\n', end);
        if (next == std::string::npos || (next + 1 < text.size() && text[next + 1] != ' ' && text[next + 1] != '\n')) {
            end = next == std::string::npos ? text.size() : next;
            break;
        }
        end = next + 1;
    }
    std::string body;
    for (char c : text.substr(start, end - start)) {
        bool blank = c == ' ' || c == '\n' || c == '\t';
        if (!blank)
            body += c;
        else if (!body.empty() && body.back() != ' ')
            body += ' ';
    }
    return body;
}

// Where a line pattern has a name or a number: any one word there.
constexpr char any_word = '\x01';

// Each line of the message (the bell ends a line too) as a pattern: %s and %i any one word, a
// run of blanks one blank, every other character itself. A line with nothing but a name is left
// out, as are the blanks around a line.
std::vector<std::string> line_patterns(const std::string& message)
{
    std::vector<std::string> patterns;
    std::string pattern;
    bool own_text = false;
    auto end_line = [&] {
        while (!pattern.empty() && pattern.back() == ' ')
            pattern.pop_back();
        if (own_text)
            patterns.push_back(pattern);
        pattern.clear();
        own_text = false;
    };
    for (std::size_t i = 0; i < message.size(); ++i) {
        char c = message[i];
        if (c == '\n' || c == '\a') {
            end_line();
        } else if (c == ' ' || c == '\t') {
            if (!pattern.empty() && pattern.back() != ' ')
                pattern += ' ';
        } else if (c == '%' && i + 1 < message.size() && (message[i + 1] == 's' || message[i + 1] == 'i')) {
            pattern += any_word;
            ++i;
        } else {
            pattern += c;
            own_text = true;
        }
    }
    end_line();
    return patterns;
}

// Whether the pattern matches the text from these places on; a word is one or more characters
// other than a blank.
bool matches_at(const std::string& pattern, std::size_t p, const std::string& text, std::size_t t)
{
    if (p == pattern.size())
        return true;
    if (pattern[p] == any_word) {
        for (std::size_t end = t; end < text.size() && text[end] != ' '; ++end)
            if (matches_at(pattern, p + 1, text, end + 1))
                return true;
        return false;
    }
    return t < text.size() && text[t] == pattern[p] && matches_at(pattern, p + 1, text, t + 1);
}

bool names(const std::string& text, const std::string& pattern)
{
    for (std::size_t t = 0; t < text.size(); ++t)
        if (matches_at(pattern, 0, text, t))
            return true;
    return false;
}

class DiagnosticsTest : public ::testing::TestWithParam<std::tuple<ProgramTexts, Language>> {};

TEST_P(DiagnosticsTest, NameEveryMessageOfTheProgram)
{
    const auto& [texts, language] = GetParam();
    std::string page = std::string(EOLKIT_BUILD_DIR) + "/" + language.directory + "/" + texts.program + ".1";
    std::string diagnostics = section(rendered(page), language.heading);
    ASSERT_FALSE(diagnostics.empty()) << page << " has no " << language.heading << " section";
    for (const std::string& message : messages_of(texts)) {
        for (const std::string& line : line_patterns(message))
            EXPECT_TRUE(names(diagnostics, line))
                << page << ": " << language.heading << " does not name the message " << ::testing::PrintToString(message);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, DiagnosticsTest,
                         ::testing::Combine(::testing::ValuesIn(all_program_texts), ::testing::ValuesIn(languages)),
                         case_name);

// The section is found and a message is told from what is not there: the check above can fail.
TEST(DiagnosticsSectionTest, FindsTheSectionAndTellsAMissingMessage)
{
    std::string text = "NAME\n       x\n\nDIAGNOSTICS\n       Nie moge otworzyc pliku name\n\n       (cannot\n"
                       "       open)\nSEE ALSO\n       Sprobuj\n";
    std::string diagnostics = section(text, "DIAGNOSTICS");
    EXPECT_EQ(diagnostics, "Nie moge otworzyc pliku name (cannot open)");
    std::vector<std::string> found = line_patterns(open_failure_format);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(names(diagnostics, found[0]));
    // A word stands for a name, not for blanks or nothing.
    EXPECT_FALSE(names("Nie moge otworzyc pliku ", found[0]));
    std::vector<std::string> missing = line_patterns(eolplus_texts.hint);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_FALSE(names(diagnostics, missing[0]));
    // Two lines of one message are looked for each on its own, a name in brackets too.
    std::vector<std::string> lines = line_patterns(delete_failure_format);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(names("Nie moge usunac pliku wejsciowego (a.txt), aby w jego miejsce x", lines[0]));
    EXPECT_FALSE(names("Nie moge usunac pliku wejsciowego (), aby w jego miejsce", lines[0]));
}

} // namespace
} // namespace eolkit::test
