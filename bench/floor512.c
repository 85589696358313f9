/* The floor that 512-byte blocks set for a copy: read and write 512 bytes at a time and do
 * nothing with them. bench/run compares the conversions with it. */
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    char block[512];
    ssize_t count;
    int in, out;
    if (argc != 3)
        return 2;
    in = open(argv[1], O_RDONLY);
    out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0)
        return 1;
    while ((count = read(in, block, sizeof block)) > 0)
        if (write(out, block, (size_t)count) != count)
            return 1;
    return count < 0 || close(out) != 0;
}
