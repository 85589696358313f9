/* The steps that every safe in-place conversion of a file makes, and nothing else: open the
 * file, read it in 512-byte blocks, create the copy under a new name that no entry has, write
 * the converted bytes in 512-byte blocks, put the copy on the disk once (write-out and wait),
 * close both, delete the file and rename the copy into its place. Once a run: the listing and
 * the directory's sync at its end. No locks, no checks, no counter, no output: the floor that
 * bench/run sets the conversions of many small files against.
 *
 *   essential-steps plus|minus FLUSH SUFFIX   converts every plain file of the current directory
 *                                             whose name ends in SUFFIX: LF to CR LF (plus) or
 *                                             without its CR bytes (minus)
 *   essential-steps renames SUFFIX            gives each such file its lower-case name through
 *                                             a temporary one: two renames a name
 *
 * FLUSH is the write-out and wait (converted-blocks.h): "range", "fdatasync" or "none". Any
 * failure ends the loop with status 1. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "converted-blocks.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1
#endif

static int directory;
static unsigned temp_number;

static void fail(const char* step, const char* name)
{
    fprintf(stderr, "essential-steps: %s %s: %s\n", step, name, strerror(errno));
    exit(1);
}

/* The names of the current directory that end in SUFFIX, from its entries' types: no call a
 * name. */
static char** list_names(const char* suffix, int* count)
{
    DIR* listing = fdopendir(dup(directory));
    char** names = NULL;
    int slots = 0;
    struct dirent* entry;
    size_t tail = strlen(suffix);
    if (listing == NULL)
        fail("fdopendir", ".");
    *count = 0;
    while ((entry = readdir(listing)) != NULL) {
        size_t length = strlen(entry->d_name);
        if (entry->d_type != DT_REG || length < tail || strcasecmp(entry->d_name + length - tail, suffix) != 0)
            continue;
        if (*count == slots) {
            slots = slots * 2 + 64;
            names = realloc(names, (size_t)slots * sizeof *names);
            if (names == NULL)
                fail("realloc", "names");
        }
        names[(*count)++] = strdup(entry->d_name);
    }
    closedir(listing);
    return names;
}

static void next_temp_name(char* temp, size_t size)
{
    temp_number = temp_number % 65535 + 1;
    snprintf(temp, size, "TMP%u.$$$", temp_number);
}

static void convert_one(const char* name, enum conversion conversion, enum flush flush)
{
    char temp[16];
    int in = openat(directory, name, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail("open", name);
    int out;
    do {
        next_temp_name(temp, sizeof temp);
        out = openat(directory, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } while (out < 0 && errno == EEXIST);
    if (out < 0)
        fail("create", temp);
    if (convert_blocks(in, out, conversion, 0, NULL) < 0)
        fail("copy", name);
    if (flush_copy(out, flush) < 0)
        fail("flush", temp);
    if (close(in) < 0 || close(out) < 0)
        fail("close", name);
    if (unlinkat(directory, name, 0) < 0)
        fail("unlinkat", name);
    if (syscall(SYS_renameat2, directory, temp, directory, name, RENAME_NOREPLACE) < 0)
        fail("renameat2", temp);
}

static void lower_one(const char* name)
{
    char temp[16], lower[256];
    size_t i;
    for (i = 0; name[i] != '\0' && i + 1 < sizeof lower; ++i)
        lower[i] = name[i] >= 'A' && name[i] <= 'Z' ? (char)(name[i] - 'A' + 'a') : name[i];
    lower[i] = '\0';
    /* the temporary name that no entry has: the one test of a name that the renames need */
    for (;;) {
        struct stat status;
        next_temp_name(temp, sizeof temp);
        if (fstatat(directory, temp, &status, AT_SYMLINK_NOFOLLOW) < 0 && errno == ENOENT)
            break;
    }
    if (syscall(SYS_renameat2, directory, name, directory, temp, RENAME_NOREPLACE) < 0)
        fail("renameat2", name);
    if (syscall(SYS_renameat2, directory, temp, directory, lower, RENAME_NOREPLACE) < 0)
        fail("renameat2", temp);
}

int main(int argc, char** argv)
{
    int converting = argc == 4 && (strcmp(argv[1], "plus") == 0 || strcmp(argv[1], "minus") == 0);
    if (!converting && !(argc == 3 && strcmp(argv[1], "renames") == 0)) {
        fputs("usage: essential-steps plus|minus range|fdatasync|none SUFFIX\n"
              "       essential-steps renames SUFFIX\n",
              stderr);
        return 2;
    }
    enum conversion conversion = converting && strcmp(argv[1], "minus") == 0 ? drop_cr : to_crlf;
    enum flush flush = flush_none;
    if (converting && flush_named(argv[2], &flush) < 0)
        return 2;

    directory = open(".", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (directory < 0)
        fail("open", ".");
    int count;
    char** names = list_names(argv[argc - 1], &count);
    for (int i = 0; i < count; ++i) {
        if (converting)
            convert_one(names[i], conversion, flush);
        else
            lower_one(names[i]);
    }
    if (count > 0 && fsync(directory) < 0)
        fail("fsync", ".");
    return 0;
}
