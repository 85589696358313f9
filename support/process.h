// The program's entry and the end of the process.
#pragma once

namespace eolkit {

// The entry that each program defines; the start-up code calls it with the program's words.
int main(int argc, char** argv);

// The closing sequence: flush the standard output and error streams, close every file stream
// that is still open (its waiting output written first), put the entries of every directory the
// run changed on stable storage, and end the process with the status.
[[noreturn]] void end_program(int status);

} // namespace eolkit
