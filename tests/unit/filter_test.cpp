// The two line-ending filters: the pure functions over a run of bytes, driven with strings, and
// the filters over the real file streams for what needs streams: the 512-byte blocks of both
// files, the refresh of the read counter on the standard output, and write failures. At stream
// level an input file is opened "rb" and an output file "wb", the filter runs, all streams are
// closed, and the output file's bytes are compared.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#ifdef __unix__
#include <sys/mman.h>
#endif

#include "convert/filter_run.h"
#include "convert/filter_stream.h"
#include "convert/filter_wide.h"
#include "support/errors.h"
#include "support/streams.h"
#include "tests/case_names.h"
#include "tests/line_endings.h"
#include "tests/program_texts.h"
#include "tests/unit/scratch_dir.h"

namespace eolkit {
namespace {

using namespace std::string_literals;

using test::counter_label;

// --- The runs --------------------------------------------------------------------------------

struct FilterCase {
    const char* description;
    std::string input;
    std::string to_crlf; // what EOLPLUS's filter makes of it
    std::string drop_cr; // what EOLMINUS's filter makes of it
};

// EOLPLUS's filter over one run; previous is the byte before it (0 at the start of a file).
std::string run_to_crlf(const std::string& input, int* previous)
{
    std::string out(2 * input.size(), '\0');
    FilteredRun run = filter_run_to_crlf(reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                                         reinterpret_cast<unsigned char*>(out.data()), out.size(), previous);
    EXPECT_EQ(run.read, input.size()) << "room for twice the run takes all of it";
    out.resize(run.written);
    return out;
}

std::string run_to_crlf(const std::string& input)
{
    int previous = 0;
    return run_to_crlf(input, &previous);
}

std::string run_drop_cr(const std::string& input)
{
    std::string out(input.size(), '\0');
    FilteredRun run = filter_run_drop_cr(reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                                         reinterpret_cast<unsigned char*>(out.data()), out.size());
    EXPECT_EQ(run.read, input.size()) << "room for the run takes all of it";
    out.resize(run.written);
    return out;
}

const FilterCase run_cases[] = {
    {"LetterLfLetter", "a\nb", "a\r\nb", "a\nb"},
    {"TwoLfs", "\n\n", "\r\n\r\n", "\n\n"},
    {"CrLf", "\r\n", "\r\n", "\n"},
    {"CrCrLf", "\r\r\n", "\r\r\n", "\n"},
    {"LoneCr", "\r", "\r", ""},
    {"LoneCrBetweenLetters", "a\rb", "a\rb", "ab"},
    {"LeadingLf", "\nx", "\r\nx", "\nx"},
    {"TrailingCr", "x\r", "x\r", "x"},
    {"Empty", "", "", ""},
    {"ThreeLfs", "\n\n\n", "\r\n\r\n\r\n", "\n\n\n"},
    {"LfAfterCrLf", "\r\n\n", "\r\n\r\n", "\n\n"},
    {"LfCr", "\n\r", "\r\n\r", "\n"},
    {"CrsOnly", "\r\r\r", "\r\r\r", ""},
    {"CtrlZInside", "a\x1A\nb\x1A", "a\x1A\r\nb\x1A", "a\x1A\nb\x1A"},
    {"CtrlZBeforeCrLf", "\x1A\r\n", "\x1A\r\n", "\x1A\n"},
    {"ByteFFInside", "\xFF\n\xFF\r\n\xFF", "\xFF\r\n\xFF\r\n\xFF", "\xFF\n\xFF\n\xFF"},
    {"ByteFFAlone", "\xFF", "\xFF", "\xFF"},
    {"NulInside", "a\0\nb\0"s, "a\0\r\nb\0"s, "a\0\nb\0"s},
    {"NulBeforeLf", "\0\n"s, "\0\r\n"s, "\0\n"s},
    {"CrWithItsHighBitSetIsNoCr", "\x8D\n", "\x8D\r\n", "\x8D\n"},
    {"LongRunBetweenLineEnds", std::string(3000, 'x') + "\n" + std::string(2000, 'y'),
     std::string(3000, 'x') + "\r\n" + std::string(2000, 'y'), std::string(3000, 'x') + "\n" + std::string(2000, 'y')},
};

class FilterRunTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterRunTest, ToCrlf)
{
    const FilterCase& c = GetParam();
    int previous = 0;
    EXPECT_EQ(run_to_crlf(c.input, &previous), c.to_crlf);
    // The run's last byte is the next run's previous one.
    EXPECT_EQ(previous, c.input.empty() ? 0 : static_cast<unsigned char>(c.input.back()));
}

TEST_P(FilterRunTest, DropCr)
{
    const FilterCase& c = GetParam();
    EXPECT_EQ(run_drop_cr(c.input), c.drop_cr);
}

// The copy of a file cuts it into runs wherever a buffer ends: two runs give what one gives,
// wherever the cut falls, also between the CR and the LF of a pair.
TEST_P(FilterRunTest, TwoRunsCutAnywhereGiveWhatOneGives)
{
    const FilterCase& c = GetParam();
    for (std::size_t cut = 0; cut <= c.input.size(); cut += c.input.size() > 64 ? 97 : 1) {
        int previous = 0;
        std::string to_crlf = run_to_crlf(c.input.substr(0, cut), &previous);
        to_crlf += run_to_crlf(c.input.substr(cut), &previous);
        EXPECT_EQ(to_crlf, c.to_crlf) << "cut at " << cut;
        EXPECT_EQ(run_drop_cr(c.input.substr(0, cut)) + run_drop_cr(c.input.substr(cut)), c.drop_cr) << "cut at " << cut;
    }
}

// EOLPLUS run on its own output changes nothing, and EOLMINUS on its own output neither.
TEST_P(FilterRunTest, EachFilterIsIdempotent)
{
    const FilterCase& c = GetParam();
    EXPECT_EQ(run_to_crlf(c.to_crlf), c.to_crlf);
    EXPECT_EQ(run_drop_cr(c.drop_cr), c.drop_cr);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FilterRunTest, ::testing::ValuesIn(run_cases), test::case_name);

// An LF that follows the CR that ended the run before it is no lone LF.
TEST(FilterRunPreviousTest, LfAfterTheCrThatEndedTheRunBeforeStaysAlone)
{
    int previous = '\r';
    EXPECT_EQ(run_to_crlf("\nx\n", &previous), "\nx\r\n");
    EXPECT_EQ(previous, '\n');
    previous = 'a';
    EXPECT_EQ(run_to_crlf("", &previous), "");
    EXPECT_EQ(previous, 'a') << "an empty run keeps the byte before it";
}

// A filter given less room than the run may need stops where the next byte does not fit: an
// LF that EOLPLUS writes as two bytes where one is left stays for the next room, and so does
// what follows a full room.
struct RoomCase {
    const char* description;
    std::string input;
    std::size_t room;
    std::string to_crlf; // what EOLPLUS's filter writes into the room
    std::size_t to_crlf_read;
    std::string drop_cr; // what EOLMINUS's filter writes into it
    std::size_t drop_cr_read;
};

const RoomCase room_cases[] = {
    {"RunLongerThanTheRoom", "abcdef", 4, "abcd", 4, "abcd", 4},
    {"LoneLfWhereOneByteIsLeft", "ab\n", 3, "ab", 2, "ab\n", 3},
    {"LoneLfInTheLastTwoBytes", "ab\n", 4, "ab\r\n", 3, "ab\n", 3},
    {"LfAfterCrInTheLastByte", "a\r\n", 3, "a\r\n", 3, "a\n", 3},
    {"CrLfPairCutAtTheRoomsEnd", "ab\r\nc", 3, "ab\r", 3, "ab\n", 4},
    {"CrAfterAFullRoom", "ab\rc", 2, "ab", 2, "ab", 2},
    {"CrsTakeNoRoom", "\r\ra\r\rb", 1, "\r", 1, "a", 3},
    {"NoRoom", "\nx", 0, "", 0, "", 0},
    {"LfFirstWhereOneByteIsLeft", "\nx", 1, "", 0, "\n", 1},
    {"CtrlZAndFFUpToTheRoomsEnd", "\x1A\xFF\n\xFF", 3, "\x1A\xFF", 2, "\x1A\xFF\n", 3},
};

class FilterRunRoomTest : public ::testing::TestWithParam<RoomCase> {};

const unsigned char* bytes_of(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

TEST_P(FilterRunRoomTest, ToCrlfStopsWhereTheNextByteDoesNotFit)
{
    const RoomCase& c = GetParam();
    std::string out(c.room + 1, '#');
    int previous = 0;
    FilteredRun run = filter_run_to_crlf(bytes_of(c.input), c.input.size(), reinterpret_cast<unsigned char*>(out.data()),
                                         c.room, &previous);
    EXPECT_EQ(out.substr(0, run.written), c.to_crlf);
    EXPECT_EQ(out[c.room], '#') << "nothing is written beyond the room";
    EXPECT_EQ(run.read, c.to_crlf_read);
    // The byte before the next run is the last one taken.
    EXPECT_EQ(previous, run.read == 0 ? 0 : static_cast<unsigned char>(c.input[run.read - 1]));
}

TEST_P(FilterRunRoomTest, DropCrStopsWhereTheNextByteDoesNotFit)
{
    const RoomCase& c = GetParam();
    std::string out(c.room + 1, '#');
    FilteredRun run = filter_run_drop_cr(bytes_of(c.input), c.input.size(), reinterpret_cast<unsigned char*>(out.data()),
                                         c.room);
    EXPECT_EQ(out.substr(0, run.written), c.drop_cr);
    EXPECT_EQ(out[c.room], '#') << "nothing is written beyond the room";
    EXPECT_EQ(run.read, c.drop_cr_read);
}

INSTANTIATE_TEST_SUITE_P(Rooms, FilterRunRoomTest, ::testing::ValuesIn(room_cases), test::case_name);

// Any room of two bytes or more (a lone LF needs two), filled again and again, gives what one
// run gives.
TEST_P(FilterRunTest, RoomAfterRoomGivesWhatOneRunGives)
{
    const FilterCase& c = GetParam();
    for (std::size_t room = 2; room <= 5 && !c.input.empty(); ++room) {
        std::string to_crlf;
        std::string drop_cr;
        std::size_t to_crlf_taken = 0;
        std::size_t drop_cr_taken = 0;
        int previous = 0;
        // Each room takes at least one byte, so the input's size in rooms is enough.
        for (std::size_t rooms = 0; rooms < c.input.size(); ++rooms) {
            std::string out(room, '\0');
            FilteredRun run = filter_run_to_crlf(bytes_of(c.input) + to_crlf_taken, c.input.size() - to_crlf_taken,
                                                 reinterpret_cast<unsigned char*>(out.data()), room, &previous);
            to_crlf += out.substr(0, run.written);
            to_crlf_taken += run.read;
            run = filter_run_drop_cr(bytes_of(c.input) + drop_cr_taken, c.input.size() - drop_cr_taken,
                                     reinterpret_cast<unsigned char*>(out.data()), room);
            drop_cr += out.substr(0, run.written);
            drop_cr_taken += run.read;
        }
        EXPECT_EQ(to_crlf, c.to_crlf) << "room " << room;
        EXPECT_EQ(drop_cr, c.drop_cr) << "room " << room;
    }
}

// --- MS-DOS to UNIX in wide steps ------------------------------------------------------------

#ifdef EOLKIT_WIDE_FILTER

// Memory with a page of no access after it, to hold a run or a room that ends right before it:
// a step that read or wrote one byte past its end would crash the test.
class GuardedPage {
public:
    GuardedPage()
    {
        void* pages = mmap(nullptr, size + guard_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages != MAP_FAILED && mprotect(static_cast<char*>(pages) + size, guard_size, PROT_NONE) == 0)
            pages_ = static_cast<unsigned char*>(pages);
    }
    ~GuardedPage()
    {
        if (pages_ != nullptr)
            munmap(pages_, size + guard_size);
    }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;

    bool ready() const { return pages_ != nullptr; }
    // The last count bytes before the guard.
    unsigned char* last(std::size_t count) const { return pages_ + size - count; }

    static constexpr std::size_t size = 4 * 4096;
    static constexpr std::size_t guard_size = 4096;

private:
    unsigned char* pages_ = nullptr;
};

// Texts of CR, LF and a letter, at the sizes around the 64-byte steps and the 512-byte blocks,
// from CRs alone to a CR now and then; the same ones on every run.
std::vector<std::string> wide_step_inputs()
{
    std::vector<std::string> inputs;
    for (const FilterCase& c : run_cases)
        inputs.push_back(c.input);
    for (const RoomCase& c : room_cases)
        inputs.push_back(c.input);
    unsigned state = 1;
    const std::size_t sizes[] = {1, 2, 63, 64, 65, 127, 128, 129, 191, 200, 511, 512, 513, 700};
    const unsigned cr_in_every[] = {1, 2, 3, 8, 68};
    for (std::size_t size : sizes) {
        for (unsigned every : cr_in_every) {
            std::string text;
            for (std::size_t i = 0; i < size; ++i) {
                state = state * 1103515245 + 12345;
                unsigned pick = (state >> 16) % every;
                text.push_back(pick == 0 ? '\r' : pick == 1 ? '\n' : static_cast<char>('a' + pick % 26));
            }
            inputs.push_back(text);
        }
    }
    return inputs;
}

// In any room, from none to more than the run needs, the wide steps take the same bytes and
// write the same ones as the runs, reading nothing past the run and writing nothing past the
// room, wherever the run starts in a step.
TEST(FilterWideTest, DropCrGivesWhatTheRunsGiveInEveryRoom)
{
    if (!wide_filter_runs_here())
        GTEST_SKIP() << "this processor has no AVX-512 VBMI2: the copy drops CRs with the runs";
    GuardedPage input_page;
    GuardedPage output_page;
    ASSERT_TRUE(input_page.ready() && output_page.ready());
    for (const std::string& input : wide_step_inputs()) {
        for (std::size_t skipped : {std::size_t{0}, std::size_t{1}, std::size_t{37}}) {
            if (skipped > input.size())
                continue;
            std::size_t size = input.size() - skipped;
            unsigned char* in = input_page.last(size);
            std::memcpy(in, input.data() + skipped, size);
            for (std::size_t room = 0; room <= size + 64; ++room) {
                std::string expected(room, '\0');
                FilteredRun runs = filter_run_drop_cr(in, size, reinterpret_cast<unsigned char*>(expected.data()), room);
                unsigned char* out = output_page.last(room);
                FilteredRun wide = filter_wide_drop_cr(in, size, out, room);
                ASSERT_EQ(wide.read, runs.read) << "input " << ::testing::PrintToString(input) << " from " << skipped
                                                << ", room " << room;
                ASSERT_EQ(wide.written, runs.written) << "input " << ::testing::PrintToString(input) << " from "
                                                      << skipped << ", room " << room;
                ASSERT_EQ(std::string(reinterpret_cast<char*>(out), wide.written), expected.substr(0, runs.written))
                    << "input " << ::testing::PrintToString(input) << " from " << skipped << ", room " << room;
            }
        }
    }
}

#else

TEST(FilterWideTest, DropCrGivesWhatTheRunsGiveInEveryRoom)
{
    GTEST_SKIP() << "this build has no wide steps (x86-64 outside Windows only): the copy drops CRs with the runs";
}

#endif

// --- The streams ------------------------------------------------------------------------------

struct Filtered {
    int result;
    std::string output;  // the bytes of the output file after the close of all streams
    std::string counter; // what the filter printed on the standard output
    int closed;          // the result of close_all_streams
};

class FilterTest : public test::ScratchDirTest {
protected:
    // Runs one filter from a fixture file holding the input into a new output file.
    Filtered run(FilterStream filter, const std::string& input, const char* output_name = nullptr)
    {
        write("input", input);
        std::string output_file = output_name != nullptr ? output_name : path("output");
        Filtered filtered{};
        filtered.counter = test::standard_output_of([&] {
            Stream* in = fopen(path("input").c_str(), "rb");
            Stream* out = fopen(output_file.c_str(), "wb");
            filtered.result = in != nullptr && out != nullptr ? filter(in, out) : -2;
            filtered.closed = close_all_streams();
        });
        if (output_name == nullptr)
            filtered.output = test::slurp_file(output_file);
        return filtered;
    }
};

std::string repeat(char byte, std::size_t count)
{
    return std::string(count, byte);
}

// "line 0", "line 1", ... each ended by eol.
std::string numbered_lines(int count, const std::string& eol)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + eol;
    return text;
}

// Every byte value, several times over, in an order that puts each at many places of a block.
std::string all_byte_values(std::size_t length)
{
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i)
        bytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
    return bytes;
}

// The input is read in blocks of 512 bytes and the output written in blocks of 512; the byte at
// which the counter is refreshed, the 500th, and each byte that finds a buffer full go through
// the streams one at a time, the runs between them through the run filters.
const FilterCase block_cases[] = {
    // The first byte of a file is read one at a time.
    {"ByteFFFirst", "\xFF", "\xFF", "\xFF"},
    {"LfFirst", "\nab", "\r\nab", "\nab"},
    {"CrFirst", "\r\nab", "\r\nab", "\nab"},
    // The CR is the last byte of the first input block and its LF the first byte of the second.
    {"CrLfStraddlesInputBlock", repeat('x', 511) + "\r\n" + repeat('y', 100) + "\n",
     repeat('x', 511) + "\r\n" + repeat('y', 100) + "\r\n", repeat('x', 511) + "\n" + repeat('y', 100) + "\n"},
    // EOLPLUS writes the CR of this pair as the 512th output byte and its LF as the 513th.
    {"AddedCrLfStraddlesOutputBlock", repeat('x', 511) + "\n" + repeat('y', 600),
     repeat('x', 511) + "\r\n" + repeat('y', 600), repeat('x', 511) + "\n" + repeat('y', 600)},
    // The 500th byte, where the counter is refreshed, is a CR or the LF after one.
    {"CrIsTheRefreshByte", repeat('x', 499) + "\r\n" + repeat('y', 10), repeat('x', 499) + "\r\n" + repeat('y', 10),
     repeat('x', 499) + "\n" + repeat('y', 10)},
    {"LfAfterCrIsTheRefreshByte", repeat('x', 498) + "\r\n" + repeat('y', 10), repeat('x', 498) + "\r\n" + repeat('y', 10),
     repeat('x', 498) + "\n" + repeat('y', 10)},
    {"LoneLfIsTheRefreshByte", repeat('x', 499) + "\n" + repeat('y', 10), repeat('x', 499) + "\r\n" + repeat('y', 10),
     repeat('x', 499) + "\n" + repeat('y', 10)},
    // EOLMINUS drops the CR that is the 512th input byte; the output block then fills later.
    {"DroppedCrAtInputBlockEnd", repeat('x', 511) + "\r" + repeat('y', 700),
     repeat('x', 511) + "\r" + repeat('y', 700), repeat('x', 511) + repeat('y', 700)},
    // EOLPLUS has filled the output block with the 499 bytes before the refresh byte, which then
    // finds it full; EOLMINUS has filled it with the 999 bytes before the second refresh byte.
    {"RefreshByteFindsTheOutputBlockFull", repeat('\n', 13) + repeat('x', 486) + repeat('y', 100),
     test::dos_form(repeat('\n', 13)) + repeat('x', 486) + repeat('y', 100),
     repeat('\n', 13) + repeat('x', 486) + repeat('y', 100)},
    {"DroppedCrsPutTheSecondRefreshByteOnAFullBlock", repeat('\r', 487) + repeat('x', 512) + repeat('y', 100),
     repeat('\r', 487) + repeat('x', 512) + repeat('y', 100), repeat('x', 512) + repeat('y', 100)},
    // EOLPLUS writes the CR of a CR LF pair of the input as the 512th output byte, the LF as the
    // 513th, both inside the first input block.
    {"CrLfPairStraddlesOutputBlock", repeat('\n', 3) + repeat('x', 505) + "\r\n" + repeat('y', 50),
     test::dos_form(repeat('\n', 3)) + repeat('x', 505) + "\r\n" + repeat('y', 50),
     repeat('\n', 3) + repeat('x', 505) + "\n" + repeat('y', 50)},
    // 0x1A is the refresh byte and 0xFF the last byte of the first input block.
    {"CtrlZIsTheRefreshByteAndFFEndsTheInputBlock", repeat('x', 499) + "\x1A" + repeat('y', 11) + "\xFF\n" + repeat('z', 9),
     repeat('x', 499) + "\x1A" + repeat('y', 11) + "\xFF\r\n" + repeat('z', 9),
     repeat('x', 499) + "\x1A" + repeat('y', 11) + "\xFF\n" + repeat('z', 9)},
    // Inputs that end on a refresh.
    {"TextOfExactly500Bytes", numbered_lines(125, "ab\n").substr(0, 500), test::dos_form(numbered_lines(125, "ab\n").substr(0, 500)),
     numbered_lines(125, "ab\n").substr(0, 500)},
    {"CrLfTextOfExactly1000Bytes", numbered_lines(100, "\r\n").substr(0, 1000), numbered_lines(100, "\r\n").substr(0, 1000),
     test::unix_form(numbered_lines(100, "\r\n").substr(0, 1000))},
    {"NumberedLinesOverSeveralBlocks", numbered_lines(300, "\n"), numbered_lines(300, "\r\n"),
     numbered_lines(300, "\n")},
    {"CrLfTextOverSeveralBlocks", numbered_lines(300, "\r\n"), numbered_lines(300, "\r\n"),
     numbered_lines(300, "\n")},
    {"EveryByteValueOverSeveralBlocks", all_byte_values(1800), test::dos_form(all_byte_values(1800)),
     test::unix_form(all_byte_values(1800))},
    // Without a line end the output's blocks stay in step with the input's, and the 42nd block
    // (bytes 20,993 to 21,504) holds two refreshes, at 21,000 and 21,500: each is shown.
    {"TwoRefreshesInOneBlock", repeat('x', 22000), repeat('x', 22000), repeat('x', 22000)},
};

// The counter that the filter prints for an input of this many bytes, with no console.
std::string expected_counter(std::size_t size)
{
    return counter_label + test::counter(size);
}

class FilterBlockTest : public FilterTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterBlockTest, ToCrlf)
{
    const FilterCase& c = GetParam();
    Filtered filtered = run(filter_stream_to_crlf, c.input);
    EXPECT_EQ(filtered.result, 0);
    EXPECT_EQ(filtered.closed, 2);
    EXPECT_EQ(filtered.output, c.to_crlf);
    EXPECT_EQ(filtered.counter, expected_counter(c.input.size()));
}

TEST_P(FilterBlockTest, DropCr)
{
    const FilterCase& c = GetParam();
    Filtered filtered = run(filter_stream_drop_cr, c.input);
    EXPECT_EQ(filtered.result, 0);
    EXPECT_EQ(filtered.closed, 2);
    EXPECT_EQ(filtered.output, c.drop_cr);
    EXPECT_EQ(filtered.counter, expected_counter(c.input.size()));
}

INSTANTIATE_TEST_SUITE_P(Blocks, FilterBlockTest, ::testing::ValuesIn(block_cases), test::case_name);

// A line end at any position of the first blocks, in a text of 1,600 bytes, comes out as it does
// anywhere else, and the counter stands as for any text of that size.
TEST_F(FilterTest, LineEndAtEveryPositionOfTheFirstBlocks)
{
    struct Ending {
        const char* text;
        const char* to_crlf;
        const char* drop_cr;
    };
    const Ending endings[] = {{"\r\n", "\r\n", "\n"}, {"\n", "\r\n", "\n"}, {"\r", "\r", ""}};
    for (const Ending& ending : endings) {
        for (std::size_t position = 0; position < 1100; ++position) {
            std::string before(position, 'x');
            std::string after(1600 - position - std::strlen(ending.text), 'y');
            std::string input = before + ending.text + after;
            Filtered plus = run(filter_stream_to_crlf, input);
            Filtered minus = run(filter_stream_drop_cr, input);
            ASSERT_EQ(plus.output, before + ending.to_crlf + after) << "position " << position;
            ASSERT_EQ(minus.output, before + ending.drop_cr + after) << "position " << position;
            ASSERT_EQ(plus.counter, expected_counter(1600)) << "position " << position;
            ASSERT_EQ(minus.counter, expected_counter(1600)) << "position " << position;
        }
    }
}

// The counter for inputs around the refresh interval, written out in full.
struct CounterCase {
    std::size_t size;
    const char* counter;
};

const CounterCase counter_cases[] = {
    {0, "0"},
    {1, "1"},
    {499, "499"},
    {500, "500500"},
    {501, "500501"},
    {999, "500999"},
    {1000, "50010001000"},
    {1200, "50010001200"},
};

std::string name_part(const CounterCase& c)
{
    return "Bytes" + std::to_string(c.size);
}

class FilterCounterTest : public FilterTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(FilterCounterTest, EveryRefreshIsAppendedWithoutAConsole)
{
    const CounterCase& c = GetParam();
    // LF bytes: EOLPLUS doubles them, EOLMINUS keeps them, and both count input bytes.
    std::string input(c.size, '\n');
    EXPECT_EQ(run(filter_stream_to_crlf, input).counter, counter_label + c.counter);
    EXPECT_EQ(run(filter_stream_drop_cr, input).counter, counter_label + c.counter);
    // CR bytes: EOLMINUS writes nothing at all, and still counts every byte read.
    Filtered dropped = run(filter_stream_drop_cr, std::string(c.size, '\r'));
    EXPECT_EQ(dropped.output, "");
    EXPECT_EQ(dropped.counter, counter_label + c.counter);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FilterCounterTest, ::testing::ValuesIn(counter_cases), test::case_name);

// A write failure shows at the write that finds the 512-byte buffer full: the filter returns -1
// at once and reads no further. /dev/full takes no byte.
struct WriteFailureCase {
    const char* description;
    FilterStream filter;
    std::string input;
    std::size_t bytes_read_at_failure; // input bytes consumed when the filter gave up
    std::string counter;
};

const WriteFailureCase write_failure_cases[] = {
    // 256 LFs fill the buffer with 512 bytes; the CR of the 257th LF finds it full.
    {"ToCrlfSixHundredLfs", filter_stream_to_crlf, std::string(600, '\n'), 257, counter_label},
    // Already in MS-DOS form, so nothing is added: the 513th byte finds the buffer full.
    {"ToCrlfCrLfPairs", filter_stream_to_crlf, numbered_lines(100, "\r\n"), 513, counter_label + "500"},
    // The refresh byte finds the buffer full: the count that includes it is shown first.
    {"ToCrlfRefreshByteFindsTheBufferFull", filter_stream_to_crlf, repeat('\n', 13) + repeat('x', 486) + repeat('y', 100),
     500, counter_label + "500"},
    // The CR of a CR LF pair of the input finds the buffer full; its LF is not read.
    {"ToCrlfCrOfAPairFindsTheBufferFull", filter_stream_to_crlf, repeat('\n', 3) + repeat('x', 506) + "\r\n" + repeat('y', 50),
     510, counter_label + "500"},
    {"DropCrRefreshByteFindsTheBufferFull", filter_stream_drop_cr, repeat('\r', 487) + repeat('x', 512) + repeat('y', 100),
     1000, counter_label + "5001000"},
    {"DropCrLetters", filter_stream_drop_cr, std::string(600, 'a'), 513, counter_label + "500"},
    // Dropped CRs are counted but fill nothing: 512 letters come after 400 CRs.
    {"DropCrAfterManyCrs", filter_stream_drop_cr, std::string(400, '\r') + std::string(600, 'a'), 913,
     counter_label + "500"},
};

class FilterWriteFailureTest : public FilterTest, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(FilterWriteFailureTest, ReturnsMinusOneAtTheFullBuffer)
{
    const WriteFailureCase& c = GetParam();
    write("input", c.input);
    int result;
    std::size_t rest = 0;
    bool output_failed = false;
    int closed;
    std::string counter = test::standard_output_of([&] {
        Stream* in = fopen(path("input").c_str(), "rb");
        Stream* out = fopen("/dev/full", "wb");
        result = in != nullptr && out != nullptr ? c.filter(in, out) : -2;
        if (in != nullptr)
            while (fgetc(in) >= 0)
                ++rest;
        output_failed = out != nullptr && out->failed;
        closed = close_all_streams();
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(c.input.size() - rest, c.bytes_read_at_failure);
    EXPECT_TRUE(output_failed);
    EXPECT_EQ(error_number, no_space_left_on_device);
    // No final count is printed after a failure; only the refreshes reached before it stand.
    EXPECT_EQ(counter, c.counter);
    // The buffer was handed over (and lost) at the failure, so the close writes nothing more.
    EXPECT_EQ(closed, 2);
}

INSTANTIATE_TEST_SUITE_P(DevFull, FilterWriteFailureTest, ::testing::ValuesIn(write_failure_cases), test::case_name);

// Output that never fills the buffer reaches the platform only at the close, so the filter
// itself sees no failure and the close reports it.
TEST_F(FilterTest, ShortOutputFailsOnlyAtTheClose)
{
    for (FilterStream filter : {filter_stream_to_crlf, filter_stream_drop_cr}) {
        Filtered filtered = run(filter, std::string(150, '\n'), "/dev/full");
        EXPECT_EQ(filtered.result, 0);
        EXPECT_EQ(filtered.counter, counter_label + "150");
        EXPECT_EQ(filtered.closed, -1);
    }
}

} // namespace
} // namespace eolkit
