// Test doubles of the platform services: scripted message boxes, a clock the
// test advances, a fixed screen, a help recorder, and their installation.
#pragma once
#include "platform/Services.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace PelloryTest {

using namespace Platform;

// Records every box; answers from a queue. A box with no answer queued fails
// the test (unless AnswerUnexpected is set) and is answered with its first button.
class TScriptedBoxes : public IMessageBoxes {
public:
    int Show(const TMessageBox& box) override;
    void Answer(int result) { answers.push_back(result); }
    std::vector<TMessageBox> Shown;
    bool AnswerUnexpected = false;
    // Runs while a box is up, as code that reacts to the box would.
    std::function<void(const TMessageBox&)> WhileShown;

private:
    std::deque<int> answers;
};

class TFakeClock : public IClock {
public:
    TDateTime Now() override { return now; }
    double SteadySeconds() override { return steady; }
    void Sleep(double seconds) override;
    void SetNow(TDateTime value) { now = value; }
    TDateTime now = 35533.5; // 13 April 1997, noon
    double steady = 1000.0;
    double Slept = 0;
};

class TFakeScreen : public IScreen {
public:
    int Width() override { return width; }
    int PixelsPerInch() override { return ppi; }
    int width = 640;
    int ppi = 96;
};

class THelpRecorder : public IHelp {
public:
    void ShowTopic(const std::string& jumpName) override { Topics.push_back(jumpName); }
    void ShowContext(int context) override { Contexts.push_back(context); }
    std::vector<std::string> Topics;
    std::vector<int> Contexts;
};

class TTestApplication : public IApplication {
public:
    void ProcessMessages() override { ++Pumps; }
    void Terminate() override { terminated = true; }
    bool Terminated() const override { return terminated; }
    void ModalClosed() override
    {
        ++ModalCloses;
        if (OnModalClosed) OnModalClosed();
    }
    // Window tests let a closed box activate the window on top, as the real application does.
    std::function<void()> OnModalClosed;
    int Pumps = 0;
    int ModalCloses = 0;
    bool terminated = false;
};

// Answers the open-file dialogs from a queue: a name for a choice, nothing for a
// cancel; an empty queue cancels. Records the titles asked for.
class TScriptedFileDialogs : public IFileDialogs {
public:
    std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                        const std::string& fileName) override;
    std::deque<std::optional<std::string>> Answers;
    std::vector<std::string> Titles;
};

// The program directory a test chooses; empty means the real executable's.
class TTestLocation : public IProgramLocation {
public:
    std::string ExecutableDirectory() override;
    std::string Directory;
};

// Installs the doubles for the lifetime of the object and puts back what was there.
// Services not wanted by a test (an application object, say) can be left out.
class TTestServices {
public:
    explicit TTestServices(bool withApplication = true);
    ~TTestServices();
    TScriptedBoxes Boxes;
    TFakeClock Clock;
    TFakeScreen Screen;
    THelpRecorder Help;
    TTestApplication App;
    TScriptedFileDialogs FileDialogs;
    TTestLocation Location;

private:
    TServices saved;
    std::string savedTitle;
};

} // namespace PelloryTest
