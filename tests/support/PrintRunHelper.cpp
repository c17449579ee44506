// A print run in a process of its own, for the tests that stop a run from
// outside: pellory_printrun_helper <program directory>. It loads the settings
// file of that directory and runs the print criterion over the extract there
// with the real clock and a recording printer. Every confirmation is written
// to stdout as "confirm <first line>" and answered by a line on stdin ("yes"
// prints); every other box is written as "box <text>" and answered with its
// first button. Each finished check is appended to printed.log in the directory
// (and reported as "printed <payee>"); "done" is written at the end.
#include "checkdata/PrintByCriteria.h"
#include "core/Dates.h"
#include "core/Settings.h"
#include "platform/Services.h"
#include "platform/SystemClock.h"
#include "support/RecordingPrinter.h"
#include "support/RunFixtures.h"

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace Pellory;
using namespace PelloryTest;

namespace {

class TPipeBoxes : public Platform::IMessageBoxes {
public:
    int Show(const Platform::TMessageBox& box) override
    {
        if (box.Kind == Platform::TMsgDlgType::Confirmation && !box.IsErrorReport) {
            std::cout << "confirm " << box.Text.substr(0, box.Text.find('\r')) << std::endl;
            std::string answer;
            if (!std::getline(std::cin, answer)) return Platform::mrNo;
            return answer == "yes" ? Platform::mrYes : Platform::mrNo;
        }
        std::cout << "box " << box.Text << std::endl;
        for (unsigned bit = 1; bit <= Platform::mbIgnore; bit <<= 1)
            if (box.Buttons & bit) return Platform::ButtonResult(static_cast<Platform::TMsgDlgBtn>(bit));
        return Platform::mrOk;
    }
};

// Appends each finished check to the log before the run goes on, so that a
// killed run leaves the log of what it printed.
class TLoggingPrinter : public TRecordingPrinter {
public:
    explicit TLoggingPrinter(std::string log) : log(std::move(log)) {}
    void EndDoc() override
    {
        TRecordingPrinter::EndDoc();
        const std::string payee = PrintedPayees(*this).back();
        const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        const std::string line = payee + "\n";
        if (fd >= 0) {
            if (::write(fd, line.data(), line.size()) < 0) std::perror("printed.log");
            ::fsync(fd);
            ::close(fd);
        }
        std::cout << "printed " << payee << std::endl;
    }

private:
    std::string log;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: pellory_printrun_helper <program directory>\n";
        return 2;
    }
    const std::string dir = argv[1];
    Platform::TSystemClock clock;
    TPipeBoxes boxes;
    TLoggingPrinter printer(dir + "/printed.log");
    TMainWindowDouble main;
    Platform::Services().Clock = &clock;
    Platform::Services().Boxes = &boxes;
    Platform::Services().Printer = &printer;
    Platform::ApplicationTitle() = "Pellory";
    WindowPorts().Main = &main;
    DatePattern = "MMMM d, YYYY";
    SetDateSeparator('/');

    TSettings settings;
    ReadSettingsFile(SettingsFilePath(dir), settings);
    settings.DateFrom = settings.DateTo = Platform::Date();
    PrintByCriteria(settings);
    std::cout << "done" << std::endl;
    return 0;
}
