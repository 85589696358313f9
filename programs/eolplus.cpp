// EOLPLUS: converts text files in place from UNIX line endings (LF) to MS-DOS ones (CR LF).
#include "driver/batch.h"
#include "support/process.h"

namespace eolkit {

namespace {

void convert_file(const char*)
{
}

constexpr Program eolplus = {
    {
        "\n\n Program przeprowadza konwersje plikow tekstowych z UNIX'a na MS-DOS'a",
        "\n Wersja 32-bitowa.",
        "\n\n Uzycie:    EOLPLUS  plik\n\n",
        " Np.  EOLPLUS faq.txt \n",
        "      EOLPLUS *.txt    \n\n",
    },
    "\n\nNie moge znalezc pliku: %s\a\n",
    "Sprobuj EOLKIT -h\n",
    256,
    convert_file,
};

} // namespace

int main(int argc, char** argv)
{
    return run_batch(eolplus, argc, argv);
}

} // namespace eolkit
