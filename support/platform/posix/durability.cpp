#include "support/platform/posix/durability.h"

#include <fcntl.h>
#include <unistd.h>

#include "support/platform/platform.h"
#include "support/platform/posix/errno_code.h"

namespace eolkit {

namespace {

constexpr long long write_out_step = 4 << 20;

} // namespace

void posix::pace_write_out(OpenFile& file, unsigned size)
{
    file.written += size;
    if (file.written - file.written_out >= write_out_step) {
        sync_file_range(file.fd, file.written_out, file.written - file.written_out, SYNC_FILE_RANGE_WRITE);
        file.written_out = file.written;
    }
}

int platform::flush_file(OpenFile* file)
{
    int fd = file->fd;
    const posix::Directory* directory = file->directory;
    // Without a journal nothing orders the copy's entry before the file's delete: a power cut
    // could find the file deleted and the copy's name not yet written. Its directory goes to the
    // disk first, with the copy's own flush where that writes it.
    bool unordered = directory != nullptr && posix::writes_unordered(directory) && directory->fd >= 0;
    int result;
    if (directory != nullptr && directory->flush == posix::Flush::write_and_wait)
        result = sync_file_range(fd, 0, 0,
                                 SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    else
        result = fdatasync(fd);
    if (result == 0 && unordered && !directory->flush_writes_directory)
        result = fsync(directory->fd);
    return result < 0 ? posix::fail_with_errno() : 0;
}

} // namespace eolkit
