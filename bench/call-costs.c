/* What each system call that a conversion makes beyond the essential steps costs a small file,
 * in its place among the others: every file of the current directory goes through one of the
 * variants below, the variants taking turns file by file, so that a drift of the machine's load
 * falls on all of them alike. The variants are the essential steps alone, the conversion's
 * whole sequence, that sequence without each of its extra calls in turn, and with each of the
 * calls that it made before and makes no longer. A call's cost is the difference of the medians.
 *
 *   call-costs FILES SIZE    makes FILES files of SIZE bytes in the current directory, runs
 *                            them through the variants and prints a Markdown table
 *
 * The copy takes the file's bytes as they are: what a conversion does to them costs alike in
 * every variant. Any failure ends the run with status 1. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1
#endif

/* The extra calls of the sequence, each one a step of its own. */
enum step {
    input_fstat,    /* the file opened is a regular file, and what it was when opened */
    input_lock,     /* no other process writing it */
    copy_fstat,     /* the copy's identity */
    copy_lock,      /* the copy locked against the other runs */
    copy_name_look, /* the copy still under its name after the lock */
    xattr_list,     /* whether the file has extended attributes to take over */
    delete_look,    /* the file still the one read, unchanged, right before its unlink */
    copy_held,      /* the copy held with its lock by a duplicate until after its rename */
    current_steps,
    /* the calls made before and no longer */
    held_over_delete = current_steps, /* the file read closed after the rename, not before the unlink */
    listing_looks, /* the listing's look at the name in each of its passes (now its type from readdir) */
    mode_after, /* the copy created private, its permission bits set after its last write (now
                 * created with them, where they let no one in: 0644 here) */
    all_steps
};

static const char* const step_names[all_steps] = {
    "`newfstatat` (fd) of the file read",
    "`flock` shared on the file read",
    "`newfstatat` (fd) of the copy",
    "`flock` exclusive on the copy",
    "`newfstatat` (name) of the copy after its lock",
    "`flistxattr`",
    "`newfstatat` (name) before the unlink",
    "`fcntl` (a duplicate) of the copy, closed after the rename: the copy held",
    "the file read held open across its delete (closed after the rename)",
    "the listing's `newfstatat` (name) in each of its two passes",
    "the copy created 0600 and given its bits by `fchmod` after its last write",
};

static void fail(const char* step, const char* name)
{
    fprintf(stderr, "call-costs: %s %s: %s\n", step, name, strerror(errno));
    exit(1);
}

static double now_us(void)
{
    struct timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return (double)time.tv_sec * 1e6 + (double)time.tv_nsec / 1e3;
}

static int by_value(const void* one, const void* other)
{
    double a = *(const double*)one, b = *(const double*)other;
    return a < b ? -1 : a > b;
}

#define HAS(step) ((steps & (1u << (step))) != 0)

/* One file through the steps that the mask names; the microseconds it took. */
static double convert_one(const char* name, const char* temp, unsigned steps)
{
    char block[512];
    struct stat status;
    double start = now_us();
    if (HAS(listing_looks)
        && (fstatat(AT_FDCWD, name, &status, AT_SYMLINK_NOFOLLOW) < 0
            || fstatat(AT_FDCWD, name, &status, AT_SYMLINK_NOFOLLOW) < 0))
        fail("fstatat", name);
    int in = openat(AT_FDCWD, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0 || (HAS(input_fstat) && fstat(in, &status) < 0) || (HAS(input_lock) && flock(in, LOCK_SH | LOCK_NB) < 0))
        fail("open", name);
    int out = openat(AT_FDCWD, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, HAS(mode_after) ? 0600 : 0644);
    if (out < 0 || (HAS(copy_fstat) && fstat(out, &status) < 0) || (HAS(copy_lock) && flock(out, LOCK_EX | LOCK_NB) < 0)
        || (HAS(copy_name_look) && fstatat(AT_FDCWD, temp, &status, AT_SYMLINK_NOFOLLOW) < 0))
        fail("create", temp);
    if (HAS(xattr_list) && flistxattr(in, NULL, 0) < 0)
        fail("flistxattr", name);
    ssize_t count;
    while ((count = read(in, block, sizeof block)) > 0)
        if (write(out, block, (size_t)count) != count)
            fail("write", temp);
    if (count < 0)
        fail("read", name);
    if (HAS(mode_after) && fchmod(out, 0644) < 0)
        fail("fchmod", temp);
    if (sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) < 0)
        fail("sync_file_range", temp);
    int duplicate = -1;
    if (HAS(copy_held) && (duplicate = fcntl(out, F_DUPFD_CLOEXEC, 0)) < 0)
        fail("fcntl", temp);
    if (close(out) < 0)
        fail("close", temp);
    if (HAS(delete_look) && fstatat(AT_FDCWD, name, &status, AT_SYMLINK_NOFOLLOW) < 0)
        fail("fstatat", name);
    if (!HAS(held_over_delete))
        close(in);
    if (unlinkat(AT_FDCWD, name, 0) < 0)
        fail("unlinkat", name);
    if (syscall(SYS_renameat2, AT_FDCWD, temp, AT_FDCWD, name, RENAME_NOREPLACE) < 0)
        fail("renameat2", temp);
    if (HAS(held_over_delete))
        close(in);
    if (duplicate >= 0)
        close(duplicate);
    return now_us() - start;
}

int main(int argc, char** argv)
{
    if (argc != 3 || atoi(argv[1]) <= 0 || atoi(argv[2]) < 0) {
        fputs("usage: call-costs FILES SIZE\n", stderr);
        return 2;
    }
    int files = atoi(argv[1]);
    size_t size = (size_t)atoi(argv[2]);
    char* bytes = malloc(size + 1);
    if (bytes == NULL)
        fail("malloc", "bytes");
    for (size_t i = 0; i < size; ++i)
        bytes[i] = i % 68 == 67 ? '\n' : (char)('a' + i % 26);
    char name[32], temp[32];
    for (int i = 0; i < files; ++i) {
        snprintf(name, sizeof name, "f%07d.txt", i);
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, bytes, size) != (ssize_t)size || close(fd) < 0)
            fail("create", name);
    }
    sync();

    /* 0: the essential steps; 1: the whole sequence; 2 + k: without step k, or with it for a
     * step made no longer */
    enum { variants = 2 + all_steps };
    const unsigned current = (1u << current_steps) - 1;
    unsigned masks[variants];
    masks[0] = 0;
    masks[1] = current;
    for (int k = 0; k < all_steps; ++k)
        masks[2 + k] = k < current_steps ? current & ~(1u << k) : current | 1u << k;
    double* times[variants];
    int taken[variants] = {0};
    for (int v = 0; v < variants; ++v)
        if ((times[v] = malloc(sizeof(double) * (size_t)files)) == NULL)
            fail("malloc", "times");
    for (int i = 0; i < files; ++i) {
        /* each round of the variants in another order */
        int v = (i + i / variants * 5) % variants;
        snprintf(name, sizeof name, "f%07d.txt", i);
        snprintf(temp, sizeof temp, "TMP%d.$$$", i);
        times[v][taken[v]++] = convert_one(name, temp, masks[v]);
    }
    double median[variants];
    for (int v = 0; v < variants; ++v) {
        qsort(times[v], (size_t)taken[v], sizeof(double), by_value);
        median[v] = taken[v] > 0 ? times[v][taken[v] / 2] : 0;
    }
    printf("%d files of %zu bytes, %d a variant; medians a file\n\n", files, size, taken[0]);
    printf("| steps | a file | |\n|---|---|---|\n");
    printf("| the essential steps alone | %.1f us | |\n", median[0]);
    printf("| the conversion's sequence | %.1f us | %+.1f us over the essential steps |\n", median[1], median[1] - median[0]);
    for (int k = 0; k < all_steps; ++k) {
        const char* how = k < current_steps ? "without" : "with, as before,";
        printf("| %s %s | %.1f us | costs %+.1f us |\n", how, step_names[k], median[2 + k],
               k < current_steps ? median[1] - median[2 + k] : median[2 + k] - median[1]);
    }
    return 0;
}
