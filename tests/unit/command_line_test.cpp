// The start-up's split of a command line into words, and its out-of-memory paths.
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/command_line.h"
#include "support/startup_words.h"
#include "tests/case_names.h"
#include "tests/lead_bytes.h"
#include "tests/program_texts.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>

// An allocation that the system refuses gives null, as it does without the sanitizer, so that
// the start-up's own out-of-memory handling is what the tests see.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace eolkit {
namespace {

// An allocator that refuses its n-th call (counting from 1; 0 refuses none) and remembers every
// block it gave, so that each test frees what the splitter keeps for the process's lifetime.
struct TestHeap {
    int calls = 0;
    int refuse_at = 0;
    std::vector<void*> blocks;
};
TestHeap heap;

void* test_allocate(std::size_t size)
{
    ++heap.calls;
    if (heap.calls == heap.refuse_at)
        return nullptr;
    void* block = std::malloc(size);
    heap.blocks.push_back(block);
    return block;
}

class SplitTest : public ::testing::Test {
protected:
    void SetUp() override { heap = TestHeap{}; }
    void TearDown() override
    {
        for (void* block : heap.blocks)
            std::free(block);
        heap = TestHeap{};
    }

    char module_name[32] = "/usr/bin/eolplus";
};

// --- The words --------------------------------------------------------------------------

struct SplitCase {
    const char* description;
    const char* line;
    std::vector<std::string> arguments; // the words after argv[0]
    IsLeadByte is_lead_byte = test::no_lead_byte; // the code page of the line
};

const SplitCase split_cases[] = {
    {"ProgramNameIsNoArgument", "eolplus *.txt", {"*.txt"}},
    {"LeadingBlanksAndTabsSkipped", " \t  eolplus a.txt", {"a.txt"}},
    {"RunsOfBlanksAndTabsSeparate", "eolplus a \t \t b\tc", {"a", "b", "c"}},
    {"TrailingBlanksGiveNoWord", "eolplus a.txt \t  ", {"a.txt"}},
    {"QuotedStretchInsideAWord", "eolplus x\"a b\"y", {"xa by"}},
    {"QuotedStretchKeepsTabs", "eolplus \"a\tb\"", {"a\tb"}},
    {"EmptyQuotesGiveAnEmptyWord", "eolplus \"\"", {""}},
    {"EmptyQuotesBetweenWords", "eolplus a \"\" b", {"a", "", "b"}},
    {"QuotedPatternWithBlank", "eolplus \"my file*.txt\"", {"my file*.txt"}},
    {"QuotedStretchRunsToTheEndOfTheLine", "eolplus \"a b  ", {"a b  "}},
    {"BackslashQuoteOutsideAStretch", "eolplus a\\\"b", {"a\"b"}},
    {"BackslashQuoteDoesNotOpenAStretch", "eolplus a\\\"b c", {"a\"b", "c"}},
    {"BackslashQuoteInsideAStretch", "eolplus \"a \\\" b\"", {"a \" b"}},
    {"OtherBackslashesStay", "eolplus C:\\dir\\*.txt", {"C:\\dir\\*.txt"}},
    {"TrailingBackslashStays", "eolplus dir\\", {"dir\\"}},
    {"DoubleBackslashThenQuote", "eolplus a\\\\\"b c", {"a\\\"b", "c"}},
    {"WildcardsUnexpanded", "eolplus * ? *.* a?c", {"*", "?", "*.*", "a?c"}},
    {"QuotedProgramNameWithBlank", "\"C:\\my dir\\eolplus.exe\" *.txt", {"*.txt"}},
    {"QuotedProgramNameWithoutArgument", "\"C:\\my dir\\eolplus.exe\"", {}},
    {"ProgramNameAlone", "eolplus", {}},
    {"ProgramNameAndBlanks", "eolplus   \t", {}},
    {"EmptyLine", "", {}},
    {"LineOfBlanks", " \t  ", {}},
    {"TwoPatterns", "eolplus *.txt *.c", {"*.txt", "*.c"}},
    // Code page 932: "\x83\x5C" is one character, whose second byte is no backslash.
    {"DoubleByteCharacterBeforeAClosingQuote", "eolplus \"my \x83\x5C\" b", {"my \x83\x5C", "b"},
     test::shift_jis_lead_byte},
    {"DoubleByteCharacterBeforeAQuoteInAWord", "eolplus a\x83\x5C\"b c\"", {"a\x83\x5C" "b c"}, test::shift_jis_lead_byte},
    {"BackslashAfterADoubleByteCharacter", "eolplus \x83\x5C\\\"b", {"\x83\x5C\"b"}, test::shift_jis_lead_byte},
    {"LeadByteAtTheEndOfTheLine", "eolplus a\x83", {"a\x83"}, test::shift_jis_lead_byte},
    {"SingleByteCodePageKeepsBackslashQuote", "eolplus \"my \x83\x5C\" b", {"my \x83\" b"}},
};

class SplitCaseTest : public SplitTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitCaseTest, GivesTheWords)
{
    const SplitCase& c = GetParam();
    CommandWords out{-1, nullptr};
    ASSERT_EQ(split_command_line(c.line, module_name, test_allocate, c.is_lead_byte, &out), SplitFailure::none);
    ASSERT_EQ(out.count, static_cast<int>(c.arguments.size()) + 1);
    ASSERT_NE(out.words, nullptr);
    EXPECT_EQ(out.words[0], module_name);
    std::vector<std::string> arguments;
    for (int i = 1; i < out.count; ++i) {
        ASSERT_NE(out.words[i], nullptr) << i;
        arguments.emplace_back(out.words[i]);
    }
    EXPECT_EQ(arguments, c.arguments);
    EXPECT_EQ(out.words[out.count], nullptr);
}

INSTANTIATE_TEST_SUITE_P(Lines, SplitCaseTest, ::testing::ValuesIn(split_cases), test::case_name);

// --- Out of memory ----------------------------------------------------------------------

struct RefusalCase {
    const char* description;
    const char* line;
    int refuse_at;
    SplitFailure failure;
};

// The allocations come in this order: the copy of the line, the vector of words, then one
// block per word.
const RefusalCase refusal_cases[] = {
    {"FirstAllocationIsTheLineCopy", "eolplus a b", 1, SplitFailure::line_copy},
    {"SecondAllocationIsTheWordVector", "eolplus a b", 2, SplitFailure::word_vector},
    {"ThirdAllocationIsTheFirstWord", "eolplus a b", 3, SplitFailure::word},
    {"FourthAllocationIsTheSecondWord", "eolplus a b", 4, SplitFailure::word},
    {"VectorNeededWithoutArguments", "eolplus", 2, SplitFailure::word_vector},
    {"NoWordBlocksWithoutArguments", "eolplus", 3, SplitFailure::none},
    {"LineCopyNeededForAnEmptyLine", "", 1, SplitFailure::line_copy},
};

class RefusalTest : public SplitTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ReportsTheAllocationThatFailed)
{
    const RefusalCase& c = GetParam();
    heap.refuse_at = c.refuse_at;
    CommandWords out{};
    EXPECT_EQ(split_command_line(c.line, module_name, test_allocate, test::no_lead_byte, &out), c.failure);
}

INSTANTIATE_TEST_SUITE_P(Allocations, RefusalTest, ::testing::ValuesIn(refusal_cases), test::case_name);

// --- take_command_line on the real heap --------------------------------------------------

// The data limit of the process before a death test lowered it. It is raised again by an
// exit procedure, so that whatever runs after the program's exit (the leak check of the
// sanitizer) is not starved.
rlimit saved_data_limit;

void restore_data_limit()
{
    setrlimit(RLIMIT_DATA, &saved_data_limit);
}

long data_size_now()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long kilobytes = -1;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmData:", 7) == 0)
            kilobytes = std::atol(line + 7);
    std::fclose(status);
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

// In the death test's child: lets the heap grow by no more than `room` bytes from now on, then
// splits the line, which must end the process.
[[noreturn]] void take_with_little_memory(const std::string& line, long room)
{
#ifdef __SANITIZE_ADDRESS__
    __lsan_disable(); // the blocks of a failed split are never freed, by design
#endif
    char module_name[] = "eolplus";
    long now = data_size_now();
    if (now < 0 || getrlimit(RLIMIT_DATA, &saved_data_limit) != 0 || std::atexit(restore_data_limit) != 0)
        std::_Exit(100);
    rlimit low = saved_data_limit;
    low.rlim_cur = static_cast<rlim_t>(now + room);
    if (setrlimit(RLIMIT_DATA, &low) != 0)
        std::_Exit(101);
    take_command_line(line.c_str(), module_name, test::no_lead_byte);
    std::_Exit(102); // the split succeeded after all
}

constexpr long mebibyte = 1L << 20;

TEST(TakeCommandLineDeathTest, NoMemoryForTheLineCopyEndsWithStatus1)
{
    // The copy needs 32 MiB, far more than the 1 MiB of room.
    std::string line = "eolplus " + std::string(32 * mebibyte, 'a');
    EXPECT_EXIT(take_with_little_memory(line, mebibyte), ::testing::ExitedWithCode(1),
                "^\r\n" + std::string(test::no_space_for_line_text) + "\r\n$");
}

TEST(TakeCommandLineDeathTest, NoMemoryForTheWordVectorEndsWithStatus1)
{
    // 4 Mi one-letter words: the copy needs 8 MiB, the vector 32 MiB, the room is 16 MiB.
    std::string line;
    line.reserve(8 * mebibyte + 1);
    for (long i = 0; i < 4 * mebibyte; ++i)
        line += "a ";
    EXPECT_EXIT(take_with_little_memory(line, 16 * mebibyte), ::testing::ExitedWithCode(1),
                "^\r\n" + std::string(test::no_space_for_vector_text) + "\r\n$");
}

TEST(TakeCommandLineDeathTest, NoMemoryForAWordEndsWithStatus1)
{
    // 1 Mi one-letter words: the copy needs 2 MiB and the vector 8 MiB, which the room of 16 MiB
    // holds, but not the words beside them, a heap block of at least 16 bytes each.
    std::string line;
    line.reserve(2 * mebibyte + 1);
    for (long i = 0; i < mebibyte; ++i)
        line += "a ";
    EXPECT_EXIT(take_with_little_memory(line, 16 * mebibyte), ::testing::ExitedWithCode(1),
                "^\r\n" + std::string(test::no_space_for_word_text) + "\r\n$");
}

TEST(TakeCommandLineTest, SplitsTheLineOnTheHeap)
{
#ifdef __SANITIZE_ADDRESS__
    __lsan::ScopedDisabler kept_for_the_process; // the line's copy is never freed, by design
#endif
    char module_name[] = "eolplus";
    CommandWords words = take_command_line("eolplus \"my file*.txt\"", module_name, test::no_lead_byte);
    ASSERT_EQ(words.count, 2);
    EXPECT_EQ(words.words[0], module_name);
    EXPECT_STREQ(words.words[1], "my file*.txt");
    EXPECT_EQ(words.words[2], nullptr);
    std::free(words.words[1]);
    std::free(words.words);
}

} // namespace
} // namespace eolkit
