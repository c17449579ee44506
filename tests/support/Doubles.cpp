#include "Doubles.h"

#include "platform/Files.h"

#include <gtest/gtest.h>

namespace PelloryTest {

int TScriptedBoxes::Show(const TMessageBox& box)
{
    Shown.push_back(box);
    if (WhileShown) WhileShown(box);
    if (!answers.empty()) {
        const int result = answers.front();
        answers.pop_front();
        return result;
    }
    if (!AnswerUnexpected) ADD_FAILURE() << "unexpected message box: " << box.Title << ": " << box.Text;
    // The lowest set bit wins: with bits 2 and 4 set, 2 is answered. A box without buttons gives
    // mrOk.
    for (unsigned bit = 1; bit <= mbIgnore; bit <<= 1)
        if (box.Buttons & bit) return ButtonResult(static_cast<TMsgDlgBtn>(bit));
    return mrOk;
}

void TFakeClock::Sleep(double seconds)
{
    if (seconds <= 0) return;
    steady += seconds;
    // TDateTime counts days, so 43200 seconds add 0.5.
    now += seconds / 86400.0;
    Slept += seconds;
}

std::optional<std::string> TScriptedFileDialogs::OpenFile(const std::string& title, const std::string&,
                                                          const std::string&)
{
    Titles.push_back(title);
    if (Answers.empty()) return std::nullopt;
    std::optional<std::string> answer = Answers.front();
    Answers.pop_front();
    return answer;
}

std::string TTestLocation::ExecutableDirectory()
{
    return Directory.empty() ? ProcessExecutableDirectory() : Directory;
}

TTestServices::TTestServices(bool withApplication)
{
    // Saved before the table is changed; nested objects must therefore end in reverse order.
    saved = Services();
    savedTitle = ApplicationTitle();
    Services().Boxes = &Boxes;
    Services().Clock = &Clock;
    Services().Screen = &Screen;
    Services().Help = &Help;
    Services().App = withApplication ? &App : nullptr;
    Services().FileDialogs = &FileDialogs;
    Services().Location = &Location;
    ApplicationTitle() = "Pellory";
}

TTestServices::~TTestServices()
{
    Services() = saved;
    ApplicationTitle() = savedTitle;
}

} // namespace PelloryTest
