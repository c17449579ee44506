// A print run in a process of its own with the program's real PDF printer, for
// the tests that kill a run from outside: pellory_pdfrun_helper DIR [--steps]
// [--queue QUEUE] (a CUPS queue in place of the PDF files).
// It starts as the program does (the journal settled first), loads the settings
// file of DIR and runs the print criterion over the extract there; the checks
// go as PDF files into DIR/Checks. Every confirmation is written to stdout as
// "confirm <first line>" and answered by a line on stdin ("yes" prints); every
// other box is written as "box <text>" and answered with its first button.
// With --steps the run also stops at each step of a check's job, writes
// "at <step> <check number>" and goes on after a line on stdin: "started" (its
// journal entry is on the disk), "begun" (its job has begun), "ended" (the job
// is finished, the journal not told yet), "printed" (the journal says so, the
// settings file not yet), "counted". "done" is written at the end.
#include "checkdata/PrintByCriteria.h"
#include "checkdata/PrintJournal.h"
#include "core/Dates.h"
#include "core/Settings.h"
#include "platform/Services.h"
#include "platform/SystemClock.h"
#include "platform/qt/QtPrinter.h"
#include "support/RunFixtures.h"

#include <QApplication>
#include <QFont>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace Pellory;
using namespace PelloryTest;

namespace {

bool steps = false;

void Step(const std::string& step, std::int32_t check)
{
    if (!steps) return;
    std::cout << "at " << step << " " << check << std::endl;
    std::string line;
    if (!std::getline(std::cin, line)) std::exit(3);
}

class TPipeBoxes : public Platform::IMessageBoxes {
public:
    int Show(const Platform::TMessageBox& box) override
    {
        std::string text = box.Text;
        for (char& c : text)
            if (c == '\r' || c == '\n') c = '|';
        if (box.Kind == Platform::TMsgDlgType::Confirmation && !box.IsErrorReport &&
            box.Text.rfind("Print Check Number: ", 0) == 0) {
            std::cout << "confirm " << box.Text.substr(0, box.Text.find('\r')) << std::endl;
            std::string answer;
            if (!std::getline(std::cin, answer)) return Platform::mrNo;
            return answer == "yes" ? Platform::mrYes : Platform::mrNo;
        }
        std::cout << "box " << text << std::endl;
        for (unsigned bit = 1; bit <= Platform::mbIgnore; bit <<= 1)
            if (box.Buttons & bit) return Platform::ButtonResult(static_cast<Platform::TMsgDlgBtn>(bit));
        return Platform::mrOk;
    }
};

// The program's printer with a stop after a job has begun and after it has ended.
class TSteppedPrinter : public Platform::IPrinter {
public:
    explicit TSteppedPrinter(Platform::TQtPrinter& real) : real(real) {}
    std::int32_t Check = 0;

    void Select() override { real.Select(); }
    Platform::TDevMode* DevMode() override { return real.DevMode(); }
    int GetDeviceCaps(Platform::TDeviceCap index) override { return real.GetDeviceCaps(index); }
    void BeginDoc(const std::string& title) override
    {
        real.BeginDoc(title);
        Step("begun", Check);
    }
    void EndDoc() override
    {
        real.EndDoc();
        Step("ended", Check);
    }
    void Abort() override { real.Abort(); }
    bool Printing() const override { return real.Printing(); }
    void SetFont(const std::string& name, int points) override { real.SetFont(name, points); }
    int TextWidth(const std::string& text) override { return real.TextWidth(text); }
    void TextOut(int x, int y, const std::string& text) override { real.TextOut(x, y, text); }
    void Draw(int x, int y, const Platform::IPrinterBitmap& bitmap) override { real.Draw(x, y, bitmap); }
    std::unique_ptr<Platform::IPrinterBitmap> LoadBitmap(const std::string& path) override
    {
        return real.LoadBitmap(path);
    }
    void SetDefaultFileFolder(const std::string& folder) override { real.SetDefaultFileFolder(folder); }
    std::string Description() override { return real.Description(); }
    std::string LastJobFile() override { return real.LastJobFile(); }
    Platform::TJobPlace JobPlace() override { return real.JobPlace(); }
    Platform::TJobStatus JobStatus(const Platform::TJobPlace& place) override { return real.JobStatus(place); }
    void CancelJob(const Platform::TJobPlace& place) override { real.CancelJob(place); }

private:
    Platform::TQtPrinter& real;
};

} // namespace

int main(int argc, char** argv)
{
    std::string queue;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--steps")
            steps = true;
        else if (option == "--queue" && i + 1 < argc)
            queue = argv[++i];
        else
            argc = 0;
    }
    if (argc < 2) {
        std::cerr << "usage: pellory_pdfrun_helper <program directory> [--steps] [--queue QUEUE]\n";
        return 2;
    }
    const std::string dir = argv[1];
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("Times_New_Roman"), QStringLiteral("Liberation Serif"));

    Platform::TSystemClock clock;
    TPipeBoxes boxes;
    TSteppedPrinter printer(Platform::QtPrinter());
    Platform::QtPrinter().Choose(QString::fromStdString(queue));
    TMainWindowDouble main;
    Platform::Services().Clock = &clock;
    Platform::Services().Boxes = &boxes;
    Platform::Services().Printer = &printer;
    Platform::ApplicationTitle() = "Pellory";
    WindowPorts().Main = &main;
    DatePattern = "MMMM d, YYYY";
    SetDateSeparator('/');
    JournalLineWritten() = [&](const TJournalLine& line) {
        printer.Check = line.Check;
        switch (line.State) {
        case TJournalState::Started: Step("started", line.Check); break;
        case TJournalState::Printed: Step("printed", line.Check); break;
        case TJournalState::Counted: Step("counted", line.Check); break;
        default: break;
        }
    };

    TSettings settings;
    ReadSettingsFile(SettingsFilePath(dir), settings);
    settings.DateFrom = settings.DateTo = Platform::Date();
    // As at the program's start: what a crash left open is settled before anything prints.
    Platform::Guard([&] { PreparePrintJournal(settings, false); });
    PrintByCriteria(settings);
    std::cout << "done" << std::endl;
    return 0;
}
