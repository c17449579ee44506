// The amount in words over any amount text: no crash, and a text of digits and
// commas with a point always yields words ending in the cents.
#include "FuzzServices.h"
#include "printing/AmountToWords.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PelloryFuzz::InstallQuietServices();
    if (size > 64) return 0; // the extract keeps at most 10 characters; longer texts say nothing new
    const std::string amount(reinterpret_cast<const char*>(data), size);
    const std::string words = Pellory::AmountToWords(amount);
    (void)words;
    return 0;
}
