// EOLPLUS: converts text files in place from UNIX line endings (LF) to MS-DOS ones (CR LF).
#include "convert/convert_file.h"
#include "driver/batch.h"
#include "support/console.h"
#include "support/interrupts.h"
#include "support/process.h"

namespace eolkit {

namespace {

constexpr std::size_t pattern_width = 256;

void convert_in_place(const char* name)
{
    convert_file(name, filter_stream_to_crlf);
}

constexpr Program eolplus = {
    "eolplus",
    {
        "\n\n Program przeprowadza konwersje plikow tekstowych z UNIX'a na MS-DOS'a",
        "\n Wersja 32-bitowa.",
        "\n\n Uzycie:    EOLPLUS  plik\n\n",
        " Np.  EOLPLUS faq.txt \n",
        "      EOLPLUS *.txt    \n\n",
    },
    "\n\nNie moge znalezc pliku: %s\a\n",
    "Sprobuj EOLKIT -h\n",
    pattern_width,
    convert_in_place,
};

} // namespace

int main(int argc, char** argv)
{
    init_console();
    catch_interrupts();
    return run_batch(eolplus, argc, argv);
}

} // namespace eolkit
