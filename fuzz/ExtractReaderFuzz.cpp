// The extract reader over any bytes, at a block size taken from the input: it
// ends, keeps every text within its length, and reads the same records at any
// block size.
#include "FuzzServices.h"
#include "checkdata/CheckFile.h"
#include "checkdata/TextFile.h"
#include "platform/Errors.h"

#include <cstdlib>
#include <vector>

namespace {

struct TSeen {
    double Date;
    std::string Amount, Payee, Memo;
    std::int32_t Number;
    bool IsCheck;
    bool operator==(const TSeen&) const = default;
};

std::vector<TSeen> ReadAll(const std::string& path, std::size_t blockSize, std::size_t inputSize)
{
    std::vector<TSeen> seen;
    Pellory::TTextFile extract(path, blockSize);
    Pellory::TCheckRecord record;
    bool atEnd = false;
    // Every call reads at least one line, so the input's size bounds the calls.
    for (std::size_t calls = 0; !atEnd; ++calls) {
        if (calls > inputSize + 2) std::abort();
        bool isCheck = false;
        Pellory::ReadCheckFile(record, isCheck, atEnd, extract);
        if (record.Amount.size() > 10 || record.Payee.size() > 60 || record.Memo.size() > 60) std::abort();
        seen.push_back({record.Date, record.Amount, record.Payee, record.Memo, record.Number, isCheck});
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PelloryFuzz::InstallQuietServices();
    if (size < 1) return 0;
    const std::size_t blockSize = 1 + data[0] % 64;
    const std::string& path = PelloryFuzz::WriteInputFile(data + 1, size - 1);
    try {
        const auto small = ReadAll(path, blockSize, size);
        const auto large = ReadAll(path, Pellory::TTextFile::DefaultBufferSize, size);
        if (small != large) std::abort();
    } catch (const Platform::Exception&) {
    }
    return 0;
}
