// Commands of the system, for the cases that make and mount file systems: a bounded shell, and
// images mounted through loop devices of their own.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace eolkit::test {

// Runs a command line through the shell, bounded in time; its exit status, with its output
// (both streams) in output.
int shell(const std::string& command, std::string* output = nullptr);
std::string first_line(const std::string& text);
// The kernel's own word on a refused mount, where its log may be read; empty otherwise.
std::string kernel_says();
// Whether a file system is mounted on the directory: it lies on another device than its parent.
bool is_mount_point(const std::string& directory);

// An image file mounted through a loop device of its own. unmount() and the destructor give
// back the mount and the loop device, also after a failure; the image file stays.
class LoopMount {
public:
    LoopMount() = default;
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;
    ~LoopMount() { unmount(); }
    // Attaches the image and mounts it (type, options as mount -o takes them, or empty) on the
    // directory; false, with the reason, where the system refuses either.
    bool mount(const std::string& image, const std::string& type, const std::string& options,
               const std::string& on, std::string* reason);
    // A failure to unmount or detach fails the case.
    void unmount();
    const std::string& device() const { return loop_; }

private:
    std::string loop_, on_;
};

} // namespace eolkit::test
