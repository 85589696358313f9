// A disk for the power-cut cases, served through FUSE: one file, disk, to put a loop device
// on, and a file control to ask for copies of it. It keeps what the disk has made durable
// (every write before the last flush, which a loop device turns into an fsync of its file) apart
// from the writes that came after it, which a disk's cache may still lose or keep in any part.
// A copy is taken between two requests (the server is single-threaded), so it is a state that
// a power cut at that moment could leave:
//   echo "cut PATH SEED" > control   the durable bytes and a random half of the later writes
//   echo "all PATH" > control        every write received
// From a mark on it also records every write and flush, so that a copy can show what a cut at
// any earlier moment of the record could have left, such as one in the midst of the writes
// that a flush made: the loop device hands the disk its writes when it flushes them, so a cut
// asked for at a moment finds none pending then.
//   echo "mark" > control              the record begins, from the durable bytes
//   echo "replay PATH SEED" > control  a random moment of the record: the writes before the
//                                      last flush before it, and a random half of those after
// Usage: recording_disk SIZE_IN_MIB MOUNTPOINT [fuse options]
#define FUSE_USE_VERSION 26
#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Write {
    off_t offset;
    std::string bytes;
};

std::vector<char> current;  // what reads give: every write received
std::vector<char> durable;  // what the disk holds for sure: the writes before the last flush
std::vector<Write> pending; // the writes since the last flush, in order

// The record since the mark: the durable bytes then, and each write and flush since.
struct Event {
    bool flush;
    Write write;
};
bool recording = false;
std::vector<char> marked;
std::vector<Event> record;

const char* const disk_path = "/disk";
const char* const control_path = "/control";

// Writes the bytes into a new image file; blocks of zeros stay holes.
int save(const std::string& path, const std::vector<char>& bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return -errno;
    constexpr std::size_t block = 65536;
    static const std::vector<char> zeros(block, 0);
    for (std::size_t at = 0; at < bytes.size(); at += block) {
        std::size_t count = std::min(block, bytes.size() - at);
        if (std::memcmp(bytes.data() + at, zeros.data(), count) == 0)
            continue;
        if (pwrite(fd, bytes.data() + at, count, static_cast<off_t>(at)) != static_cast<ssize_t>(count)) {
            int error = errno;
            close(fd);
            return -error;
        }
    }
    int result = ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 ? 0 : -errno;
    close(fd);
    return result;
}

// What a cut at a random moment of the record may leave.
int replay(const std::string& path, unsigned long seed)
{
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    std::size_t moment = std::uniform_int_distribution<std::size_t>(0, record.size())(random);
    std::size_t durable_until = 0; // the events before the last flush before the moment
    for (std::size_t i = 0; i < moment; ++i)
        if (record[i].flush)
            durable_until = i;
    std::vector<char> cut = marked;
    for (std::size_t i = 0; i < moment; ++i) {
        const Event& event = record[i];
        if (!event.flush && (i < durable_until || random() % 2 == 0))
            std::memcpy(cut.data() + event.write.offset, event.write.bytes.data(), event.write.bytes.size());
    }
    return save(path, cut);
}

int take_copy(const std::string& command)
{
    char kind[8] = "";
    char path[4096] = "";
    unsigned long seed = 0;
    int fields = std::sscanf(command.c_str(), "%7s %4095s %lu", kind, path, &seed);
    if (fields >= 2 && std::strcmp(kind, "all") == 0)
        return save(path, current);
    if (fields >= 1 && std::strcmp(kind, "mark") == 0) {
        recording = true;
        marked = durable;
        record.clear();
        for (const Write& write : pending)
            record.push_back({false, write});
        return 0;
    }
    if (fields == 3 && std::strcmp(kind, "replay") == 0)
        return replay(path, seed);
    if (fields != 3 || std::strcmp(kind, "cut") != 0)
        return -EINVAL;
    std::vector<char> cut = durable;
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    for (const Write& write : pending)
        if (random() % 2 == 0)
            std::memcpy(cut.data() + write.offset, write.bytes.data(), write.bytes.size());
    return save(path, cut);
}

int get_attributes(const char* path, struct stat* status)
{
    std::memset(status, 0, sizeof *status);
    if (std::strcmp(path, "/") == 0) {
        status->st_mode = S_IFDIR | 0755;
        status->st_nlink = 2;
    } else if (std::strcmp(path, disk_path) == 0) {
        status->st_mode = S_IFREG | 0600;
        status->st_nlink = 1;
        status->st_size = static_cast<off_t>(current.size());
    } else if (std::strcmp(path, control_path) == 0) {
        status->st_mode = S_IFREG | 0600;
        status->st_nlink = 1;
    } else {
        return -ENOENT;
    }
    return 0;
}

int read_directory(const char*, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*)
{
    for (const char* name : {".", "..", disk_path + 1, control_path + 1})
        fill(buffer, name, nullptr, 0);
    return 0;
}

int open_file(const char* path, struct fuse_file_info*)
{
    return std::strcmp(path, disk_path) == 0 || std::strcmp(path, control_path) == 0 ? 0 : -ENOENT;
}

int truncate_file(const char*, off_t)
{
    return 0; // the disk keeps its size; the control file has none
}

int read_file(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info*)
{
    if (offset >= static_cast<off_t>(current.size()))
        return 0;
    size = std::min(size, current.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, current.data() + offset, size);
    return static_cast<int>(size);
}

int write_file(const char* path, const char* buffer, size_t size, off_t offset, struct fuse_file_info*)
{
    if (std::strcmp(path, control_path) == 0) {
        std::string command(buffer, size);
        int result = take_copy(command);
        return result < 0 ? result : static_cast<int>(size);
    }
    if (offset < 0 || static_cast<std::size_t>(offset) + size > current.size())
        return -ENOSPC;
    std::memcpy(current.data() + offset, buffer, size);
    pending.push_back({offset, std::string(buffer, size)});
    if (recording)
        record.push_back({false, pending.back()});
    return static_cast<int>(size);
}

int flush_disk(const char* path, int, struct fuse_file_info*)
{
    if (std::strcmp(path, disk_path) == 0) {
        durable = current;
        pending.clear();
        if (recording)
            record.push_back({true, {}});
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: recording_disk SIZE_IN_MIB MOUNTPOINT [fuse options]\n");
        return 2;
    }
    std::size_t size = std::strtoul(argv[1], nullptr, 10) << 20;
    current.assign(size, 0);
    durable.assign(size, 0);
    static struct fuse_operations operations = {};
    operations.getattr = get_attributes;
    operations.readdir = read_directory;
    operations.open = open_file;
    operations.truncate = truncate_file;
    operations.read = read_file;
    operations.write = write_file;
    operations.fsync = flush_disk;
    // Single-threaded, so that a copy falls between two requests; in the foreground, so that
    // the cases end it by its process id.
    std::vector<char*> arguments = {argv[0], argv[2], const_cast<char*>("-s"), const_cast<char*>("-f")};
    for (int i = 3; i < argc; ++i)
        arguments.push_back(argv[i]);
    return fuse_main(static_cast<int>(arguments.size()), arguments.data(), &operations, nullptr);
}
