// Test doubles of the keyboard, window and library services and of the windows
// the export driver reaches: a recording keyboard with a US layout, a scripted
// list of top-level windows, a library service whose "library" is a function of
// the test, a main window and a progress window that record what was done.
#pragma once
#include "core/WindowPorts.h"
#include "platform/Services.h"
#include "platform/WindowsApi.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace PelloryTest {

using namespace Platform;

struct TKeyEvent {
    std::uint8_t Vk = 0;
    std::uint8_t Scan = 0;
    std::uint32_t Flags = 0;
    std::uintptr_t Extra = 0;
    HWND Focus = 0;    // the window that had the focus when the event came
    double Time = 0;   // the steady clock then
};

// A readable name of a virtual key: "A", "5", "F4", "Tab", "Shift", "VK 191".
std::string KeyName(std::uint8_t vk);

// Records every event. VkKeyScanA and MapVirtualKeyA answer as a US keyboard;
// Layout entries added by a test take the place of the table's answer.
class TRecordingKeyboard : public IKeyboard {
public:
    std::int16_t VkKeyScanA(char ch) override;
    unsigned MapVirtualKeyA(unsigned code, unsigned mapType) override;
    void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extra) override;

    std::vector<TKeyEvent> Events;
    std::map<char, std::int16_t> Layout;
    // Where the events go; set by the window double.
    std::function<HWND()> FocusedWindow;
    // Runs after each event, as a program reacting to the keys would.
    std::function<void(const TKeyEvent&)> OnEvent;

    // The events as "Alt down", "F up", ... in order.
    std::vector<std::string> Keys() const;
    // The characters typed (key downs of printable keys, with Shift as held),
    // named keys in braces: what a text field would receive.
    std::string Typed() const;
    void Clear() { Events.clear(); }
};

// The US layout's PC scan code of a virtual key (0 for a key it lacks).
unsigned UsScanCode(unsigned vk);

struct TFakeWindow {
    HWND Handle = 0;
    std::string Title;
    std::string ClassName;
    bool Iconic = false;
    bool TakesFocus = true;   // false: SetForegroundWindow and SetFocus fail for it
    std::uint32_t Process = 0; // GetWindowThreadProcessId's process; 0 unknown
    std::uint32_t Thread = 0;  // and its answer
};

// Top-level windows in a fixed order; records every call that changes something.
class TScriptedWindows : public IWindows {
public:
    void EnumWindows(const std::function<bool(HWND)>& callback) override;
    int GetWindowTextA(HWND window, char* buffer, int size) override;
    bool IsIconic(HWND window) override;
    bool ShowWindow(HWND window, int command) override;
    bool SetForegroundWindow(HWND window) override;
    HWND SetFocus(HWND window) override;
    bool MessageBeep(unsigned type) override;
    std::string GetWindowClassName(HWND window) override;
    // The window SetFocus gave the focus to (or a test moved it to).
    HWND GetForegroundWindow() override { return Focused; }
    std::uint32_t GetWindowThreadProcessId(HWND window, std::uint32_t* processId) override;

    TFakeWindow& Add(HWND handle, const std::string& title, const std::string& className = "");
    TFakeWindow* Find(HWND handle);

    std::vector<TFakeWindow> Windows;
    // "ShowWindow 7 9", "SetForegroundWindow 7", "SetFocus 7", "MessageBeep 0".
    std::vector<std::string> Calls;
    HWND Foreground = 0;
    HWND Focused = 0;
    int Visited = 0; // windows handed to EnumWindows callbacks
};

// The library service: "FW32SNDKEY.Dll" is present when Entry is set (or when
// Handle is given without an entry: a library without ordinal 1).
class TFakeLibraries : public ILibraries {
public:
    HMODULE LoadLibraryA(const std::string& name) override;
    void* GetProcAddress(HMODULE library, int ordinal) override;
    bool FreeLibrary(HMODULE library) override;

    bool Present = false;
    HMODULE Handle = reinterpret_cast<HMODULE>(std::uintptr_t{0x4000});
    void* Entry = nullptr;
    std::vector<std::string> Loads;
    std::vector<int> Ordinals;
    std::vector<HMODULE> Freed;
};

// The application object, recording the steady time of every message pump.
class TTimedApplication : public IApplication {
public:
    void ProcessMessages() override;
    void Terminate() override { terminated = true; }
    bool Terminated() const override { return terminated; }
    void ModalClosed() override {}
    std::vector<double> PumpTimes;
    // Runs at every pump, as the program's own windows would be painted then.
    std::function<void()> OnPump;
    bool terminated = false;
};

class TRecordingMainWindow : public Pellory::IMainWindow {
public:
    void ShowMain() override { Calls.push_back("show"); Visible = true; }
    void HideMain() override { Calls.push_back("hide"); Visible = false; }
    void BringToFront() override { Calls.push_back("front"); }
    void SetCriterionLine(const std::string& text) override { Calls.push_back("criterion " + text); }
    void SetCheckTypeLine(const std::string& text) override { Calls.push_back("check type " + text); }
    std::vector<std::string> Calls;
    bool Visible = true;
};

struct TProgressStep {
    std::string What; // "show", "front", "gauge", "close"
    int Percent = 0;
    double Time = 0;
};

class TRecordingProgress : public Pellory::IProgressWindow {
public:
    void ShowProgress() override { Record("show"); Visible = true; }
    void BringToFront() override { Record("front"); }
    void SetProgress(int percent) override { Record("gauge", percent); }
    void CloseProgress() override { Record("close"); Visible = false; }
    std::vector<TProgressStep> Steps;
    bool Visible = false;

private:
    void Record(const std::string& what, int percent = 0);
};

// Installs the keyboard, window and library doubles (and the timed application
// object, when asked) for the lifetime of the object, and the main and progress
// window doubles as the window ports. Puts back what was there.
class TKeyboardServices {
public:
    explicit TKeyboardServices(bool timedApplication = true);
    ~TKeyboardServices();
    TRecordingKeyboard Keyboard;
    TScriptedWindows Windows;
    TFakeLibraries Libraries;
    TTimedApplication App;
    TRecordingMainWindow Main;
    TRecordingProgress Progress;

private:
    TServices savedServices;
    Pellory::TWindowPorts savedPorts;
};

} // namespace PelloryTest
