// Test fixtures of the print runs: extracts written as Quicken writes them, the
// checks a recording printer printed, a clock whose waits run scheduled events,
// and doubles of the main window and the select-checks list.
#pragma once
#include "core/WindowPorts.h"
#include "support/Doubles.h"
#include "support/RecordingPrinter.h"

#include <functional>
#include <string>
#include <vector>

namespace PelloryTest {

// One transaction of an extract; an empty Number writes no "N" line.
struct TExtractCheck {
    std::string Number;
    std::string Date; // as the "D" line holds it, month first: 4/13/97
    std::string Payee;
    std::string Amount; // as the "T" line holds it after its sign: 1,234.56
    std::string Memo;
};

// The extract's bytes: a header line, then each transaction ended by "^", CR LF line ends.
std::string ExtractText(const std::vector<TExtractCheck>& checks);

// A check of the recording printer's finished documents, found by its payee
// (the drawn text that begins with "Payee"), with where the payee was drawn.
struct TPrintedCheck {
    std::string Payee;
    int X = 0;
    int Y = 0;
    bool operator==(const TPrintedCheck&) const = default;
};
std::vector<TPrintedCheck> PrintedChecks(const TRecordingPrinter& printer);
std::vector<std::string> PrintedPayees(const TRecordingPrinter& printer);

// A clock whose Sleep runs the events that fall due, as another process would act meanwhile.
class TScheduledClock : public TFakeClock {
public:
    // Runs action once the steady clock has passed start + seconds.
    void At(double seconds, std::function<void()> action);
    void Sleep(double seconds) override;
    double Start = steady;
    double Elapsed() const { return steady - Start; }

private:
    struct TEvent {
        double Due;
        std::function<void()> Action;
    };
    std::vector<TEvent> events;
};

// The main window as the logic and the dialogs reach it, recording what they ask of it.
class TMainWindowDouble : public Pellory::IMainWindow {
public:
    void ShowMain() override { Calls.push_back("ShowMain"); Visible = true; }
    void HideMain() override { Calls.push_back("HideMain"); Visible = false; }
    void BringToFront() override { Calls.push_back("BringToFront"); }
    void SetCriterionLine(const std::string& text) override { CriterionLines.push_back(text); }
    void SetCheckTypeLine(const std::string& text) override { CheckTypeLines.push_back(text); }
    std::vector<std::string> Calls; // shows, hides and bringing to the front, in order
    std::vector<std::string> CriterionLines;
    std::vector<std::string> CheckTypeLines;
    bool Visible = false;
};

// Keeps the lines as the list shows them, the first line at the top.
class TSelectListDouble : public Pellory::ISelectChecksList {
public:
    void ClearList() override { Lines.clear(); ++Clears; }
    void AddLine(const std::string& line) override { Lines.insert(Lines.begin(), line); }
    int ShowList() override
    {
        ++Shows;
        if (WhileShown) WhileShown();
        return 0;
    }
    std::vector<std::string> Lines;
    int Clears = 0;
    int Shows = 0;
    std::function<void()> WhileShown;
};

// Installs the window doubles for the lifetime of the object.
class TInstalledWindows {
public:
    TInstalledWindows(Pellory::IMainWindow* main, Pellory::ISelectChecksList* list);
    ~TInstalledWindows();

private:
    Pellory::TWindowPorts saved;
};

} // namespace PelloryTest
