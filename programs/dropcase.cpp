// DROPCASE: renames files to their names in lower case.
#include "driver/batch.h"
#include "rename/lowercase_file.h"
#include "support/process.h"

namespace eolkit {

namespace {

constexpr Program dropcase = {
    "dropcase",
    {
        "\n\n Program przeprowadza konwersje nazw plikow z duzych liter na male.",
        "\n Wersja 32-bitowa.",
        "\n\n Uzycie:    DROPCASE plik\n\n",
        " Np.  DROPCASE faQ.txt \n",
        "      DROPCASE *.TXT   \n\n",
    },
    "\n\n(00-1) Nie moge znalezc pliku: %s\a\n",
    "Sprobuj Dropcase -h\n",
    256,
    lowercase_file,
};

} // namespace

int main(int argc, char** argv)
{
    return run_batch(dropcase, argc, argv);
}

} // namespace eolkit
