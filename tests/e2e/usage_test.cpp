// The argument rule and the help test of the three programs.
#include "harness.h"

namespace eolkit::test {
namespace {

struct Usage {
    const char* program;
    std::string text;
};

const Usage usages[] = {
    {"eolplus", "\n\n Program przeprowadza konwersje plikow tekstowych z UNIX'a na MS-DOS'a"
                "\n Wersja 32-bitowa."
                "\n\n Uzycie:    EOLPLUS  plik\n\n"
                " Np.  EOLPLUS faq.txt \n"
                "      EOLPLUS *.txt    \n\n"},
    {"eolminus", "\n\n Program przeprowadza konwersje plikow tekstowych MS-DOS'a na UNIX'a"
                 "\n Wersja 32-bitowa."
                 "\n\n Uzycie:    EOLMINUS  plik\n\n"
                 " Np.  EOLMINUS faq.txt \n"
                 "      EOLMINUS *.txt    \n\n"},
    {"dropcase", "\n\n Program przeprowadza konwersje nazw plikow z duzych liter na male."
                 "\n Wersja 32-bitowa."
                 "\n\n Uzycie:    DROPCASE plik\n\n"
                 " Np.  DROPCASE faQ.txt \n"
                 "      DROPCASE *.TXT   \n\n"},
};

struct UsageCase {
    const char* description;
    std::vector<std::string> arguments;
};

const UsageCase usage_cases[] = {
    {"NoArgument", {}},
    {"TwoPatterns", {"*.txt", "*.c"}},
    {"DashSmallH", {"-h"}},
    {"DashCapitalH", {"-H"}},
    {"SlashH", {"/h"}},
    {"DashQuestionMark", {"-?"}},
    {"SlashQuestionMark", {"/?"}},
    {"SecondCharacterH", {"ch*.c"}},
};

class UsageTest : public TempDirTest, public ::testing::WithParamInterface<std::tuple<Usage, UsageCase>> {};

TEST_P(UsageTest, PrintsUsageAndEndsWithMinusOne)
{
    const auto& [usage, usage_case] = GetParam();
    write("faq.txt", "x\n");
    RunResult result = run(usage.program, usage_case.arguments);
    EXPECT_EQ(result.out, crlf(usage.text));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(read("faq.txt"), "x\n");
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, UsageTest,
                         ::testing::Combine(::testing::ValuesIn(usages), ::testing::ValuesIn(usage_cases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).program) + "_"
                                 + std::get<1>(info.param).description;
                         });

} // namespace
} // namespace eolkit::test
