// The process entry on POSIX: the shell has split the words already.
#include "support/process.h"
#include "support/streams.h"

int main(int argc, char** argv)
{
    eolkit::init_streams();
    eolkit::end_program(eolkit::main(argc, argv));
}
