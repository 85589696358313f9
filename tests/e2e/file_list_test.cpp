// Which directory entries the programs list for a pattern, and that each listed file is
// processed exactly once.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "harness.h"
#include "tools.h"
#include "tests/case_names.h"
#include "tests/program_texts.h"

namespace eolkit::test {
namespace {

// Entry kinds that are never plain files: each is made under the given name.
enum class Kind { directory, dot_file, link_to_file, link_to_directory, dangling_link, fifo, socket, device };

struct UnlistedCase {
    const char* description;
    Kind kind;
    const char* name;
    const char* posix_only; // why the case cannot hold under wine, or null
};

class FileListTest : public ProgramTest {
protected:
    void make(Kind kind, const std::string& name) const
    {
        std::string file = path(name);
        switch (kind) {
        case Kind::directory:
            ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
            break;
        case Kind::dot_file:
            write(name, "dot\n");
            break;
        case Kind::link_to_file:
            write("Target.DAT", "target\n");
            ASSERT_EQ(symlink("Target.DAT", file.c_str()), 0);
            break;
        case Kind::link_to_directory:
            ASSERT_EQ(mkdir(path("Dir.DAT").c_str(), 0755), 0);
            ASSERT_EQ(symlink("Dir.DAT", file.c_str()), 0);
            break;
        case Kind::dangling_link:
            ASSERT_EQ(symlink("Missing.DAT", file.c_str()), 0);
            break;
        case Kind::fifo:
            ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
            break;
        case Kind::socket: {
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(fd, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(file.size(), sizeof address.sun_path);
            std::strcpy(address.sun_path, file.c_str());
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            close(fd);
            break;
        }
        case Kind::device:
            // The device of /dev/null, where the system lets this user make one.
            if (mknod(file.c_str(), S_IFCHR | 0666, makedev(1, 3)) < 0)
                GTEST_SKIP() << "cannot make a device here: " << std::strerror(errno);
            break;
        }
    }

    // What stands under a name: its file type, and a link's target or a directory's entries.
    struct Seen {
        mode_t type;
        std::string target;
        std::vector<std::string> entries;
        bool operator==(const Seen& other) const
        {
            return type == other.type && target == other.target && entries == other.entries;
        }
    };

    Seen seen(const std::string& name) const
    {
        struct stat status {};
        if (lstat(path(name).c_str(), &status) < 0)
            return {0, "", {}};
        Seen found{static_cast<mode_t>(status.st_mode & S_IFMT), "", {}};
        char target[256] = {};
        if (S_ISLNK(status.st_mode) && readlink(path(name).c_str(), target, sizeof target - 1) > 0)
            found.target = target;
        if (S_ISDIR(status.st_mode))
            found.entries = stored_names(name);
        return found;
    }

    // DROPCASE's output for already lower-case names, in the order the directory lists them.
    std::string renamed_in_directory_order(const std::set<std::string>& listed, const std::string& sub = "") const
    {
        std::string prefix = sub.empty() ? "" : sub + "/";
        std::string out;
        for (const std::string& name : names_in_directory_order(sub))
            if (listed.count(name) != 0)
                out += renamed(prefix + name, prefix + name);
        return out;
    }
};

const char* const wine_plain_file = "wine shows FIFOs, sockets and devices as plain files";

const UnlistedCase unlisted_cases[] = {
    {"Directory", Kind::directory, "Other.TXT", nullptr},
    {"DotFile", Kind::dot_file, ".Other.TXT", nullptr},
    {"LinkToFile", Kind::link_to_file, "Other.TXT", nullptr},
    {"LinkToDirectory", Kind::link_to_directory, "Other.TXT", nullptr},
    {"DanglingLink", Kind::dangling_link, "Other.TXT", nullptr},
    {"Fifo", Kind::fifo, "Other.TXT", wine_plain_file},
    {"Socket", Kind::socket, "Other.TXT", wine_plain_file},
    {"CharacterDevice", Kind::device, "Other.TXT", wine_plain_file},
};

const Tool all_tools[] = {Tool::eolplus, Tool::eolminus, Tool::dropcase};

// The one rule of the file list for every program: only plain files are listed. An entry of
// another kind is not found when it is named, is passed over beside a plain file that matches
// too, and is left as it is, with what a link points to; a FIFO or a device is never opened, so
// the run does not wait on it.
class UnlistedEntryTest : public FileListTest, public ::testing::WithParamInterface<std::tuple<Tool, UnlistedCase>> {};

TEST_P(UnlistedEntryTest, IsNeitherListedNorTouched)
{
    const auto& [tool, unlisted] = GetParam();
    if (unlisted.posix_only != nullptr && running_under_runner())
        GTEST_SKIP() << unlisted.posix_only;
    make(unlisted.kind, unlisted.name);
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::string plain_bytes = "plain\r\nfile\n";
    write("Plain.TXT", plain_bytes);
    const Seen before = seen(unlisted.name);
    const std::vector<std::string> names_before = names();
    const std::string target_bytes = read("Target.DAT");

    // Named exactly, it is not found at all.
    RunResult alone = run_program(dir, tool_name(tool), {unlisted.name});
    EXPECT_EQ(alone.out, crlf(not_found(texts_of(tool), unlisted.name) + summary(0)));
    EXPECT_EQ(alone.err, "");
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(names(), names_before);
    EXPECT_EQ(read("Plain.TXT"), plain_bytes);

    // Beside a plain file that matches too, only the plain file is listed.
    RunResult beside = run_program(dir, tool_name(tool), {"*.TXT"});
    EXPECT_EQ(beside.out, crlf(handled_line(tool, "Plain.TXT", plain_bytes.size()) + summary(1)));
    EXPECT_EQ(beside.err, "");
    EXPECT_EQ(beside.status, 0);
    EXPECT_EQ(read(final_name(tool, "Plain.TXT")), converted_bytes(tool, plain_bytes));
    EXPECT_TRUE(seen(unlisted.name) == before) << unlisted.name << " changed";
    EXPECT_EQ(read("Target.DAT"), target_bytes);
    EXPECT_FALSE(exists("other.txt"));
    EXPECT_FALSE(exists(".other.txt"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnlistedEntryTest,
                         ::testing::Combine(::testing::ValuesIn(all_tools), ::testing::ValuesIn(unlisted_cases)),
                         case_name);

// A directory of nothing but unlisted entries matches nothing, not even `*` and `*.*`.
struct UnlistedOnlyCase {
    const char* description;
    std::vector<std::pair<Kind, std::string>> entries; // beside a dot file .Dot
    const char* posix_only;
};

const UnlistedOnlyCase unlisted_only_cases[] = {
    {"DirectoryAndDotFile", {{Kind::directory, "Dir"}}, nullptr},
    {"EveryKind",
     {{Kind::directory, "Dir"}, {Kind::dangling_link, "Dangling"}, {Kind::fifo, "Fifo"}, {Kind::socket, "Socket"}},
     wine_plain_file},
};

class UnlistedOnlyTest : public FileListTest, public ::testing::WithParamInterface<UnlistedOnlyCase> {};

TEST_P(UnlistedOnlyTest, DirectoryMatchesNothing)
{
    const UnlistedOnlyCase& unlisted = GetParam();
    if (unlisted.posix_only != nullptr && running_under_runner())
        GTEST_SKIP() << unlisted.posix_only;
    make(Kind::dot_file, ".Dot");
    for (const auto& [kind, name] : unlisted.entries)
        make(kind, name);
    std::vector<std::string> before = names();
    for (const char* pattern : {"*", "*.*"}) {
        RunResult result = run("eolplus", {pattern});
        EXPECT_EQ(result.out, crlf(not_found(eolplus_texts, pattern) + summary(0))) << pattern;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
    EXPECT_EQ(names(), before);
    EXPECT_EQ(read(".Dot"), "dot\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnlistedOnlyTest, ::testing::ValuesIn(unlisted_only_cases), case_name);

// Pattern matching: ASCII letters without regard to case, every other byte as it is, `*` any
// run, `?` one character (natively one character of UTF-8), and `.*` at the end also matching a
// name without a dot. Every name here is in lower case already, so DROPCASE's line shows each
// listed name twice.
struct MatchCase {
    const char* description;
    std::vector<std::string> files;
    std::string pattern;
    std::set<std::string> listed;
};

const MatchCase match_cases[] = {
    {"CapitalPatternSmallName", {"a.txt", "b.doc"}, "*.TXT", {"a.txt"}},
    {"CapitalLeadingLetter", {"abc", "xbc", "bca"}, "A*", {"abc"}},
    {"WholeNameInCapitals", {"readme.txt", "readme.txt1"}, "README.TXT", {"readme.txt"}},
    {"HighByteDoesNotMatchItsCapital", {"\xe9.txt"}, "\xc9.txt", {}},
    {"HighByteDoesNotMatchItsSmallLetter", {"\xc9.txt"}, "\xe9.txt", {}},
    {"HighBytesMatchThemselves", {"\xe9\xff.txt", "\xc9\xdf.txt", "e.txt"}, "\xe9\xff.TXT", {"\xe9\xff.txt"}},
    {"StarDotStarMatchesNamesWithAndWithoutDots", {"readme", "a.b", "a.b.c", ".c"}, "*.*", {"readme", "a.b", "a.b.c"}},
    {"NameDotStarMatchesTheBareName", {"readme", "readme.txt", "readmex", "xreadme"}, "readme.*",
     {"readme", "readme.txt"}},
    {"DotStarNeedsTheWholeName", {"readme"}, "read.*", {}},
    {"StarMatchesAnyRun", {"ab", "axxb", "ba", "abc"}, "a*b", {"ab", "axxb"}},
    {"StarAlone", {"a", "b.c", "\x80"}, "*", {"a", "b.c", "\x80"}},
    {"QuestionMarkIsOneCharacter", {"a", "ab", "abc"}, "?", {"a"}},
    {"QuestionMarkIsNeverNone", {"ab", "abc", "abcd"}, "?b?", {"abc"}},
    {"QuestionMarkMatchesADot", {"xa.b", "xab", "xa.bc"}, "*a?b", {"xa.b"}},
    {"QuestionMarkMatchesAHighByte", {"\xe9", "e", "ee"}, "?", {"\xe9", "e"}},
    // A character of UTF-8 is one valid sequence, of two, three or four bytes; a byte that
    // begins none, or one of an overlong form, is a character alone.
    {"QuestionMarkIsALetterOfTwoBytes", {"\u017b\u00f3\u0142w.txt", "\u017b\u00f3xw.txt", "\u017b\u00f3w.txt"},
     "\u017b\u00f3?w.txt", {"\u017b\u00f3\u0142w.txt", "\u017b\u00f3xw.txt"}},
    {"QuestionMarkIsTheFirstLetterBeyondAscii", {"\u0104bc.txt", "abc.txt", "bc.txt"}, "?bc.txt",
     {"\u0104bc.txt", "abc.txt"}},
    {"QuestionMarkIsACharacterOfThreeBytes", {"\u65e5.txt", "\u65e5\u672c.txt"}, "?.txt", {"\u65e5.txt"}},
    {"QuestionMarkIsACharacterOfFourBytes", {"\U0001F600.txt", "x.txt", "xx.txt"}, "?.txt",
     {"\U0001F600.txt", "x.txt"}},
    {"QuestionMarksCountCharactersNotBytes", {"xy\u65e5\u672c.txt", "xy\u65e5.txt"}, "xy??.txt",
     {"xy\u65e5\u672c.txt"}},
    {"ByteThatBeginsNoSequenceIsOneCharacter", {"\xc5.txt", "\xc5\xc5.txt"}, "?.txt", {"\xc5.txt"}},
    {"OverlongFormIsTwoCharacters", {"xy\xc0\xaf.txt", "xy\xc3\xaf.txt"}, "xy?.txt", {"xy\xc3\xaf.txt"}},
    {"NameWithoutWildcards", {"one.txt", "one.txt.bak", "xone.txt", "one.tx"}, "one.txt", {"one.txt"}},
    {"TrailingCharactersMustMatch", {"x.txt", "x.t"}, "*.t", {"x.t"}},
    {"NothingMatches", {"a.txt"}, "*.doc", {}},
};

class MatchTest : public FileListTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchTest, ListsExactlyTheMatchingNames)
{
    const MatchCase& match = GetParam();
    bool high_bytes = beyond_ascii(match.pattern)
        || std::any_of(match.files.begin(), match.files.end(),
                       [](const std::string& file) { return beyond_ascii(file); });
    if (high_bytes && running_under_runner())
        GTEST_SKIP() << no_windows_form;
    for (const std::string& file : match.files)
        write(file, file + "\n");
    std::string expected = match.listed.empty() ? not_found(dropcase_texts, match.pattern)
                                                : renamed_in_directory_order(match.listed);
    RunResult result = run("dropcase", {match.pattern});
    EXPECT_EQ(result.out, crlf(expected + summary(static_cast<int>(match.listed.size()))));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> after(match.files.begin(), match.files.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(names(), after);
    for (const std::string& file : match.files)
        EXPECT_EQ(read(file), file + "\n");
}

INSTANTIATE_TEST_SUITE_P(Patterns, MatchTest, ::testing::ValuesIn(match_cases), case_name);

// A pattern with a directory part lists the plain files of that directory; each is handled
// there, under the directory part joined to its name.
TEST_F(FileListTest, DirectoryPartNamesTheFilesInThatDirectory)
{
    ASSERT_EQ(mkdir(path("sub").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(path("sub/inner.txt").c_str(), 0777), 0);
    write("sub/a.txt", "a\n");
    write("sub/B.TXT", "bb\n");
    write("sub/.hidden.txt", "h\n");
    write("sub/c.doc", "c\n");
    write("a.txt", "top\n");

    std::string expected;
    for (const std::string& name : names_in_directory_order("sub")) {
        if (name == "a.txt")
            expected += converted("sub/a.txt", 2);
        if (name == "B.TXT")
            expected += converted("sub/B.TXT", 3);
    }
    RunResult result = run("eolplus", {"sub/*.txt"});
    EXPECT_EQ(result.out, crlf(expected + summary(2)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("sub/a.txt"), "a\r\n");
    EXPECT_EQ(read("sub/B.TXT"), "bb\r\n");
    EXPECT_EQ(read("sub/.hidden.txt"), "h\n");
    EXPECT_EQ(read("sub/c.doc"), "c\n");
    EXPECT_EQ(read("a.txt"), "top\n");
    EXPECT_EQ(names("sub"), (std::vector<std::string>{".hidden.txt", "B.TXT", "a.txt", "c.doc", "inner.txt"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "sub"}));
}

TEST_F(FileListTest, MissingDirectoryPartMatchesNothing)
{
    write("a.txt", "a\n");
    RunResult result = run("eolplus", {"nosuch/*.txt"});
    EXPECT_EQ(result.out, crlf(not_found(eolplus_texts, "nosuch/*.txt") + summary(0)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("a.txt"), "a\n");
}

// The list is complete before the first file is handled: the temporary files and the new
// entries that the run makes are never visited, and each listed file is handled exactly once.
// Two thousand files take more than one read of the directory's entries and many blocks of
// the standard output. DROPCASE's run over as many files is among its own tests.
struct OnceCase {
    const char* program;
    const char* before; // each file's bytes after its number
    const char* after;
};

std::string name_part(const OnceCase& once)
{
    return once.program;
}

const OnceCase once_cases[] = {
    {"eolplus", "\n", "\r\n"},
    {"eolminus", "\r\n", "\n"},
};

class OncePerFileTest : public FileListTest, public ::testing::WithParamInterface<OnceCase> {};

TEST_P(OncePerFileTest, EachListedFileIsHandledOnce)
{
    const OnceCase& once = GetParam();
    constexpr int files = 2000;
    auto number = [](int i) { return std::to_string(10000 + i).substr(1); };
    for (int i = 0; i < files; ++i)
        write("F" + number(i) + ".TXT", number(i) + once.before);
    std::string expected;
    for (const std::string& name : names_in_directory_order())
        expected += converted(name, 4 + std::strlen(once.before));

    RunResult result = run(once.program, {"*"});
    EXPECT_EQ(result.out, crlf(expected + summary(files)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> after = names();
    ASSERT_EQ(after.size(), static_cast<std::size_t>(files));
    for (int i = 0; i < files; ++i)
        EXPECT_EQ(read("F" + number(i) + ".TXT"), number(i) + once.after) << i;
}

INSTANTIATE_TEST_SUITE_P(Programs, OncePerFileTest, ::testing::ValuesIn(once_cases), case_name);

} // namespace
} // namespace eolkit::test
