// The directory search over small fixture directories, its attribute rule and its record.
#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/errors.h"
#include "support/names.h"
#include "support/platform/attributes.h"
#include "support/search.h"
#include "tests/case_names.h"
#include "tests/unit/scratch_dir.h"

namespace eolkit {
namespace {

// --- The attribute rule ------------------------------------------------------------------

struct AttributeCase {
    const char* description;
    std::uint32_t entry;
    std::uint32_t mask;
    bool passes;
};

constexpr std::uint32_t ro = attribute_read_only, hid = attribute_hidden, sys = attribute_system,
                        vol = attribute_volume_label, dir = attribute_directory, arc = attribute_archive;

const AttributeCase attribute_cases[] = {
    {"PlainEntryWithoutBits", 0, 0, true},
    {"ArchivePasses", arc, 0, true},
    {"ReadOnlyPasses", ro, 0, true},
    {"ReadOnlyArchivePasses", ro | arc, 0, true},
    {"UnknownHighBitsPass", 0x80 | 0x100 | arc, 0, true},
    {"HiddenSkippedByMaskZero", hid | arc, 0, false},
    {"SystemSkippedByMaskZero", sys, 0, false},
    {"DirectorySkippedByMaskZero", dir, 0, false},
    {"HiddenDirectorySkippedByMaskZero", hid | dir, 0, false},
    {"ReadOnlyDoesNotRescueHidden", ro | hid, ro, false},
    {"ArchiveMaskDoesNotRescueSystem", sys | arc, arc, false},
    {"VolumeLabelWithMaskZero", vol, 0, true}, // none of hidden, system, directory
    {"VolumeLabelWithSystemSkippedByMaskZero", vol | sys, 0, false},
    {"VolumeLabelWithSystemPassesVolumeMask", vol | sys, vol, true},
    {"VolumeLabelWithHiddenSystemPassesVolumeMask", vol | hid | sys, vol, true},
    {"VolumeMaskDoesNotPassADirectory", dir, vol, false},
    {"DirectoryMaskPassesDirectory", dir, dir, true},
    {"DirectoryMaskPassesHiddenDirectory", dir | hid, dir, true},
    {"DirectoryMaskPassesPlainFile", arc, dir, true},
    {"DirectoryMaskSkipsHiddenFile", hid | arc, dir, false},
    {"DirectoryMaskSkipsSystemFile", sys, dir, false},
    {"HiddenMaskPassesHiddenFile", hid | arc, hid, true},
    {"HiddenMaskPassesHiddenSystemFile", hid | sys, hid, true},
    {"HiddenMaskSkipsDirectory", dir, hid, false},
    {"SystemMaskPassesSystemFile", sys, sys, true},
    {"FullMaskPassesEverything", hid | sys | dir, hid | sys | dir, true},
};

class AttributeTest : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeTest, PassesByTheRule)
{
    const AttributeCase& c = GetParam();
    EXPECT_EQ(attributes_pass(c.entry, c.mask), c.passes)
        << std::hex << "entry 0x" << c.entry << " mask 0x" << c.mask;
}

INSTANTIATE_TEST_SUITE_P(Rule, AttributeTest, ::testing::ValuesIn(attribute_cases), test::case_name);

// --- Searches ----------------------------------------------------------------------------

class SearchTest : public test::ScratchDirTest {
protected:
    // Every name that a search of the pattern returns, in the order returned.
    static std::vector<std::string> all_names(const char* pattern, std::uint32_t mask = 0)
    {
        FindRecord record{};
        std::vector<std::string> names;
        for (int found = search_first(pattern, &record, mask); found == 0; found = search_next(&record))
            names.emplace_back(record.name);
        return names;
    }

    static std::vector<std::string> sorted(std::vector<std::string> names)
    {
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SearchTest, ExactNameReturnsThatFileThenNoMore)
{
    write("a.txt", "abc");
    write("b.txt", "def");
    FindRecord record{};
    ASSERT_EQ(search_first("a.txt", &record, 0), 0);
    EXPECT_STREQ(record.name, "a.txt");
    error_number = no_error;
    EXPECT_EQ(search_next(&record), -1);
    EXPECT_EQ(error_number, no_such_file_or_directory);
}

TEST_F(SearchTest, NoMatchGivesNoSuchFile)
{
    write("a.txt", "abc");
    FindRecord record{};
    error_number = no_error;
    EXPECT_EQ(search_first("*.c", &record, 0), -1);
    EXPECT_EQ(error_number, no_such_file_or_directory);
}

TEST_F(SearchTest, MissingDirectoryGivesNoSuchFile)
{
    FindRecord record{};
    error_number = no_error;
    EXPECT_EQ(search_first("no-such-dir/*.txt", &record, 0), -1);
    EXPECT_EQ(error_number, no_such_file_or_directory);
}

TEST_F(SearchTest, LettersMatchWithoutRegardToCaseAndComeBackAsStored)
{
    write("ReadMe.Txt", "x");
    EXPECT_EQ(all_names("README.TXT"), std::vector<std::string>{"ReadMe.Txt"});
    EXPECT_EQ(all_names("*.txt"), std::vector<std::string>{"ReadMe.Txt"});
}

// Entries that are no plain files: a search that would match only them finds nothing.
enum class Kind { directory, dot_file, link_to_file, dangling_link, fifo };

struct SkippedCase {
    const char* description;
    Kind kind;
    const char* name;
};

const SkippedCase skipped_cases[] = {
    {"Directory", Kind::directory, "sub.txt"},
    {"DotFile", Kind::dot_file, ".hidden.txt"},
    {"LinkToAPlainFile", Kind::link_to_file, "link.txt"},
    {"DanglingLink", Kind::dangling_link, "dangling.txt"},
    {"Fifo", Kind::fifo, "pipe.txt"},
};

class SkippedTest : public SearchTest, public ::testing::WithParamInterface<SkippedCase> {};

TEST_P(SkippedTest, IsNeverReturned)
{
    const SkippedCase& c = GetParam();
    // The link's target is a plain file that the patterns below do not match.
    write("target.dat", "plain");
    switch (c.kind) {
    case Kind::directory: ASSERT_EQ(mkdir(c.name, 0755), 0); break;
    case Kind::dot_file: write(c.name, "hidden"); break;
    case Kind::link_to_file: ASSERT_EQ(symlink("target.dat", c.name), 0); break;
    case Kind::dangling_link: ASSERT_EQ(symlink("nowhere", c.name), 0); break;
    case Kind::fifo: ASSERT_EQ(mkfifo(c.name, 0644), 0); break;
    }
    for (const char* pattern : {c.name, "*.txt"}) {
        SCOPED_TRACE(pattern);
        FindRecord record{};
        error_number = no_error;
        EXPECT_EQ(search_first(pattern, &record, 0), -1) << "returned " << record.name;
        EXPECT_EQ(error_number, no_such_file_or_directory);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SkippedTest, ::testing::ValuesIn(skipped_cases), test::case_name);

TEST_F(SearchTest, OnlyThePlainFilesOfAMixedDirectoryComeBack)
{
    write("one.txt", "1");
    write("two.txt", "2", 0444);
    write(".dot.txt", "hidden");
    ASSERT_EQ(mkdir("dir.txt", 0755), 0);
    ASSERT_EQ(symlink("one.txt", "link.txt"), 0);
    ASSERT_EQ(mkfifo("fifo.txt", 0644), 0);
    EXPECT_EQ(sorted(all_names("*.txt")), (std::vector<std::string>{"one.txt", "two.txt"}));
}

TEST_F(SearchTest, StarNeverReturnsDotOrDotDot)
{
    write("a", "1");
    write("b.c", "2");
    EXPECT_EQ(sorted(all_names("*")), (std::vector<std::string>{"a", "b.c"}));
    EXPECT_EQ(sorted(all_names("*.*")), (std::vector<std::string>{"a", "b.c"}));
}

TEST_F(SearchTest, EmptyDirectoryHasNoMatchForStar)
{
    FindRecord record{};
    error_number = no_error;
    EXPECT_EQ(search_first("*", &record, 0), -1);
    EXPECT_EQ(error_number, no_such_file_or_directory);
}

TEST_F(SearchTest, DirectoryMaskAlsoReturnsDirectories)
{
    write("file", "1");
    ASSERT_EQ(mkdir("sub", 0755), 0);
    FindRecord record{};
    ASSERT_EQ(search_first("sub", &record, attribute_directory), 0);
    EXPECT_STREQ(record.name, "sub");
    EXPECT_EQ(record.attributes & attribute_directory, attribute_directory);
    EXPECT_EQ(sorted(all_names("*", attribute_directory)), (std::vector<std::string>{".", "..", "file", "sub"}));
}

TEST_F(SearchTest, ReadOnlyFileIsReturnedWithItsMark)
{
    write("ro.txt", "data", 0444);
    FindRecord record{};
    ASSERT_EQ(search_first("ro.txt", &record, 0), 0);
    EXPECT_STREQ(record.name, "ro.txt");
    EXPECT_EQ(record.attributes, attribute_read_only | attribute_archive);
}

TEST_F(SearchTest, PatternWithDirectoryPartGivesBareNames)
{
    ASSERT_EQ(mkdir("sub", 0755), 0);
    write("sub/x.txt", "1");
    write("sub/y.txt", "2");
    write("sub/z.c", "3");
    write("w.txt", "not in sub");
    EXPECT_EQ(sorted(all_names("sub/*.txt")), (std::vector<std::string>{"x.txt", "y.txt"}));
    EXPECT_EQ(all_names("sub/z.c"), std::vector<std::string>{"z.c"});
    std::string absolute = dir + "/sub/*.c";
    EXPECT_EQ(all_names(absolute.c_str()), std::vector<std::string>{"z.c"});
}

TEST_F(SearchTest, LongestNameComesBackWhole)
{
    std::string name(251, 'n');
    name += ".txt";
    ASSERT_EQ(name.size(), 255u);
    write(name, "x");
    EXPECT_EQ(all_names("*.txt"), std::vector<std::string>{name});
}

TEST_F(SearchTest, NewSearchOnTheSameRecordStartsAgain)
{
    for (const char* name : {"a", "b", "c", "d"})
        write(name, name);
    FindRecord record{};
    ASSERT_EQ(search_first("*", &record, 0), 0);
    std::string first = record.name;
    ASSERT_EQ(search_next(&record), 0);
    ASSERT_EQ(search_first("*", &record, 0), 0);
    EXPECT_EQ(record.name, first);

    // As the file list does: one pass to count, a second on the same record to copy.
    std::vector<std::string> counted, copied;
    for (int found = search_first("*", &record, 0); found == 0; found = search_next(&record))
        counted.emplace_back(record.name);
    for (int found = search_first("*", &record, 0); found == 0; found = search_next(&record))
        copied.emplace_back(record.name);
    EXPECT_EQ(counted.size(), 4u);
    EXPECT_EQ(copied, counted);
}

// What a search reads of an entry beyond its name: nothing (every entry whose name matches is
// returned, of any kind, so that a count of them is never below what a search of plain files
// then lists), only its kind (the same plain files as a search that reads everything), or
// everything; a search on the record after another starts from the first entry again.
TEST_F(SearchTest, EntryDetailsChooseWhatIsReadNotWhichNamesMatch)
{
    write("a.txt", "a");
    write("b.txt", "b");
    write(".c.txt", "hidden");
    write("d.dat", "no match");
    ASSERT_EQ(mkdir(path("sub.txt").c_str(), 0755), 0);
    ASSERT_EQ(symlink("a.txt", path("link.txt").c_str()), 0);
    ASSERT_EQ(mkfifo(path("pipe.txt").c_str(), 0644), 0);
    auto names_reading = [](EntryDetails details) {
        FindRecord record{};
        std::vector<std::string> names;
        for (int found = search_first("*.txt", &record, 0, details); found == 0; found = search_next(&record))
            names.emplace_back(record.name);
        return sorted(names);
    };
    const std::vector<std::string> plain = {"a.txt", "b.txt"};
    EXPECT_EQ(names_reading(EntryDetails::none),
              (std::vector<std::string>{".c.txt", "a.txt", "b.txt", "link.txt", "pipe.txt", "sub.txt"}));
    EXPECT_EQ(names_reading(EntryDetails::kind), plain);
    EXPECT_EQ(names_reading(EntryDetails::all), plain);
}

TEST_F(SearchTest, NewSearchOnTheSameRecordMayUseAnotherPattern)
{
    write("a.txt", "1");
    write("b.c", "2");
    FindRecord record{};
    ASSERT_EQ(search_first("*.txt", &record, 0), 0);
    ASSERT_EQ(search_first("*.c", &record, 0), 0);
    EXPECT_STREQ(record.name, "b.c");
    EXPECT_EQ(search_next(&record), -1);
}

TEST_F(SearchTest, TwoRecordsRunIndependentSearches)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        write(name, name);
    write("only.c", "c");
    const std::vector<std::string> texts{"a.txt", "b.txt", "c.txt"};

    // A search started on a second record leaves the first one where it stood.
    FindRecord first{}, second{};
    ASSERT_EQ(search_first("*.txt", &first, 0), 0);
    std::vector<std::string> from_first{first.name};
    ASSERT_EQ(search_first("*.c", &second, 0), 0);
    EXPECT_STREQ(second.name, "only.c");
    EXPECT_EQ(search_next(&second), -1);
    while (search_next(&first) == 0)
        from_first.emplace_back(first.name);
    EXPECT_EQ(sorted(from_first), texts);

    // Two searches of one pattern, interleaved, each see every match once.
    ASSERT_EQ(search_first("*.txt", &first, 0), 0);
    ASSERT_EQ(search_first("*.txt", &second, 0), 0);
    std::vector<std::string> interleaved_first{first.name}, interleaved_second{second.name};
    for (int round = 0; round < 3; ++round) {
        if (search_next(&first) == 0)
            interleaved_first.emplace_back(first.name);
        if (search_next(&second) == 0)
            interleaved_second.emplace_back(second.name);
    }
    EXPECT_EQ(sorted(interleaved_first), texts);
    EXPECT_EQ(interleaved_second, interleaved_first);
}

TEST_F(SearchTest, RecordHoldsSizeAndArchiveAttribute)
{
    write("sized.bin", std::string(1234, 'x'));
    write("empty.bin", "");
    FindRecord record{};
    ASSERT_EQ(search_first("sized.bin", &record, 0), 0);
    EXPECT_EQ(record.size, 1234u);
    EXPECT_EQ(record.attributes, attribute_archive);
    ASSERT_EQ(search_first("empty.bin", &record, 0), 0);
    EXPECT_EQ(record.size, 0u);
}

TEST_F(SearchTest, RecordHoldsTheLow32BitsOfALargeSize)
{
    // A sparse file of 4 GiB and 5 bytes takes no real space.
    int fd = open("large.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    int truncated = ftruncate(fd, (off_t{1} << 32) + 5);
    close(fd);
    if (truncated != 0)
        GTEST_SKIP() << "this file system takes no file of 4 GiB";
    FindRecord record{};
    ASSERT_EQ(search_first("large.bin", &record, 0), 0);
    EXPECT_EQ(record.size, 5u);
}

TEST_F(SearchTest, FailedFetchLeavesTheRecordAsItWas)
{
    write("only.txt", std::string(77, 'x'));
    FindRecord record{};
    ASSERT_EQ(search_first("only.txt", &record, 0), 0);
    FindRecord before = record;
    ASSERT_EQ(search_next(&record), -1);
    EXPECT_STREQ(record.name, before.name);
    EXPECT_EQ(record.size, before.size);
    EXPECT_EQ(record.attributes, before.attributes);
    EXPECT_EQ(record.time, before.time);
    EXPECT_EQ(record.date, before.date);
}

// Sets a file's modification time to a local date and time.
void set_local_mtime(const char* name, int year, int month, int day, int hour, int minute, int second)
{
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    std::time_t when = std::mktime(&local);
    ASSERT_NE(when, static_cast<std::time_t>(-1));
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, name, times, AT_SYMLINK_NOFOLLOW), 0);
}

struct DosTimeCase {
    const char* description;
    int year, month, day, hour, minute, second;
};

const DosTimeCase dos_time_cases[] = {
    {"OddSecondRoundsDown", 2021, 7, 15, 13, 45, 39},
    {"EvenSecond", 1999, 12, 31, 23, 59, 58},
    {"FirstDayOfTheRange", 1980, 1, 1, 0, 0, 0},
    {"LeapDay", 2024, 2, 29, 6, 7, 1},
    {"LateYearUsesAllSevenBits", 2099, 11, 30, 12, 30, 30},
};

class DosTimeTest : public SearchTest, public ::testing::WithParamInterface<DosTimeCase> {};

TEST_P(DosTimeTest, DecodesToTheLocalModificationTime)
{
    const DosTimeCase& c = GetParam();
    write("dated", "x");
    set_local_mtime("dated", c.year, c.month, c.day, c.hour, c.minute, c.second);
    FindRecord record{};
    ASSERT_EQ(search_first("dated", &record, 0), 0);
    EXPECT_EQ(record.date & 0x1F, c.day);
    EXPECT_EQ((record.date >> 5) & 0x0F, c.month);
    EXPECT_EQ((record.date >> 9) + 1980, c.year);
    EXPECT_EQ(record.time >> 11, c.hour);
    EXPECT_EQ((record.time >> 5) & 0x3F, c.minute);
    EXPECT_EQ((record.time & 0x1F) * 2, c.second - c.second % 2);
}

INSTANTIATE_TEST_SUITE_P(Times, DosTimeTest, ::testing::ValuesIn(dos_time_cases), test::case_name);

// --- The directory part ------------------------------------------------------------------

struct DirectoryPartCase {
    const char* description;
    const char* path;
    std::size_t length;
};

const DirectoryPartCase directory_part_cases[] = {
    {"Empty", "", 0},
    {"BareName", "a", 0},
    {"BarePattern", "*.txt", 0},
    {"OneDirectory", "sub/a", 4},
    {"Root", "/a", 1},
    {"NestedWithWildcard", "a/b/c*", 4},
    {"TrailingSeparator", "sub/", 4},
    {"DotDirectory", "./x", 2},
};

class DirectoryPartTest : public ::testing::TestWithParam<DirectoryPartCase> {};

TEST_P(DirectoryPartTest, EndsAfterTheLastSeparator)
{
    const DirectoryPartCase& c = GetParam();
    EXPECT_EQ(directory_part(c.path).size(), c.length) << '"' << c.path << '"';
}

INSTANTIATE_TEST_SUITE_P(Paths, DirectoryPartTest, ::testing::ValuesIn(directory_part_cases), test::case_name);

} // namespace
} // namespace eolkit
