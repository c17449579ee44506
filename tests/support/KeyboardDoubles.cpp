/*
 * Implements the doubles that stand in for keyboard, windows, libraries, message pump and progress
 * window. TKeyboardServices plugs them into the global service and port records and joins the
 * keyboard to the window list, so that each key event carries the window focused at that moment.
 * The doubles answer from plain public fields a test sets beforehand and append what they were
 * asked to public lists. Times come from the steady clock of the services, or are 0.0 when there
 * is no clock. The key tables serve both directions: from a character to a key, and from recorded
 * events back to text.
 */
#include "KeyboardDoubles.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace PelloryTest {

namespace {

struct TUsKey {
    char Plain;
    char Shifted;
    std::uint8_t Vk;
};

// The US layout's printable keys: the character without and with Shift.
const TUsKey UsKeys[] = {
    {'1', '!', 0x31}, {'2', '@', 0x32}, {'3', '#', 0x33}, {'4', '$', 0x34}, {'5', '%', 0x35},
    {'6', '^', 0x36}, {'7', '&', 0x37}, {'8', '*', 0x38}, {'9', '(', 0x39}, {'0', ')', 0x30},
    {'-', '_', 0xBD}, {'=', '+', 0xBB}, {'[', '{', 0xDB}, {']', '}', 0xDD}, {'\\', '|', 0xDC},
    {';', ':', 0xBA}, {'\'', '"', 0xDE}, {'`', '~', 0xC0}, {',', '<', 0xBC}, {'.', '>', 0xBE},
    {'/', '?', 0xBF}, {' ', ' ', 0x20},
};

// Each row holds the key code as a one-character string, so that code and name fit one array type;
// NamedKey compares the first byte.
const char* const NamedKeys[][2] = {
    {"\x08", "BKSP"}, {"\x09", "TAB"},    {"\x0D", "ENTER"}, {"\x10", "Shift"}, {"\x11", "Ctrl"},
    {"\x12", "Alt"},  {"\x1B", "ESCAPE"}, {"\x21", "PGUP"},  {"\x22", "PGDN"},  {"\x23", "END"},
    {"\x24", "HOME"}, {"\x26", "UP"},     {"\x28", "DOWN"},  {"\x2C", "PRTSC"}, {"\x2D", "INSERT"},
    {"\x2E", "DELETE"},
};

const char* NamedKey(std::uint8_t vk)
{
    for (const auto& row : NamedKeys)
        if (static_cast<std::uint8_t>(row[0][0]) == vk) return row[1];
    return nullptr;
}

} // namespace

// Letters and digits have virtual-key codes equal to their ASCII characters, and F1 to F12 run
// from 0x70: 0x73 gives "F" and 0x73 - 0x70 + 1, "F4". A key without a name here comes out as its
// decimal code.
std::string KeyName(std::uint8_t vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, static_cast<char>(vk));
    if (vk >= 0x70 && vk <= 0x7B) return "F" + std::to_string(vk - 0x70 + 1);
    if (vk == 0x20) return "Space";
    if (vk == 0x09) return "Tab";
    if (vk == 0x10) return "Shift";
    if (vk == 0x11) return "Ctrl";
    if (vk == 0x12) return "Alt";
    if (vk == 0x0D) return "Enter";
    if (vk == 0x1B) return "Escape";
    return "VK " + std::to_string(vk);
}

// Letters in one keyboard row have consecutive scan codes, so the position in the row string is
// added to the row's start: 'S' is at index 1 of the second row, 0x1E + 1 = 0x1F. The test for vk
// != 0 is needed because strchr also finds the terminating zero of a string.
unsigned UsScanCode(unsigned vk)
{
    static const char* const rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static const unsigned starts[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r)
        if (const char* p = std::strchr(rows[r], static_cast<int>(vk)); p && vk != 0)
            return starts[r] + static_cast<unsigned>(p - rows[r]);
    if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
    if (vk >= 0x70 && vk <= 0x79) return 0x3B + (vk - 0x70);
    switch (vk) {
    case '0': return 0x0B;
    case 0x7A: return 0x57; // F11
    case 0x7B: return 0x58; // F12
    case 0x08: return 0x0E;
    case 0x09: return 0x0F;
    case 0x0D: return 0x1C;
    case 0x10: return 0x2A;
    case 0x11: return 0x1D;
    case 0x12: return 0x38;
    case 0x1B: return 0x01;
    case 0x20: return 0x39;
    case 0x21: return 0x49;
    case 0x22: return 0x51;
    case 0x23: return 0x4F;
    case 0x24: return 0x47;
    case 0x26: return 0x48;
    case 0x28: return 0x50;
    case 0x2C: return 0x54;
    case 0x2D: return 0x52;
    case 0x2E: return 0x53;
    case 0xBA: return 0x27;
    case 0xBB: return 0x0D;
    case 0xBC: return 0x33;
    case 0xBD: return 0x0C;
    case 0xBE: return 0x34;
    case 0xBF: return 0x35;
    case 0xC0: return 0x29;
    case 0xDB: return 0x1A;
    case 0xDC: return 0x2B;
    case 0xDD: return 0x1B;
    case 0xDE: return 0x28;
    default: return 0;
    }
}

// The low byte of the answer is the virtual key and 0x100 means Shift is needed: 'a' gives 0x41,
// 'A' gives 0x141 and '!' gives 0x131. A character no key produces gives -1. Layout is asked
// first, so a test can override even a letter.
std::int16_t TRecordingKeyboard::VkKeyScanA(char ch)
{
    if (const auto it = Layout.find(ch); it != Layout.end()) return it->second;
    if (ch >= 'a' && ch <= 'z') return static_cast<std::int16_t>(ch - 'a' + 'A');
    if (ch >= 'A' && ch <= 'Z') return static_cast<std::int16_t>(0x100 | ch);
    for (const TUsKey& key : UsKeys) {
        // The plain character is compared first, so the blank, which is the same in both columns,
        // is answered without Shift.
        if (key.Plain == ch) return key.Vk;
        if (key.Shifted == ch) return static_cast<std::int16_t>(0x100 | key.Vk);
    }
    if (ch == '\t') return 0x09;
    if (ch == '\r') return 0x0D;
    if (ch == 0x1B) return 0x1B;
    if (ch == '\b') return 0x08;
    return -1;
}

unsigned TRecordingKeyboard::MapVirtualKeyA(unsigned code, unsigned mapType)
{
    return mapType == MAPVK_VK_TO_VSC ? UsScanCode(code) : 0;
}

// The event is stored before OnEvent runs, so the hook already finds it in Events; it gets the
// local copy, which stays valid even if the hook clears the list.
void TRecordingKeyboard::keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extra)
{
    TKeyEvent event{vk, scan, flags, extra, FocusedWindow ? FocusedWindow() : 0,
                    Services().Clock ? Services().Clock->SteadySeconds() : 0.0};
    Events.push_back(event);
    if (OnEvent) OnEvent(event);
}

std::vector<std::string> TRecordingKeyboard::Keys() const
{
    std::vector<std::string> keys;
    for (const TKeyEvent& e : Events) keys.push_back(KeyName(e.Vk) + ((e.Flags & KEYEVENTF_KEYUP) ? " up" : " down"));
    return keys;
}

// Replays the events in order while counting which modifiers are down. Shift picks the character,
// whereas Ctrl or Alt turns the key into a bracketed chord: Alt down, F down gives "<Alt+F>", and
// F4 with Alt held gives "<Alt+{F4}>". A Tab alone gives "{TAB}".
std::string TRecordingKeyboard::Typed() const
{
    std::string text;
    int shift = 0, ctrl = 0, alt = 0;
    for (const TKeyEvent& e : Events) {
        const bool up = (e.Flags & KEYEVENTF_KEYUP) != 0;
        int* held = e.Vk == 0x10 ? &shift : e.Vk == 0x11 ? &ctrl : e.Vk == 0x12 ? &alt : nullptr;
        if (held) {
            *held += up ? -1 : 1;
            // Modifiers only change the counters; they add no text of their own.
            continue;
        }
        if (up) continue;
        char ch = 0;
        // Letters are worked out here because UsKeys lists only digits, punctuation and the blank.
        if (e.Vk >= 'A' && e.Vk <= 'Z') ch = static_cast<char>(shift ? e.Vk : e.Vk - 'A' + 'a');
        for (const TUsKey& key : UsKeys)
            if (key.Vk == e.Vk) ch = shift ? key.Shifted : key.Plain;
        std::string piece;
        // Under Ctrl or Alt a letter is shown in upper case whether or not Shift is held, so
        // chords read the same either way.
        if (ch && !ctrl && !alt) piece = std::string(1, ch);
        else if (ch) piece = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
        else if (const char* name = NamedKey(e.Vk)) piece = std::string("{") + name + "}";
        else piece = "{" + KeyName(e.Vk) + "}";
        if (ctrl || alt) piece = std::string("<") + (ctrl ? "Ctrl+" : "") + (alt ? "Alt+" : "") + piece + ">";
        text += piece;
    }
    return text;
}

void TScriptedWindows::EnumWindows(const std::function<bool(HWND)>& callback)
{
    // The callback may add windows or change the list; walking a copy keeps the loop valid, and
    // such changes show only in the next enumeration.
    const std::vector<TFakeWindow> snapshot = Windows;
    for (const TFakeWindow& w : snapshot) {
        // Counted before the callback, so the window that stops the search is included.
        ++Visited;
        if (!callback(w.Handle)) return;
    }
}

int TScriptedWindows::GetWindowTextA(HWND window, char* buffer, int size)
{
    if (size <= 0) return 0;
    const TFakeWindow* w = Find(window);
    const std::string title = w ? w->Title : "";
    // One byte is kept for the terminator: with size 4 the title "Notepad" becomes "Not" and the
    // answer is 3. An unknown window gives an empty string and 0.
    const int n = std::min<int>(static_cast<int>(title.size()), size - 1);
    std::memcpy(buffer, title.data(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

bool TScriptedWindows::IsIconic(HWND window)
{
    const TFakeWindow* w = Find(window);
    return w && w->Iconic;
}

bool TScriptedWindows::ShowWindow(HWND window, int command)
{
    // Logged before the lookup, so calls with unknown handles show in Calls too; the other
    // recorded calls do the same.
    Calls.push_back("ShowWindow " + std::to_string(window) + " " + std::to_string(command));
    TFakeWindow* w = Find(window);
    if (!w) return false;
    if (command == SW_RESTORE) w->Iconic = false;
    return true;
}

bool TScriptedWindows::SetForegroundWindow(HWND window)
{
    Calls.push_back("SetForegroundWindow " + std::to_string(window));
    TFakeWindow* w = Find(window);
    if (!w || !w->TakesFocus) return false;
    // Changes Foreground alone. GetForegroundWindow and the keyboard's events go by Focused, which
    // SetFocus sets.
    Foreground = window;
    return true;
}

HWND TScriptedWindows::SetFocus(HWND window)
{
    Calls.push_back("SetFocus " + std::to_string(window));
    TFakeWindow* w = Find(window);
    if (!w || !w->TakesFocus) return 0;
    Focused = window;
    // Answers the window that now has the focus, not the previous one as the Win32 call does; 0
    // means refused.
    return window;
}

bool TScriptedWindows::MessageBeep(unsigned type)
{
    Calls.push_back("MessageBeep " + std::to_string(type));
    return true;
}

std::string TScriptedWindows::GetWindowClassName(HWND window)
{
    const TFakeWindow* w = Find(window);
    return w ? w->ClassName : "";
}

std::uint32_t TScriptedWindows::GetWindowThreadProcessId(HWND window, std::uint32_t* processId)
{
    const TFakeWindow* w = Find(window);
    if (processId) *processId = w ? w->Process : 0;
    return w ? w->Thread : 0;
}

// The reference points into the Windows vector, so it is good only until the next Add; the same
// goes for pointers from Find.
TFakeWindow& TScriptedWindows::Add(HWND handle, const std::string& title, const std::string& className)
{
    TFakeWindow w;
    w.Handle = handle;
    w.Title = title;
    w.ClassName = className;
    Windows.push_back(w);
    return Windows.back();
}

TFakeWindow* TScriptedWindows::Find(HWND handle)
{
    for (TFakeWindow& w : Windows)
        if (w.Handle == handle) return &w;
    return nullptr;
}

HMODULE TFakeLibraries::LoadLibraryA(const std::string& name)
{
    Loads.push_back(name);
    return Present ? Handle : nullptr;
}

void* TFakeLibraries::GetProcAddress(HMODULE library, int ordinal)
{
    Ordinals.push_back(ordinal);
    // Entry is handed out only for ordinal 1 of this library's own handle; every request is
    // recorded, whatever the answer.
    return library == Handle && ordinal == 1 ? Entry : nullptr;
}

bool TFakeLibraries::FreeLibrary(HMODULE library)
{
    Freed.push_back(library);
    return true;
}

void TTimedApplication::ProcessMessages()
{
    // The time is taken before OnPump, so a hook that moves the clock does not alter this entry.
    PumpTimes.push_back(Services().Clock ? Services().Clock->SteadySeconds() : 0.0);
    if (OnPump) OnPump();
}

void TRecordingProgress::Record(const std::string& what, int percent)
{
    Steps.push_back({what, percent, Services().Clock ? Services().Clock->SteadySeconds() : 0.0});
}

TKeyboardServices::TKeyboardServices(bool timedApplication)
{
    // Both records must be saved before any field is replaced, since the destructor writes them
    // back whole.
    savedServices = Services();
    savedPorts = Pellory::WindowPorts();
    Services().Keyboard = &Keyboard;
    Services().Windows = &Windows;
    Services().Libraries = &Libraries;
    if (timedApplication) Services().App = &App;
    // The lambda keeps this pointer, so the object has to stay where it was built while the
    // keyboard is in use.
    Keyboard.FocusedWindow = [this] { return Windows.Focused; };
    Pellory::WindowPorts().Main = &Main;
    Pellory::WindowPorts().Progress = &Progress;
}

TKeyboardServices::~TKeyboardServices()
{
    // Restoring the whole record also undoes service changes a test made in the meantime, such as
    // a clock it installed. Nested objects must therefore end in reverse order.
    Services() = savedServices;
    Pellory::WindowPorts() = savedPorts;
}

} // namespace PelloryTest
