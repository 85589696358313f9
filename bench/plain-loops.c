/* The system calls that eolplus and dropcase make for each file, in the same order, in a plain
 * C loop without the programs around them: the floor that the durable replacement and the two
 * renames set on many small files. bench/run compares the programs with it.
 *
 *   plain-loops eolplus FLUSH SUFFIX   converts LF to CR LF in every plain file of the current
 *                                      directory whose name ends in SUFFIX, as eolplus does
 *   plain-loops dropcase SUFFIX        gives each such file its lower-case name, as dropcase
 *                                      does, through a temporary name
 *
 * FLUSH is the flush each converted copy gets before its input is deleted: "range"
 * (sync_file_range with WAIT_BEFORE|WRITE|WAIT_AFTER, for journaled ext3/ext4 and xfs),
 * "fdatasync" (every other file system, btrfs among them) or "none" (no flush: the cost
 * without durability).
 *
 * Each step below is one system call of the programs' sequence, so that the loop can be kept
 * in step with strace of the programs. Any failure ends the loop with status 1. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "converted-blocks.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1
#endif

static int directory;     /* the pattern's directory, held for the whole run */
static unsigned temp_number; /* the last number tried for TMPn.$$$; names are not reused */

static void fail(const char* step, const char* name)
{
    fprintf(stderr, "plain-loops: %s %s: %s\n", step, name, strerror(errno));
    exit(1);
}

static int matches(const char* name, const char* suffix)
{
    size_t length = strlen(name), tail = strlen(suffix);
    return name[0] != '.' && length >= tail && strcasecmp(name + length - tail, suffix) == 0;
}

/* The listing: two passes over the directory's entries; the first counts the names that match,
 * the second takes those of plain files, as readdir's type of each entry tells them. */
static int list_pass(const char* suffix, char** names, int slots)
{
    char buffer[32768];
    int found = 0;
    long got;
    if (names != NULL && lseek(directory, 0, SEEK_SET) < 0)
        fail("lseek", ".");
    while ((got = syscall(SYS_getdents64, directory, buffer, sizeof buffer)) > 0) {
        long at = 0;
        while (at < got) {
            struct dirent64* entry = (struct dirent64*)(buffer + at);
            at += entry->d_reclen;
            if (!matches(entry->d_name, suffix) || (names != NULL && entry->d_type != DT_REG))
                continue;
            if (names != NULL && found < slots)
                names[found] = strdup(entry->d_name);
            ++found;
        }
    }
    if (got < 0)
        fail("getdents64", ".");
    return names != NULL && found > slots ? slots : found;
}

static void print_line(const char* text)
{
    if (write(1, text, strlen(text)) < 0)
        fail("write", "standard output");
}

/* The next temporary name; a conversion's exclusive create refuses a taken one. */
static void next_temp_name(char* temp, size_t size)
{
    temp_number = temp_number % 65535 + 1;
    snprintf(temp, size, "TMP%u.$$$", temp_number);
}

/* A free temporary name, by fstatat, as DROPCASE finds one. */
static void next_free_temp_name(char* temp, size_t size)
{
    struct stat status;
    for (;;) {
        next_temp_name(temp, size);
        if (fstatat(directory, temp, &status, AT_SYMLINK_NOFOLLOW) < 0 && errno == ENOENT)
            return;
    }
}

/* The copy's output block: written out whenever it is full. */
static char output[512];
static size_t output_used;

static void put(int out, char byte)
{
    output[output_used++] = byte;
    if (output_used == sizeof output) {
        if (write(out, output, output_used) != (ssize_t)output_used)
            fail("write", "copy");
        output_used = 0;
    }
}

/* The copy through the filter, 512-byte blocks in and out: an LF gets a CR before it unless
 * one is there already. The count of bytes read. */
static long long copy_to_dos(int in, int out)
{
    char block[512];
    char previous = 0;
    long long total = 0;
    ssize_t count;
    while ((count = read(in, block, sizeof block)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            if (block[i] == '\n' && previous != '\r')
                put(out, '\r');
            put(out, block[i]);
            previous = block[i];
        }
        total += count;
    }
    if (count < 0)
        fail("read", "input");
    if (output_used > 0 && write(out, output, output_used) != (ssize_t)output_used)
        fail("write", "copy");
    output_used = 0;
    return total;
}

static void convert_one(const char* name, enum flush flush)
{
    char temp[16], line[320];
    struct stat in_status, out_status, name_status, temp_status;

    int in = openat(directory, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0 || fstat(in, &in_status) < 0 || flock(in, LOCK_SH | LOCK_NB) < 0)
        fail("open", name);
    next_temp_name(temp, sizeof temp);
    int out = openat(directory, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0 || fstat(out, &out_status) < 0 || flock(out, LOCK_EX | LOCK_NB) < 0)
        fail("create", temp);
    /* the identity check: the name still leads to the file that was created */
    if (fstatat(directory, temp, &temp_status, AT_SYMLINK_NOFOLLOW) < 0 || temp_status.st_ino != out_status.st_ino)
        fail("identity of", temp);
    /* the extended attributes to copy: none here */
    if (flistxattr(in, NULL, 0) < 0)
        fail("flistxattr", name);
    long long count = copy_to_dos(in, out);
    if (fchmod(out, in_status.st_mode & 07777) < 0)
        fail("fchmod", temp);
    if (flush_copy(out, flush) < 0)
        fail("flush", temp);
    /* the copy held, with its lock, until it has the file's name */
    int held = fcntl(out, F_DUPFD_CLOEXEC, 0);
    if (held < 0 || close(out) < 0)
        fail("close", temp);
    /* still the file that was read, under its name, and unchanged since it was opened; the
     * file read is closed right before its unlink */
    if (fstatat(directory, name, &name_status, AT_SYMLINK_NOFOLLOW) < 0)
        fail("check", name);
    close(in);
    if (unlinkat(directory, name, 0) < 0)
        fail("unlinkat", name);
    if (syscall(SYS_renameat2, directory, temp, directory, name, RENAME_NOREPLACE) < 0)
        fail("renameat2", temp);
    close(held);
    snprintf(line, sizeof line, "\r\n %s  \tPrzeczytano znakow : %lld  O'K", name, count);
    print_line(line);
}

static void lower_one(const char* name)
{
    char temp[16], lower[256], line[600];
    struct stat status;
    size_t i;
    for (i = 0; name[i] != '\0' && i + 1 < sizeof lower; ++i)
        lower[i] = name[i] >= 'A' && name[i] <= 'Z' ? (char)(name[i] - 'A' + 'a') : name[i];
    lower[i] = '\0';
    next_free_temp_name(temp, sizeof temp);
    /* the hold through the two renames: the file opened, known and share-locked */
    int held = openat(directory, name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (held < 0 || fstat(held, &status) < 0 || flock(held, LOCK_SH | LOCK_NB) < 0)
        fail("hold", name);
    if (syscall(SYS_renameat2, directory, name, directory, temp, RENAME_NOREPLACE) < 0)
        fail("renameat2", name);
    if (syscall(SYS_renameat2, directory, temp, directory, lower, RENAME_NOREPLACE) < 0)
        fail("renameat2", temp);
    close(held);
    snprintf(line, sizeof line, "\r\n %s -> %s   O'K", name, lower);
    print_line(line);
}

int main(int argc, char** argv)
{
    int converting = argc == 4 && strcmp(argv[1], "eolplus") == 0;
    if (!converting && !(argc == 3 && strcmp(argv[1], "dropcase") == 0)) {
        fputs("usage: plain-loops eolplus range|fdatasync|none SUFFIX\n"
              "       plain-loops dropcase SUFFIX\n",
              stderr);
        return 2;
    }
    const char* suffix = argv[argc - 1];
    enum flush flush = flush_none;
    if (converting && flush_named(argv[2], &flush) < 0)
        return 2;

    directory = open(".", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY);
    if (directory < 0)
        fail("open", ".");
    int count = list_pass(suffix, NULL, 0);
    char** names = calloc((size_t)count + 1, sizeof *names);
    if (names == NULL)
        fail("calloc", "names");
    count = list_pass(suffix, names, count);
    for (int i = 0; i < count; ++i) {
        if (converting)
            convert_one(names[i], flush);
        else
            lower_one(names[i]);
    }
    /* once at the end of the run: the directory's changes, and the device's cache */
    if (count > 0 && fsync(directory) < 0)
        fail("fsync", ".");
    char summary[96];
    snprintf(summary, sizeof summary, "\r\n\r\nKonwersja zakonczona, plikow przekonwertowanych: %d\r\n\r\n", count);
    print_line(summary);
    return 0;
}
