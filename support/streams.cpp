#include "support/streams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "support/errors.h"
#include "support/platform/platform.h"
#include "support/platform/win32_codes.h"

namespace eolkit {

Stream stream_table[stream_slots];

namespace {

unsigned char standard_output_buffer[stream_buffer_size];

bool is_file_stream(const Stream* stream)
{
    return stream - stream_table >= first_file_slot;
}

// A failure on a standard stream goes unnoticed, so that it never hides the error that a
// report is about to show.
void note_failure(Stream* stream)
{
    stream->failed = true;
    // No room from now on, so that every later write takes the slow path and is refused there.
    stream->put_limit = stream->put_next;
    if (is_file_stream(stream))
        set_error_number(platform::last_error());
}

// A character written where the cursor stands, taking that many cells: one that finds too few
// left in the row begins the next one, as a wide character does in the last column.
void take_cells(Stream* stream, unsigned cells)
{
    if (cells == 0)
        return;
    if (stream->column + cells > stream->row_cells)
        stream->column = 0;
    stream->column += cells;
}

// Follows the cursor of a terminal whose rows are known across text: the cells of each character
// as the terminal gives them (platform::terminal_cells for those beyond ASCII), tabs to every
// eighth column but never beyond the last, the row begun again by CR and LF, and a character
// that finds the row full beginning the next one.
void follow_cursor(Stream* stream, const unsigned char* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char byte = data[i];
        if (byte == '\r' || byte == '\n') {
            stream->column = 0;
        } else if (byte == '\t') {
            if (stream->column < stream->row_cells)
                stream->column = std::min((stream->column / 8 + 1) * 8, stream->row_cells - 1);
        } else if (byte >= 0x80) {
            std::size_t taken = 1;
            take_cells(stream, platform::terminal_cells(data + i, length - i, &taken));
            i += taken - 1;
        } else if (byte >= 0x20 && byte != 0x7f) {
            take_cells(stream, 1);
        }
    }
}

// Every platform write of a stream goes through here.
bool hand_to_platform(Stream* stream, const unsigned char* data, std::size_t length)
{
    if (stream->row_cells != 0)
        follow_cursor(stream, data, length);
    if (platform::write_file(stream->file, data, static_cast<unsigned>(length)) == static_cast<long>(length))
        return true;
    note_failure(stream);
    return false;
}

// Hands the waiting bytes to the platform. The buffer counts as empty from that moment, so the
// bytes are lost when the platform takes fewer of them.
int write_out(Stream* stream)
{
    auto waiting = static_cast<std::size_t>(stream->put_next - stream->buffer);
    stream->put_next = stream->buffer;
    if (waiting == 0 || hand_to_platform(stream, stream->buffer, waiting))
        return 0;
    return -1;
}

// A refill that read nothing: the end-of-file or the error indicator set; returns count.
long end_refill(Stream* stream, long count)
{
    if (count == 0) {
        stream->at_end = true;
    } else {
        stream->failed = true;
        set_error_number(platform::last_error());
    }
    return count;
}


int put_byte(Stream* stream, unsigned char byte)
{
    if (stream->buffer == nullptr)
        return hand_to_platform(stream, &byte, 1) ? byte : -1;
    if (stream->put_next == stream->buffer + stream_buffer_size && write_out(stream) < 0)
        return -1;
    *stream->put_next++ = byte;
    return byte;
}

// A stream that is buffered is so only off a character device, so that there every message is
// shown at once.
void set_up_standard_stream(int slot, bool writing, bool buffered)
{
    Stream& stream = stream_table[slot];
    stream = Stream{};
    stream.file = platform::standard_file(slot);
    stream.in_use = true;
    stream.writing = writing;
    stream.text = true;
    stream.terminal = writing && platform::is_terminal(stream.file);
    stream.character_device = platform::is_character_device(stream.file);
    if (buffered && !stream.character_device) {
        stream.buffer = standard_output_buffer;
        stream.put_next = stream.buffer;
    }
}

int close_stream(Stream* stream)
{
    if (stream->writing && stream->put_next != stream->buffer && write_out(stream) < 0)
        return -1;
    int result = 0;
    std::free(stream->buffer);
    if (platform::close_file(stream->file) < 0) {
        set_error_number(platform::last_error());
        result = -1;
    }
    *stream = Stream{};
    return result;
}

// Stores the bytes as consecutive fputc calls would, a run up to the next LF at a time: the
// buffer is written out only by a byte that finds it full, and each LF goes through the text
// translation.
void write_buffered(Stream* stream, const char* data, std::size_t length)
{
    const char* end = data + length;
    while (data < end) {
        if (stream->text && *data == '\n') {
            if (flush_and_put('\n', stream) < 0)
                return;
            ++data;
            continue;
        }
        if (stream->failed)
            return;
        if (stream->put_next == stream->buffer + stream_buffer_size && write_out(stream) < 0)
            return;
        auto room = static_cast<std::size_t>(stream->buffer + stream_buffer_size - stream->put_next);
        auto run = static_cast<std::size_t>(end - data);
        if (run > room)
            run = room;
        if (stream->text) {
            const void* line_end = std::memchr(data, '\n', run);
            if (line_end != nullptr)
                run = static_cast<std::size_t>(static_cast<const char*>(line_end) - data);
        }
        std::memcpy(stream->put_next, data, run);
        stream->put_next += run;
        data += run;
    }
}

// original: the open file that a new one ("wbx") is the copy of, or none.
Stream* open_stream(const char* name, platform::OpenMode open_mode, const Stream* original)
{
    Stream* stream = nullptr;
    for (int slot = first_file_slot; slot < stream_slots && stream == nullptr; ++slot)
        if (!stream_table[slot].in_use)
            stream = &stream_table[slot];
    if (stream == nullptr)
        return nullptr;

    platform::OpenFile* file = original != nullptr ? platform::create_copy_file(name, original->file)
                                                   : platform::open_file(name, open_mode);
    if (file == nullptr) {
        set_error_number(platform::last_error());
        return nullptr;
    }
    auto* buffer = static_cast<unsigned char*>(std::malloc(stream_buffer_size));
    if (buffer == nullptr) {
        if (open_mode == platform::OpenMode::create_new)
            platform::discard_new_file(name, file);
        else
            platform::close_file(file);
        set_error_number(win32_code::ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    *stream = Stream{};
    stream->file = file;
    stream->buffer = buffer;
    stream->in_use = true;
    stream->writing = open_mode != platform::OpenMode::read;
    if (stream->writing) {
        stream->put_next = buffer;
        stream->put_limit = buffer + stream_buffer_size;
    } else {
        stream->get_next = buffer;
        stream->get_end = buffer;
    }
    return stream;
}

} // namespace

void init_streams()
{
    set_up_standard_stream(0, false, false);
    set_up_standard_stream(1, true, true);
    set_up_standard_stream(2, true, false);
    platform::count_redirected_files_as_open();
}

Stream* fopen(const char* name, const char* mode)
{
    platform::OpenMode open_mode;
    if (std::strcmp(mode, "rb") == 0)
        open_mode = platform::OpenMode::read;
    else if (std::strcmp(mode, "wb") == 0)
        open_mode = platform::OpenMode::create_always;
    else if (std::strcmp(mode, "wbx") == 0)
        open_mode = platform::OpenMode::create_new;
    else
        return nullptr;
    return open_stream(name, open_mode, nullptr);
}

Stream* fopen_copy(const char* name, const Stream* original)
{
    return open_stream(name, platform::OpenMode::create_new, original);
}

long refill_stream(Stream* stream)
{
    if (!stream->in_use || stream->writing || stream->failed || stream->buffer == nullptr)
        return -1;
    long count = platform::read_file(stream->file, stream->buffer, stream_buffer_size);
    if (count <= 0)
        return end_refill(stream, count);
    stream->get_next = stream->buffer;
    stream->get_end = stream->buffer + count;
    return count;
}

// The write-out that a copy's loop calls once a block: the platform's write is called from here
// itself, one return away from the loop.
[[gnu::flatten]] int flush_stream(Stream* stream)
{
    if (!stream->in_use || !stream->writing || stream->buffer == nullptr)
        return 0;
    return write_out(stream);
}

int refill_and_get(Stream* stream)
{
    if (refill_stream(stream) <= 0)
        return -1;
    return *stream->get_next++;
}

int flush_and_put(int byte, Stream* stream)
{
    if (!stream->in_use || !stream->writing || stream->failed)
        return -1;
    auto value = static_cast<unsigned char>(byte);
    if (stream->text && value == '\n' && put_byte(stream, '\r') < 0)
        return -1;
    return put_byte(stream, value);
}

void write_text(Stream* stream, const char* data, std::size_t length)
{
    if (!stream->in_use || !stream->writing)
        return;
    if (stream->buffer != nullptr) {
        write_buffered(stream, data, length);
        return;
    }
    // Unbuffered: translate into a chunk of our own, so that one print is one platform write.
    unsigned char chunk[2 * stream_buffer_size];
    std::size_t used = 0;
    for (std::size_t i = 0; i < length && !stream->failed; ++i) {
        auto byte = static_cast<unsigned char>(data[i]);
        if (stream->text && byte == '\n')
            chunk[used++] = '\r';
        chunk[used++] = byte;
        if (used >= sizeof chunk - 1 || i + 1 == length) {
            hand_to_platform(stream, chunk, used);
            used = 0;
        }
    }
}

void write_plain_text(Stream* stream, const char* data, std::size_t length)
{
    bool fits = stream->buffer != nullptr && !stream->failed
                && length <= static_cast<std::size_t>(stream->buffer + stream_buffer_size - stream->put_next);
    if (!stream->in_use || !stream->writing || !fits) {
        write_text(stream, data, length);
        return;
    }
    std::memcpy(stream->put_next, data, length);
    stream->put_next += length;
}

int fclose(Stream* stream)
{
    if (!stream->in_use || !is_file_stream(stream))
        return -1;
    return close_stream(stream);
}

void discard_stream_file(Stream* stream, const char* name)
{
    std::free(stream->buffer);
    platform::discard_new_file(name, stream->file);
    *stream = Stream{};
}

int close_all_streams()
{
    int closed = 0;
    bool failed = false;
    for (int slot = first_file_slot; slot < stream_slots; ++slot) {
        if (!stream_table[slot].in_use)
            continue;
        if (close_stream(&stream_table[slot]) < 0)
            failed = true;
        else
            ++closed;
    }
    return failed ? -1 : closed;
}

} // namespace eolkit
