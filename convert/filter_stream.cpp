#include "convert/filter_stream.h"

#include "support/console.h"
#include "support/print.h"

namespace eolkit {

namespace {

constexpr int refresh_interval = 500;

enum class Filter { to_crlf, drop_cr };

// The loop and the counter are the same for both filters; only the step that writes a byte
// differs, and it is chosen at compile time so that the byte path stays a few instructions.
template <Filter filter>
int filter_stream(Stream* input, Stream* output)
{
    print("\tPrzeczytano znakow : ");
    int column = cursor_column();
    int row = cursor_row();

    long long count = 0;
    int until_refresh = refresh_interval;
    int previous = 0;
    for (int byte; (byte = fgetc(input)) >= 0;) {
        ++count;
        // The count shown includes the byte about to be written.
        if (--until_refresh == 0) {
            until_refresh = refresh_interval;
            move_cursor(static_cast<unsigned>(column), static_cast<unsigned>(row));
            print("%lld", count);
        }
        if constexpr (filter == Filter::to_crlf) {
            if (byte == '\n' && previous != '\r') {
                // Both halves of the pair are handed over, also when the first one failed.
                int cr = fputc('\r', output);
                int lf = fputc('\n', output);
                if (cr < 0 || lf < 0)
                    return -1;
            } else if (fputc(byte, output) < 0) {
                return -1;
            }
            previous = byte;
        } else {
            if (byte != '\r' && fputc(byte, output) < 0)
                return -1;
        }
    }
    move_cursor(static_cast<unsigned>(column), static_cast<unsigned>(row));
    print("%lld", count);
    return 0;
}

} // namespace

int filter_stream_to_crlf(Stream* input, Stream* output)
{
    return filter_stream<Filter::to_crlf>(input, output);
}

int filter_stream_drop_cr(Stream* input, Stream* output)
{
    return filter_stream<Filter::drop_cr>(input, output);
}

} // namespace eolkit
