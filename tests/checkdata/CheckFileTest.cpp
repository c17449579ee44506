#include "checkdata/CheckFile.h"

#include "platform/Errors.h"
#include "support/Doubles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

struct TRead {
    TCheckRecord Record;
    bool IsCheck = false;
    bool AtEnd = false;
};

// Reads the whole extract the way the print runs do: one record for every call.
std::vector<TRead> ReadExtract(const std::string& bytes, std::size_t bufferSize = TTextFile::DefaultBufferSize)
{
    TTempDir dir;
    WriteAll(dir.File("Quickdat.QIF"), bytes);
    TTextFile extract(dir.File("Quickdat.QIF"), bufferSize);
    std::vector<TRead> calls;
    TCheckRecord record;
    bool atEnd = false;
    while (!atEnd && calls.size() < 100000) {
        bool isCheck = true;
        ReadCheckFile(record, isCheck, atEnd, extract);
        calls.push_back({record, isCheck, atEnd});
    }
    return calls;
}

// A compact view of one call for the tables: check flag, number, amount, payee, memo.
struct TSeen {
    bool IsCheck;
    std::int32_t Number;
    std::string Amount, Payee, Memo;
    bool operator==(const TSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TSeen& s)
{
    return out << "{" << s.IsCheck << ", " << s.Number << ", '" << s.Amount << "', '" << s.Payee << "', '" << s.Memo << "'}";
}

std::vector<TSeen> Seen(const std::vector<TRead>& calls)
{
    std::vector<TSeen> seen;
    for (const TRead& c : calls) seen.push_back({c.IsCheck, c.Record.Number, c.Record.Amount, c.Record.Payee, c.Record.Memo});
    return seen;
}

const std::string Check1043 = "D4/13/97\r\nT-1,234.56\r\nN1043\r\nPCity Water Department\r\nMAccount 4471\r\nLUtilities\r\n^\r\n";

// Dates are read by the program-wide pattern and separator; each test puts them back.
class CheckFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPattern = DatePattern;
        savedSeparator = DateSeparator();
        DatePattern = "m/d/yy";
        SetDateSeparator('/');
        services.Clock.SetNow(EncodeDate(1997, 6, 1) + 0.5);
    }
    void TearDown() override
    {
        DatePattern = savedPattern;
        SetDateSeparator(savedSeparator);
    }
    TTestServices services;
    std::string savedPattern;
    char savedSeparator = '/';
};

} // namespace

TEST_F(CheckFile, TheExampleTransaction)
{
    const auto calls = ReadExtract("!Type:Bank\r\n" + Check1043);
    ASSERT_EQ(calls.size(), 1u);
    const TCheckRecord& r = calls[0].Record;
    EXPECT_EQ(r.Date, EncodeDate(1997, 4, 13));
    EXPECT_EQ(r.Amount, "1,234.56");
    EXPECT_EQ(r.Number, 1043);
    EXPECT_EQ(r.Payee, "City Water Department");
    EXPECT_EQ(r.Memo, "Account 4471");
    EXPECT_TRUE(calls[0].IsCheck);
    EXPECT_TRUE(calls[0].AtEnd) << "the closing line was the last one";
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(CheckFile, TransactionsAndLines)
{
    const std::string p70 = std::string(60, 'a') + "bcdefghijk";
    struct Case { const char* name; std::string bytes; std::vector<TSeen> calls; };
    const Case cases[] = {
        {"empty extract", "", {{false, 0, "", "", ""}}},
        {"header only", "!Type:Bank\r\n", {{false, 0, "", "", ""}}},
        {"no final ^", "N5\r\nT-1.00\r\nPShop\r\n", {{true, 5, "1.00", "Shop", ""}}},
        {"two checks, then the end", "N1\r\nPA\r\n^\r\nN2\r\nPB\r\n^\r\n", {{true, 1, "", "A", ""}, {true, 2, "", "B", ""}}},
        {"lines end at CR alone", "N1\rPA\r^\rN2\rPB\r^\r", {{true, 1, "", "A", ""}, {true, 2, "", "B", ""}}},
        {"a lone LF is part of the text", "N1\r\nPA\nB\r\n\nN2\r\n^\r\n", {{true, 1, "", "A\nB", ""}}},
        {"Ctrl-Z ends the extract", "N1\r\n^\r\n\x1aN2\r\n^\r\n", {{true, 1, "", "", ""}}},
        {"Ctrl-Z inside a transaction", "N1\r\nPA\r\n\x1a^\r\nN2\r\n", {{true, 1, "", "A", ""}}},
        {"empty lines are passed over", "\r\n\r\nN1\r\n\r\n^\r\n\r\n", {{true, 1, "", "", ""}, {false, 1, "", "", ""}}},
        {"T-5.00", "T-5.00\r\n", {{false, 0, "5.00", "", ""}}},
        {"T100.00 loses its second character", "T100.00\r\n", {{false, 0, "00.00", "", ""}}},
        {"T takes characters 3 to 12", "T-123456789012\r\n", {{false, 0, "1234567890", "", ""}}},
        {"T with nothing after the sign", "T-\r\nT\r\n", {{false, 0, "", "", ""}}},
        {"N with a leading blank", "N 101\r\n", {{true, 101, "", "", ""}}},
        {"N takes six characters", "N1234567\r\n", {{true, 123456, "", "", ""}}},
        {"N in hexadecimal", "N$1F\r\n", {{true, 31, "", "", ""}}},
        {"N with a trailing blank is skipped", "N101 \r\nPA\r\n^\r\n", {{false, 0, "", "", ""}}},
        {"NEFT is skipped", "NEFT\r\nPA\r\n^\r\n", {{false, 0, "", "", ""}}},
        {"empty N is skipped", "N\r\nPA\r\n^\r\n", {{false, 0, "", "", ""}}},
        {"NEFT before a check gives the check in one call",
         "DX\r\nNEFT\r\nPBank\r\n^\r\nN7\r\nPShop\r\n^\r\n", {{true, 7, "", "Shop", ""}}},
        {"the skipped transaction leaves no texts on the next",
         "T-9.99\r\nPBank\r\nMFee\r\nNEFT\r\n^\r\nN7\r\n^\r\n", {{true, 7, "", "", ""}}},
        {"a skip runs to the end of the extract", "N1\r\n^\r\nNEFT\r\nPA\r\n", {{true, 1, "", "", ""}, {false, 1, "", "", ""}}},
        {"payee of 70 characters", "P" + p70 + "\r\n", {{false, 0, "", p70.substr(0, 60), ""}}},
        {"memo of 70 characters", "M" + p70 + "\r\n", {{false, 0, "", "", p70.substr(0, 60)}}},
        {"trailing blanks, tabs and controls go",
         "T-5.00 \t\r\nP Ann  Lee \t \r\nMRent\t\x01\r\n", {{false, 0, "5.00", " Ann  Lee", "Rent"}}},
        {"bytes above 127 are text", "PCaf\xe9\r\nM\xa0\xff\r\n", {{false, 0, "", "Caf\xe9", "\xa0\xff"}}},
        {"other codes change nothing",
         "N3\r\nPA\r\nLRent\r\nCX\r\nU-5.00\r\nSSplit\r\n$5.00\r\n!Type:Bank\r\n\nPB\r\nt9\r\n^\r\n", {{true, 3, "", "A", ""}}},
        {"the later line of a code wins", "PA\r\nPB\r\nN1\r\nN2\r\n", {{true, 2, "", "B", ""}}},
    };
    // "DX" below is a bad date, read once for each block size.
    services.Boxes.Answer(Platform::mrAbort);
    services.Boxes.Answer(Platform::mrAbort);
    for (const Case& c : cases) {
        for (std::size_t block : {2u, 65536u}) {
            const auto calls = ReadExtract(c.bytes, block);
            EXPECT_EQ(Seen(calls), c.calls) << c.name << ", blocks of " << block;
            EXPECT_TRUE(calls.back().AtEnd) << c.name;
        }
    }
    // Only "DX" of the transaction before the check is a bad date; the skip reads no dates.
    EXPECT_EQ(services.Boxes.Shown.size(), 2u);
}

TEST_F(CheckFile, DateAndNumberCarryOverTextsDoNot)
{
    services.Boxes.AnswerUnexpected = true;
    const auto calls = ReadExtract(Check1043 + "T-1.00\r\n^\r\nD5/1/97\r\nPNext\r\n^\r\n");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FALSE(calls[1].IsCheck);
    EXPECT_EQ(calls[1].Record.Date, EncodeDate(1997, 4, 13));
    EXPECT_EQ(calls[1].Record.Number, 1043);
    EXPECT_EQ(calls[1].Record.Amount, "1.00");
    EXPECT_EQ(calls[1].Record.Payee, "");
    EXPECT_EQ(calls[2].Record.Date, EncodeDate(1997, 5, 1));
    EXPECT_EQ(calls[2].Record.Amount, "");
    EXPECT_EQ(calls[2].Record.Payee, "Next");
}

TEST_F(CheckFile, DateErrorOncePerBadLineKeepingThePreviousDate)
{
    for (int i = 0; i < 3; ++i) services.Boxes.Answer(Platform::mrAbort);
    const auto calls =
        ReadExtract("D4/13/97\r\nN1\r\n^\r\nD2/30/97\r\nN2\r\n^\r\nD1/15'01\r\nD\r\nN3\r\n^\r\nD4/14/97\r\nN4\r\n^\r\n");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].Record.Date, EncodeDate(1997, 4, 13));
    EXPECT_EQ(calls[2].Record.Date, EncodeDate(1997, 4, 13));
    EXPECT_TRUE(calls[2].IsCheck) << "a bad date does not stop the transaction";
    EXPECT_EQ(calls[3].Record.Date, EncodeDate(1997, 4, 14));
    ASSERT_EQ(services.Boxes.Shown.size(), 3u);
    for (const auto& box : services.Boxes.Shown) {
        EXPECT_EQ(box.Text, "Error in Quicken Data File \"Quickdat\".  Invalid Date.");
        EXPECT_EQ(box.Title, "Error");
        EXPECT_EQ(box.Kind, Platform::TMsgDlgType::Error);
        EXPECT_EQ(box.Icon, Platform::TMsgIcon::Stop);
        EXPECT_EQ(box.Buttons, static_cast<Platform::TMsgDlgButtons>(Platform::mbAbort));
    }
}

TEST_F(CheckFile, DateLineTakesEightCharacters)
{
    services.Clock.SetNow(EncodeDate(2024, 3, 5));
    // 12/31/1997 is read as 12/31/19: the year 19 of the current century.
    const auto calls = ReadExtract("D12/31/1997\r\nD 4/13\r\n^\r\n");
    EXPECT_EQ(calls[0].Record.Date, EncodeDate(2024, 4, 13));
    const auto first = ReadExtract("D12/31/1997\r\n");
    EXPECT_EQ(first[0].Record.Date, EncodeDate(2019, 12, 31));
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(CheckFile, DatesByPatternAndSeparator)
{
    struct Case { const char* pattern; char separator; int nowYear; const char* text; int y, m, d; };
    const Case cases[] = {
        // month first; y = 0 means the text is no date
        {"m/d/yy", '/', 1997, " 4/13/97", 1997, 4, 13},
        {"m/d/yy", '/', 1997, "4/13", 1997, 4, 13},
        {"m/d/yy", '/', 1997, "4 / 13 / 97 ", 1997, 4, 13},
        {"m/d/yy", '/', 1997, "4/13/97/", 1997, 4, 13},
        {"m/d/yy", '/', 1997, "4/13/97/ ", 1997, 4, 13},
        {"m/d/yy", '/', 1997, "4/13/ ", 0, 0, 0},
        {"m/d/yy", '/', 1997, "4/13/97//", 0, 0, 0},
        {"m/d/yy", '/', 1997, "4/13/", 0, 0, 0},
        {"m/d/yy", '/', 1997, "4/13/97x", 0, 0, 0},
        {"m/d/yy", '/', 1997, "/4/13", 0, 0, 0},
        {"m/d/yy", '/', 1997, "4", 0, 0, 0},
        {"m/d/yy", '/', 1997, "", 0, 0, 0},
        {"m/d/yy", '/', 1997, "4-13-97", 0, 0, 0},
        {"m/d/yy", '/', 1997, "1/15'01", 0, 0, 0},
        {"m/d/yy", '/', 1997, "2/30/97", 0, 0, 0},
        {"m/d/yy", '/', 1997, "2/29/97", 0, 0, 0},
        {"m/d/yy", '/', 1997, "2/29/96", 1996, 2, 29},
        {"m/d/yy", '/', 2024, "2/29/00", 2000, 2, 29},
        {"m/d/yy", '/', 2024, "2/29", 2024, 2, 29},
        {"m/d/yy", '/', 2023, "2/29", 0, 0, 0},
        {"m/d/yy", '/', 1997, "13/1/97", 0, 0, 0},
        {"m/d/yy", '/', 1997, "0/1/97", 0, 0, 0},
        {"m/d/yy", '/', 1997, "4/0/97", 0, 0, 0},
        {"m/d/yy", '/', 1997, "4/31/97", 0, 0, 0},
        {"m/d/yy", '/', 2024, "4/13/97", 2097, 4, 13},
        {"m/d/yy", '/', 2024, "4/13/0", 2000, 4, 13},
        {"m/d/yy", '/', 1997, "4/13/100", 100, 4, 13},
        {"m/d/yy", '/', 1997, "4/13/0097", 1997, 4, 13},
        // a number stops at four digits; a fifth is left over and fails the text
        {"m/d/yy", '/', 1997, "4/13/19970", 0, 0, 0},
        {"m/d/yy", '/', 1997, "04/013/1997", 1997, 4, 13},
        {"MMMM d, YYYY", '/', 1997, "4/13/97", 1997, 4, 13},
        {"", '/', 1997, "4/13/97", 1997, 4, 13},
        {"m/d/yy", '\0', 1997, "4/13/97", 1997, 4, 13},
        {"m/d/yy", '-', 1997, "4-13-97", 1997, 4, 13},
        {"m/d/yy", '-', 1997, "4/13/97", 0, 0, 0},
        // day first
        {"dd.mm.yy", '.', 1997, "13.4.97", 1997, 4, 13},
        {"dd.mm.yy", '.', 1997, "13.4", 1997, 4, 13},
        {"dd.mm.yy", '.', 1997, "4.13.97", 0, 0, 0},
        {"DD/MM/YYYY", '/', 1997, "31/12/19", 1919, 12, 31},
        {"dd.mm.yy", '.', 1997, "13/4/97", 0, 0, 0},
        // year first
        {"yyyy-mm-dd", '-', 1997, "97-4-13", 1997, 4, 13},
        {"yyyy-mm-dd", '-', 1997, "1997-4-1", 1997, 4, 1},
        {"yyyy-mm-dd", '-', 1997, "4-13", 1997, 4, 13},
        {"yyyy-mm-dd", '-', 1997, "13-4", 0, 0, 0},
    };
    for (const Case& c : cases) {
        DatePattern = c.pattern;
        SetDateSeparator(c.separator);
        services.Clock.SetNow(EncodeDate(c.nowYear, 7, 1) + 0.25);
        TDateTime date = -1;
        const bool ok = TryParseExtractDate(c.text, date);
        const std::string where = std::string(c.pattern) + " '" + c.separator + "' " + c.text;
        EXPECT_EQ(ok, c.y != 0) << where;
        if (ok && c.y != 0) {
            EXPECT_EQ(date, EncodeDate(c.y, c.m, c.d)) << where;
        }
    }
}

TEST_F(CheckFile, DayFirstExtract)
{
    DatePattern = "dd/mm/yyyy";
    const auto calls = ReadExtract("D13/4/97\r\nN1\r\n^\r\n");
    EXPECT_EQ(calls[0].Record.Date, EncodeDate(1997, 4, 13));
    services.Boxes.Answer(Platform::mrAbort);
    ReadExtract("D4/13/97\r\nN1\r\n^\r\n");
    EXPECT_EQ(services.Boxes.Shown.size(), 1u);
}

TEST_F(CheckFile, ReadFailuresReachTheCaller)
{
    TTextFile extract("/proc/self/mem");
    TCheckRecord record;
    bool isCheck = false, atEnd = false;
    EXPECT_THROW(ReadCheckFile(record, isCheck, atEnd, extract), Platform::EInOutError);
    EXPECT_FALSE(atEnd);
}

TEST_F(CheckFile, GarbageEndsInRecordsWithinTheirLimits)
{
    services.Boxes.AnswerUnexpected = true;
    std::mt19937 random(20240601);
    std::string bytes;
    // Random bytes, with the codes and line ends the reader looks for made common.
    const char common[] = {'\r', '\n', 'D', 'T', 'N', 'P', 'M', '^', 26, '/', '1'};
    for (int i = 0; i < 400000; ++i) {
        const unsigned r = random();
        bytes += (r & 3) == 0 ? common[(r >> 8) % sizeof common] : static_cast<char>(r >> 16);
    }
    bytes.insert(1000, std::string(2'000'000, '\xff')); // one long line of high bytes
    for (std::size_t block : {7u, 65536u}) {
        const auto calls = ReadExtract(bytes, block);
        ASSERT_FALSE(calls.empty());
        EXPECT_TRUE(calls.back().AtEnd);
        for (const TRead& c : calls) {
            EXPECT_LE(c.Record.Amount.size(), 10u);
            EXPECT_LE(c.Record.Payee.size(), 60u);
            EXPECT_LE(c.Record.Memo.size(), 60u);
        }
    }
}
