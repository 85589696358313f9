/* The bytes that a conversion writes, made with the least work: 512-byte reads, the runs
 * between line-end bytes found by memchr and copied whole, 512-byte writes; and the flush
 * that puts a copy on the disk. Shared by the C loops of bench/. */
#ifndef CONVERTED_BLOCKS_H
#define CONVERTED_BLOCKS_H

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

/* LF to CR LF (an LF after a CR stays as it is), every CR dropped, or the bytes as they are. */
enum conversion { to_crlf, drop_cr, copy_only };

struct output_block {
    int fd;
    size_t used;
    long long written;     /* bytes written so far */
    long long written_out; /* of them, those whose write-out has been started */
    long long step;        /* start the write-out every step bytes; 0: never */
    char bytes[512];
};

static inline int write_block(struct output_block* out)
{
    if (write(out->fd, out->bytes, out->used) != (ssize_t)out->used)
        return -1;
    out->written += (long long)out->used;
    out->used = 0;
    if (out->step > 0 && out->written - out->written_out >= out->step) {
        if (sync_file_range(out->fd, out->written_out, out->written - out->written_out, SYNC_FILE_RANGE_WRITE) < 0)
            return -1;
        out->written_out = out->written;
    }
    return 0;
}

static inline int put_bytes(struct output_block* out, const char* bytes, size_t size)
{
    while (size > 0) {
        size_t room = sizeof out->bytes - out->used, run = size < room ? size : room;
        memcpy(out->bytes + out->used, bytes, run);
        out->used += run;
        bytes += run;
        size -= run;
        if (out->used == sizeof out->bytes && write_block(out) < 0)
            return -1;
    }
    return 0;
}

/* The counts that a conversion writes to its standard output when that is a file: the number
 * of bytes read at every 500, in decimal one after another, in 512-byte writes. The digits are
 * kept, and 500 added to them in place, as the programs do. */
struct counts {
    struct output_block out;
    long long next;  /* the count at which the next one is written */
    char digits[20]; /* that count, right-aligned over zeros */
    size_t first;    /* where its digits begin */
};

static inline void start_counts(struct counts* counts)
{
    counts->out = (struct output_block){1, 0, 0, 0, 0, {0}};
    counts->next = 500;
    memset(counts->digits, '0', sizeof counts->digits);
    counts->digits[sizeof counts->digits - 3] = '5';
    counts->first = sizeof counts->digits - 3;
}

/* Writes the counts up to read bytes; 0, or -1 when a write failed. */
static inline int write_counts(struct counts* counts, long long read)
{
    for (; counts->next <= read; counts->next += 500) {
        if (put_bytes(&counts->out, counts->digits + counts->first, sizeof counts->digits - counts->first) < 0)
            return -1;
        size_t place = sizeof counts->digits - 3;
        int added = 5;
        while (counts->digits[place] + added > '9') {
            counts->digits[place] = (char)(counts->digits[place] + added - 10);
            added = 1;
            --place;
        }
        counts->digits[place] = (char)(counts->digits[place] + added);
        if (place < counts->first)
            counts->first = place;
    }
    return 0;
}

/* Converts all of in into out; write_out_step as in struct output_block; with counts, writes them
 * too (started, and their last block written out by the caller). 0, or -1 when a read or a
 * write failed. */
static inline int convert_blocks(int in, int out, enum conversion conversion, long long write_out_step,
                                 struct counts* counts)
{
    static struct output_block block;
    char input[512];
    char previous = 0;
    long long read_so_far = 0;
    ssize_t count;
    block = (struct output_block){out, 0, 0, 0, write_out_step, {0}};
    while ((count = read(in, input, sizeof input)) > 0) {
        read_so_far += count;
        if (counts != NULL && write_counts(counts, read_so_far) < 0)
            return -1;
        const char* at = input;
        const char* end = input + count;
        while (at < end) {
            const char* found = conversion == copy_only ? NULL
                                                        : memchr(at, conversion == to_crlf ? '\n' : '\r', (size_t)(end - at));
            const char* run_end = found != NULL ? found : end;
            if (put_bytes(&block, at, (size_t)(run_end - at)) < 0)
                return -1;
            if (run_end > at)
                previous = run_end[-1];
            if (found == NULL)
                break;
            if (conversion == to_crlf) {
                if (put_bytes(&block, previous == '\r' ? "\n" : "\r\n", previous == '\r' ? 1 : 2) < 0)
                    return -1;
                previous = '\n';
            }
            at = found + 1;
        }
    }
    if (count < 0 || (block.used > 0 && write_block(&block) < 0))
        return -1;
    return 0;
}

/* The write-out and wait that a copy gets before its file is deleted: "range" (sync_file_range
 * with WAIT_BEFORE|WRITE|WAIT_AFTER, where the journal commits a delete only after the copy's
 * finished writes: journaled ext3/ext4, xfs), "fdatasync" (every other file system) or "none"
 * (no flush: the cost without durability). */
enum flush { flush_range, flush_fdatasync, flush_none };

/* The flush that NAME names; 0, or -1 for a name that is none of them. */
static inline int flush_named(const char* name, enum flush* flush)
{
    if (strcmp(name, "range") == 0)
        *flush = flush_range;
    else if (strcmp(name, "fdatasync") == 0)
        *flush = flush_fdatasync;
    else if (strcmp(name, "none") == 0)
        *flush = flush_none;
    else
        return -1;
    return 0;
}

static inline int flush_copy(int fd, enum flush flush)
{
    if (flush == flush_range)
        return sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    if (flush == flush_fdatasync)
        return fdatasync(fd);
    return 0;
}

#endif
