// The two line-ending filters, each a byte-for-byte copy of one stream into another with a
// running count of the bytes read on the console.
#pragma once

#include "support/streams.h"

namespace eolkit {

// Both return 0 when the input was read to its end (or up to a read error, which the input's
// error indicator tells) and every byte was handed to the output, or -1 at once when a write
// to the output failed. Neither closes a stream.

// UNIX to MS-DOS: every LF that does not follow a CR is written as CR LF.
int filter_stream_to_crlf(Stream* input, Stream* output);
// MS-DOS to UNIX: every CR is dropped.
int filter_stream_drop_cr(Stream* input, Stream* output);

using FilterStream = int (*)(Stream* input, Stream* output);

} // namespace eolkit
