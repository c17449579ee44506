/*
 * Writes a made-up bank register from a seeded random sequence. WriteBankExtract draws each
 * transaction from TRandom and the tables and hands its lines to TOut, which formats numbers and
 * amounts for the dialect, buffers the text and writes it in large pieces. The draws must not
 * depend on the dialect, because the reader benchmark compares the checks read from two dialects
 * of one seed. Adding, dropping or reordering a draw or a table entry changes the output from that
 * point on. TOut has to be ended with Close, since its destructor does not write what is still
 * buffered.
 */
#include "ExtractGenerator.h"

#include <cstdio>
#include <stdexcept>

namespace PelloryBench {

namespace {

// Payees of the lengths people give them, a few past the 60 characters the reader keeps.
const char* const Payees[] = {
    "Safeway",
    "City Water Department",
    "Pacific Gas & Electric",
    "Dr. Eleanor Whitfield-Hargreaves DDS",
    "Northside Electric Cooperative",
    "Rent",
    "State Farm Insurance",
    "AT&T",
    "St. Mary's Parish",
    "Kindercare Learning Center #1042",
    "Internal Revenue Service",
    "Franchise Tax Board",
    "Comcast Cable Communications",
    "Greenfield Lawn & Garden Supply Co.",
    "Jiffy Lube #2231",
    "American Express",
    "Lincoln Elementary School PTA",
    "Smith, John & Mary",
    "Hometown Mortgage Corporation",
    "United Way of Greater Springfield",
    "Blue Cross Blue Shield of Illinois",
    "Ace Hardware",
    "Dr. Patel",
    "Verizon Wireless",
    "Oak Park Public Library",
    "Cash",
    "Treasurer, County of Los Angeles, Department of Public Works - Sewer District",
    "Springfield Municipal Court - Traffic Division, Payment Processing Center",
};

// Memos: many empty, most short, some long; a few past 60 characters.
const char* const Memos[] = {
    "",
    "Account 4471",
    "Invoice 2024-0193 for services rendered in March",
    "Q2 estimated tax",
    "Policy HO-44721-9 annual premium",
    "Birthday gift for Emma",
    "Acct 0031-22871-04  May statement",
    "Tuition, spring semester, second installment of three",
    "Reimbursement for conference travel: airfare, two nights hotel and meals",
    "Deposit",
    "Loan 55-1093 payment 14 of 60",
};

const char* const Streets[] = {"1420 Industrial Parkway", "P.O. Box 60512", "221 North Main Street, Suite 300",
                               "8 Elm Ct."};
const char* const Cities[] = {"Springfield, IL 62704", "Pasadena, CA 91116-6512", "Oak Park, IL 60302",
                              "Dallas, TX 75265-0001"};
// A name in brackets is how QIF marks a transfer to another account.
const char* const Categories[] = {"Utilities:Water", "Groceries", "Auto:Fuel", "Insurance:Home", "Medical:Dentist",
                                  "Taxes:Fed", "[Savings]", "Charity", "Education:Tuition", "Housing:Rent",
                                  "Bills:Cable", "Household", "Gifts Given", "Interest Exp"};
// The empty entry makes a split part go without its E line.
const char* const SplitMemos[] = {"", "sewer", "late fee", "2 of 3", "deductible portion"};
// The empty entry gives a bare N line, which is still counted as skipped.
const char* const NonChecks[] = {"EFT", "ATM", "DEP", "TXFR", ""};

class TRandom {
public:
    explicit TRandom(std::uint64_t seed) : state(seed) {}
    // Only the copy z is mixed; the state itself just steps by a fixed amount. The unsigned
    // wrap-around is part of the sequence.
    std::uint64_t Next()
    {
        // splitmix64: the same sequence on every machine.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1 and uses up one draw; n must not be 0.
    unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
    // True for p of the 100 possible values: Percent(30) holds for 0 to 29.
    bool Percent(unsigned p) { return Below(100) < p; }

private:
    std::uint64_t state;
};

// N is deduced from the array, so a table can grow without a separate count to keep in step.
template <std::size_t N>
const char* Pick(TRandom& random, const char* const (&table)[N])
{
    return table[random.Below(N)];
}

class TOut {
public:
    TOut(const std::string& path, bool lf, bool comma) : file(std::fopen(path.c_str(), "wb")), lf(lf), comma(comma)
    {
        if (!file) throw std::runtime_error("cannot write " + path);
        text.reserve(1 << 20);
    }
    // The file is still open here only when Close did not finish, as after an exception; the
    // handle is released and the buffered text is lost.
    ~TOut()
    {
        if (file) std::fclose(file);
    }
    TOut& operator<<(const char* s)
    {
        text += s;
        return *this;
    }
    TOut& operator<<(char c)
    {
        text += c;
        return *this;
    }
    // Collects the digits from the last to the first and then appends them in reverse. Zeros fill
    // up to minDigits, so Number(5, 2) gives 05, and the value 0 still gives one digit.
    TOut& Number(unsigned long value, int minDigits = 1)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 || n < minDigits);
        while (n > 0) text += digits[--n];
        return *this;
    }
    // Dollars and cents as the finance program writes them: 1,234.56
    TOut& Money(unsigned long cents)
    {
        // 123456 cents are 1234 dollars: 1, the separator, 234, the mark and 56. The three-digit
        // padding keeps 1,000.05 from becoming 1,0.05. One separator is enough, as the largest
        // amount drawn is 25,000.99.
        const unsigned long dollars = cents / 100;
        if (dollars >= 1000) {
            Number(dollars / 1000) << (comma ? '.' : ',');
            Number(dollars % 1000, 3);
        } else {
            Number(dollars);
        }
        *this << (comma ? ',' : '.');
        return Number(cents % 100, 2);
    }
    void EndLine()
    {
        text += lf ? "\n" : "\r\n";
        // Flushing 4096 bytes before the reserved megabyte is full leaves room for the next line,
        // so the buffer need not grow.
        if (text.size() > (1 << 20) - 4096) Flush();
    }
    void Close()
    {
        Flush();
        // fclose releases the handle even when it fails, so file is cleared on both paths to keep
        // the destructor from closing it twice.
        if (std::fclose(file) != 0) {
            file = nullptr;
            throw std::runtime_error("close failed");
        }
        file = nullptr;
    }

private:
    void Flush()
    {
        if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) throw std::runtime_error("write failed");
        // Counted after a complete write, so the total is the file's size only once Close has
        // flushed the rest.
        bytes += text.size();
        text.clear();
    }

    std::FILE* file;
    bool lf;    // line feeds alone end the lines
    bool comma; // a decimal comma, points between thousands
    std::string text;

public:
    std::uintmax_t bytes = 0;
};

} // namespace

TExtractCounts WriteBankExtract(const std::string& path, long transactions, std::uint64_t seed, TDialect dialect)
{
    const bool qif = dialect != TDialect::Extract;
    const bool us = dialect == TDialect::QifUs;
    TRandom random(seed);
    // Both QIF dialects end lines with LF alone; the decimal comma belongs to Qif but not to
    // QifUs.
    TOut out(path, qif, qif && !us);
    TExtractCounts counts;
    if (qif) {
        out << "!Account";
        out.EndLine();
        // The reader benchmark asks for the account by this name, so the two must change together.
        out << "NChecking";
        out.EndLine();
        out << "TBank";
        out.EndLine();
        out << "^";
        out.EndLine();
    }
    out << "!Type:Bank";
    out.EndLine();
    long checkNumber = 1001;
    int year = 90, month = 1, day = 1;
    for (long i = 0; i < transactions; ++i) {
        // Dates move forward a day now and then, through the 1990s and round again.
        if (random.Percent(40) && ++day > 28) {
            // Days stop at 28, so every date exists in every month, February included.
            day = 1;
            if (++month > 12) {
                month = 1;
                year = year == 99 ? 90 : year + 1;
            }
        }
        const unsigned kind = random.Below(100); // 0-89 checks, 90-94 other payments, 95-99 deposits
        const bool deposit = kind >= 95;
        // Deposits run from 100.00 to 5,099.99. Payments run from 1.00 to 400.99, and about one in
        // ten is drawn from a range up to 25,000.99.
        const unsigned long cents = deposit ? 10000 + random.Below(500000) : 100 + random.Below(random.Percent(10) ? 2500000 : 40000);

        // The finance program pads one-digit months and days with a blank in some versions.
        out << 'D';
        // Drawn for every dialect although only the extract uses it; drawing it there alone would
        // shift the sequence and give the dialects different transactions.
        const bool padded = random.Percent(30);
        if (us) {
            out.Number(month, 2) << '/';
            out.Number(day, 2) << '/';
            out.Number(1900 + year, 4);
        } else if (qif) {
            out.Number(day, 2) << '.';
            out.Number(month, 2) << '.';
            out.Number(1900 + year, 4);
        } else if (padded) {
            if (month < 10) out << ' ';
            out.Number(month) << '/';
            if (day < 10) out << ' ';
            out.Number(day) << '/';
        } else {
            out.Number(month) << '/';
            out.Number(day) << '/';
        }
        // The QIF branches have already written a four-digit year; the extract gets two digits, as
        // in 4/13/97.
        if (!qif) out.Number(year, 2);
        out.EndLine();
        // U and T repeat the same amount, negative for a payment.
        for (const char code : {'U', 'T'}) {
            out << code;
            if (!deposit) out << '-';
            out.Money(cents);
            out.EndLine();
        }
        if (random.Percent(60)) {
            out << 'C' << (random.Percent(50) ? "*" : "X");
            out.EndLine();
        }
        if (kind < 90) {
            out << 'N';
            out.Number(static_cast<unsigned long>(checkNumber++));
            out.EndLine();
            ++counts.Checks;
        } else if (kind < 95 || random.Percent(50)) {
            // Other payments always come here, deposits about half the time. A deposit without an
            // N line is not counted as skipped.
            out << 'N' << Pick(random, NonChecks);
            out.EndLine();
            ++counts.Skipped;
        }
        out << 'P' << (deposit ? "Payroll Deposit - Acme Manufacturing" : Pick(random, Payees));
        out.EndLine();
        if (kind < 90 && random.Percent(85)) {
            // A mailed check carries the payee's address, in up to four lines.
            if (random.Percent(60)) {
                out << 'A' << Pick(random, Payees);
                out.EndLine();
            }
            out << 'A' << Pick(random, Streets);
            out.EndLine();
            out << 'A' << Pick(random, Cities);
            out.EndLine();
            if (random.Percent(25)) {
                out << "AAttn: Accounts Receivable";
                out.EndLine();
            }
        }
        const char* memo = Pick(random, Memos);
        if (*memo) {
            out << 'M' << memo;
            out.EndLine();
        }
        if (random.Percent(25)) {
            // A split: two to four categories with their memos and amounts.
            const unsigned parts = 2 + random.Below(3);
            unsigned long left = cents;
            for (unsigned p = 0; p < parts; ++p) {
                // Each part takes half of what is left and the last takes the rest, so the parts
                // add up exactly: 1001 cents in three parts give 500, 250 and 251.
                const unsigned long part = p + 1 == parts ? left : left / 2;
                left -= part;
                out << 'S' << Pick(random, Categories);
                out.EndLine();
                const char* splitMemo = Pick(random, SplitMemos);
                if (*splitMemo) {
                    out << 'E' << splitMemo;
                    out.EndLine();
                }
                out << '$';
                if (!deposit) out << '-';
                out.Money(part);
                out.EndLine();
            }
        } else {
            out << 'L' << (deposit ? "Salary" : Pick(random, Categories));
            out.EndLine();
        }
        out << '^';
        out.EndLine();
    }
    // Close must come before out.bytes is read, and it raises an error that the destructor would
    // swallow.
    out.Close();
    counts.Transactions = transactions;
    counts.Bytes = out.bytes;
    return counts;
}

} // namespace PelloryBench
