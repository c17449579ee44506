// A generated bank extract as the finance program writes it for a check
// register: a header, then transactions of D, U, T, C, N, P, A, M, L lines and
// split lines S, E, $, each closed by "^", with CR LF line ends.
#pragma once
#include <cstdint>
#include <string>

namespace PelloryBench {

struct TExtractCounts {
    long Transactions = 0;
    long Checks = 0;  // transactions with a check number
    long Skipped = 0; // transactions whose "N" line holds a word (EFT, ATM, ...)
    std::uintmax_t Bytes = 0;
};

// Writes the extract to path; the same transactions and seed give the same bytes.
// Raises std::runtime_error when the file cannot be written.
TExtractCounts WriteBankExtract(const std::string& path, long transactions, std::uint64_t seed = 1997);

} // namespace PelloryBench
