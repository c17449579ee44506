// Where a print run takes its transactions from: the extract of the Quicken
// export, or a QIF file that the user chose. Both give one TCheckRecord a call.
#pragma once
#include "checkdata/CheckFile.h"
#include "checkdata/TextFile.h"

#include <functional>
#include <memory>
#include <string>

namespace Pellory {

class ICheckSource {
public:
    virtual ~ICheckSource() = default;
    // The next transaction, with IsCheck always written and AtEnd only ever set
    // to True, as ReadCheckFile gives them.
    virtual void Read(TCheckRecord& record, bool& IsCheck, bool& AtEnd) = 0;
};

// The extract, read by ReadCheckFile.
class TExtractSource : public ICheckSource {
public:
    explicit TExtractSource(const std::string& path) : extract(path) {}
    void Read(TCheckRecord& record, bool& IsCheck, bool& AtEnd) override
    {
        ReadCheckFile(record, IsCheck, AtEnd, extract);
    }

private:
    TTextFile extract;
};

// How a run opens its source again: the select-checks list's PRINT reads it a second time.
struct TCheckSourceOpener {
    // The name in the box shown when it cannot be opened ("Quickdat" for the extract).
    std::string Name;
    // Raises EInOutError when the source cannot be opened.
    std::function<std::unique_ptr<ICheckSource>()> Open;
};

} // namespace Pellory
