/*
 * Supplies both ends of a print run: the extract text that goes in, and the checks read back from
 * the recorded printer ops. Between them, the scheduled clock runs actions during waits, and the
 * window doubles are swapped in and later restored.
 */
#include "RunFixtures.h"

namespace PelloryTest {

// An amount of 1,234.56 becomes the line "T-1,234.56": the minus is added here, so Amount must
// come without a sign.
std::string ExtractText(const std::vector<TExtractCheck>& checks)
{
    std::string text = "!Type:Bank\r\n";
    for (const TExtractCheck& c : checks) {
        text += "D" + c.Date + "\r\n";
        text += "T-" + c.Amount + "\r\n";
        if (!c.Number.empty()) text += "N" + c.Number + "\r\n";
        text += "P" + c.Payee + "\r\n";
        if (!c.Memo.empty()) text += "M" + c.Memo + "\r\n";
        text += "^\r\n";
    }
    return text;
}

std::vector<TPrintedCheck> PrintedChecks(const TRecordingPrinter& printer)
{
    std::vector<TPrintedCheck> printed;
    TPrintedCheck current;
    bool inDocument = false;
    for (const TPrintOp& op : printer.Ops) {
        switch (op.Kind) {
        // Starting afresh keeps a payee from carrying over: a document that draws none yields an
        // entry with an empty Payee.
        case TPrintOp::DocBegun: inDocument = true; current = {}; break;
        case TPrintOp::DocAborted: inDocument = false; break;
        case TPrintOp::DocEnded:
            if (inDocument) printed.push_back(current);
            inDocument = false;
            break;
        case TPrintOp::TextDrawn:
            // If several texts begin with "Payee", the last one drawn in the document stands.
            if (inDocument && op.Text.rfind("Payee", 0) == 0) current = {op.Text, op.X, op.Y};
            break;
        default: break;
        }
    }
    return printed;
}

std::vector<std::string> PrintedPayees(const TRecordingPrinter& printer)
{
    std::vector<std::string> payees;
    for (const TPrintedCheck& c : PrintedChecks(printer)) payees.push_back(c.Payee);
    return payees;
}

void TScheduledClock::At(double seconds, std::function<void()> action)
{
    // Due is an absolute time: with Start at 100, At(5) falls due at 105.
    events.push_back({Start + seconds, std::move(action)});
}

void TScheduledClock::Sleep(double seconds)
{
    TFakeClock::Sleep(seconds);
    // Due events run in the order they were added, not by due time. Each is removed before its
    // action runs, so it fires once.
    for (auto it = events.begin(); it != events.end();) {
        if (steady >= it->Due) {
            const auto action = std::move(it->Action);
            it = events.erase(it);
            action();
        } else {
            ++it;
        }
    }
}

// The whole set of ports is copied before two are replaced, and the destructor writes all of it
// back.
TInstalledWindows::TInstalledWindows(Pellory::IMainWindow* main, Pellory::ISelectChecksList* list)
    : saved(Pellory::WindowPorts())
{
    Pellory::WindowPorts().Main = main;
    Pellory::WindowPorts().SelectChecks = list;
}

TInstalledWindows::~TInstalledWindows() { Pellory::WindowPorts() = saved; }

} // namespace PelloryTest
