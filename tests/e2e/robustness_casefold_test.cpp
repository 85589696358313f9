// The programs on a file system that ignores letter case, as their home platform's does: an
// ext4 image with case folding or a FAT image, on a loop device, made and removed by each
// case. A name that only changes case goes through the temporary name and succeeds; a file
// tmp1.$$$ makes TMP1.$$$ taken, so the first temporary name is TMP2.$$$.
//
// FAT through FUSE (fusefat), where the kernel has neither, ignores case too but refuses both a
// rename that must not replace and a hard link: there every move is a plain rename made right
// after the new name was found free, and every file is converted or renamed all the same.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"
#include "traced_runs.h"
#include "mounts.h"
#include "tools.h"
#include "batch_check.h"
#include "batch_files.h"
#include "run_output.h"
#include "seeded_random.h"

namespace eolkit::test {
namespace {

// A file system image mounted on a directory for one case, and everything it took given back.
class CaseFoldMount {
public:
    // ext4 with case folding, then FAT, on a loop device; false with the reasons when neither
    // can be had here.
    bool mount_kernel_file_system(const std::string& on, std::string* reasons)
    {
        if (!make_image())
            return note(reasons, "no image: " + image_dir_.path());
        std::string out, reason;
        if (shell("mkfs.ext4 -q -F -O casefold -E encoding=utf8 " + image_ + " 16M", &out) != 0) {
            note(reasons, "ext4 with case folding: mkfs.ext4: " + first_line(out));
        } else if (!loop_.mount(image_, "ext4", "", on, &reason)) {
            note(reasons, "ext4 with case folding: " + reason);
        } else {
            // Case folding is a mark of a directory, and only of an empty one.
            if (shell("mkdir " + on + "/folded && chattr +F " + on + "/folded", &out) == 0) {
                directory_ = on + "/folded";
                kind_ = "ext4 with case folding";
                return true;
            }
            note(reasons, "ext4 with case folding: chattr +F: " + first_line(out));
            loop_.unmount();
        }
        if (shell("mkfs.vfat " + image_, &out) != 0) {
            note(reasons, "FAT: mkfs.vfat: " + first_line(out));
        } else if (!loop_.mount(image_, "vfat", "", on, &reason)) {
            note(reasons, "FAT: " + reason);
        } else {
            directory_ = on;
            kind_ = "FAT";
            return true;
        }
        return false;
    }

    // FAT through FUSE; false with the reason when it cannot be had.
    bool mount_fuse_fat(const std::string& on, std::string* reasons)
    {
        if (!make_image())
            return note(reasons, "no image: " + image_dir_.path());
        std::string out;
        if (shell("mkfs.vfat " + image_, &out) != 0)
            return note(reasons, "FAT through FUSE: mkfs.vfat: " + first_line(out));
        if (shell("fusefat -o rw+ " + image_ + " " + on, &out) != 0)
            return note(reasons, "FAT through FUSE: fusefat: " + first_line(out));
        // fusefat ends with 0 also when FUSE refused it the mount (/dev/fuse closed to the user).
        if (!is_mount_point(on))
            return note(reasons, "FAT through FUSE: fusefat mounted nothing (is /dev/fuse open to this user?)");
        fuse_mounted_ = on;
        directory_ = on;
        kind_ = "FAT through FUSE";
        return true;
    }

    ~CaseFoldMount() { release(); }

    void release()
    {
        std::string out;
        if (!fuse_mounted_.empty() && shell("fusermount -u " + fuse_mounted_, &out) != 0)
            ADD_FAILURE() << "cannot unmount " << fuse_mounted_ << ": " << out;
        fuse_mounted_.clear();
        loop_.unmount();
        if (!image_.empty())
            unlink(image_.c_str());
        image_.clear();
    }

    const std::string& directory() const { return directory_; }
    const std::string& kind() const { return kind_; }

private:
    bool make_image()
    {
        if (!image_.empty())
            return true;
        image_ = image_dir_.path() + "/fs.img";
        return shell("truncate -s 16M " + image_) == 0;
    }

    static bool note(std::string* reasons, const std::string& reason)
    {
        *reasons += (reasons->empty() ? "" : "; ") + reason;
        return false;
    }

    // The image stands outside the test's directory, whose entries the cases check.
    ScopedTempDir image_dir_;
    std::string image_, fuse_mounted_, directory_, kind_;
    LoopMount loop_;
};

const std::string faq_bytes = "Frequently\nasked\r\nquestions\n";

class CaseInsensitiveTest : public BatchDirTest {
protected:
    void TearDown() override
    {
        file_system_.release();
        BatchDirTest::TearDown();
    }

    std::string run_dir() const { return file_system_.directory(); }
    void write_in(const std::string& name, const std::string& bytes, unsigned mode = 0644) const
    {
        write(run_dir().substr(dir.size() + 1) + "/" + name, bytes, mode);
    }
    std::string read_in(const std::string& name) const { return read(run_dir().substr(dir.size() + 1) + "/" + name); }
    std::vector<std::string> names_in() const { return names(run_dir().substr(dir.size() + 1)); }

    // The set-up of each kind of file system: mount it, or skip the test with the reasons why
    // it cannot be had here.
    using Mount = bool (CaseFoldMount::*)(const std::string& on, std::string* reasons);
    void set_up_on(Mount mount, const std::string& refusal)
    {
        BatchDirTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string reasons;
        if (!(file_system_.*mount)(cwd(), &reasons))
            GTEST_SKIP() << refusal << reasons;
        std::cout << "[robustness] case-insensitive cases on " << file_system_.kind() << std::endl;
    }

    CaseFoldMount file_system_;
};

class KernelCaseInsensitiveTest : public CaseInsensitiveTest {
protected:
    void SetUp() override
    {
        set_up_on(&CaseFoldMount::mount_kernel_file_system, "no file system that ignores letter case here: ");
        if (IsSkipped() || HasFatalFailure())
            return;
        // The file system must ignore case, or the cases below test nothing.
        write_in("Probe.TXT", "probe");
        ASSERT_EQ(read_in("PROBE.txt"), "probe") << file_system_.kind() << " tells letter case apart";
        ASSERT_EQ(unlink((run_dir() + "/probe.txt").c_str()), 0);
    }
};

// A name that only changes case leaves for the temporary name and comes back in lower case.
TEST_F(KernelCaseInsensitiveTest, NameThatOnlyChangesCase)
{
    write_in("Faq.TXT", faq_bytes);
    RunResult result = run_program(run_dir(), "dropcase", {"*"});
    EXPECT_EQ(result.out, crlf(renamed("Faq.TXT", "faq.txt") + summary(1)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(names_in(), std::vector<std::string>{"faq.txt"});
    EXPECT_EQ(read_in("faq.txt"), faq_bytes);
    expect_outside_untouched();
}

TEST_F(KernelCaseInsensitiveTest, NameAlreadyInLowerCase)
{
    write_in("readme.txt", faq_bytes);
    RunResult result = run_program(run_dir(), "dropcase", {"README.TXT"});
    EXPECT_EQ(result.out, crlf(renamed("readme.txt", "readme.txt") + summary(1)));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(names_in(), std::vector<std::string>{"readme.txt"});
    EXPECT_EQ(read_in("readme.txt"), faq_bytes);
}

// tmp1.$$$ holds TMP1.$$$ here: killed between its two moves, DROPCASE has Faq.TXT under
// TMP2.$$$; let run, it gives it its lower-case name; tmp1.$$$ is never touched.
TEST_F(KernelCaseInsensitiveTest, LowerCaseTemporaryNameIsTaken)
{
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    write_in("tmp1.$$$", "left over\n");
    write_in("Faq.TXT", faq_bytes);
    int renames = 0;
    TracedRun stopped = run_traced(run_dir(), "dropcase", {"F*"}, [&](int, long number) {
        if (kind_of_call(number) == CallKind::move)
            return ++renames == 2 ? AtEntry::kill : AtEntry::go_on;
        return AtEntry::go_on;
    });
    EXPECT_EQ(stopped.result.status, 128 + SIGKILL);
    EXPECT_EQ(names_in(), (std::vector<std::string>{"TMP2.$$$", "tmp1.$$$"}));
    EXPECT_EQ(read_in("TMP2.$$$"), faq_bytes);

    ASSERT_EQ(unlink((run_dir() + "/TMP2.$$$").c_str()), 0);
    write_in("Faq.TXT", faq_bytes);
    RunResult result = run_program(run_dir(), "dropcase", {"F*"});
    EXPECT_EQ(result.out, crlf(renamed("Faq.TXT", "faq.txt") + summary(1)));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(names_in(), (std::vector<std::string>{"faq.txt", "tmp1.$$$"}));
    EXPECT_EQ(read_in("tmp1.$$$"), "left over\n");
    EXPECT_EQ(read_in("faq.txt"), faq_bytes);
    expect_outside_untouched();
}

// The conversions keep the name as it is written, and pass over TMP1.$$$ when tmp1.$$$ exists:
// a read-only input leaves its copy under TMP2.$$$.
TEST_F(KernelCaseInsensitiveTest, ConversionPassesOverTheLowerCaseTemporaryName)
{
    write_in("tmp1.$$$", "left over\n");
    write_in("Mixed.Txt", "a\nb\n");
    RunResult converted_run = run_program(run_dir(), "eolplus", {"MIXED.TXT"});
    EXPECT_EQ(converted_run.out, crlf(converted("Mixed.Txt", 4) + summary(1)));
    EXPECT_EQ(converted_run.status, 0);
    EXPECT_EQ(read_in("Mixed.Txt"), "a\r\nb\r\n");
    EXPECT_EQ(names_in(), (std::vector<std::string>{"Mixed.Txt", "tmp1.$$$"}));

    write_in("ro.txt", "a\r\nb\r\n", 0444);
    RunResult stopped = run_program(run_dir(), "eolminus", {"ro.txt"});
    EXPECT_EQ(stopped.status, 255);
    EXPECT_EQ(read_in("TMP2.$$$"), "a\nb\n");
    EXPECT_EQ(read_in("ro.txt"), "a\r\nb\r\n");
    EXPECT_EQ(read_in("tmp1.$$$"), "left over\n");
    EXPECT_EQ(names_in(), (std::vector<std::string>{"Mixed.Txt", "TMP2.$$$", "ro.txt", "tmp1.$$$"}));
}

// FAT through FUSE ignores case but has neither a rename that must not replace nor hard links.
// A move there is a plain rename right after the new name was found free, never a delete that
// a failed rename follows: every file is converted (renamed) and none is lost. All pass over
// TMP1.$$$, which tmp1.$$$ holds.
class FuseFatTest : public CaseInsensitiveTest {
protected:
    void SetUp() override
    {
        set_up_on(&CaseFoldMount::mount_fuse_fat, "");
        if (IsSkipped() || HasFatalFailure())
            return;
        write_in("tmp1.$$$", "left over\n");
        ASSERT_EQ(read_in("TMP1.$$$"), "left over\n") << "FAT through FUSE tells letter case apart";
    }
};

// FAT through FUSE has neither RENAME_NOREPLACE nor links: each rename is a plain one, made
// right after the new name was found free, and no file is deleted before its rename.
TEST_F(FuseFatTest, DropcaseRenamesTheFile)
{
    write_in("Faq.TXT", faq_bytes);
    RunResult result = run_program(run_dir(), "dropcase", {"F*"});
    EXPECT_EQ(result.out, crlf(renamed("Faq.TXT", "faq.txt") + summary(1)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(names_in(), (std::vector<std::string>{"faq.txt", "tmp1.$$$"}));
    EXPECT_EQ(read_in("faq.txt"), faq_bytes);
    EXPECT_EQ(read_in("tmp1.$$$"), "left over\n");
    expect_outside_untouched();
}

TEST_F(FuseFatTest, ConversionsReplaceTheFile)
{
    write_in("a.txt", "a\nb\n");
    RunResult plus = run_program(run_dir(), "eolplus", {"a.txt"});
    EXPECT_EQ(plus.out, crlf(converted("a.txt", 4) + summary(1)));
    EXPECT_EQ(plus.err, "");
    EXPECT_EQ(names_in(), (std::vector<std::string>{"a.txt", "tmp1.$$$"}));
    EXPECT_EQ(read_in("a.txt"), "a\r\nb\r\n");
    ASSERT_EQ(plus.status, 0);

    RunResult minus = run_program(run_dir(), "eolminus", {"a.txt"});
    EXPECT_EQ(minus.out, crlf(converted("a.txt", 6) + summary(1)));
    EXPECT_EQ(minus.err, "");
    EXPECT_EQ(minus.status, 0);
    EXPECT_EQ(names_in(), (std::vector<std::string>{"a.txt", "tmp1.$$$"}));
    EXPECT_EQ(read_in("a.txt"), "a\nb\n");
    EXPECT_EQ(read_in("tmp1.$$$"), "left over\n");
    expect_outside_untouched();
}

// A batch of files of every kind, converted to CR LF, back to LF, then renamed, on one image.
TEST_F(FuseFatTest, EveryFileOfABatchIsConvertedAndRenamed)
{
    SeededRandom seeded;
    std::mt19937& random = seeded.generator();
    std::map<std::string, std::string> batch = make_batch(random, 40);
    write_files(run_dir(), batch);
    for (Tool tool : {Tool::eolplus, Tool::eolminus, Tool::dropcase}) {
        SCOPED_TRACE(tool_name(tool));
        // Every name of the batch ends in T or t; tmp1.$$$ does not.
        RunResult result = run_program(run_dir(), tool_name(tool), {"*T"});
        expect_whole_run(tool, result, batch);

        Snapshot snapshot = take_snapshot(run_dir());
        EXPECT_EQ(snapshot.files["tmp1.$$$"], "left over\n");
        snapshot.files.erase("tmp1.$$$");
        BatchState state = check_batch(batch, snapshot, {tool, 1});
        EXPECT_TRUE(state.problems.empty()) << problems_text(state);
        EXPECT_EQ(state.done + state.unchanged, static_cast<int>(batch.size()))
            << state.at_own_name << " files left as they were, " << state.parked << " only under a temporary name";
        if (HasFailure())
            return;
        batch = snapshot.files;
    }
    expect_outside_untouched();
}

} // namespace
} // namespace eolkit::test
