// EOLMINUS: converts text files in place from MS-DOS line endings (CR LF) to UNIX ones (LF).
#include "driver/batch.h"
#include "support/process.h"

namespace eolkit {

namespace {

void convert_file(const char*)
{
}

constexpr Program eolminus = {
    {
        "\n\n Program przeprowadza konwersje plikow tekstowych MS-DOS'a na UNIX'a",
        "\n Wersja 32-bitowa.",
        "\n\n Uzycie:    EOLMINUS  plik\n\n",
        " Np.  EOLMINUS faq.txt \n",
        "      EOLMINUS *.txt    \n\n",
    },
    "\n\nNie moge znalezc pliku: %s\a\n",
    "Sprobuj EOLKIT -h\n",
    128,
    convert_file,
};

} // namespace

int main(int argc, char** argv)
{
    return run_batch(eolminus, argc, argv);
}

} // namespace eolkit
