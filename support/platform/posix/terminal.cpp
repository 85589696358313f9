// The terminal behind a standard stream on POSIX.
#include <clocale>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <unistd.h>

#include "support/platform/characters.h"
#include "support/platform/platform.h"
#include "support/platform/posix/open_files.h"

namespace eolkit {

namespace {

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) says the terminal shows UTF-8, asked at the
// first character that needs it. The locale serves wcwidth only: nothing else of the programs
// reads it.
bool terminal_shows_utf8()
{
    static int shows = -1;
    if (shows < 0) {
        const char* set = std::setlocale(LC_CTYPE, "");
        shows = set != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? 1 : 0;
    }
    return shows == 1;
}

} // namespace

bool platform::is_terminal(const OpenFile* file)
{
    return isatty(file->fd) == 1;
}

unsigned platform::terminal_cells(const unsigned char* text, std::size_t size, std::size_t* length)
{
    *length = 1;
    if (!terminal_shows_utf8())
        return 1;
    // The sequence is judged within the bytes given: one cut short there is a byte alone. In a
    // UTF-8 locale a wchar_t is the character's code point.
    char32_t value;
    std::size_t bytes = decode_wtf8(text, size, &value);
    if (bytes <= 1 || is_surrogate(value))
        return 1;
    *length = bytes;
    // A character that the locale does not print (a C1 control) takes a cell, as before a
    // terminal told it apart.
    int cells = wcwidth(static_cast<wchar_t>(value));
    return cells < 0 ? 1 : static_cast<unsigned>(cells);
}

} // namespace eolkit
