// The process entry on POSIX: the shell has split the words already.
#include <csignal>

#include "support/platform/program_entry.h"

int main(int argc, char** argv)
{
    // A reader of the output that goes away (`| head`) must not end the run between two files,
    // nor in the middle of one: output that cannot be written goes unnoticed, as on Win32.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) makes a write fail, reported as any failed write, instead
    // of ending the run with a partial copy.
    std::signal(SIGXFSZ, SIG_IGN);
    eolkit::platform::run_program(argc, argv);
}
