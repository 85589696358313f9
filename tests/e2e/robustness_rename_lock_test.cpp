// DROPCASE beside a run that writes a file: a copy that a conversion is still writing keeps its
// name (DROPCASE stops at its first move with "Permission denied", as a file held open without
// delete sharing refuses to move on Windows), and the conversion ends as if DROPCASE had never
// run. A file that another process only reads is renamed as any other.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "harness.h"
#include "traced_runs.h"
#include "tools.h"
#include "batch_check.h"
#include "batch_files.h"
#include "tests/case_names.h"
#include "tests/line_endings.h"

namespace eolkit::test {
namespace {

struct CopyCase {
    const char* description;
    Tool conversion;
    const char* pattern; // DROPCASE's, matching the conversion's copy
};

const CopyCase copy_cases[] = {
    {"EolplusCopyByExtension", Tool::eolplus, "*.$$$"},
    {"EolplusCopyByPrefix", Tool::eolplus, "TMP*"},
    {"EolminusCopyByExtension", Tool::eolminus, "*.$$$"},
};

class CopyBeingWrittenTest : public BatchDirTest, public ::testing::WithParamInterface<CopyCase> {};

// The conversion is stopped at a write while its copy is open, DROPCASE runs from start to end
// meanwhile, and then the conversion goes on.
TEST_P(CopyBeingWrittenTest, KeepsItsNameAndTheConversionEndsUndisturbed)
{
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    const CopyCase& c = GetParam();
    // Several 512-byte blocks: the copy is written in several steps.
    const std::string bytes = repeat(c.conversion == Tool::eolplus ? "a line of text\n" : "a line of text\r\n", 120);
    write_files(cwd(), {{"Big.txt", bytes}});
    const std::string copy = cwd() + "/TMP1.$$$";
    const std::string converted_copy = converted_bytes(c.conversion, bytes);

    bool dropcase_ran = false;
    long long copy_size_then = -1;
    RunResult dropcase;
    TracedRun conversion = run_traced(cwd(), tool_name(c.conversion), {"Big.txt"}, [&](int, long number) {
        struct stat status;
        if (!dropcase_ran && number == SYS_write && lstat(copy.c_str(), &status) == 0) {
            dropcase_ran = true;
            copy_size_then = status.st_size;
            dropcase = run_program(cwd(), "dropcase", {c.pattern});
        }
        return AtEntry::go_on;
    });
    ASSERT_TRUE(dropcase_ran) << "the conversion made no write while its copy stood";
    EXPECT_LT(copy_size_then, static_cast<long long>(converted_copy.size())) << "the copy was already whole";

    EXPECT_EQ(dropcase.out, crlf(stopped_at_first_move("TMP1.$$$", "tmp1.$$$", "TMP2.$$$")));
    EXPECT_EQ(dropcase.err, crlf(error_report(permission_denied_text)));
    EXPECT_EQ(dropcase.status, 255);

    EXPECT_FALSE(conversion.timed_out);
    EXPECT_EQ(conversion.result.out, crlf(converted("Big.txt", bytes.size()) + summary(1)));
    EXPECT_EQ(conversion.result.err, "");
    EXPECT_EQ(conversion.result.status, 0);
    Snapshot left = take_snapshot(cwd());
    EXPECT_EQ(left.files, (std::map<std::string, std::string>{{"Big.txt", converted_copy}}));
    EXPECT_TRUE(left.others.empty());
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(Conversions, CopyBeingWrittenTest, ::testing::ValuesIn(copy_cases), case_name);

// Between the delete of its file and the rename of its copy, the copy is the file's only name:
// the conversion still holds it then, so a DROPCASE whose pattern catches it stops at its first
// move, and the conversion gives the copy the file's name.
struct NamelessCase {
    const char* description;
    const char* pattern; // DROPCASE's
};

const NamelessCase nameless_cases[] = {
    {"CopyByPrefix", "TMP*"},
    {"EveryName", "*"},
};

class CopyBeforeItsRenameTest : public BatchDirTest, public ::testing::WithParamInterface<NamelessCase> {};

TEST_P(CopyBeforeItsRenameTest, IsHeldUntilItHasTheFilesName)
{
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    const NamelessCase& c = GetParam();
    const std::string bytes = "a line of text\nanother\n";
    write_files(cwd(), {{"Big.txt", bytes}});

    bool deleted = false;
    bool dropcase_ran = false;
    RunResult dropcase;
    TracedRun conversion = run_traced_calls(cwd(), "eolplus", {"Big.txt"}, [&](TracedCall& call) {
        CallKind kind = kind_of_call(call.number);
        if (kind == CallKind::unlink && call.string_argument(1) == "Big.txt")
            deleted = true;
        // The copy's rename, or the link that gives it the file's name without a journal.
        if (deleted && !dropcase_ran && kind == CallKind::move && call.string_argument(1) == "TMP1.$$$") {
            dropcase_ran = true;
            dropcase = run_program(cwd(), "dropcase", {c.pattern});
        }
        return AtEntry::go_on;
    });
    ASSERT_TRUE(dropcase_ran) << "the conversion gave its copy no name after the delete";

    EXPECT_EQ(dropcase.out, crlf(stopped_at_first_move("TMP1.$$$", "tmp1.$$$", "TMP2.$$$")));
    EXPECT_EQ(dropcase.err, crlf(error_report(permission_denied_text)));
    EXPECT_EQ(dropcase.status, 255);
    EXPECT_FALSE(conversion.timed_out);
    EXPECT_EQ(conversion.result.out, crlf(converted("Big.txt", bytes.size()) + summary(1)));
    EXPECT_EQ(conversion.result.status, 0);
    Snapshot left = take_snapshot(cwd());
    EXPECT_EQ(left.files, (std::map<std::string, std::string>{{"Big.txt", dos_form(bytes)}}));
    EXPECT_TRUE(left.others.empty());
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(Patterns, CopyBeforeItsRenameTest, ::testing::ValuesIn(nameless_cases), case_name);

// Another process holds the file with the lock that the programs' streams take: shared to read,
// exclusive to write.
struct HolderCase {
    const char* description;
    int open_flags;
    int lock; // 0 for no holder
    bool refused;
};

const HolderCase holder_cases[] = {
    {"NoHolder", 0, 0, false},
    {"Reader", O_RDONLY, LOCK_SH, false},
    {"Writer", O_WRONLY, LOCK_EX, true},
};

class HeldFileTest : public ProgramTest, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(HeldFileTest, OnlyAFileThatAnotherProcessWritesIsRefused)
{
    if (running_under_runner())
        GTEST_SKIP() << "the holder's lock is a POSIX lock; the Windows programs meet share modes (dropcase_test)";
    const HolderCase& c = GetParam();
    write("Held.TXT", "held\n");
    int holder = -1;
    if (c.lock != 0) {
        holder = open(path("Held.TXT").c_str(), c.open_flags | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(flock(holder, c.lock | LOCK_NB), 0);
    }
    RunResult result = run_program(dir, "dropcase", {"*.TXT"});
    if (holder >= 0)
        close(holder);
    if (c.refused) {
        EXPECT_EQ(result.out, crlf(stopped_at_first_move("Held.TXT", "held.txt", "TMP1.$$$")));
        EXPECT_EQ(result.err, crlf(error_report(permission_denied_text)));
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(names(), std::vector<std::string>{"Held.TXT"});
        EXPECT_EQ(read("Held.TXT"), "held\n");
    } else {
        EXPECT_EQ(result.out, crlf(renamed("Held.TXT", "held.txt") + summary(1)));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(names(), std::vector<std::string>{"held.txt"});
        EXPECT_EQ(read("held.txt"), "held\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldFileTest, ::testing::ValuesIn(holder_cases), case_name);

} // namespace
} // namespace eolkit::test
