// EOLPLUS and EOLMINUS converting files in place, run as a user runs them: in a fresh
// directory, with the standard output redirected to a file, the bytes on it, the exit status
// and the files left behind compared exactly.
#include "harness.h"
#include "tests/case_names.h"
#include "tests/line_endings.h"
#include "tests/program_texts.h"

#include <algorithm>
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace eolkit::test {
namespace {

// "line 1", "line 2", ... each ended by eol, cut to exactly size bytes.
std::string numbered_lines(std::size_t size, const std::string& eol)
{
    std::string text;
    for (int i = 1; text.size() < size; ++i)
        text += "line " + std::to_string(i) + eol;
    return text.substr(0, size);
}

struct Converter {
    const char* program;
    // A text of this many bytes that the program changes.
    std::string (*changing)(std::size_t size);
    // What the program makes of a text from changing().
    std::string (*converted)(const std::string& text);
    // A text of this many bytes that the program leaves as it is.
    std::string (*unchanging)(std::size_t size);
};

const Converter eolplus = {
    "eolplus",
    [](std::size_t size) { return numbered_lines(size, "\n"); },
    [](const std::string& text) { return crlf(text); }, // the text holds no CR
    [](std::size_t size) { return numbered_lines(size, "\r\n"); },
};

const Converter eolminus = {
    "eolminus",
    [](std::size_t size) { return numbered_lines(size, "\r\n"); },
    [](const std::string& text) { return unix_form(text); },
    [](std::size_t size) { return numbered_lines(size, "\n"); },
};

const Converter converters[] = {eolplus, eolminus};

std::string name_part(const Converter& converter)
{
    return converter.program;
}

std::string temp_name(int number)
{
    return "TMP" + std::to_string(number) + ".$$$";
}

struct stat status_of(const std::string& file)
{
    struct stat status {};
    lstat(file.c_str(), &status);
    return status;
}

class ConvertTest : public ProgramTest {
protected:
    // The names that end with suffix, in the order in which the programs meet them.
    std::vector<std::string> listing_order(const std::string& suffix, const std::string& sub = "") const
    {
        std::vector<std::string> found;
        for (const std::string& name : names_in_directory_order(sub))
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(name);
        return found;
    }
};

class EachConverter : public ConvertTest, public ::testing::WithParamInterface<Converter> {};

// Every file's line with its counter (the counter's refreshes are the filters' own tests), the
// summary that counts the files, and only the matching files converted.
TEST_P(EachConverter, ConvertsEveryMatchingFileAndCountsThem)
{
    const Converter& c = GetParam();
    const std::pair<std::string, std::string> files[] = {
        {"a.txt", c.changing(700)},
        {"b.txt", c.changing(31)},
        {"c.txt", c.unchanging(1500)},
        {"empty.txt", ""},
    };
    for (const auto& [name, bytes] : files)
        write(name, bytes);
    std::string other = c.changing(100);
    write("notes.dat", other);

    std::string expected;
    for (const std::string& name : listing_order(".txt"))
        expected += converted(name, read(name).size());
    RunResult result = run(c.program, {"*.txt"});
    EXPECT_EQ(result.out, crlf(expected + summary(4)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("a.txt"), c.converted(files[0].second));
    EXPECT_EQ(read("b.txt"), c.converted(files[1].second));
    EXPECT_EQ(read("c.txt"), files[2].second);
    EXPECT_EQ(read("empty.txt"), "");
    EXPECT_EQ(read("notes.dat"), other);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "empty.txt", "notes.dat"}));
}

TEST_P(EachConverter, FileWithNothingToChangeIsStillRewritten)
{
    const Converter& c = GetParam();
    std::string input = c.unchanging(1000);
    write("same.txt", input);
    ino_t before = status_of(path("same.txt")).st_ino;
    RunResult result = run(c.program, {"same.txt"});
    EXPECT_EQ(result.out, crlf(converted("same.txt", 1000) + summary(1)));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("same.txt"), input);
    EXPECT_NE(status_of(path("same.txt")).st_ino, before);
    EXPECT_EQ(names(), std::vector<std::string>{"same.txt"});
}

// The read-only mark is the owner's write bit; the program refuses to delete such a file also
// when it runs as root, and stops with the converted copy left under its temporary name.
TEST_P(EachConverter, ReadOnlyFileStopsTheRunAndLeavesTheCopy)
{
    const Converter& c = GetParam();
    std::string input = c.changing(600);
    write("ro.txt", input, 0444);
    RunResult result = run(c.program, {"*.txt"});
    EXPECT_EQ(result.out,
              crlf(delete_failure("ro.txt", 600)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(read("ro.txt"), input);
    EXPECT_EQ(status_of(path("ro.txt")).st_mode & 07777, 0444u);
    EXPECT_EQ(read("TMP1.$$$"), c.converted(input));
    EXPECT_EQ(names(), (std::vector<std::string>{"TMP1.$$$", "ro.txt"}));
}

// Files before the read-only one stay converted, the ones after it are not touched, and the
// temporary name has advanced once per file.
TEST_P(EachConverter, ReadOnlyFileInTheMiddleOfTheList)
{
    const Converter& c = GetParam();
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        write(name, c.changing(40));
    std::vector<std::string> order = listing_order(".txt");
    ASSERT_EQ(order.size(), 4u);
    chmod(path(order[1]).c_str(), 0444);
    std::string input = c.changing(40);

    RunResult result = run(c.program, {"*.txt"});
    EXPECT_EQ(result.out, crlf(converted(order[0], 40) + delete_failure(order[1], 40)));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(read(order[0]), c.converted(input));
    EXPECT_EQ(read(order[1]), input);
    EXPECT_EQ(read("TMP2.$$$"), c.converted(input));
    EXPECT_EQ(read(order[2]), input);
    EXPECT_EQ(read(order[3]), input);
    EXPECT_EQ(names(), (std::vector<std::string>{"TMP2.$$$", "a.txt", "b.txt", "c.txt", "d.txt"}));
}

// A file that cannot be read is reported, skipped and counted; the run goes on.
TEST_P(EachConverter, UnreadableFileIsSkippedAndCounted)
{
    if (running_under_runner())
        GTEST_SKIP() << "needs setpriv to drop root, which the runner's prefix does not allow";
    const Converter& c = GetParam();
    std::string input = c.changing(80);
    write("secret.txt", input, 0000);
    write("open.txt", input);
    give_to_unprivileged_user("open.txt");
    std::string expected;
    for (const std::string& name : listing_order(".txt"))
        expected += name == "secret.txt" ? open_failure(name) : converted(name, 80);

    RunOptions options;
    options.unprivileged = true;
    RunResult result = run(c.program, {"*.txt"}, options);
    EXPECT_EQ(result.out, crlf(expected + summary(2)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("open.txt"), c.converted(input));
    chmod(path("secret.txt").c_str(), 0644);
    EXPECT_EQ(read("secret.txt"), input);
    EXPECT_EQ(names(), (std::vector<std::string>{"open.txt", "secret.txt"}));
}

// A skipped file takes no temporary name: three unreadable files come first, and the read-only
// file after them leaves its copy under the first name, TMP1.$$$.
TEST_P(EachConverter, SkippedFilesTakeNoTemporaryName)
{
    if (running_under_runner())
        GTEST_SKIP() << "needs setpriv to drop root, which the runner's prefix does not allow";
    const Converter& c = GetParam();
    std::string input = c.changing(90);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        write(name, input);
    std::vector<std::string> order = listing_order(".txt");
    ASSERT_EQ(order.size(), 4u);
    for (int i = 0; i < 3; ++i)
        chmod(path(order[i]).c_str(), 0000);
    chmod(path(order[3]).c_str(), 0444);
    give_to_unprivileged_user(order[3]);

    RunOptions options;
    options.unprivileged = true;
    RunResult result = run(c.program, {"*.txt"}, options);
    EXPECT_EQ(result.out, crlf(open_failure(order[0]) + open_failure(order[1]) + open_failure(order[2])
                               + delete_failure(order[3], 90)));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(read("TMP1.$$$"), c.converted(input));
    for (const std::string& name : order) {
        chmod(path(name).c_str(), 0644);
        EXPECT_EQ(read(name), input) << name;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"TMP1.$$$", "a.txt", "b.txt", "c.txt", "d.txt"}));
}

// A file that the standard output is redirected to is held open by this process, so it is not
// deleted: the run stops at it as at a read-only file, and every text printed reaches it.
TEST_P(EachConverter, OwnRedirectedOutputIsNotReplaced)
{
    const Converter& c = GetParam();
    std::string input = c.changing(60);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        write(name, input);
    write("out.txt", "");
    std::vector<std::string> order = listing_order(".txt");
    ASSERT_EQ(order.size(), 4u);
    std::size_t at = std::find(order.begin(), order.end(), "out.txt") - order.begin();
    std::string expected;
    for (std::size_t i = 0; i < at; ++i)
        expected += converted(order[i], 60);
    // Less than one 512-byte block has been printed, so the file is still empty when it is read.
    expected += delete_failure("out.txt", 0);
    ino_t before = status_of(path("out.txt")).st_ino;

    RunOptions options;
    options.output_path = path("out.txt");
    RunResult result = run(c.program, {"*.txt"}, options);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(status_of(path("out.txt")).st_ino, before);
    EXPECT_EQ(read("out.txt"), crlf(expected));
    EXPECT_EQ(read(temp_name(static_cast<int>(at) + 1)), "");
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i != at) {
            EXPECT_EQ(read(order[i]), i < at ? c.converted(input) : input) << order[i];
        }
    }
}

// A file that another program holds open without delete sharing cannot be deleted: the run
// stops at it as at a read-only file. The launcher holds it while the program runs.
TEST_P(EachConverter, FileHeldOpenByAnotherProgramStopsTheRun)
{
    if (!running_under_runner())
        GTEST_SKIP() << "POSIX has no share modes: another process cannot hold a file off";
    const Converter& c = GetParam();
    std::string input = c.changing(600);
    write("held.txt", input);
    write("line", std::string(c.program) + ".exe held.txt");
    RunResult result = run("launcher", {"-hold", "held.txt", "@line"});
    EXPECT_EQ(result.out, crlf(delete_failure("held.txt", 600)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(read("held.txt"), input);
    EXPECT_EQ(read("TMP1.$$$"), c.converted(input));
    EXPECT_EQ(names(), (std::vector<std::string>{"TMP1.$$$", "held.txt", "line"}));
}

// A file that the run cannot identify may be the one that its output goes to, and so may any
// file while the output's own file cannot be identified: neither is deleted while a standard
// stream goes to a file, and the run stops as at a read-only file. With both output streams on a
// device nothing is held, and the file is converted. Two test builds of EOLPLUS: in
// eolplus_unidentified GetFileInformationByHandle fails for every handle; eolplus_seams plays
// Windows 95, which has no NT query of a file index, so under wine the handle of the redirected
// output, for which wine knows no volume, names no file.
struct UnidentifiedCase {
    const char* description;
    const char* program;
    bool output_to_a_device; // the standard output and error streams go to /dev/null
    bool windows_95 = false;
};

const UnidentifiedCase unidentified_cases[] = {
    {"FileUnidentifiedWithOutputToAFile", "eolplus_unidentified", false},
    {"FileUnidentifiedWithOutputToADevice", "eolplus_unidentified", true},
    {"OutputUnidentifiedInAFile", "eolplus_seams", false, true},
    {"OutputUnidentifiedOnADevice", "eolplus_seams", true, true},
};

class UnidentifiedFileTest : public ConvertTest, public ::testing::WithParamInterface<UnidentifiedCase> {};

TEST_P(UnidentifiedFileTest, IsDeletedOnlyWhenNoOutputGoesToAFile)
{
    if (!running_under_runner())
        GTEST_SKIP() << "the programs with a failing file identification are built for Windows only";
    const UnidentifiedCase& c = GetParam();
    std::string input = eolplus.changing(80);
    write("a.txt", input);
    RunOptions options;
    if (c.output_to_a_device) {
        options.output_path = "/dev/null";
        options.merge_output = true;
    }
    if (c.windows_95)
        setenv("EOLKIT_WINDOWS", "95", 1);
    RunResult result = run(c.program, {"a.txt"}, options);
    unsetenv("EOLKIT_WINDOWS");
    EXPECT_EQ(result.err, "");
    if (c.output_to_a_device) {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read("a.txt"), eolplus.converted(input));
        EXPECT_EQ(names(), std::vector<std::string>{"a.txt"});
    } else {
        EXPECT_EQ(result.out, crlf(delete_failure("a.txt", 80)));
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(read("a.txt"), input);
        EXPECT_EQ(read("TMP1.$$$"), eolplus.converted(input));
        EXPECT_EQ(names(), (std::vector<std::string>{"TMP1.$$$", "a.txt"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnidentifiedFileTest, ::testing::ValuesIn(unidentified_cases), case_name);

// A file that itself has a temporary name is converted through the next free one.
TEST_P(EachConverter, FileWithATemporaryName)
{
    const Converter& c = GetParam();
    std::string input = c.changing(120);
    write("TMP1.$$$", input);
    RunResult result = run(c.program, {"*.$$$"});
    EXPECT_EQ(result.out, crlf(converted("TMP1.$$$", 120) + summary(1)));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("TMP1.$$$"), c.converted(input));
    EXPECT_EQ(names(), std::vector<std::string>{"TMP1.$$$"});
}

// In a directory that allows no new file, each input stays open after its temporary file
// failed, so the 37 file streams run out: 37 files get the temporary-file message, each with
// the next temporary name, and the last three can no longer be opened.
TEST_P(EachConverter, DirectoryWithoutRoomForTemporaryFiles)
{
    if (running_under_runner())
        GTEST_SKIP() << "needs setpriv to drop root, which the runner's prefix does not allow";
    const Converter& c = GetParam();
    std::string input = c.changing(25);
    for (int i = 1; i <= 40; ++i) {
        write("f" + std::to_string(i) + ".txt", input);
        give_to_unprivileged_user("f" + std::to_string(i) + ".txt");
    }
    std::vector<std::string> order = listing_order(".txt");
    ASSERT_EQ(order.size(), 40u);
    std::string expected;
    for (int i = 0; i < 40; ++i)
        expected += i < 37 ? temp_failure(order[i], temp_name(i + 1)) : open_failure(order[i]);

    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    RunOptions options;
    options.unprivileged = true;
    RunResult result = run(c.program, {"*.txt"}, options);
    chmod(dir.c_str(), 0777);
    EXPECT_EQ(result.out, crlf(expected + summary(40)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    for (const std::string& name : order)
        EXPECT_EQ(read(name), input) << name;
    EXPECT_EQ(names().size(), 40u);
}

// A write that fails while the copy is made, or when its last block is written at the close,
// stops the run before the input is touched; the partial copy stays.
struct WriteFailureCase {
    const char* description;
    const char* program;
    long limit;          // bytes the program may write to a file
    std::string input;
    std::string output;  // the whole converted text
    const char* counter; // the refreshes shown before the failure was noticed
};

const WriteFailureCase write_failure_cases[] = {
    // 3000 bytes out: the third block, at output byte 1025, finds the second one refused. For
    // EOLPLUS that is the CR written for input byte 684, before the count reaches 1000.
    {"eolplus_DuringCopy", "eolplus", 1000, repeat("a\n", 1000), repeat("a\r\n", 1000), "500"},
    {"eolminus_DuringCopy", "eolminus", 1000, repeat("ab\r\n", 1000), repeat("ab\n", 1000), "5001000"},
    // 700 bytes out: the first 512 fit, the last 188 are written at the close and refused.
    {"eolplus_AtClose", "eolplus", 600, std::string(400, 'x') + std::string(150, '\n'),
     std::string(400, 'x') + repeat("\r\n", 150), "500550"},
    {"eolminus_AtClose", "eolminus", 600, repeat("abc\r\n", 175), repeat("abc\n", 175), "500875"},
};

class ConvertWriteFailureTest : public ConvertTest, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(ConvertWriteFailureTest, StopsAndLeavesTheInputAndThePartialCopy)
{
    const WriteFailureCase& c = GetParam();
    write("big.txt", c.input);
    RunOptions options;
    options.file_size_limit = c.limit;
    RunResult result = run(c.program, {"*.txt"}, options);
    EXPECT_EQ(result.out, crlf(write_failure("big.txt", c.counter)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(read("big.txt"), c.input);
    EXPECT_EQ(read("TMP1.$$$"), c.output.substr(0, static_cast<std::size_t>(c.limit)));
    EXPECT_EQ(names(), (std::vector<std::string>{"TMP1.$$$", "big.txt"}));
}

INSTANTIATE_TEST_SUITE_P(FileSizeLimit, ConvertWriteFailureTest, ::testing::ValuesIn(write_failure_cases), case_name);

// The converted file keeps the input's permission bits, whatever the run's umask takes from a
// new file.
struct ModeCase {
    const char* description;
    unsigned mode;
    mode_t umask;
};

const ModeCase mode_cases[] = {
    {"Mode0600", 0600, 022},
    {"Mode0755", 0755, 022},
    {"Mode0640", 0640, 022},
    {"Mode0644", 0644, 022},
    {"Mode0644UnderUmask077", 0644, 077},
    {"Mode0755UnderUmask027", 0755, 027},
    {"Mode0666UnderUmask002", 0666, 002},
    {"Mode0664UnderUmask0", 0664, 0},
};

class ConvertPermissionTest : public ConvertTest, public ::testing::WithParamInterface<std::tuple<Converter, ModeCase>> {};

TEST_P(ConvertPermissionTest, KeepsThePermissionBits)
{
    if (running_under_runner())
        GTEST_SKIP() << "POSIX permission bits; Win32 gives a new file the normal attributes";
    const auto& [converter, mode_case] = GetParam();
    const unsigned mode = mode_case.mode;
    std::string input = converter.changing(300);
    write("p.txt", input, mode);
    mode_t before = umask(mode_case.umask);
    RunResult result = run(converter.program, {"p.txt"});
    umask(before);
    EXPECT_EQ(result.out, crlf(converted("p.txt", 300) + summary(1)));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("p.txt"), converter.converted(input));
    EXPECT_EQ(status_of(path("p.txt")).st_mode & 07777, mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, ConvertPermissionTest,
                         ::testing::Combine(::testing::ValuesIn(converters), ::testing::ValuesIn(mode_cases)), case_name);

// Run as root, the converted file of another user stays that user's.
TEST_P(EachConverter, RootKeepsTheOwnerAndGroup)
{
    if (running_under_runner())
        GTEST_SKIP() << "POSIX owners; Win32 has none to keep";
    if (!running_as_root())
        GTEST_SKIP() << "only root can give a file to another user";
    const Converter& c = GetParam();
    struct passwd* nobody = getpwnam("nobody");
    struct group* nogroup = getgrnam("nogroup");
    ASSERT_NE(nobody, nullptr);
    ASSERT_NE(nogroup, nullptr);
    std::string input = c.changing(200);
    write("owned.txt", input, 0640);
    ASSERT_EQ(chown(path("owned.txt").c_str(), nobody->pw_uid, nogroup->gr_gid), 0);
    RunResult result = run(c.program, {"owned.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("owned.txt"), c.converted(input));
    struct stat status = status_of(path("owned.txt"));
    EXPECT_EQ(status.st_uid, nobody->pw_uid);
    EXPECT_EQ(status.st_gid, nogroup->gr_gid);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// A pattern with a directory part converts the files of that directory there: the temporary
// file is made beside them and the current directory is left alone.
TEST_P(EachConverter, PatternWithADirectoryPart)
{
    const Converter& c = GetParam();
    ASSERT_EQ(mkdir(path("sub").c_str(), 0777), 0);
    std::string input = c.changing(620);
    write("sub/a.txt", input);
    write("sub/b.txt", input);
    write("a.txt", input); // same name in the current directory
    std::string expected;
    for (const std::string& name : listing_order(".txt", "sub"))
        expected += converted("sub/" + name, 620);

    RunResult result = run(c.program, {"sub/*.txt"});
    EXPECT_EQ(result.out, crlf(expected + summary(2)));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("sub/a.txt"), c.converted(input));
    EXPECT_EQ(read("sub/b.txt"), c.converted(input));
    EXPECT_EQ(read("a.txt"), input);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "sub"}));
    EXPECT_EQ(names("sub"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_P(EachConverter, PatternWithADirectoryPartMakesTheTemporaryFileThere)
{
    const Converter& c = GetParam();
    ASSERT_EQ(mkdir(path("sub").c_str(), 0777), 0);
    std::string input = c.changing(30);
    write("sub/ro.txt", input, 0444);
    RunResult result = run(c.program, {"sub/ro.txt"});
    EXPECT_EQ(result.out, crlf(delete_failure("sub/ro.txt", 30)));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(read("sub/ro.txt"), input);
    EXPECT_EQ(read("sub/TMP1.$$$"), c.converted(input));
    EXPECT_EQ(names(), std::vector<std::string>{"sub"});
    EXPECT_EQ(names("sub"), (std::vector<std::string>{"TMP1.$$$", "ro.txt"}));
}

// Entries that already hold temporary names are passed over and never touched, whatever they
// are; a symbolic link is never followed. The program runs in cwd/, so that a link can point
// outside it.
enum class Kind { file, directory, link };

struct Planted {
    const char* name;
    Kind kind;
    const char* data; // a file's bytes, a directory's file inside.txt, or a link's target
};

struct PlantCase {
    const char* description;
    std::vector<Planted> entries;
    const char* temp_name; // the name the conversion takes
};

const PlantCase plant_cases[] = {
    {"LeftoverFileAndDirectory",
     {{"TMP1.$$$", Kind::file, "left over\n"}, {"TMP2.$$$", Kind::directory, "kept\n"}},
     "TMP3.$$$"},
    {"LinkToAFileOutside", {{"TMP1.$$$", Kind::link, "../outside.txt"}}, "TMP2.$$$"},
    {"DanglingLinkOutside", {{"TMP1.$$$", Kind::link, "../missing.txt"}}, "TMP2.$$$"},
    {"LinkToTheParentDirectory", {{"TMP1.$$$", Kind::link, ".."}}, "TMP2.$$$"},
    {"LinkAfterAFile", {{"TMP1.$$$", Kind::file, "x"}, {"TMP2.$$$", Kind::link, "../outside.txt"}}, "TMP3.$$$"},
    // The number has no leading zeros, so this name is no temporary name.
    {"LeadingZeroIsAnotherName", {{"TMP01.$$$", Kind::file, "zero\n"}}, "TMP1.$$$"},
};

const std::string outside = "outside\n";

class ConvertPlantedNameTest : public ConvertTest, public ::testing::WithParamInterface<std::tuple<Converter, PlantCase>> {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        const PlantCase& c = std::get<1>(GetParam());
        ASSERT_EQ(mkdir(path("cwd").c_str(), 0777), 0);
        write("outside.txt", outside);
        for (const Planted& entry : c.entries) {
            std::string at = path("cwd/" + std::string(entry.name));
            switch (entry.kind) {
            case Kind::file:
                write("cwd/" + std::string(entry.name), entry.data);
                break;
            case Kind::directory:
                ASSERT_EQ(mkdir(at.c_str(), 0777), 0);
                write("cwd/" + std::string(entry.name) + "/inside.txt", entry.data);
                break;
            case Kind::link:
                ASSERT_EQ(symlink(entry.data, at.c_str()), 0);
                if (running_under_runner() && access(at.c_str(), F_OK) != 0)
                    GTEST_SKIP() << "wine sees no entry in a dangling symbolic link and replaces it";
                break;
            }
        }
    }

    // Every planted entry is as it was, and nothing appeared outside cwd/.
    void expect_planted_untouched() const
    {
        for (const Planted& entry : std::get<1>(GetParam()).entries) {
            std::string name = "cwd/" + std::string(entry.name);
            struct stat status = status_of(path(name));
            switch (entry.kind) {
            case Kind::file:
                EXPECT_TRUE(S_ISREG(status.st_mode)) << name;
                EXPECT_EQ(read(name), entry.data) << name;
                break;
            case Kind::directory:
                EXPECT_TRUE(S_ISDIR(status.st_mode)) << name;
                EXPECT_EQ(names(name), std::vector<std::string>{"inside.txt"}) << name;
                EXPECT_EQ(read(name + "/inside.txt"), entry.data) << name;
                break;
            case Kind::link: {
                EXPECT_TRUE(S_ISLNK(status.st_mode)) << name;
                char target[256] = {};
                EXPECT_GT(readlink(path(name).c_str(), target, sizeof target - 1), 0) << name;
                EXPECT_STREQ(target, entry.data) << name;
                break;
            }
            }
        }
        EXPECT_EQ(read("outside.txt"), outside);
        EXPECT_EQ(names(), (std::vector<std::string>{"cwd", "outside.txt"}));
    }

    std::vector<std::string> planted_names_and(const std::string& name) const
    {
        std::vector<std::string> expected{name};
        for (const Planted& entry : std::get<1>(GetParam()).entries)
            expected.push_back(entry.name);
        std::sort(expected.begin(), expected.end());
        return expected;
    }
};

TEST_P(ConvertPlantedNameTest, ConversionPassesOverTakenNames)
{
    const Converter& converter = std::get<0>(GetParam());
    std::string input = converter.changing(550);
    write("cwd/a.txt", input);
    RunResult result = run_program(path("cwd"), converter.program, {"*.txt"});
    EXPECT_EQ(result.out, crlf(converted("a.txt", 550) + summary(1)));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("cwd/a.txt"), converter.converted(input));
    expect_planted_untouched();
    EXPECT_EQ(names("cwd"), planted_names_and("a.txt"));
}

// A read-only input leaves its copy behind, which shows the temporary name that was taken.
TEST_P(ConvertPlantedNameTest, CopyIsLeftUnderTheFirstFreeName)
{
    const auto& [converter, c] = GetParam();
    std::string input = converter.changing(550);
    write("cwd/ro.txt", input, 0444);
    RunResult result = run_program(path("cwd"), converter.program, {"*.txt"});
    EXPECT_EQ(result.out, crlf(delete_failure("ro.txt", 550)));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(read("cwd/ro.txt"), input);
    EXPECT_EQ(read("cwd/" + std::string(c.temp_name)), converter.converted(input));
    expect_planted_untouched();
    std::vector<std::string> expected = planted_names_and("ro.txt");
    expected.push_back(c.temp_name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names("cwd"), expected);
}

INSTANTIATE_TEST_SUITE_P(TakenNames, ConvertPlantedNameTest,
                         ::testing::Combine(::testing::ValuesIn(converters), ::testing::ValuesIn(plant_cases)),
                         case_name);

INSTANTIATE_TEST_SUITE_P(AllConverters, EachConverter, ::testing::ValuesIn(converters), case_name);

} // namespace
} // namespace eolkit::test
