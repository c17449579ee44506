// The reader of other programs' QIF files over any bytes: the survey and the
// pass end, every check they give is whole (a whole day, an amount in the extract's
// form of at most 10 characters, texts of at most 60), and a second pass over
// the same file gives the same checks.
#include "FuzzServices.h"
#include "checkdata/QifFile.h"
#include "platform/Errors.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

struct TSeen {
    double Date;
    std::string Amount, Payee, Memo;
    std::int32_t Number;
    bool operator==(const TSeen&) const = default;
};

std::vector<TSeen> ReadAll(const std::string& path, const Pellory::TQifReading& reading, std::size_t inputSize)
{
    std::vector<TSeen> seen;
    Pellory::TQifFile file(path, reading);
    Pellory::TCheckRecord record;
    bool atEnd = false;
    for (std::size_t calls = 0; !atEnd; ++calls) {
        if (calls > inputSize + 2) std::abort();
        bool isCheck = false;
        file.Read(record, isCheck, atEnd);
        if (!isCheck) continue;
        if (record.Amount.empty() || record.Amount.size() > 10 || record.Payee.size() > 60 || record.Memo.size() > 60)
            std::abort();
        // A whole day (of the years 1 to 9999, as the extract's dates), and an amount of digits, commas and its point.
        if (record.Date != std::floor(record.Date) || record.Amount.find_first_not_of("0123456789,.") != std::string::npos)
            std::abort();
        seen.push_back({record.Date, record.Amount, record.Payee, record.Memo, record.Number});
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PelloryFuzz::InstallQuietServices();
    const std::string& path = PelloryFuzz::WriteInputFile(data, size);
    try {
        const Pellory::TQifSurvey survey = Pellory::SurveyQifFile(path);
        Pellory::TQifReading reading;
        reading.Order = survey.DateOrder() == Pellory::TQifDateOrder::DayFirst ? Pellory::TQifDateOrder::DayFirst
                                                                                : Pellory::TQifDateOrder::MonthFirst;
        reading.DecimalMark = survey.DecimalMark();
        reading.Account = survey.Accounts.empty() ? std::string() : survey.Accounts.back().Name;
        if (ReadAll(path, reading, size) != ReadAll(path, reading, size)) std::abort();
    } catch (const Platform::Exception&) {
    }
    return 0;
}
