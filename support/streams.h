// Buffered byte streams over platform files, and the three standard streams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace eolkit {

namespace platform {
struct OpenFile;
}

inline constexpr int stream_slots = 40;
inline constexpr int first_file_slot = 3;
inline constexpr unsigned stream_buffer_size = 512;

struct Stream {
    // The inline byte access works on these four pointers alone. get_next < get_end while
    // buffered input is left; put_next < put_limit while a binary buffer has room. Every other
    // case (a refill, a full buffer, text translation, no buffer, an error) takes the slow path.
    unsigned char* get_next;
    unsigned char* get_end;
    unsigned char* put_next;
    unsigned char* put_limit;

    unsigned char* buffer; // stream_buffer_size bytes, or null for an unbuffered stream
    platform::OpenFile* file; // the platform's record of the open file
    bool in_use;
    bool writing;
    bool text;     // each LF written goes out as CR LF
    bool at_end;   // end-of-file indicator
    bool failed;   // error indicator
    bool terminal; // a standard stream on a terminal: names show their control bytes as '?'
    // A standard stream on a character device (a terminal, a console, /dev/null): unbuffered,
    // and what it shows is paced to be read, not logged.
    bool character_device;
    // The cells of a terminal's row (0 while unknown) and the cells taken on the row where its
    // cursor stands, as the text written there fills them; row_cells when the last column was
    // just written, so that the next character begins the next row.
    unsigned row_cells;
    unsigned column;
};

extern Stream stream_table[stream_slots];
inline Stream* const standard_input = &stream_table[0];
inline Stream* const standard_output = &stream_table[1];
inline Stream* const standard_error = &stream_table[2];

// Sets up the three standard streams; the start-up code calls it first.
void init_streams();

// mode "rb": an existing file for binary reading; "wb": a new or emptied file for binary
// writing; "wbx": like "wb", but only a file that does not exist yet is created.
Stream* fopen(const char* name, const char* mode);
// Like fopen(name, "wbx"), for the copy that is to replace the file of original, an open
// stream: the platform may create it as open as that file already is.
Stream* fopen_copy(const char* name, const Stream* original);

int refill_and_get(Stream* stream);
int flush_and_put(int byte, Stream* stream);

// The next byte, 0 to 255, or -1 at the end of the input or on a read error.
inline int fgetc(Stream* stream)
{
    if (stream->get_next < stream->get_end)
        return *stream->get_next++;
    return refill_and_get(stream);
}

// Returns the byte written, 0 to 255, or -1 on failure.
inline int fputc(int byte, Stream* stream)
{
    if (stream->put_next < stream->put_limit) {
        *stream->put_next++ = static_cast<unsigned char>(byte);
        return static_cast<unsigned char>(byte);
    }
    return flush_and_put(byte, stream);
}

// The bytes still to be read in an input stream's buffer, and the room left in an output
// stream's, for a caller that takes and gives runs of bytes at once. What it takes or gives it
// commits, and the stream goes on as if each of those bytes had gone through fgetc or fputc.
// An empty window says nothing but that the byte at a time is the way on: a refill, a full
// buffer, a text stream, an unbuffered or a failed one.
struct InputWindow {
    const unsigned char* bytes;
    std::size_t size;
};
struct OutputWindow {
    unsigned char* bytes;
    std::size_t size;
};

inline InputWindow input_window(const Stream* stream)
{
    return {stream->get_next, static_cast<std::size_t>(stream->get_end - stream->get_next)};
}

inline void commit_input(Stream* stream, std::size_t taken)
{
    stream->get_next += taken;
}

inline OutputWindow output_window(const Stream* stream)
{
    if (stream->put_limit == nullptr)
        return {stream->put_next, 0};
    return {stream->put_next, static_cast<std::size_t>(stream->put_limit - stream->put_next)};
}

inline void commit_output(Stream* stream, std::size_t given)
{
    stream->put_next += given;
}

// Fills an input stream's empty buffer for the next window: the bytes read, 0 at the end of
// the input, or -1 on a read error (or a stream that cannot be read); the indicators say which.
long refill_stream(Stream* stream);

// Hands a run of bytes to a stream as consecutive fputc calls would; an unbuffered stream
// gets them in one platform write.
void write_text(Stream* stream, const char* data, std::size_t length);
// The same for a run that holds no LF, such as a number: there is no line end to look for.
void write_plain_text(Stream* stream, const char* data, std::size_t length);
// Writes out what waits in a stream's buffer; 0, or -1 when that failed.
int flush_stream(Stream* stream);

// Closes every file stream, writing out its waiting output first; returns how many were
// closed, or -1 when any close failed.
int close_all_streams();

// Closes one file stream as close_all_streams closes each.
int fclose(Stream* stream);
// Closes a stream that fopen opened with "wbx" and removes the file it made.
void discard_stream_file(Stream* stream, const char* name);

} // namespace eolkit
