/*
 * Turns the captured output of a run back into a list of files and outcomes, then checks it
 * against the exit status and standard error. parse_run undoes the CR LF line ends and hands the
 * text to a TextReader, whose position moves on as parse_converted_file or parse_renamed_file
 * takes one file per round. The first mismatch lands in ParsedRun::error and ends the parsing, so
 * what follows it is never interpreted. expect_sound_run and expect_whole_run build on parse_run:
 * the one accepts a run that stopped early in a proper way, the other demands a complete one.
 */
#include "run_output.h"

#include <utility>

namespace eolkit::test {

namespace {

// The output with each CR LF of the standard stream turned back into the LF that was printed.
std::string printed_text(const std::string& out)
{
    std::string text;
    // Only a CR right before an LF is dropped: "a\r\r\n" becomes "a\r\n", and a CR that ends the
    // output stays.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n'))
            text += out[i];
    return text;
}

// Reads a run's output by the programs' formats (program_texts.h). A %s of a format takes the
// text up to the next literal part of the format, within the line; a %i takes digits. Each
// take is whole or nothing.
class TextReader {
public:
    explicit TextReader(std::string text) : text_(std::move(text)) {}
    bool at_end() const { return at_ == text_.size(); }
    bool take(const std::string& expected)
    {
        // When less text is left than expected, compare() reports a difference, so truncated
        // output is a plain mismatch.
        if (text_.compare(at_, expected.size(), expected) != 0)
            return false;
        at_ += expected.size();
        return true;
    }
    // The text of the format, with what its %s and %i stand for in values.
    bool take_format(const char* format, std::vector<std::string>* values)
    {
        // Work goes on in a local position and a local list. A mismatch halfway leaves at_ and the
        // caller's values as they were, so the parsers can try one format after another at the
        // same place.
        std::size_t at = at_;
        std::vector<std::string> taken;
        for (const char* p = format; *p != '\0';) {
            if (p[0] == '%' && p[1] == 'i') {
                std::size_t start = at;
                while (at < text_.size() && text_[at] >= '0' && text_[at] <= '9')
                    ++at;
                if (at == start)
                    return false;
                taken.push_back(text_.substr(start, at - start));
                p += 2;
            } else if (p[0] == '%' && p[1] == 's') {
                p += 2;
                std::string literal = literal_at(p);
                // The nearest occurrence of the following literal ends the value. With the format
                // "%s -> %s\n" and the text "A -> a\n", the first %s stops at offset 1 and gives
                // "A", the second stops at 6 and gives "a".
                std::size_t found = text_.find(literal, at);
                std::size_t line_end = text_.find('\n', at);
                // An empty value is refused, and so is a %s with no literal after it, as nothing
                // would mark its end. A literal that itself begins with the line feed still
                // matches, because then line_end equals found.
                if (literal.empty() || found == std::string::npos || found == at
                    || (line_end != std::string::npos && line_end < found))
                    return false;
                taken.push_back(text_.substr(at, found - at));
                at = found;
            } else {
                // Never empty here, since p stands neither at the end nor at a %s or %i; the loop
                // therefore always advances. A % before any other character counts as literal
                // text.
                std::string literal = literal_at(p);
                if (text_.compare(at, literal.size(), literal) != 0)
                    return false;
                at += literal.size();
                p += literal.size();
            }
        }
        at_ = at;
        *values = taken;
        return true;
    }
    // Unlike a %i in take_format, this accepts no digits at all and then returns an empty string.
    std::string digits()
    {
        std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        return text_.substr(start, at_ - start);
    }
    // At most 80 bytes, to keep failure messages short; the position does not move.
    std::string rest() const { return text_.substr(at_, 80); }

private:
    // The literal part of a format from p to its next %s or %i.
    static std::string literal_at(const char* p)
    {
        std::string literal;
        for (; *p != '\0' && !(p[0] == '%' && (p[1] == 's' || p[1] == 'i')); ++p)
            literal += *p;
        return literal;
    }

    std::string text_;
    // Never beyond text_.size(), as it grows only by text that matched; compare() and substr()
    // would throw std::out_of_range otherwise.
    std::size_t at_ = 0;
};

void parse_converted_file(TextReader& in, ParsedRun& run)
{
    ParsedRun::File file;
    std::vector<std::string> values;
    if (!in.take_format(file_line_format, &values)) {
        run.error = "no file line at: " + in.rest();
        return;
    }
    // Copied at once, because the next successful take_format replaces the contents of values.
    file.name = values[0];
    if (in.take_format(temp_failure_format, &values)) {
        file.temporary_name = values[0];
        // A message with a wrong name sets the error, yet the file is still added below with its
        // outcome; parse_run stops after it.
        if (!is_temporary_name(file.temporary_name))
            run.error = "bad temporary file message at: " + in.rest();
        file.outcome = Outcome::no_temporary_file;
    } else if (in.take(filled(open_failure_format, {file.name}))) {
        file.outcome = Outcome::cannot_open;
    } else if (in.take(counter_label)) {
        // The counter's value is skipped, not checked.
        in.digits();
        if (in.take(done_mark)) {
            file.outcome = Outcome::converted;
        } else if (in.take(filled(delete_failure_format, {file.name}))) {
            file.outcome = Outcome::cannot_delete;
        } else if (in.take_format(rename_failure_format, &values)) {
            file.temporary_name = values[0];
            if (values[1] != file.name || !is_temporary_name(file.temporary_name))
                run.error = "bad rename message at: " + in.rest();
            file.outcome = Outcome::cannot_rename;
        } else if (in.take(write_failure_text)) {
            file.outcome = Outcome::write_failure;
        } else if (in.take(read_failure_text)) {
            file.outcome = Outcome::read_failure;
        } else {
            run.error = "unknown text after the counter of " + file.name + ": " + in.rest();
            return;
        }
    } else {
        run.error = "unknown text after the name " + file.name + ": " + in.rest();
        return;
    }
    run.files.push_back(file);
}

void parse_renamed_file(TextReader& in, ParsedRun& run)
{
    ParsedRun::File file;
    std::vector<std::string> values;
    // The new name must be exactly the lower-case form of the old one. values[1] is read only
    // after the format matched, so it exists.
    if (!in.take_format(rename_line_format, &values) || values[1] != ascii_lower(values[0])) {
        run.error = "no file line at: " + in.rest();
        return;
    }
    file.name = values[0];
    if (in.take(done_mark)) {
        file.outcome = Outcome::renamed;
    } else if (in.take_format(first_move_failure_format, &values)) {
        file.temporary_name = values[1];
        if (values[0] != file.name)
            run.error = "bad first-move message at: " + in.rest();
        file.outcome = Outcome::first_move_failed;
    } else if (in.take_format(second_move_failure_format, &values)) {
        // This message gives the temporary name first, the first-move message gives it second.
        file.temporary_name = values[0];
        if (values[1] != file.name || !is_temporary_name(file.temporary_name))
            run.error = "bad second-move message at: " + in.rest();
        file.outcome = Outcome::second_move_failed;
    } else {
        run.error = "unknown text after " + file.name + ": " + in.rest();
        return;
    }
    run.files.push_back(file);
}

} // namespace

const char* outcome_name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::converted: return "converted";
    case Outcome::cannot_open: return "cannot_open";
    case Outcome::no_temporary_file: return "no_temporary_file";
    case Outcome::cannot_delete: return "cannot_delete";
    case Outcome::cannot_rename: return "cannot_rename";
    case Outcome::write_failure: return "write_failure";
    case Outcome::read_failure: return "read_failure";
    case Outcome::renamed: return "renamed";
    case Outcome::first_move_failed: return "first_move_failed";
    case Outcome::second_move_failed: return "second_move_failed";
    }
    return "?";
}

bool ends_the_run(Outcome outcome)
{
    // Lists the outcomes that let a run go on; a new enumerator counts as ending the run until it
    // is added here.
    return outcome != Outcome::converted && outcome != Outcome::cannot_open && outcome != Outcome::no_temporary_file
        && outcome != Outcome::renamed;
}

ParsedRun parse_run(Tool tool, const std::string& out)
{
    ParsedRun run;
    TextReader in(printed_text(out));
    // Each round takes some text or sets an error, so the loop ends. Empty output gives no files,
    // no error and a summary of -1.
    while (!in.at_end() && run.error.empty()) {
        std::vector<std::string> count;
        if (in.take_format(summary_format, &count)) {
            if (!in.at_end())
                run.error = "text after the summary: " + in.rest();
            else
                run.summary = std::stoi(count[0]);
            break;
        }
        // Reached only when the text left is no summary. A summary after a stopping message passes
        // here and is refused by expect_sound_run.
        if (run.stopped()) {
            run.error = "text after the message that ended the run: " + in.rest();
            break;
        }
        if (tool == Tool::dropcase)
            parse_renamed_file(in, run);
        else
            parse_converted_file(in, run);
    }
    return run;
}

ParsedRun expect_sound_run(Tool tool, const RunResult& result, const std::string& which)
{
    ParsedRun parsed = parse_run(tool, result.out);
    EXPECT_EQ(parsed.error, "") << which << "\n" << result.out;
    // Output that breaks off between two files parses without an error but fails either branch:
    // its summary of -1 equals no file count, and its last outcome did not stop the run.
    if (result.status == 0) {
        EXPECT_FALSE(parsed.stopped()) << which;
        EXPECT_EQ(parsed.summary, static_cast<int>(parsed.files.size())) << which;
        EXPECT_EQ(result.err, "") << which;
    } else {
        EXPECT_EQ(result.status, 255) << which;
        EXPECT_TRUE(parsed.stopped()) << which << "\n" << result.out;
        EXPECT_EQ(parsed.summary, -1) << which;
        // Standard error is compared as captured, without printed_text, hence the crlf() around
        // the expected reports.
        if (tool == Tool::dropcase)
            EXPECT_TRUE(result.err == crlf(error_report(no_such_file_text))
                        || result.err == crlf(error_report(file_exists_text)))
                << which << " " << result.err;
        else
            EXPECT_EQ(result.err, "") << which;
    }
    return parsed;
}

void expect_whole_run(Tool tool, const RunResult& result, const std::map<std::string, std::string>& batch)
{
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    ParsedRun parsed = parse_run(tool, result.out);
    EXPECT_EQ(parsed.error, "");
    // Measured against the batch, not the listed files: a run that lists and counts 3 files of a
    // batch of 4 satisfies expect_sound_run but fails here.
    EXPECT_EQ(parsed.summary, static_cast<int>(batch.size()));
    for (const ParsedRun::File& file : parsed.files)
        EXPECT_EQ(file.outcome, handled(tool)) << file.name;
}

} // namespace eolkit::test
