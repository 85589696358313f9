// What a converted copy takes over from the file it replaces on POSIX: owner, group,
// permission bits and every extended attribute, POSIX ACLs and file capabilities among them.
// A file whose copy could not have them all is not converted, so a conversion never lets anyone
// do more, or less, with a file than before.
#include <attr/libattr.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "support/platform/platform.h"
#include "support/platform/posix/access.h"
#include "support/platform/posix/errno_code.h"
#include "support/platform/posix/open_files.h"

namespace eolkit {

namespace {

using posix::OpenFile;

constexpr const char* access_acl = "system.posix_acl_access";
constexpr const char* capability = "security.capability";

// The run's own identity, asked once.
struct Identity {
    bool known;
    uid_t user;
    gid_t group;
    int group_count;
    gid_t* groups;
};
Identity identity;

const Identity& own_identity()
{
    if (!identity.known) {
        identity.user = geteuid();
        identity.group = getegid();
        int count = getgroups(0, nullptr);
        identity.groups = count > 0 ? static_cast<gid_t*>(std::malloc(sizeof(gid_t) * static_cast<std::size_t>(count)))
                                    : nullptr;
        identity.group_count = identity.groups != nullptr ? getgroups(count, identity.groups) : 0;
        if (identity.group_count < 0)
            identity.group_count = 0;
        identity.known = true;
    }
    return identity;
}

bool belongs_to(const Identity& self, gid_t group)
{
    if (self.group == group)
        return true;
    for (int i = 0; i < self.group_count; ++i)
        if (self.groups[i] == group)
            return true;
    return false;
}

// What the attribute copy of one call of copy_access met on the file it copies
// from: attr_copy_fd hands its check no context of the caller's.
struct Seen {
    bool access_acl;
    bool capability;
};
Seen seen;

// Every attribute but those that the system's attribute configuration says are never copied
// (such as security.evm, which only the kernel may write). ACLs are copied too: they decide,
// with the mode, who may use the file.
int copy_all(const char* name, struct error_context* context)
{
    if (attr_copy_action(name, context) == ATTR_ACTION_SKIP)
        return 0;
    seen.access_acl = seen.access_acl || std::strcmp(name, access_acl) == 0;
    seen.capability = seen.capability || std::strcmp(name, capability) == 0;
    return 1;
}

int copy_capability_only(const char* name, struct error_context*)
{
    return std::strcmp(name, capability) == 0 ? 1 : 0;
}

int copy_attributes(int from, int to, int (*check)(const char*, struct error_context*))
{
    // The names serve the library's messages only, and it is given none to write.
    return attr_copy_fd("", from, "", to, check, nullptr);
}

// Most files have no extended attribute at all: one look tells, asked once a file, and the
// library looks again itself where there are some. A file whose list cannot be had counts as
// one with attributes, which the library's copy then judges.
bool has_attributes(OpenFile& file)
{
    if (!file.attributes_asked) {
        file.has_attributes = flistxattr(file.fd, nullptr, 0) != 0;
        file.attributes_asked = true;
    }
    return file.has_attributes;
}

// A copy created with the file's very bits still has them after its last write: no write
// changes the permission bits, the bits that a write or a change of owner clears are never among
// those a copy is created with, an ACL copied from the file gives the copy the file's own bits,
// and the removal of the one that the directory gave leaves the bits as they are.
bool mode_is_kept(const OpenFile& source, const OpenFile& copy)
{
    return (copy.opened.st_mode & 07777) == (source.opened.st_mode & 07777);
}

} // namespace

mode_t posix::copy_creation_mode(OpenFile* file)
{
    // An access ACL may shut out users that the mode lets in.
    if (has_attributes(*file))
        return 0600;
    // Without one, everyone but the owner may do with the file at least what both its group and
    // the others may, and the copy gives them no more until its owner and group are the file's:
    // those bits stand for whatever group the copy is created with, and for the users of a
    // directory's default ACL. The owner is the run's own user, or root.
    mode_t mode = file->opened.st_mode;
    mode_t shared = (mode >> 3) & mode & 07;
    return (mode & 0700) | 0600 | (shared << 3) | shared;
}

bool platform::access_can_be_kept(const OpenFile* file)
{
    // Only root may give a file away; anyone else keeps a file's owner and group only when they
    // are the owner and one of the group.
    const Identity& self = own_identity();
    return self.user == 0 || (file->opened.st_uid == self.user && belongs_to(self, file->opened.st_gid));
}

int platform::copy_access(OpenFile* source, OpenFile* copy)
{
    const struct stat& file = source->opened;
    if ((file.st_uid != copy->opened.st_uid || file.st_gid != copy->opened.st_gid)
        && fchown(copy->fd, file.st_uid, file.st_gid) < 0)
        return posix::fail_with_errno();
    seen = Seen{};
    if (has_attributes(*source) && copy_attributes(source->fd, copy->fd, copy_all) < 0)
        return posix::fail_with_errno();
    // A new file takes an access ACL from its directory's default ACL; the copy must allow no one
    // what the file did not.
    if (!seen.access_acl && copy->directory != nullptr && copy->directory->default_acl
        && fremovexattr(copy->fd, access_acl) < 0 && errno != ENODATA && errno != ENOTSUP)
        return posix::fail_with_errno();
    copy->capability_to_restore = seen.capability;
    return 0;
}

int platform::copy_file_mode(const OpenFile* source, OpenFile* copy)
{
    // After the owner, which clears the set-user-ID and set-group-ID bits, and after the last
    // write, which clears them for anyone but root and takes the file capabilities away.
    // A file system that keeps no modes (FAT through FUSE) gives every file the same one.
    mode_t mode = source->opened.st_mode & 07777;
    if (!mode_is_kept(*source, *copy) && fchmod(copy->fd, mode) < 0 && errno != ENOSYS && errno != EOPNOTSUPP)
        return posix::fail_with_errno();
    if (copy->capability_to_restore && copy_attributes(source->fd, copy->fd, copy_capability_only) < 0)
        return posix::fail_with_errno();
    return 0;
}

} // namespace eolkit
