// EOLMINUS: converts text files in place from MS-DOS line endings (CR LF) to UNIX ones (LF).
#include "convert/convert_file.h"
#include "driver/batch.h"
#include "support/console.h"
#include "support/interrupts.h"
#include "support/process.h"

namespace eolkit {

namespace {

constexpr std::size_t pattern_width = 128;

void convert_in_place(const char* name)
{
    convert_file(name, filter_stream_drop_cr);
}

constexpr Program eolminus = {
    "eolminus",
    {
        "\n\n Program przeprowadza konwersje plikow tekstowych MS-DOS'a na UNIX'a",
        "\n Wersja 32-bitowa.",
        "\n\n Uzycie:    EOLMINUS  plik\n\n",
        " Np.  EOLMINUS faq.txt \n",
        "      EOLMINUS *.txt    \n\n",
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
    return run_batch(eolminus, argc, argv);
}

} // namespace eolkit
