#include "mounts.h"

#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/time_factor.h"

namespace eolkit::test {

int shell(const std::string& command, std::string* output)
{
    std::string bounded = "timeout " + std::to_string(scaled(std::chrono::milliseconds(60000)).count() / 1000) + " " + command + " 2>&1";
    FILE* pipe = popen(bounded.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    std::string text;
    char buffer[512];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, count);
    int status = pclose(pipe);
    if (output != nullptr)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string first_line(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

std::string kernel_says()
{
    std::string out;
    if (shell("dmesg | tail -n 1", &out) != 0 || out.empty())
        return "";
    return " (kernel: " + first_line(out) + ")";
}

bool is_mount_point(const std::string& directory)
{
    struct stat own {};
    struct stat parent {};
    return stat(directory.c_str(), &own) == 0 && stat((directory + "/..").c_str(), &parent) == 0
        && own.st_dev != parent.st_dev;
}

bool LoopMount::mount(const std::string& image, const std::string& type, const std::string& options,
                      const std::string& on, std::string* reason)
{
    unmount();
    std::string out;
    if (shell("losetup -f --show " + image, &out) != 0) {
        *reason = "no loop device: " + first_line(out);
        return false;
    }
    loop_ = first_line(out);
    if (shell("mount -t " + type + (options.empty() ? "" : " -o " + options) + " " + loop_ + " " + on, &out) != 0) {
        *reason = "the kernel refuses to mount " + type + ": " + first_line(out) + kernel_says();
        unmount();
        return false;
    }
    on_ = on;
    return true;
}

void LoopMount::unmount()
{
    std::string out;
    if (!on_.empty() && shell("umount " + on_, &out) != 0)
        ADD_FAILURE() << "cannot unmount " << on_ << ": " << out;
    on_.clear();
    if (!loop_.empty() && shell("losetup -d " + loop_, &out) != 0)
        ADD_FAILURE() << "cannot detach " << loop_ << ": " << out;
    loop_.clear();
}

} // namespace eolkit::test
