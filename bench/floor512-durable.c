/* The floor of a durable conversion of one big file, as floor512.c is that of a copy: read
 * IN in 512-byte blocks, write the bytes that the conversion writes to OUT, a new file, in
 * 512-byte blocks, and put them and OUT's name on the disk. Like the conversions, it starts
 * the write-out every 4 MiB while it writes, so that the flush at the end waits for the tail
 * only. bench/run sets the conversions of big files against it.
 *
 *   floor512-durable plus|minus|copy FLUSH IN OUT [in-place] [counts]
 *
 * FLUSH is the write-out and wait (converted-blocks.h): "range", "fdatasync" or "none" (no
 * flush and no directory sync either). OUT lies in the current directory, which is synced at
 * the end. "in-place" then also replaces IN by OUT, as a conversion does once its copy is on
 * the disk: IN is deleted (which frees its blocks and pages, no small part of a big file's
 * time) and OUT takes its name, before the directory's sync. "counts" also writes to the
 * standard output the counts that a conversion writes there when it is a file (20 MB for
 * 1 GB, in 512-byte writes). With both it does all that a conversion of one file must. */
#include "converted-blocks.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    int in_place = 0, counted = 0;
    for (int i = 5; i < argc; ++i) {
        if (strcmp(argv[i], "in-place") == 0)
            in_place = 1;
        else if (strcmp(argv[i], "counts") == 0)
            counted = 1;
        else
            return 2;
    }
    if (argc < 5)
        return 2;
    enum conversion conversion = strcmp(argv[1], "plus") == 0    ? to_crlf
                                 : strcmp(argv[1], "minus") == 0 ? drop_cr
                                                                 : copy_only;
    enum flush flush;
    if (flush_named(argv[2], &flush) < 0)
        return 2;
    int durable = flush != flush_none;
    int in = open(argv[3], O_RDONLY | O_CLOEXEC);
    int out = open(argv[4], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (in < 0 || out < 0 || directory < 0) {
        perror("floor512-durable: open");
        return 1;
    }
    static struct counts counts;
    start_counts(&counts);
    if (convert_blocks(in, out, conversion, durable ? 4 << 20 : 0, counted ? &counts : NULL) < 0
        || (counts.out.used > 0 && write_block(&counts.out) < 0)) {
        perror("floor512-durable: copy");
        return 1;
    }
    int failed = flush_copy(out, flush) < 0;
    failed = close(in) < 0 || close(out) < 0 || failed;
    failed = failed || (in_place && (unlink(argv[3]) < 0 || rename(argv[4], argv[3]) < 0));
    failed = (durable && fsync(directory) < 0) || failed;
    if (failed)
        perror("floor512-durable: flush");
    return failed;
}
