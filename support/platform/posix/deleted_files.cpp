#include "support/platform/posix/deleted_files.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace eolkit {

namespace {

constexpr int max_kept = 4096;
// Descriptors left for everything else a run opens: its directories, the file it reads, the
// copy it writes and the copy's hold, the kernel files it reads once.
constexpr rlim_t descriptors_left = 32;
// The share of the free space that kept files may hold: the copies need the rest.
constexpr long long share_of_free_space = 8;

struct KeptDeleted {
    int fd;
    posix::Directory* directory;
};
KeptDeleted kept[max_kept];
int kept_count = 0;
long long kept_bytes = 0;
// How many may be kept: learned at the first keep of a run (-1 before).
int most_kept = -1;
long long most_bytes = 0;

// As many descriptors as the system lets the process have, up to the table's size: the soft
// limit is raised to the hard one where that is lower.
int descriptors_to_keep()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) < 0)
        return 0;
    rlim_t wanted = static_cast<rlim_t>(max_kept) + descriptors_left;
    if (limit.rlim_cur < wanted && limit.rlim_cur != RLIM_INFINITY) {
        rlim_t raised = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? wanted : limit.rlim_max;
        if (raised > limit.rlim_cur) {
            struct rlimit higher = {raised, limit.rlim_max};
            if (setrlimit(RLIMIT_NOFILE, &higher) == 0)
                limit.rlim_cur = raised;
        }
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= descriptors_left)
        return 0;
    rlim_t usable = limit.rlim_cur == RLIM_INFINITY ? wanted : limit.rlim_cur - descriptors_left;
    return usable < static_cast<rlim_t>(max_kept) ? static_cast<int>(usable) : max_kept;
}

long long bytes_to_keep(const posix::Directory* directory)
{
    struct statvfs space;
    if (directory->fd < 0 || fstatvfs(directory->fd, &space) < 0)
        return 0;
    return static_cast<long long>(space.f_bavail) * static_cast<long long>(space.f_frsize) / share_of_free_space;
}

bool is_full()
{
    return kept_count > 0 && (kept_count >= most_kept || kept_bytes >= most_bytes);
}

void forget_kept()
{
    kept_count = 0;
    kept_bytes = 0;
    most_bytes = 0;
}

} // namespace

void posix::keep_deleted_file(Directory* directory, int fd, const struct stat& opened)
{
    if (most_kept < 0)
        most_kept = descriptors_to_keep();
    if (is_full())
        let_go_of_deleted_files();
    if (kept_count == 0)
        most_bytes = bytes_to_keep(directory);
    kept[kept_count++] = {fd, directory};
    kept_bytes += static_cast<long long>(opened.st_blocks) * 512;
    // Where no descriptor can be spared, the file is let go at once, after its syncs.
    if (most_kept == 0)
        let_go_of_deleted_files();
}

void posix::make_room_for_new_file()
{
    if (is_full())
        let_go_of_deleted_files();
}

bool posix::let_go_of_deleted_files()
{
    if (kept_count == 0)
        return false;
    int saved = errno;
    // First no entry names the files any more, then each file's inode says that it has no name:
    // a check after a power cut then takes its blocks for free, whoever got them next.
    for (int i = 0; i < kept_count; ++i) {
        Directory* directory = kept[i].directory;
        if (directory->changed && directory->fd >= 0 && fsync(directory->fd) == 0)
            directory->changed = false;
    }
    for (int i = 0; i < kept_count; ++i) {
        fsync(kept[i].fd);
        close(kept[i].fd);
    }
    forget_kept();
    errno = saved;
    return true;
}

void posix::close_deleted_files()
{
    for (int i = 0; i < kept_count; ++i)
        close(kept[i].fd);
    forget_kept();
}

} // namespace eolkit
