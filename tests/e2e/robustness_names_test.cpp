// Hostile names and entries: names that look like format directives, shell commands, options or
// temporary names, each printed as it stands; temporary names held by links, directories, FIFOs
// and devices; and a file that vanishes or is replaced while the run is under way. Each gets
// its own line or the message for it, nothing hangs, and nothing outside the named files is
// touched. The names run under wine too, but for those that a Windows name cannot be.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "harness.h"
#include "traced_runs.h"
#include "tools.h"
#include "batch_check.h"
#include "batch_files.h"
#include "run_output.h"
#include "tests/case_names.h"

namespace eolkit::test {
namespace {

const std::string bytes_of_a_file = "line one\nline two\r\nend";

const Tool all_tools[] = {Tool::eolplus, Tool::eolminus, Tool::dropcase};

struct NameCase {
    const char* description;
    std::string name;
    bool help_when_named = false;     // named on the command line, it asks for the usage text
    const char* posix_only = nullptr; // why the name cannot stand under wine, or null
};

const char* const no_windows_name =
    "a Windows name holds no control character and none of \" * ? < > | \\, and ends in no blank";

const NameCase name_cases[] = {
    {"PercentN", "%n%n%n%n.txt"},
    {"PercentS", "%s%s%s%s%s.TXT"},
    {"OtherDirectives", "%x%p%d%1$s%99999d.txt"},
    {"DirectivesAfterText", "100%s of %d.txt"},
    {"DoubleQuotes", "say \"hi\".txt", false, no_windows_name},
    {"SingleQuotes", "it's 'so'.txt"},
    {"LeadingBlank", " leading.txt"},
    {"TrailingBlank", "trailing.txt ", false, no_windows_name},
    {"TwoBlanks", "two  words .txt"},
    {"Tab", "tab\there.TXT", false, no_windows_name},
    {"Newline", "new\nline.txt", false, no_windows_name},
    {"CarriageReturn", "carriage\rreturn.txt", false, no_windows_name},
    // To a file these go out as they are; only a terminal shows them as '?' (console_test).
    {"TerminalControls", "x\x1b[2J\x1b[H\x1b]2;PWNED\a.txt", false, no_windows_name},
    {"LeadingDash", "-leading-dash.TXT"},
    {"LooksLikeHelp", "-h", true},
    {"LooksLikeQuestion", "-?", true, no_windows_name},
    {"DoubleDash", "--"},
    {"CommandSubstitution", "$(touch pwned).txt"},
    {"Backquotes", "`touch pwned`.TXT"},
    {"ShellSeparators", "a;touch pwned;b|c&d>e<f.txt", false, no_windows_name},
    {"Backslash", "back\\slash\\.TXT", false, no_windows_name},
    {"Asterisk", "*.txt", false, no_windows_name},
    {"QuestionMark", "?.TXT", false, no_windows_name},
    {"HighBytes", "\x80\x81\x9f\xa0\xfe\xff.TXT", false, no_windows_form},
    {"Utf8", "Caf\xc3\xa9 \xc5\x81\xc3\x93" "D\xc5\xb9.TXT", false, no_windows_form},
    {"Longest", "L" + std::string(250, 'x') + ".TXT"},
    {"TemporaryName", "TMP1.$$$"},
    {"LowerCaseTemporaryName", "tmp1.$$$"},
    {"LeadingZeroTemporaryName", "TMP01.$$$"},
    {"NumberZero", "TMP0.$$$"},
    {"NumberPastTheLast", "TMP65536.$$$"},
    {"LastTemporaryName", "TMP65535.$$$"},
};

class HostileNameTest : public BatchDirTest, public ::testing::WithParamInterface<std::tuple<Tool, NameCase>> {
protected:
    bool native_only() const override { return false; }
    void expect_nothing_made_outside() const
    {
        EXPECT_FALSE(exists("pwned"));
        EXPECT_FALSE(exists("cwd/pwned"));
        expect_outside_untouched();
    }
};

TEST_P(HostileNameTest, IsHandledUnderItsOwnName)
{
    const auto& [tool, c] = GetParam();
    if (tool == Tool::eolminus && c.name.size() > 127)
        GTEST_SKIP() << "EOLMINUS skips names of 128 bytes or more, with its own message";
    if (c.posix_only != nullptr && running_under_runner())
        GTEST_SKIP() << c.posix_only;
    const std::string after_name = final_name(tool, c.name);
    // Through a pattern that matches it, and named on the command line itself.
    for (const std::string& argument : {std::string("*"), c.name}) {
        SCOPED_TRACE("argument " + argument);
        empty_directory(cwd());
        write("cwd/" + c.name, bytes_of_a_file);
        RunResult result = run_program(cwd(), tool_name(tool), {argument});
        const bool help = argument == c.name && c.help_when_named;
        EXPECT_EQ(result.out, crlf(help ? texts_of(tool).usage
                                        : handled_line(tool, c.name, bytes_of_a_file.size()) + summary(1)));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, help ? 255 : 0);
        EXPECT_EQ(names("cwd"), std::vector<std::string>{help ? c.name : after_name});
        EXPECT_EQ(read("cwd/" + (help ? c.name : after_name)), help ? bytes_of_a_file : converted_bytes(tool, bytes_of_a_file));
        expect_nothing_made_outside();
    }
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNameTest,
                         ::testing::Combine(::testing::ValuesIn(all_tools), ::testing::ValuesIn(name_cases)),
                         case_name);

// All of them in one directory, through one run: every name gets its line, in the order the
// directory lists them, and DROPCASE gives each its lower-case name.
class AllNamesTest : public BatchDirTest, public ::testing::WithParamInterface<Tool> {
protected:
    bool native_only() const override { return false; }
};

TEST_P(AllNamesTest, InOneRun)
{
    const Tool tool = GetParam();
    std::vector<std::string> listed;
    for (const NameCase& c : name_cases) {
        if ((tool == Tool::eolminus && c.name.size() > 127) || (c.posix_only != nullptr && running_under_runner()))
            continue;
        // Beside TMP1.$$$, tmp1.$$$ would stop DROPCASE at its second move, as it should, and
        // a Windows directory holds no two names that differ in case alone.
        if (c.name == "tmp1.$$$" && (tool == Tool::dropcase || running_under_runner()))
            continue;
        write("cwd/" + c.name, bytes_of_a_file);
    }
    std::string expected;
    for (const std::string& name : names_in_directory_order("cwd")) {
        expected += handled_line(tool, name, bytes_of_a_file.size());
        listed.push_back(name);
    }
    RunResult result = run_program(cwd(), tool_name(tool), {"*"});
    EXPECT_EQ(result.out, crlf(expected + summary(static_cast<int>(listed.size()))));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> after;
    for (const std::string& name : listed) {
        after.push_back(final_name(tool, name));
        EXPECT_EQ(read("cwd/" + final_name(tool, name)), converted_bytes(tool, bytes_of_a_file)) << name;
    }
    std::sort(after.begin(), after.end());
    EXPECT_EQ(names("cwd"), after);
    EXPECT_FALSE(exists("pwned"));
    EXPECT_FALSE(exists("cwd/pwned"));
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(Programs, AllNamesTest, ::testing::ValuesIn(all_tools), case_name);

// --- Entries that are no plain file -------------------------------------------------------------

enum class Kind { link_to_outside_file, link_to_outside_directory, dangling_link, directory, fifo, device };

struct KindCase {
    const char* description;
    Kind kind;
};

const KindCase kind_cases[] = {
    {"LinkToAFileOutside", Kind::link_to_outside_file},
    {"LinkToADirectoryOutside", Kind::link_to_outside_directory},
    {"DanglingLink", Kind::dangling_link},
    {"Directory", Kind::directory},
    {"Fifo", Kind::fifo},
    {"CharacterDevice", Kind::device},
};

class SpecialEntryTest : public BatchDirTest, public ::testing::WithParamInterface<std::tuple<Tool, KindCase>> {
protected:
    // Makes the entry; false (with the reason) where this system does not allow it.
    bool make(Kind kind, const std::string& name, std::string* reason) const
    {
        std::string at = cwd() + "/" + name;
        int made = 0;
        switch (kind) {
        case Kind::link_to_outside_file: made = symlink("../outside.txt", at.c_str()); break;
        case Kind::link_to_outside_directory: made = symlink("..", at.c_str()); break;
        case Kind::dangling_link: made = symlink("../missing.txt", at.c_str()); break;
        case Kind::directory: made = mkdir(at.c_str(), 0777); break;
        case Kind::fifo: made = mkfifo(at.c_str(), 0666); break;
        case Kind::device: made = mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)); break;
        }
        if (made < 0)
            *reason = std::string("cannot make the entry here: ") + std::strerror(errno);
        return made == 0;
    }

    struct Seen {
        mode_t type;
        dev_t device;
        std::string target;
    };

    Seen seen(const std::string& name) const
    {
        struct stat status {};
        if (lstat((cwd() + "/" + name).c_str(), &status) < 0)
            return {0, 0, ""};
        char target[256] = {};
        if (S_ISLNK(status.st_mode) && readlink((cwd() + "/" + name).c_str(), target, sizeof target - 1) < 0)
            ADD_FAILURE() << "cannot read the link " << name;
        return {status.st_mode & S_IFMT, status.st_rdev, target};
    }

    void expect_as_made(const std::string& name, const Seen& before) const
    {
        Seen now = seen(name);
        EXPECT_EQ(now.type, before.type) << name;
        EXPECT_EQ(now.device, before.device) << name;
        EXPECT_EQ(now.target, before.target) << name;
    }
};

// An entry that holds the first temporary name is passed over, whatever it is, and left as it
// is. A read-only input (EOLPLUS, EOLMINUS) or a directory in the way of the lower-case name
// (DROPCASE) stops the run where the name taken shows.
TEST_P(SpecialEntryTest, HoldingTheFirstTemporaryNameIsPassedOver)
{
    const auto& [tool, c] = GetParam();
    std::string reason;
    if (!make(c.kind, "TMP1.$$$", &reason))
        GTEST_SKIP() << reason;
    Seen before = seen("TMP1.$$$");
    if (tool == Tool::dropcase) {
        write("cwd/Faq.TXT", bytes_of_a_file);
        ASSERT_EQ(mkdir((cwd() + "/faq.txt").c_str(), 0777), 0);
        RunResult result = run_program(cwd(), "dropcase", {"Faq.TXT"});
        EXPECT_EQ(result.out, crlf(stopped_at_second_move("Faq.TXT", "faq.txt", "TMP2.$$$")));
        EXPECT_EQ(result.err, crlf(error_report(file_exists_text)));
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(read("cwd/TMP2.$$$"), bytes_of_a_file);
        EXPECT_EQ(names("cwd"), (std::vector<std::string>{"TMP1.$$$", "TMP2.$$$", "faq.txt"}));
    } else {
        write("cwd/ro.txt", bytes_of_a_file, 0444);
        RunResult result = run_program(cwd(), tool_name(tool), {"ro.txt"});
        EXPECT_EQ(result.out, crlf(delete_failure("ro.txt", bytes_of_a_file.size())));
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(read("cwd/ro.txt"), bytes_of_a_file);
        EXPECT_EQ(read("cwd/TMP2.$$$"), converted_bytes(tool, bytes_of_a_file));
        EXPECT_EQ(names("cwd"), (std::vector<std::string>{"TMP1.$$$", "TMP2.$$$", "ro.txt"}));
    }
    expect_as_made("TMP1.$$$", before);
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialEntryTest,
                         ::testing::Combine(::testing::ValuesIn(all_tools), ::testing::ValuesIn(kind_cases)),
                         case_name);

// --- A file that vanishes or is replaced while the run is under way -----------------------------

// What is put in the place of the last listed file: nothing, a new file with other bytes, or an
// entry that is no plain file.
enum class Change { vanish, new_file, fifo, link_to_outside, device };

struct ChangeCase {
    const char* description;
    Change change;
};

const ChangeCase change_cases[] = {
    {"Vanishes", Change::vanish},
    {"ReplacedByANewFile", Change::new_file},
    {"ReplacedByAFifo", Change::fifo},
    {"ReplacedByALinkOutside", Change::link_to_outside},
    {"ReplacedByADevice", Change::device},
};

const std::string replacement_bytes = "the replacement\nof the file\n";

// The system calls of a run between its last look at the name of its last file and the delete
// of that name, where a change of the file is one that no program can see: POSIX has no delete
// bound to a file. The delete is the run's last unlink, or, where a copy's rename is a link (no
// journal), the last unlink before the last link; the look is the last stat before it.
struct LastDelete {
    int latest_look = -1;
    int unlink = -1;
    int look = -1; // the latest look before the unlink
    int unlink_before_link = -1;
    int look_before_link = -1;
    void see(int index, long number)
    {
        if (kind_of_call(number) == CallKind::look_at_name)
            latest_look = index;
        if (kind_of_call(number) == CallKind::unlink) {
            unlink = index;
            look = latest_look;
        }
        if (number == SYS_linkat) {
            unlink_before_link = unlink;
            look_before_link = look;
        }
    }
    int index() const { return unlink_before_link >= 0 ? unlink_before_link : unlink; }
    // Whether a change right before system call k falls after the look and up to the delete.
    bool unseen(int k) const
    {
        int first = (unlink_before_link >= 0 ? look_before_link : look) + 1;
        return index() >= 0 && k >= first && k <= index();
    }
};

class ChangedFileTest : public BatchDirTest, public ::testing::WithParamInterface<std::tuple<Tool, ChangeCase>> {
protected:
    // Makes the change, as another process would; whether something new was put in place. It
    // puts nothing where the name is gone already (a file between the steps of the run), but
    // for a new file, which is written all the same.
    bool change(const std::string& name) const
    {
        std::string at = cwd() + "/" + name;
        Change kind = std::get<1>(GetParam()).change;
        if (unlink(at.c_str()) < 0 && kind != Change::new_file)
            return false;
        switch (kind) {
        case Change::vanish: break;
        case Change::new_file: write("cwd/" + name, replacement_bytes); break;
        case Change::fifo: EXPECT_EQ(mkfifo(at.c_str(), 0666), 0); break;
        case Change::link_to_outside: EXPECT_EQ(symlink("../outside.txt", at.c_str()), 0); break;
        case Change::device: EXPECT_EQ(mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); break;
        }
        return kind != Change::vanish;
    }

    // What the change puts in the file's place, for the check of the directory.
    Replacement replacement(const std::string& name, bool must_stand) const
    {
        Replacement replaced{name, std::nullopt, 0, must_stand};
        switch (std::get<1>(GetParam()).change) {
        case Change::vanish: break;
        case Change::new_file: replaced.bytes = replacement_bytes; break;
        case Change::fifo: replaced.type = S_IFIFO; break;
        case Change::link_to_outside: replaced.type = S_IFLNK; break;
        case Change::device: replaced.type = S_IFCHR; break;
        }
        return replaced;
    }

    // What the run left: its messages are the programs' own, the other files are handled, and
    // the directory lost nothing, neither of the batch nor of what the change put there.
    void check(const RunResult& result, const std::map<std::string, std::string>& batch, const std::string& last,
               bool must_stand, const std::string& when) const
    {
        const Tool tool = std::get<0>(GetParam());
        SCOPED_TRACE(when);
        ParsedRun parsed = expect_sound_run(tool, result, when);
        for (const ParsedRun::File& file : parsed.files) {
            if (file.name != last) {
                EXPECT_EQ(file.outcome, handled(tool)) << file.name;
                continue;
            }
            // The changed file is handled, or it cannot be opened, or its name changed under the
            // run at its delete, its rename or (DROPCASE) its first move.
            static const Outcome allowed[] = {Outcome::converted,         Outcome::cannot_open,
                                              Outcome::cannot_delete,     Outcome::cannot_rename,
                                              Outcome::renamed,           Outcome::first_move_failed,
                                              Outcome::second_move_failed};
            EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), file.outcome), std::end(allowed))
                << outcome_name(file.outcome);
        }
        if (tool == Tool::dropcase && parsed.stopped() && std::get<1>(GetParam()).change == Change::vanish) {
            EXPECT_EQ(result.err, crlf(error_report(no_such_file_text)));
        }

        BatchRules rules{tool, 1};
        rules.replaced = replacement(last, must_stand);
        BatchState state = check_batch(batch, take_snapshot(cwd()), rules);
        EXPECT_TRUE(state.problems.empty()) << problems_text(state);
        for (const auto& [name, bytes] : batch) {
            if (name != last) {
                EXPECT_EQ(state.handled_files.count(name), 1u) << name << " was not handled as ever";
            }
        }
        EXPECT_FALSE(exists("cwd/pwned"));
        expect_outside_untouched();
    }
};

// The change is made before each system call of the run in turn, from its first read of the
// directory on, so that it falls between the listing and the handling of the file, and at
// every step of that handling.
TEST_P(ChangedFileTest, AtEachSystemCallOfTheRun)
{
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    // A device takes CAP_MKNOD to make, which a normal user has not.
    std::string probe = cwd() + "/device-probe";
    if (std::get<1>(GetParam()).change == Change::device) {
        if (mknod(probe.c_str(), S_IFCHR | 0666, makedev(1, 3)) < 0)
            GTEST_SKIP() << "cannot make a device here: " << std::strerror(errno);
        unlink(probe.c_str());
    }
    const Tool tool = std::get<0>(GetParam());
    const std::map<std::string, std::string> batch = {
        {"First.TXT", "first\nfile\r\n"},
        {"Second.TXT", std::string(700, 's') + "\n"},
        {"Third.TXT", "third\r\nfile\n"},
    };
    write_files(cwd(), batch);
    std::vector<std::string> order = names_in_directory_order("cwd");
    ASSERT_EQ(order.size(), batch.size());
    const std::string last = order.back();
    // The last file is handled last.
    LastDelete last_delete;
    TracedRun whole = run_traced(cwd(), tool_name(tool), {"*"}, [&](int index, long number) {
        last_delete.see(index, number);
        return AtEntry::go_on;
    });
    ASSERT_EQ(whole.result.status, 0) << whole.result.out;

    std::map<std::string, int> outcomes;
    int races = 0;
    for (int k = 0; k < whole.entries; ++k) {
        empty_directory(cwd());
        write_files(cwd(), batch);
        bool placed = false;
        TracedRun run = run_traced(cwd(), tool_name(tool), {"*"}, [&](int index, long) {
            if (index == k)
                placed = change(last);
            return AtEntry::go_on;
        });
        bool unseen = last_delete.unseen(k);
        ASSERT_FALSE(run.timed_out) << "the run hung after the change before system call " << k;
        if (unseen && placed)
            ++races;
        check(run.result, batch, last, placed && !unseen, "changed before system call " + std::to_string(k));
        ParsedRun parsed = parse_run(tool, run.result.out);
        std::string outcome = "not listed";
        for (const ParsedRun::File& file : parsed.files)
            if (file.name == last)
                outcome = outcome_name(file.outcome);
        ++outcomes[outcome];
        if (HasFailure())
            break;
    }
    std::string text;
    for (const auto& [outcome, count] : outcomes)
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + outcome;
    std::cout << "[robustness] " << tool_name(tool) << " " << std::get<1>(GetParam()).description << ": "
              << whole.entries << " runs, the last file changed before each system call in turn: " << text << "; "
              << races << " changed between the last look at its name and its unlink" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedFileTest,
                         ::testing::Combine(::testing::ValuesIn(all_tools), ::testing::ValuesIn(change_cases)),
                         case_name);

const Tool converters[] = {Tool::eolplus, Tool::eolminus};

// Another process appends a line to the last file of the batch before each system call of the
// run in turn, as a logger that opens the file for each line does. The line is never lost: an
// append before the opening is converted with the file; one while the file is copied stops the
// run as a read error does, with the file as the writer left it and no copy beside it; one
// after the rename lands in the converted file. Only an append between the program's last look
// at the name and its unlink goes into the deleted file: POSIX has no delete bound to a file.
class AppendingWriterTest : public BatchDirTest, public ::testing::WithParamInterface<Tool> {};

TEST_P(AppendingWriterTest, NeverLosesALineAppendedDuringTheRun)
{
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    const Tool tool = GetParam();
    const std::map<std::string, std::string> batch = {
        {"first.log", "one\ntwo\r\n"},
        {"second.log", std::string(1500, 's') + "\n"},
    };
    write_files(cwd(), batch);
    std::vector<std::string> order = names_in_directory_order("cwd");
    ASSERT_EQ(order.size(), batch.size());
    const std::string last = order.back();
    const std::string line = "appended\n";
    LastDelete last_delete;
    TracedRun whole = run_traced(cwd(), tool_name(tool), {"*.log"}, [&](int index, long number) {
        last_delete.see(index, number);
        return AtEntry::go_on;
    });
    ASSERT_EQ(whole.result.status, 0) << whole.result.out;
    ASSERT_GE(last_delete.index(), 0);

    int stopped = 0;
    for (int k = 0; k < whole.entries; ++k) {
        SCOPED_TRACE("appended before system call " + std::to_string(k));
        empty_directory(cwd());
        write_files(cwd(), batch);
        bool appended = false;
        TracedRun run = run_traced(cwd(), tool_name(tool), {"*.log"}, [&](int index, long) {
            if (index == k) {
                // Without O_CREAT: while the name is gone there is nothing to append to.
                int fd = open((cwd() + "/" + last).c_str(), O_WRONLY | O_APPEND);
                appended = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
                if (fd >= 0)
                    close(fd);
            }
            return AtEntry::go_on;
        });
        ASSERT_FALSE(run.timed_out);
        ParsedRun parsed = parse_run(tool, run.result.out);
        ASSERT_EQ(parsed.error, "") << run.result.out;
        Snapshot snapshot = take_snapshot(cwd());
        EXPECT_EQ(snapshot.files.at(order.front()), converted_bytes(tool, batch.at(order.front())));
        const std::string& old_bytes = batch.at(last);
        const std::string& now = snapshot.files[last];
        if (!parsed.files.empty() && parsed.files.back().outcome == Outcome::read_failure) {
            ++stopped;
            EXPECT_EQ(run.result.status, 255);
            EXPECT_EQ(now, old_bytes + line);
            EXPECT_EQ(snapshot.files.size(), 2u) << "the copy of a file that changed is removed";
            continue;
        }
        EXPECT_EQ(run.result.status, 0) << run.result.out;
        EXPECT_EQ(snapshot.files.size(), 2u);
        if (!appended || last_delete.unseen(k))
            EXPECT_TRUE(now == converted_bytes(tool, old_bytes) || now == converted_bytes(tool, old_bytes) + line);
        else
            EXPECT_TRUE(now == converted_bytes(tool, old_bytes + line) || now == converted_bytes(tool, old_bytes) + line)
                << "the line appended is lost: " << now.substr(now.size() > 20 ? now.size() - 20 : 0);
        if (HasFailure())
            break;
    }
    // The appends that fall into the copy of the last file stop the run.
    EXPECT_GT(stopped, 0);
    std::cout << "[robustness] " << tool_name(tool) << ": " << whole.entries << " runs, an append before each system call"
              << " in turn; " << stopped << " stopped as the file changed while it was copied" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Converters, AppendingWriterTest, ::testing::ValuesIn(converters), case_name);

// Another process opens a new temporary file and locks it before the program can: the program
// takes the next name and removes the file it made, so no empty temporary file is left behind.
class TakenTemporaryFileTest : public BatchDirTest, public ::testing::WithParamInterface<Tool> {};

TEST_P(TakenTemporaryFileTest, IsRemovedAndTheNextNameTaken)
{
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    const Tool tool = GetParam();
    const std::map<std::string, std::string> batch = {{"only.txt", "a\nb\r\n"}};
    write_files(cwd(), batch);
    int taken = -1;
    TracedRun run = run_traced(cwd(), tool_name(tool), {"*.txt"}, [&](int, long) {
        if (taken < 0) {
            taken = open((cwd() + "/TMP1.$$$").c_str(), O_RDONLY | O_CLOEXEC);
            if (taken >= 0 && flock(taken, LOCK_EX | LOCK_NB) < 0) {
                close(taken);
                taken = -1;
            }
        }
        return AtEntry::go_on;
    });
    ASSERT_GE(taken, 0) << "the temporary file was never seen";
    struct stat held {};
    fstat(taken, &held);
    close(taken);
    EXPECT_EQ(run.result.out, crlf(converted("only.txt", 5) + summary(1)));
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(held.st_nlink, 0u) << "the refused temporary file is still in the directory";
    Snapshot snapshot = take_snapshot(cwd());
    EXPECT_EQ(snapshot.files, (std::map<std::string, std::string>{{"only.txt", converted_bytes(tool, "a\nb\r\n")}}));
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(Converters, TakenTemporaryFileTest, ::testing::ValuesIn(converters), case_name);

} // namespace
} // namespace eolkit::test
