// Who may read and write a converted file. EOLPLUS and EOLMINUS replace a file with a new one,
// which gets the input's owner, group, mode bits, ACLs and extended attributes; where the run
// cannot give it all of them, the file is reported as one that cannot be opened and left as it
// is. The cases run as root: they make files of other users and run the programs as those
// users (by numbers, through setpriv), then compare owner, group, mode and every extended
// attribute before and after, and what each user may open. Each case prints ls -ln, getfacl
// and getfattr of its file before and after the run.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <iostream>
#include <map>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <tuple>
#include <unistd.h>

#include "harness.h"
#include "traced_runs.h"
#include "mounts.h"
#include "tools.h"
#include "tests/case_names.h"
#include "tests/program_texts.h"

namespace eolkit::test {
namespace {

// The people of a shared project directory; group 3000 is the project's group.
const Identity root = {0, 0, {}};
const Identity owner = {2001, 2001, {3000}};     // owns the files, a member of group 3000
const Identity colleague = {2002, 2002, {3000}}; // another member of group 3000
const Identity named = {2003, 2003, {}};         // named in the access ACL of some files
const Identity stranger = {2004, 2004, {3001}};  // in no group of the files

constexpr uid_t owner_uid = 2001;
constexpr gid_t project_gid = 3000;

const Identity probes[] = {colleague, named, stranger};

// An ACL that lets the named user read and shuts the file's group out, as setfacl --set takes it.
const char* const named_reader_acl = "user::rw-,user:2003:r--,group::---,mask::r--,other::---";
// A directory's default ACL that would give the stranger read and write on every new file.
const char* const stranger_default_acl = "user::rwx,user:2004:rw-,group::r-x,mask::rwx,other::---";
// Shuts the stranger out of a file whose mode lets every other user read it.
const char* const stranger_shut_out_acl = "user::rw-,user:2004:---,group::r--,mask::r--,other::r--";

RunOptions as(const Identity& user)
{
    RunOptions options;
    if (user.uid != 0)
        options.as = user;
    return options;
}

std::string text_of(Tool tool)
{
    return tool == Tool::eolplus ? "kept by its owner\nread by its group\n" : "kept by its owner\r\nread by its group\r\n";
}

// Whether a program of that name is on the PATH.
bool have_tool(const std::string& tool)
{
    const char* search = std::getenv("PATH");
    std::istringstream directories(search != nullptr ? search : "/usr/bin:/bin");
    for (std::string directory; std::getline(directories, directory, ':');)
        if (!directory.empty() && access((directory + "/" + tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

// What the file system keeps about a file beside its bytes: owner, group, mode bits and every
// extended attribute (the ACLs among them) by name, as root reads them.
struct Access {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    std::map<std::string, std::string> attributes;

    bool operator==(const Access& other) const
    {
        return std::tie(uid, gid, mode, attributes) == std::tie(other.uid, other.gid, other.mode, other.attributes);
    }
};

void PrintTo(const Access& access, std::ostream* out)
{
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(access.mode));
    *out << access.uid << ":" << access.gid << " " << mode << " {";
    const char* separator = "";
    for (const auto& [name, value] : access.attributes) {
        *out << separator << name << " (" << value.size() << " bytes)";
        separator = ", ";
    }
    *out << "}";
}

Access access_of(const std::string& file)
{
    Access access;
    struct stat status {};
    if (lstat(file.c_str(), &status) < 0)
        return access;
    access.uid = status.st_uid;
    access.gid = status.st_gid;
    access.mode = status.st_mode & 07777;
    char names[4096];
    ssize_t length = llistxattr(file.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        ssize_t size = lgetxattr(file.c_str(), names + at, value, sizeof value);
        access.attributes[names + at] = size < 0 ? "<" + std::string(std::strerror(errno)) + ">"
                                                 : std::string(value, static_cast<std::size_t>(size));
    }
    return access;
}

// ls -ln, getfacl and getfattr of a file, as a user looks at it.
std::string shown(const std::string& directory, const std::string& name)
{
    std::string out;
    shell("sh -c 'cd \"$1\" && ls -ln -- \"$2\" | cut -d\" \" -f1-4; getfacl -c -- \"$2\";"
              " getfattr -d -m - -e hex -- \"$2\" | grep -v \"^# file\"' sh " + directory + " '" + name + "'",
          &out);
    return out;
}

void show(const std::string& row, const std::string& before, const std::string& after)
{
    std::cout << "[access] " << row << "\n--- before\n" << before << "--- after\n" << after << std::flush;
}

// Whether the user may open the file for reading, and for writing, asked of the kernel by a
// process that runs as the user.
struct Opens {
    bool read = false;
    bool write = false;
    bool operator==(const Opens& other) const { return read == other.read && write == other.write; }
};

Opens opens_as(const Identity& user, const std::string& file)
{
    pid_t child = fork();
    if (child == 0) {
        if (setgroups(user.groups.size(), user.groups.data()) < 0 || setresgid(user.gid, user.gid, user.gid) < 0
            || setresuid(user.uid, user.uid, user.uid) < 0)
            _exit(100);
        int result = 0;
        for (int flags : {O_RDONLY, O_WRONLY}) {
            int fd = open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                result |= flags == O_RDONLY ? 1 : 2;
                close(fd);
            }
        }
        _exit(result);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int result = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    if (result == 100)
        ADD_FAILURE() << "cannot become user " << user.uid;
    return {(result & 1) != 0, (result & 2) != 0};
}

// What each of the probing users may do with the file, e.g. "2002 --, 2003 r-, 2004 --".
std::string who_opens(const std::string& file)
{
    std::string text;
    for (const Identity& user : probes) {
        Opens opens = opens_as(user, file);
        text += (text.empty() ? "" : ", ") + std::to_string(user.uid) + " " + (opens.read ? "r" : "-")
            + (opens.write ? "w" : "-");
    }
    return text;
}

// Each case of the tables below runs with both conversions.
const auto both_conversions = ::testing::Values(Tool::eolplus, Tool::eolminus);

class AccessTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        if (running_under_runner())
            GTEST_SKIP() << "POSIX owners, modes, ACLs and attributes; a Windows program's new file takes the "
                            "directory's inherited access";
        if (!running_as_root())
            GTEST_SKIP() << "needs root, to make files of other users and run the programs as them";
        if (!have_tool("setpriv"))
            GTEST_SKIP() << "needs setpriv (util-linux) to run the programs as other users";
    }

    // Writes a file for the user and group; the mode comes last, since a change of owner
    // clears the set-user-ID and set-group-ID bits.
    void write_owned(const std::string& name, const std::string& bytes, uid_t uid, gid_t gid, mode_t mode) const
    {
        write(name, bytes, 0600);
        ASSERT_EQ(chown(path(name).c_str(), uid, gid), 0) << std::strerror(errno);
        ASSERT_EQ(chmod(path(name).c_str(), mode), 0) << std::strerror(errno);
    }

    void skip_without(const char* tool, const char* package)
    {
        if (!have_tool(tool))
            GTEST_SKIP() << "needs " << tool << " (Debian package " << package << ")";
    }

    ino_t inode(const std::string& name) const
    {
        struct stat status {};
        lstat(path(name).c_str(), &status);
        return status.st_ino;
    }

    // The expected output of a run over every file of the directory, in the order in which
    // the program meets them: each converted, or reported as not opened when it is skipped.
    std::string expected_output(const std::string& skipped, std::size_t size) const
    {
        std::string expected;
        int count = 0;
        for (const std::string& name : names_in_directory_order()) {
            expected += name == skipped ? open_failure(name) : converted(name, size);
            ++count;
        }
        return crlf(expected + summary(count));
    }
};

// --- Owner, group and mode bits ------------------------------------------------------------------

struct OwnershipCase {
    const char* description;
    Identity runner;
    uid_t uid; // the file's owner, group and mode
    gid_t gid;
    mode_t mode;
    // Converted with the same owner, group and mode; otherwise reported as a file that cannot
    // be opened and left as it is, because the copy could not be given them all.
    bool converted;
};

const OwnershipCase ownership_cases[] = {
    {"OwnFileInPrimaryGroup", {owner_uid, project_gid, {}}, owner_uid, project_gid, 0640, true},
    {"OwnFileInSupplementaryGroup", owner, owner_uid, project_gid, 0640, true},
    // The copy could only have one of the user's groups: group 3000 would lose its read access.
    {"OwnFileInGroupTheUserIsNotIn", {owner_uid, owner_uid, {3001}}, owner_uid, project_gid, 0640, false},
    // The copy would be the colleague's: the owner would lose its file.
    {"OthersFileInSharedDirectory", colleague, owner_uid, project_gid, 0664, false},
    {"OthersFileInOwnPrimaryGroup", {2002, project_gid, {}}, owner_uid, project_gid, 0664, false},
    {"RootConvertsAnyonesFile", root, owner_uid, project_gid, 0640, true},
    {"RootConvertsFileOfUnknownIds", root, 4711, 4712, 0604, true},
    // Set-user-ID, set-group-ID and sticky: kept where the run may set them, never widened.
    {"RootKeepsSetUserId", root, owner_uid, project_gid, 04755, true},
    {"RootKeepsSetGroupId", root, owner_uid, project_gid, 02755, true},
    {"RootKeepsSetUserIdSetGroupIdSticky", root, owner_uid, project_gid, 07755, true},
    {"OwnerKeepsSetUserIdAndSetGroupId", owner, owner_uid, project_gid, 06755, true},
    {"OwnerInPrimaryGroupKeepsSetGroupId", {owner_uid, project_gid, {}}, owner_uid, project_gid, 02750, true},
    // Outside the file's group the copy could only be set-group-ID for a group of the user's.
    {"OwnerOutsideTheGroupOfSetGroupIdFile", {owner_uid, owner_uid, {}}, owner_uid, project_gid, 02755, false},
};

class OwnershipTest : public AccessTest, public ::testing::WithParamInterface<std::tuple<OwnershipCase, Tool>> {};

// Beside the file of the case a file of the runner's own, converted in any case: a skipped
// file is counted and the run goes on.
TEST_P(OwnershipTest, ConvertedWithTheSameOwnerGroupAndModeOrLeftAsItIs)
{
    const auto& [c, tool] = GetParam();
    const std::string input = text_of(tool);
    write_owned("shared.txt", input, c.uid, c.gid, c.mode);
    write_owned("mine.txt", input, c.runner.uid, c.runner.gid, 0644);
    const Access before = access_of(path("shared.txt"));
    const ino_t inode_before = inode("shared.txt");
    const std::string shown_before = shown(dir, "shared.txt");
    const std::string expected = expected_output(c.converted ? "" : "shared.txt", input.size());

    RunResult result = run(tool_name(tool), {"*.txt"}, as(c.runner));
    const std::string shown_after = shown(dir, "shared.txt");
    show(std::string(c.description) + " " + tool_name(tool), shown_before, shown_after);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("mine.txt"), converted_bytes(tool, input));
    EXPECT_EQ(read("shared.txt"), c.converted ? converted_bytes(tool, input) : input);
    EXPECT_EQ(access_of(path("shared.txt")), before) << "ls -ln and getfacl before and after are shown above";
    if (!c.converted) {
        EXPECT_EQ(inode("shared.txt"), inode_before) << "the file was replaced";
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"mine.txt", "shared.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnershipTest,
                         ::testing::Combine(::testing::ValuesIn(ownership_cases),
                                            both_conversions),
                         case_name);

// --- ACLs and extended attributes ----------------------------------------------------------------

// A file capability that lets a program open raw sockets (cap_net_raw+ep), as setcap writes it:
// revision 2, effective, permitted bit 13.
const char* const net_raw_capability = "0x0100000200200000000000000000000000000000";

struct AttributeCase {
    const char* description;
    Identity runner;
    const char* acl;         // the file's access ACL, or none
    bool user_attributes;    // attributes in the user namespace
    bool capability;         // a file capability
    const char* default_acl; // the default ACL of the directory, or none
    bool converted;          // otherwise reported as not opened and left as it is
};

const AttributeCase attribute_cases[] = {
    {"RootKeepsAclAndUserAttributes", root, named_reader_acl, true, false, nullptr, true},
    {"OwnerKeepsAclAndUserAttributes", owner, named_reader_acl, true, false, nullptr, true},
    {"RootKeepsFileCapability", root, nullptr, false, true, nullptr, true},
    // Only a privileged process may give a file a capability: the copy could not be the same.
    {"OwnerCannotGiveTheCopyTheFileCapability", owner, nullptr, true, true, nullptr, false},
    // The new file inherits the directory's default ACL; the converted file must not keep it.
    {"RootUnderDefaultAclFileWithoutAcl", root, nullptr, false, false, stranger_default_acl, true},
    {"RootUnderDefaultAclFileWithOwnAcl", root, named_reader_acl, false, false, stranger_default_acl, true},
    {"OwnerUnderDefaultAclFileWithoutAcl", owner, nullptr, false, false, stranger_default_acl, true},
    {"OwnerUnderDefaultAclFileWithOwnAcl", owner, named_reader_acl, true, false, stranger_default_acl, true},
};

class AttributeTest : public AccessTest, public ::testing::WithParamInterface<std::tuple<AttributeCase, Tool>> {};

// The file 2001:3000 has the case's ACL and attributes; after the run it has exactly these
// again, and each other user may open it as before: nobody gains or loses access.
TEST_P(AttributeTest, ConvertedFileHasTheSameAclsAndAttributesOrIsLeftAsItIs)
{
    const auto& [c, tool] = GetParam();
    if (c.acl != nullptr || c.default_acl != nullptr)
        skip_without("setfacl", "acl");
    if (c.user_attributes || c.capability)
        skip_without("setfattr", "attr");
    if (IsSkipped())
        return;
    const std::string input = text_of(tool);
    const std::string file = path("notes.txt");
    write_owned("notes.txt", input, owner_uid, project_gid, c.capability ? 0750 : 0640);
    if (c.acl != nullptr) {
        ASSERT_EQ(shell("setfacl --set '" + std::string(c.acl) + "' " + file), 0);
    }
    if (c.user_attributes) {
        ASSERT_EQ(shell("setfattr -n user.note -v 'kept across' " + file), 0);
        ASSERT_EQ(shell("setfattr -n user.empty " + file), 0);
        ASSERT_EQ(shell("setfattr -n user.bytes -v 0x000aff0d " + file), 0);
    }
    if (c.capability) {
        ASSERT_EQ(shell("setfattr -n security.capability -v " + std::string(net_raw_capability) + " " + file), 0);
    }
    // Set on the directory after the file is made, so that the file does not inherit it.
    if (c.default_acl != nullptr) {
        ASSERT_EQ(shell("setfacl -d --set '" + std::string(c.default_acl) + "' " + dir), 0);
    }
    const Access before = access_of(file);
    ASSERT_EQ(before.attributes.count("system.posix_acl_access"), c.acl != nullptr ? 1u : 0u);
    const std::string opens_before = who_opens(file);
    const ino_t inode_before = inode("notes.txt");
    const std::string shown_before = shown(dir, "notes.txt") + "(" + opens_before + ")\n";

    RunResult result = run(tool_name(tool), {"notes.txt"}, as(c.runner));
    const std::string opens_after = who_opens(file);
    const std::string shown_after = shown(dir, "notes.txt") + "(" + opens_after + ")\n";
    show(std::string(c.description) + " " + tool_name(tool), shown_before, shown_after);
    EXPECT_EQ(result.out, expected_output(c.converted ? "" : "notes.txt", input.size()));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("notes.txt"), c.converted ? converted_bytes(tool, input) : input);
    EXPECT_EQ(access_of(file), before) << "ls -ln, getfacl and getfattr before and after are shown above";
    EXPECT_EQ(opens_after, opens_before) << "who may read (r) and write (w) the file";
    if (!c.converted) {
        EXPECT_EQ(inode("notes.txt"), inode_before) << "the file was replaced";
    }
    EXPECT_EQ(names(), std::vector<std::string>{"notes.txt"});
}

INSTANTIATE_TEST_SUITE_P(Cases, AttributeTest,
                         ::testing::Combine(::testing::ValuesIn(attribute_cases),
                                            both_conversions),
                         case_name);

// --- File systems without extended attributes ----------------------------------------------------

struct NoAttributesCase {
    const char* description;
    const char* kind;    // ramfs, or vfat from an image on a loop device
    const char* options; // the mount's options
    Identity runner;
    bool give_to_owner;  // the file is made 2001:3000 0640 (ramfs); on vfat the mount decides
};

const NoAttributesCase no_attributes_cases[] = {
    {"RamfsRoot", "ramfs", "mode=0777", root, true},
    {"RamfsOwner", "ramfs", "mode=0777", owner, true},
    {"VfatRoot", "vfat", "dmask=0000,fmask=0022", root, false},
    {"VfatMountedForTheOwner", "vfat", "uid=2001,gid=3000,dmask=0022,fmask=0137", owner, false},
};

class NoAttributesTest : public AccessTest,
                         public ::testing::WithParamInterface<std::tuple<NoAttributesCase, Tool>> {
protected:
    void TearDown() override
    {
        if (mounted_) {
            EXPECT_EQ(umount2(path("fs").c_str(), 0), 0) << std::strerror(errno);
        }
        mounted_ = false;
        AccessTest::TearDown();
    }

    // Mounts the file system on fs/; false (with the reason) where that is refused.
    bool mount_file_system(const NoAttributesCase& c, std::string* reason)
    {
        if (mkdir(path("fs").c_str(), 0777) < 0) {
            *reason = std::strerror(errno);
            return false;
        }
        std::string out;
        if (std::string(c.kind) == "ramfs") {
            if (mount("ramfs", path("fs").c_str(), "ramfs", MS_NOSUID | MS_NODEV, c.options) < 0) {
                *reason = "mounting a ramfs is refused here: " + std::string(std::strerror(errno));
                return false;
            }
        } else {
            if (shell("mkfs.vfat -C " + path("fat.img") + " 2048", &out) != 0) {
                *reason = "mkfs.vfat (dosfstools): " + first_line(out);
                return false;
            }
            // The loop device is released with the unmount.
            if (shell("mount -t vfat -o loop," + std::string(c.options) + " " + path("fat.img") + " " + path("fs"), &out)
                != 0) {
                *reason = "mounting a FAT image is refused here: " + first_line(out);
                return false;
            }
        }
        mounted_ = true;
        return true;
    }

    bool mounted_ = false;
};

// A file without extended attributes, on a file system that has none, is converted as
// anywhere else: the missing attributes are no attribute that fails to come across.
TEST_P(NoAttributesTest, FileIsConvertedAsAnywhere)
{
    const auto& [c, tool] = GetParam();
    std::string reason;
    if (!mount_file_system(c, &reason))
        GTEST_SKIP() << reason;
    const std::string input = text_of(tool);
    const std::string file = path("fs/plain.txt");
    if (c.give_to_owner)
        write_owned("fs/plain.txt", input, owner_uid, project_gid, 0640);
    else
        write("fs/plain.txt", input, 0640);
    errno = 0;
    ASSERT_LE(llistxattr(file.c_str(), nullptr, 0), 0) << "the file system keeps extended attributes";
    const Access before = access_of(file);
    const std::string shown_before = shown(path("fs"), "plain.txt");

    RunResult result = run_program(path("fs"), tool_name(tool), {"*.txt"}, as(c.runner));
    const std::string shown_after = shown(path("fs"), "plain.txt");
    show(std::string(c.description) + " " + tool_name(tool), shown_before, shown_after);
    EXPECT_EQ(result.out, crlf(converted("plain.txt", input.size()) + summary(1)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("fs/plain.txt"), converted_bytes(tool, input));
    EXPECT_EQ(access_of(file), before) << "ls -ln, getfacl and getfattr before and after are shown above";
    EXPECT_EQ(names("fs"), std::vector<std::string>{"plain.txt"});
}

INSTANTIATE_TEST_SUITE_P(Cases, NoAttributesTest,
                         ::testing::Combine(::testing::ValuesIn(no_attributes_cases),
                                            both_conversions),
                         case_name);

// --- Never wider at any moment -------------------------------------------------------------------

struct MomentCase {
    const char* description;
    Identity runner;
    mode_t mode;             // of the file 2001:3000
    const char* acl;         // the file's access ACL, or none
    const char* default_acl; // the directory's, or none
};

const MomentCase moment_cases[] = {
    {"RootPrivateFile", root, 0600, nullptr, nullptr},
    {"RootAclShutsOutTheGroup", root, 0640, named_reader_acl, nullptr},
    {"RootDefaultAclGrantsAStranger", root, 0640, nullptr, stranger_default_acl},
    {"OwnerDefaultAclGrantsAStranger", owner, 0640, nullptr, stranger_default_acl},
    {"OwnerAclUnderDefaultAcl", owner, 0640, named_reader_acl, stranger_default_acl},
    // The others may read, the group may not: a copy in another group must not let its
    // members in as others.
    {"RootOthersMayReadTheGroupMayNot", root, 0604, nullptr, nullptr},
    {"OwnerOthersMayReadTheGroupMayNot", owner, 0604, nullptr, nullptr},
    // Everyone may read, no one but the owner write.
    {"RootEveryoneMayRead", root, 0644, nullptr, nullptr},
    {"OwnerEveryoneMayReadUnderDefaultAcl", owner, 0644, nullptr, stranger_default_acl},
    // The mode lets everyone read, the ACL shuts one user out.
    {"RootAclShutsOutAUserTheModeLetsIn", root, 0644, stranger_shut_out_acl, nullptr},
    {"OwnerAclShutsOutAUserTheModeLetsIn", owner, 0644, stranger_shut_out_acl, nullptr},
};

class MomentTest : public AccessTest, public ::testing::WithParamInterface<std::tuple<MomentCase, Tool>> {};

// The run is stopped before every system call it makes; each time, every user who could not
// read (write) the input tries to open each temporary file for reading (writing). None may
// succeed at any of these moments.
TEST_P(MomentTest, TemporaryFileIsNeverOpenToSomeoneTheInputIsNot)
{
    const auto& [c, tool] = GetParam();
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    if (c.acl != nullptr || c.default_acl != nullptr)
        skip_without("setfacl", "acl");
    if (IsSkipped())
        return;
    // Three blocks of 512 bytes and more: the copy is written in several steps.
    std::string input;
    while (input.size() < 1600)
        input += text_of(tool);
    const std::string file = path("private.txt");
    write_owned("private.txt", input, owner_uid, project_gid, c.mode);
    if (c.acl != nullptr) {
        ASSERT_EQ(shell("setfacl --set '" + std::string(c.acl) + "' " + file), 0);
    }
    if (c.default_acl != nullptr) {
        ASSERT_EQ(shell("setfacl -d --set '" + std::string(c.default_acl) + "' " + dir), 0);
    }
    std::map<uid_t, Opens> input_opens;
    bool someone_shut_out = false;
    for (const Identity& user : probes) {
        input_opens[user.uid] = opens_as(user, file);
        someone_shut_out = someone_shut_out || !input_opens[user.uid].read || !input_opens[user.uid].write;
    }
    ASSERT_TRUE(someone_shut_out) << "every user may read and write the input: the case shows nothing";

    int moments_with_copy = 0;
    std::vector<std::string> faults;
    // The opens tried at each system call make the run several times slower than a plain one.
    TracedRun traced = run_traced(
        dir, tool_name(tool), {"private.txt"},
        [&](int index, long number) {
            for (const std::string& name : names()) {
                if (!is_temporary_name(name))
                    continue;
                ++moments_with_copy;
                for (const Identity& user : probes) {
                    Opens allowed = input_opens[user.uid];
                    Opens got = opens_as(user, path(name));
                    if ((got.read && !allowed.read) || (got.write && !allowed.write))
                        faults.push_back("before system call " + std::to_string(index) + " (number "
                                         + std::to_string(number) + "): user " + std::to_string(user.uid)
                                         + (got.read && !allowed.read ? " reads " : " writes ") + name + "\n"
                                         + shown(dir, name));
                }
            }
            return AtEntry::go_on;
        },
        3 * run_bound, as(c.runner));
    std::cout << "[access] " << c.description << " " << tool_name(tool) << ": " << traced.entries
              << " system calls, a temporary file at " << moments_with_copy << " of them, " << faults.size()
              << " openings of it that the input would have refused" << std::endl;
    EXPECT_FALSE(traced.timed_out);
    EXPECT_EQ(traced.result.out, crlf(converted("private.txt", input.size()) + summary(1)));
    EXPECT_EQ(traced.result.status, 0);
    EXPECT_EQ(read("private.txt"), converted_bytes(tool, input));
    EXPECT_GT(moments_with_copy, 0) << "no moment with a temporary file was seen";
    for (std::size_t i = 0; i < faults.size() && i < 3; ++i)
        ADD_FAILURE() << faults[i];
    EXPECT_EQ(faults.size(), 0u) << "openings of a temporary file that the input would have refused";
}

INSTANTIATE_TEST_SUITE_P(Cases, MomentTest,
                         ::testing::Combine(::testing::ValuesIn(moment_cases),
                                            both_conversions),
                         case_name);

} // namespace
} // namespace eolkit::test
