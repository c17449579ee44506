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

// How the file is written: as the Quicken export writes the extract, or as
// another finance program writes the same transactions into a QIF file of its
// own, with an account block and LF line ends: Qif with dates day first with
// points and four-digit years (25.12.1997) and amounts with a decimal comma and
// points between thousands (1.234,56); QifUs with dates month first (12/25/1997)
// and amounts as the extract has them (1,234.56).
enum class TDialect { Extract, Qif, QifUs };

// Writes the extract to path; the same transactions and seed give the same bytes.
// Raises std::runtime_error when the file cannot be written.
TExtractCounts WriteBankExtract(const std::string& path, long transactions, std::uint64_t seed = 1997,
                                TDialect dialect = TDialect::Extract);

} // namespace PelloryBench
