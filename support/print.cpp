#include "support/print.h"

#include <cstdarg>
#include <cstring>

#include "support/errors.h"
#include "support/streams.h"

namespace eolkit {

namespace {

// Collects one print, so that an unbuffered standard output gets it in one platform write.
struct Output {
    char text[stream_buffer_size];
    std::size_t used;
};

void emit(Output& out, const char* data, std::size_t length)
{
    while (length > 0) {
        if (out.used == sizeof out.text) {
            write_text(standard_output, out.text, out.used);
            out.used = 0;
        }
        std::size_t room = sizeof out.text - out.used;
        std::size_t part = length < room ? length : room;
        std::memcpy(out.text + out.used, data, part);
        out.used += part;
        data += part;
        length -= part;
    }
}

bool is_control(char byte)
{
    auto value = static_cast<unsigned char>(byte);
    return value < 0x20 || value == 0x7f;
}

// A terminal would take a control byte in a name as a command (to clear the screen, to set the
// window's title), so there each one shows as '?', as ls shows it. Bytes 0x80-0xFF carry the
// letters of UTF-8 and code-page names and pass; elsewhere a name goes out as it stands.
void emit_name(Output& out, const char* name)
{
    if (!standard_output->terminal) {
        emit(out, name, std::strlen(name));
        return;
    }
    while (*name != '\0') {
        std::size_t run = 0;
        while (name[run] != '\0' && !is_control(name[run]))
            ++run;
        emit(out, name, run);
        name += run;
        if (*name != '\0') {
            emit(out, "?", 1);
            ++name;
        }
    }
}

void emit_unsigned(Output& out, unsigned long long value)
{
    char digits[24];
    char* start = digits + sizeof digits;
    do {
        *--start = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    emit(out, start, static_cast<std::size_t>(digits + sizeof digits - start));
}

void emit_signed(Output& out, long long value)
{
    if (value < 0) {
        emit(out, "-", 1);
        emit_unsigned(out, 0ULL - static_cast<unsigned long long>(value));
    } else {
        emit_unsigned(out, static_cast<unsigned long long>(value));
    }
}

} // namespace

void print(const char* format, ...)
{
    Output out;
    out.used = 0;
    va_list arguments;
    va_start(arguments, format);
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            const char* run = p;
            while (p[1] != '\0' && p[1] != '%')
                ++p;
            emit(out, run, static_cast<std::size_t>(p - run + 1));
            continue;
        }
        int size = 0;
        while (p[1] == 'l') {
            ++size;
            ++p;
        }
        switch (*++p) {
        case 's': {
            const char* name = va_arg(arguments, const char*);
            emit_name(out, name != nullptr ? name : "(null)");
            break;
        }
        case 'c': {
            char byte = static_cast<char>(va_arg(arguments, int));
            emit(out, &byte, 1);
            break;
        }
        case 'd':
        case 'i':
            if (size == 0)
                emit_signed(out, va_arg(arguments, int));
            else if (size == 1)
                emit_signed(out, va_arg(arguments, long));
            else
                emit_signed(out, va_arg(arguments, long long));
            break;
        case 'u':
            if (size == 0)
                emit_unsigned(out, va_arg(arguments, unsigned));
            else if (size == 1)
                emit_unsigned(out, va_arg(arguments, unsigned long));
            else
                emit_unsigned(out, va_arg(arguments, unsigned long long));
            break;
        case '%':
            emit(out, "%", 1);
            break;
        default: // not a conversion this system uses; gnu_printf checking keeps it out
            --p;
            break;
        }
    }
    va_end(arguments);
    write_text(standard_output, out.text, out.used);
}

void print_text(const char* text)
{
    write_text(standard_output, text, std::strlen(text));
}

bool standard_output_written()
{
    return flush_stream(standard_output) == 0 && !standard_output->failed;
}

void report_error(const char* prefix)
{
    if (prefix != nullptr && *prefix != '\0') {
        write_text(standard_error, prefix, std::strlen(prefix));
        write_text(standard_error, ": ", 2);
    }
    const char* text = error_text(error_number);
    write_text(standard_error, text, std::strlen(text));
    write_text(standard_error, "\n", 1);
}

} // namespace eolkit
