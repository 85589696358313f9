// A run's standard output read back as the programs' texts: what became of each listed file,
// and whether the run's status and error stream fit what it printed.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "tools.h"

namespace eolkit::test {

// What became of one listed file, as the run's output tells.
enum class Outcome {
    // EOLPLUS and EOLMINUS: the first three let the run go on.
    converted,
    cannot_open,
    no_temporary_file,
    cannot_delete,
    cannot_rename,
    write_failure,
    read_failure,
    // DROPCASE: the first lets the run go on.
    renamed,
    first_move_failed,
    second_move_failed,
};
const char* outcome_name(Outcome outcome);
inline void PrintTo(Outcome outcome, std::ostream* out)
{
    *out << outcome_name(outcome);
}
bool ends_the_run(Outcome outcome);
// What the program makes of a file that it handles as it should.
inline Outcome handled(Tool tool)
{
    return tool == Tool::dropcase ? Outcome::renamed : Outcome::converted;
}

// The standard output of a run read back as the programs' texts: one entry per listed file
// with what became of it, and the summary when the run was completed.
struct ParsedRun {
    struct File {
        std::string name;
        Outcome outcome;
        std::string temporary_name; // the temporary name that a message names
    };
    std::vector<File> files;
    int summary = -1; // the count of the closing summary; -1 without one
    std::string error; // where the output stops being the programs' texts; empty when it never does
    bool stopped() const { return !files.empty() && ends_the_run(files.back().outcome); }
};
ParsedRun parse_run(Tool tool, const std::string& out);
// Checks that a run's output is the programs' texts and that its status and standard error fit
// them: status 0 with a summary that counts every listed file, or 255 after the message that
// stopped the run, with DROPCASE's report of a name that was gone or taken. Returns the output
// as parsed.
ParsedRun expect_sound_run(Tool tool, const RunResult& result, const std::string& which);
// The run ended with every file of the batch handled and the summary counting them all.
void expect_whole_run(Tool tool, const RunResult& result, const std::map<std::string, std::string>& batch);

} // namespace eolkit::test
