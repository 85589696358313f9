// File streams, closing, deletion and renaming, each test in a fresh current directory.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/errors.h"
#include "support/replacement.h"
#include "support/streams.h"
#include "tests/case_names.h"
#include "tests/unit/scratch_dir.h"

namespace eolkit {
namespace {

class StreamsTest : public test::ScratchDirTest {};

// Writes every byte of the text through fputc; returns the index of the first write whose
// result was not its byte, or -1 when all of them returned their byte.
long put_all(Stream* stream, const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (eolkit::fputc(byte, stream) != byte)
            return static_cast<long>(i);
    }
    return -1;
}

// Reads a stream through fgetc to its first -1.
std::string get_all(Stream* stream)
{
    std::string bytes;
    for (int c; (c = eolkit::fgetc(stream)) != -1;)
        bytes.push_back(static_cast<char>(c));
    return bytes;
}

// Every byte value, several times over, so that the data crosses a few 512-byte blocks.
std::string all_byte_values(std::size_t length)
{
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i)
        bytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
    return bytes;
}

TEST_F(StreamsTest, ByteFFIsWrittenAs255AndReadBackAs255)
{
    Stream* out = eolkit::fopen("ff.bin", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(eolkit::fputc(0xFF, out), 255);
    ASSERT_EQ(close_all_streams(), 1);
    EXPECT_EQ(read("ff.bin"), "\xFF");

    Stream* in = eolkit::fopen("ff.bin", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(eolkit::fgetc(in), 255);
    EXPECT_FALSE(in->at_end);
    EXPECT_EQ(eolkit::fgetc(in), -1);
    EXPECT_TRUE(in->at_end);
}

TEST_F(StreamsTest, FirstReadOfEmptyFileIsEndOfFileNotError)
{
    write("empty", "");
    Stream* in = eolkit::fopen("empty", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_FALSE(in->at_end);
    EXPECT_EQ(eolkit::fgetc(in), -1);
    EXPECT_TRUE(in->at_end);
    EXPECT_FALSE(in->failed);
}

// /proc/self/mem is a regular file whose first bytes (address 0) cannot be read: EIO.
TEST_F(StreamsTest, ReadErrorSetsTheErrorIndicatorNotEndOfFile)
{
    Stream* in = eolkit::fopen("/proc/self/mem", "rb");
    ASSERT_NE(in, nullptr);
    error_number = no_error;
    EXPECT_EQ(eolkit::fgetc(in), -1);
    EXPECT_TRUE(in->failed);
    EXPECT_FALSE(in->at_end);
    EXPECT_NE(error_number, no_error) << "a failed read sets the error number";
    EXPECT_EQ(eolkit::fgetc(in), -1);
}

TEST_F(StreamsTest, WbEmptiesAnExistingFile)
{
    write("old", "old content, longer than what replaces it");
    Stream* out = eolkit::fopen("old", "wb");
    ASSERT_NE(out, nullptr);
    // Opened and not yet closed: the old bytes are gone already.
    EXPECT_EQ(read("old"), "");
    EXPECT_EQ(put_all(out, "new"), -1);
    ASSERT_EQ(close_all_streams(), 1);
    EXPECT_EQ(read("old"), "new");
}

TEST_F(StreamsTest, RbOnMissingFileFailsWithNoSuchFile)
{
    error_number = no_error;
    EXPECT_EQ(eolkit::fopen("missing.txt", "rb"), nullptr);
    EXPECT_EQ(error_number, no_such_file_or_directory);
    EXPECT_FALSE(exists("missing.txt"));
}

TEST_F(StreamsTest, OpeningInMissingDirectoryFailsWithNoSuchFile)
{
    for (const char* mode : {"rb", "wb", "wbx"}) {
        SCOPED_TRACE(mode);
        error_number = no_error;
        EXPECT_EQ(eolkit::fopen("no-such-dir/file", mode), nullptr);
        EXPECT_EQ(error_number, no_such_file_or_directory);
    }
}

TEST_F(StreamsTest, RbOnDirectoryFailsWithPermissionDenied)
{
    ASSERT_EQ(mkdir("sub", 0755), 0);
    error_number = no_error;
    EXPECT_EQ(eolkit::fopen("sub", "rb"), nullptr);
    EXPECT_EQ(error_number, permission_denied);
    // The refused opening took no slot.
    EXPECT_EQ(close_all_streams(), 0);
}

TEST_F(StreamsTest, WbxCreatesANewFile)
{
    Stream* out = eolkit::fopen("fresh", "wbx");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(put_all(out, "abc"), -1);
    ASSERT_EQ(close_all_streams(), 1);
    EXPECT_EQ(read("fresh"), "abc");
}

TEST_F(StreamsTest, WbxOnTakenNameFailsAndLeavesTheFileAlone)
{
    write("taken", "keep\r\nthese\n");
    error_number = no_error;
    EXPECT_EQ(eolkit::fopen("taken", "wbx"), nullptr);
    EXPECT_EQ(error_number, file_already_exists);
    EXPECT_EQ(read("taken"), "keep\r\nthese\n");
}

TEST_F(StreamsTest, WbxOnDanglingLinkFailsAndCreatesNoTarget)
{
    ASSERT_EQ(symlink("target", "link"), 0);
    error_number = no_error;
    EXPECT_EQ(eolkit::fopen("link", "wbx"), nullptr);
    EXPECT_EQ(error_number, file_already_exists);
    EXPECT_FALSE(exists("target"));
}

TEST_F(StreamsTest, ThirtySeventhFileStreamIsTheLast)
{
    const int file_slots = stream_slots - first_file_slot;
    ASSERT_EQ(file_slots, 37);
    for (int i = 0; i < file_slots; ++i)
        ASSERT_NE(eolkit::fopen(("f" + std::to_string(i)).c_str(), "wb"), nullptr) << "opening " << i;
    write("existing", "x");

    error_number = 12345;
    EXPECT_EQ(eolkit::fopen("one-too-many", "wb"), nullptr);
    EXPECT_EQ(eolkit::fopen("existing", "rb"), nullptr);
    // A full table is no platform failure: the error number stays, and nothing was created.
    EXPECT_EQ(error_number, 12345);
    EXPECT_FALSE(exists("one-too-many"));

    EXPECT_EQ(close_all_streams(), file_slots);
    EXPECT_NE(eolkit::fopen("one-too-many", "wb"), nullptr);
}

// /dev/full takes every open and refuses every write with "no space".
TEST_F(StreamsTest, FailedWriteShowsAtTheWriteThatFindsTheBufferFull)
{
    Stream* out = eolkit::fopen("/dev/full", "wb");
    ASSERT_NE(out, nullptr);
    error_number = no_error;
    // The first 512 bytes only fill the buffer.
    EXPECT_EQ(put_all(out, all_byte_values(stream_buffer_size)), -1);
    EXPECT_EQ(error_number, no_error);
    // The 513th hands the buffer to the platform, which refuses it.
    EXPECT_EQ(eolkit::fputc('x', out), -1);
    EXPECT_EQ(error_number, no_space_left_on_device);
    EXPECT_TRUE(out->failed);
    // The error indicator stays set: no later write succeeds.
    EXPECT_EQ(eolkit::fputc('y', out), -1);
    // The lost bytes no longer wait, so the close itself has nothing to fail on.
    EXPECT_EQ(close_all_streams(), 1);
}

TEST_F(StreamsTest, FailedWriteOfAPartBufferShowsOnlyAtTheClose)
{
    Stream* out = eolkit::fopen("/dev/full", "wb");
    ASSERT_NE(out, nullptr);
    error_number = no_error;
    EXPECT_EQ(put_all(out, all_byte_values(300)), -1);
    EXPECT_EQ(error_number, no_error);
    EXPECT_EQ(close_all_streams(), -1);
    EXPECT_EQ(error_number, no_space_left_on_device);
    // The failed close left the stream open with its buffer emptied; the next close completes it.
    EXPECT_EQ(close_all_streams(), 1);
    EXPECT_EQ(close_all_streams(), 0);
}

TEST_F(StreamsTest, CloseAllStreamsCountsFileStreamsOnly)
{
    EXPECT_EQ(close_all_streams(), 0);
    write("in", "data");
    ASSERT_NE(eolkit::fopen("in", "rb"), nullptr);
    ASSERT_NE(eolkit::fopen("out", "wb"), nullptr);
    EXPECT_EQ(close_all_streams(), 2);
    EXPECT_EQ(close_all_streams(), 0);
    // The standard streams stay open and keep working.
    EXPECT_TRUE(standard_output->in_use);
    EXPECT_TRUE(standard_error->in_use);
    EXPECT_EQ(test::capture_output(2, [] { write_text(standard_error, "still here\n", 11); }), "still here\r\n");
}

// A run without line ends goes into the buffer where it fits, and as write_text hands it over
// where it does not: on the standard output after the text's LF became CR LF, and across the
// buffer's end.
TEST_F(StreamsTest, PlainTextComesOutAsWriteTextGivesIt)
{
    std::string before(500, 'a');
    before += '\n';
    std::string output = test::standard_output_of([&] {
        write_text(standard_output, before.data(), before.size());
        write_plain_text(standard_output, "0123456789", 10);
        write_plain_text(standard_output, "0123456789", 10);
        write_plain_text(standard_output, "xyz", 3);
    });
    EXPECT_EQ(output, std::string(500, 'a') + "\r\n" + "01234567890123456789xyz");
    // A file stream whose write failed takes nothing more.
    Stream* out = eolkit::fopen("/dev/full", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(put_all(out, std::string(513, 'b')), 512);
    EXPECT_TRUE(out->failed);
    write_plain_text(out, "12", 2);
    EXPECT_EQ(out->put_next, out->buffer) << "the failed stream's buffer stays empty";
    EXPECT_EQ(close_all_streams(), 1);
}

TEST_F(StreamsTest, ClosingWritesOutWaitingBytesAndFreesTheSlots)
{
    Stream* out = eolkit::fopen("out", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(put_all(out, "waiting"), -1);
    EXPECT_EQ(read("out"), "") << "a part buffer reaches the file only at the close";
    ASSERT_EQ(close_all_streams(), 1);
    EXPECT_EQ(read("out"), "waiting");
    EXPECT_FALSE(out->in_use);
}

TEST_F(StreamsTest, FileStreamsAreBinaryInBothDirections)
{
    std::string bytes = std::string("\r\n\x1A", 3) + std::string(1, '\0') + "\n\n\r\r\x1A" + "tail";
    bytes += all_byte_values(1500); // crosses the 512-byte blocks both ways
    bytes += std::string("\x1A\r\n", 3);

    Stream* out = eolkit::fopen("binary", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(put_all(out, bytes), -1);
    ASSERT_EQ(close_all_streams(), 1);
    EXPECT_EQ(read("binary"), bytes);

    Stream* in = eolkit::fopen("binary", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(get_all(in), bytes);
    EXPECT_TRUE(in->at_end);
    EXPECT_FALSE(in->failed);
}

TEST_F(StreamsTest, StreamRefusesTheOtherDirection)
{
    write("in", "abc");
    Stream* in = eolkit::fopen("in", "rb");
    Stream* out = eolkit::fopen("out", "wb");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(eolkit::fputc('x', in), -1);
    EXPECT_EQ(eolkit::fgetc(out), -1);
    EXPECT_EQ(close_all_streams(), 2);
    EXPECT_EQ(read("in"), "abc");
    EXPECT_EQ(read("out"), "");
}

TEST_F(StreamsTest, SuccessLeavesTheErrorNumberAsItWas)
{
    error_number = file_already_exists;
    Stream* out = eolkit::fopen("a", "wb");
    ASSERT_NE(out, nullptr);
    eolkit::fputc('a', out);
    ASSERT_EQ(close_all_streams(), 1);
    ASSERT_NE(eolkit::fopen("a", "rb"), nullptr);
    ASSERT_EQ(close_all_streams(), 1);
    ASSERT_EQ(rename_file("a", "b"), 0);
    ASSERT_EQ(delete_file("b"), 0);
    EXPECT_EQ(error_number, file_already_exists);
}

// --- Deletion --------------------------------------------------------------------------------

TEST_F(StreamsTest, DeleteRefusesAFileThatAStreamHolds)
{
    for (const char* mode : {"rb", "wb"}) {
        SCOPED_TRACE(mode);
        write("held", "bytes");
        ASSERT_NE(eolkit::fopen("held", mode), nullptr);
        error_number = no_error;
        EXPECT_EQ(delete_file("held"), -1);
        EXPECT_EQ(error_number, permission_denied);
        EXPECT_TRUE(exists("held"));

        ASSERT_EQ(close_all_streams(), 1);
        EXPECT_EQ(delete_file("held"), 0);
        EXPECT_FALSE(exists("held"));
    }
}

TEST_F(StreamsTest, DeleteOfMissingFileFailsWithNoSuchFile)
{
    error_number = no_error;
    EXPECT_EQ(delete_file("missing"), -1);
    EXPECT_EQ(error_number, no_such_file_or_directory);
}

TEST_F(StreamsTest, DeleteRefusesADirectory)
{
    ASSERT_EQ(mkdir("sub", 0755), 0);
    error_number = no_error;
    EXPECT_EQ(delete_file("sub"), -1);
    EXPECT_EQ(error_number, permission_denied);
    EXPECT_TRUE(exists("sub"));
}

// The owner's write bit is the read-only mark, also when the tests run as root.
struct DeleteModeCase {
    const char* description;
    mode_t mode;
    bool deleted;
};

const DeleteModeCase delete_mode_cases[] = {
    {"ReadOnlyForEveryone", 0444, false},
    {"NoPermissionsAtAll", 0000, false},
    {"OwnerCannotWriteOthersCan", 0466, false},
    {"OwnerMayOnlyWrite", 0200, true},
    {"OrdinaryFile", 0644, true},
};

class DeleteModeTest : public test::ScratchDirTest, public ::testing::WithParamInterface<DeleteModeCase> {};

TEST_P(DeleteModeTest, DeletesOnlyFilesTheOwnerMayWrite)
{
    const DeleteModeCase& c = GetParam();
    write("file", "contents", c.mode);
    error_number = no_error;
    if (c.deleted) {
        EXPECT_EQ(delete_file("file"), 0);
        EXPECT_FALSE(exists("file"));
        EXPECT_EQ(error_number, no_error);
    } else {
        EXPECT_EQ(delete_file("file"), -1);
        EXPECT_EQ(error_number, permission_denied);
        EXPECT_TRUE(exists("file"));
        chmod("file", 0644);
        EXPECT_EQ(read("file"), "contents");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DeleteModeTest, ::testing::ValuesIn(delete_mode_cases), test::case_name);

// --- Renaming --------------------------------------------------------------------------------

// Each kind of entry that can take the new name; a rename onto it must fail and leave it.
enum class Taken { file, read_only_file, directory, link_to_file, dangling_link };

struct RenameTakenCase {
    const char* description;
    Taken kind;
};

const RenameTakenCase rename_taken_cases[] = {
    {"PlainFile", Taken::file},
    {"ReadOnlyFile", Taken::read_only_file},
    {"Directory", Taken::directory},
    {"LinkToAFile", Taken::link_to_file},
    {"DanglingLink", Taken::dangling_link},
};

class RenameTakenTest : public test::ScratchDirTest, public ::testing::WithParamInterface<RenameTakenCase> {};

TEST_P(RenameTakenTest, NeverReplacesTheTakenName)
{
    const RenameTakenCase& c = GetParam();
    write("old", "old bytes\r\n");
    write("other", "other bytes\n");
    switch (c.kind) {
    case Taken::file: write("new", "new bytes\n"); break;
    case Taken::read_only_file: write("new", "new bytes\n", 0444); break;
    case Taken::directory: ASSERT_EQ(mkdir("new", 0755), 0); break;
    case Taken::link_to_file: ASSERT_EQ(symlink("other", "new"), 0); break;
    case Taken::dangling_link: ASSERT_EQ(symlink("nowhere", "new"), 0); break;
    }
    struct stat before;
    ASSERT_EQ(lstat("new", &before), 0);

    error_number = no_error;
    EXPECT_EQ(rename_file("old", "new"), -1);
    EXPECT_EQ(error_number, file_already_exists);

    EXPECT_EQ(read("old"), "old bytes\r\n");
    EXPECT_EQ(read("other"), "other bytes\n");
    struct stat after;
    ASSERT_EQ(lstat("new", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (c.kind == Taken::file || c.kind == Taken::read_only_file) {
        EXPECT_EQ(read("new"), "new bytes\n");
    }
    EXPECT_FALSE(exists("nowhere"));
}

INSTANTIATE_TEST_SUITE_P(Targets, RenameTakenTest, ::testing::ValuesIn(rename_taken_cases), test::case_name);

TEST_F(StreamsTest, RenameMovesTheFile)
{
    write("Old.TXT", "bytes\r\n");
    EXPECT_EQ(rename_file("Old.TXT", "old.txt"), 0);
    EXPECT_FALSE(exists("Old.TXT"));
    EXPECT_EQ(read("old.txt"), "bytes\r\n");
}

TEST_F(StreamsTest, RenameTakesAReadOnlyFileAlong)
{
    write("ro", "bytes", 0444);
    EXPECT_EQ(rename_file("ro", "moved"), 0);
    EXPECT_FALSE(exists("ro"));
    struct stat status;
    ASSERT_EQ(stat("moved", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u);
}

TEST_F(StreamsTest, RenameOfMissingNameFailsWithNoSuchFile)
{
    error_number = no_error;
    EXPECT_EQ(rename_file("missing", "new"), -1);
    EXPECT_EQ(error_number, no_such_file_or_directory);
    EXPECT_FALSE(exists("new"));
}

TEST_F(StreamsTest, RenameIntoMissingDirectoryFailsWithNoSuchFile)
{
    write("old", "bytes");
    error_number = no_error;
    EXPECT_EQ(rename_file("old", "no-such-dir/new"), -1);
    EXPECT_EQ(error_number, no_such_file_or_directory);
    EXPECT_EQ(read("old"), "bytes");
}

TEST_F(StreamsTest, RenameRefusesAFileThatAStreamHolds)
{
    write("held", "bytes");
    ASSERT_NE(eolkit::fopen("held", "rb"), nullptr);
    error_number = no_error;
    EXPECT_EQ(rename_file("held", "new"), -1);
    EXPECT_EQ(error_number, permission_denied);
    EXPECT_TRUE(exists("held"));
    EXPECT_FALSE(exists("new"));

    ASSERT_EQ(close_all_streams(), 1);
    EXPECT_EQ(rename_file("held", "new"), 0);
    EXPECT_EQ(read("new"), "bytes");
}

// The lock before DROPCASE's renames is the lock that a delete takes. Another open file of
// the name stands for another process here: flock locks belong to the open file.
TEST_F(StreamsTest, RenameLockRefusesAFileThatAnotherProcessWrites)
{
    write("copy", "bytes");
    int writer = open("copy", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
    RenameLock lock;
    error_number = no_error;
    EXPECT_EQ(lock_for_rename("copy", &lock), -1);
    EXPECT_EQ(error_number, permission_denied);
    close(writer);
    EXPECT_EQ(read("copy"), "bytes");
}

TEST_F(StreamsTest, RenameLockKeepsWritersOffUnderBothNames)
{
    write("File.TXT", "bytes");
    int reader = open("File.TXT", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(flock(reader, LOCK_SH | LOCK_NB), 0);
    RenameLock lock;
    ASSERT_EQ(lock_for_rename("File.TXT", &lock), 0) << "a reader does not keep the file from moving";
    close(reader);

    ASSERT_EQ(rename_file("File.TXT", "TMP1.$$$"), 0);
    int writer = open("TMP1.$$$", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(flock(writer, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ASSERT_EQ(rename_file("TMP1.$$$", "file.txt"), 0);
    EXPECT_EQ(flock(writer, LOCK_EX | LOCK_NB), -1);
    release_rename_lock(lock);
    EXPECT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
    close(writer);
    EXPECT_EQ(read("file.txt"), "bytes");
}

TEST_F(StreamsTest, RenameLockLeavesAMissingNameToTheRename)
{
    RenameLock lock;
    error_number = no_error;
    EXPECT_EQ(lock_for_rename("missing", &lock), 0);
    EXPECT_EQ(error_number, no_error);
    EXPECT_EQ(rename_file("missing", "new"), -1);
    EXPECT_EQ(error_number, no_such_file_or_directory);
    release_rename_lock(lock);
}

} // namespace
} // namespace eolkit
