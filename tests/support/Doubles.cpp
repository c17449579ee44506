#include "Doubles.h"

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
    for (unsigned bit = 1; bit <= mbIgnore; bit <<= 1)
        if (box.Buttons & bit) return ButtonResult(static_cast<TMsgDlgBtn>(bit));
    return mrOk;
}

void TFakeClock::Sleep(double seconds)
{
    if (seconds <= 0) return;
    steady += seconds;
    now += seconds / 86400.0;
    Slept += seconds;
}

TTestServices::TTestServices(bool withApplication)
{
    saved = Services();
    savedTitle = ApplicationTitle();
    Services().Boxes = &Boxes;
    Services().Clock = &Clock;
    Services().Screen = &Screen;
    Services().Help = &Help;
    Services().App = withApplication ? &App : nullptr;
    ApplicationTitle() = "Pellory";
}

TTestServices::~TTestServices()
{
    Services() = saved;
    ApplicationTitle() = savedTitle;
}

} // namespace PelloryTest
