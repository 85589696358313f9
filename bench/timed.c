/* Runs a command with its standard output and error going to a file, and prints what it took:
 * the wall-clock seconds, the user and the system seconds of its processor time, and its peak
 * resident set in KB, as "wall user system peak". time(1) rounds the seconds to hundredths, a
 * fortieth of a conversion of 100 MB; these keep the kernel's microseconds.
 *
 *   timed OUTPUT COMMAND [ARGUMENT...]
 *
 * A command that fails is reported on the standard error stream; its figures are printed all
 * the same. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds_between(struct timespec from, struct timespec to)
{
    return (double)(to.tv_sec - from.tv_sec) + (double)(to.tv_nsec - from.tv_nsec) / 1e9;
}

static double seconds_of(struct timeval time)
{
    return (double)time.tv_sec + (double)time.tv_usec / 1e6;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: timed OUTPUT COMMAND [ARGUMENT...]\n");
        return 2;
    }
    int output = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) {
        perror("timed: open");
        return 1;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = fork();
    if (child < 0) {
        perror("timed: fork");
        return 1;
    }
    if (child == 0) {
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execvp(argv[2], argv + 2);
        perror("timed: exec");
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) < 0) {
        perror("timed: wait4");
        return 1;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fprintf(stderr, "timed: %s failed (status %d)\n", argv[2], status);
    printf("%.4f %.4f %.4f %ld\n", seconds_between(start, end), seconds_of(usage.ru_utime), seconds_of(usage.ru_stime),
           usage.ru_maxrss);
    return 0;
}
