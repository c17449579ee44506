#include "SendKey.h"

#include "platform/Services.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace Pellory {

using namespace Platform;

const char* const FocusErrorText = "The window did not take the keyboard focus, so no keys were sent to it";

// Windows virtual keys of the modifiers.
namespace {
constexpr std::uint8_t VkShift = 16;
constexpr std::uint8_t VkControl = 17;
constexpr std::uint8_t VkAlt = 18;
constexpr std::size_t MaxTokenLength = 7;
} // namespace

const TKeyName KeyNames[KeyNameCount] = {
    {"F1", 0x70},     {"F2", 0x71},    {"F3", 0x72},   {"F4", 0x73},     {"F5", 0x74},     {"F6", 0x75},
    {"F7", 0x76},     {"F8", 0x77},    {"F9", 0x78},   {"F10", 0x79},    {"F11", 0x7A},    {"F12", 0x7B},
    {"INSERT", 0x2D}, {"DELETE", 0x2E}, {"HOME", 0x24}, {"END", 0x23},    {"PGUP", 0x21},   {"PGDN", 0x22},
    {"TAB", 0x09},    {"ENTER", 0x0D}, {"BKSP", 0x08}, {"PRTSC", 0x2C},  {"SHIFT", 0x10},  {"ESCAPE", 0x1B},
    {"UP", 0x26},     {"DOWN", 0x28},
};

bool AltLatch = false;
bool CtrlLatch = false;
bool ShiftLatch = false;
bool CtrlAltLatch = false;
TDllEntry DllEntry = nullptr;

namespace {

IKeyboard& Keyboard()
{
    if (!Services().Keyboard) throw std::logic_error("no keyboard service installed");
    return *Services().Keyboard;
}

IWindows& Windows()
{
    if (!Services().Windows) throw std::logic_error("no window service installed");
    return *Services().Windows;
}

// The window the keys are meant for while SendKeysToWindow types; 0 otherwise.
HWND FocusTarget = 0;
// The keys pressed and not yet released by the sender, in order.
std::vector<std::uint8_t> HeldKeys;

// Whether the focus is still on the target, or on a window of the same program
// (its dialog, its menu): same process, or made by the same X client.
bool TargetHoldsFocus(HWND target)
{
    const HWND focus = Windows().GetForegroundWindow();
    if (focus == target) return true;
    if (focus == 0) return false;
    std::uint32_t focusProcess = 0, targetProcess = 0;
    const std::uint32_t focusThread = Windows().GetWindowThreadProcessId(focus, &focusProcess);
    const std::uint32_t targetThread = Windows().GetWindowThreadProcessId(target, &targetProcess);
    return (focusProcess != 0 && focusProcess == targetProcess) || (focusThread != 0 && focusThread == targetThread);
}

// The focus has moved: every key still down is let go, the latches are
// dropped with the key they were for, and typing stops.
[[noreturn]] void StopTyping()
{
    while (!HeldKeys.empty()) {
        const std::uint8_t vk = HeldKeys.back();
        HeldKeys.pop_back();
        SendKeyEvent(vk, true);
    }
    AltLatch = CtrlLatch = ShiftLatch = CtrlAltLatch = false;
    throw EFocusError(FocusErrorText);
}

class TFocusTarget {
public:
    explicit TFocusTarget(HWND window) { FocusTarget = window; }
    ~TFocusTarget() { FocusTarget = 0; }
    TFocusTarget(const TFocusTarget&) = delete;
    TFocusTarget& operator=(const TFocusTarget&) = delete;
};

// Library handles of 32 and below are Windows' load failures.
bool ValidLibrary(HMODULE handle) { return reinterpret_cast<std::intptr_t>(handle) > 32; }

} // namespace

TSendKey::TSendKey() { DllHandle = nullptr; }

TSendKey::~TSendKey()
{
    if (ValidLibrary(DllHandle) && Services().Libraries) Services().Libraries->FreeLibrary(DllHandle);
}

std::int32_t TSendKey::SendKeys(const std::string& text)
{
    const std::string script = text.substr(0, MaxScriptLength);
    if (UseDll) {
        if (!DllEntry && Services().Libraries) {
            // Tried again at every call until the entry has been found.
            DllHandle = Services().Libraries->LoadLibraryA(SendKeyLibraryName);
            if (ValidLibrary(DllHandle))
                DllEntry = reinterpret_cast<TDllEntry>(Services().Libraries->GetProcAddress(DllHandle, 1));
        }
        if (DllEntry) {
            unsigned char packed[MaxScriptLength + 1] = {};
            packed[0] = static_cast<unsigned char>(script.size());
            std::memcpy(packed + 1, script.data(), script.size());
            return DllEntry(packed);
        }
    }
    HeldKeys.clear();
    {
        TTypingSession session(TypedCharacters(script));
        SendScript(script);
    }
    ProcessMessages();
    return 0;
}

std::int32_t TSendKey::SendKeysToWindow(const std::string& script, HWND window)
{
    if (static_cast<std::intptr_t>(window) <= 0) {
        Windows().MessageBeep(0);
        return -1;
    }
    // The window service waits a short while for the focus to arrive and says
    // when it did not: typing then would put the keys into another window.
    if (!Windows().SetForegroundWindow(window)) throw EFocusError(FocusErrorText);
    if (Windows().SetFocus(window) == 0) throw EFocusError(FocusErrorText);
    // Every key down is sent only while the window (or its program) still
    // holds the focus; typing stops the moment it moves.
    TFocusTarget target(window);
    return SendKeys(script);
}

std::string TypedCharacters(const std::string& script)
{
    std::string typed;
    bool token = false;
    for (const char c : script) {
        if (token) {
            token = c != '}';
        } else if (c == '{') {
            token = true;
        } else if (c != '@' && c != '^' && c != '~' && typed.find(c) == std::string::npos) {
            typed += c;
        }
    }
    return typed;
}

TTypingSession::TTypingSession(const std::string& characters)
{
    if (Services().Keyboard) Services().Keyboard->BeginTyping(characters), open_ = true;
}

TTypingSession::~TTypingSession()
{
    if (open_ && Services().Keyboard) Services().Keyboard->EndTyping();
}

std::uint8_t LookupKeyName(const std::string& token)
{
    std::string upper = token;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const TKeyName& row : KeyNames)
        if (upper == row.Name) return row.VirtualKey;
    throw EInvalidToken("Invalid token");
}

void SendScript(const std::string& script)
{
    std::size_t i = 0;
    while (i < script.size()) {
        const char c = script[i++];
        switch (c) {
        case '@': AltLatch = true; break;
        case '^': CtrlLatch = true; break;
        case '~': ShiftLatch = true; break;
        case '{': {
            std::string token;
            for (;;) {
                if (i >= script.size()) throw EInvalidToken("No closing brace");
                const char t = script[i++];
                if (t == '}') break;
                if (token.size() == MaxTokenLength) throw EInvalidToken("No closing brace");
                token += t;
            }
            PressKey(LookupKeyName(token), 0);
            break;
        }
        default: {
            const auto scan = static_cast<std::uint16_t>(Keyboard().VkKeyScanA(c));
            PressKey(static_cast<std::uint8_t>(scan & 0xFF), static_cast<std::uint8_t>(scan >> 8));
            break;
        }
        }
    }
}

void SendKeyEvent(std::uint8_t virtualKey, bool up)
{
    std::uint32_t flags = 0;
    if ((Keyboard().MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC) & 0xE0) != 0) flags |= KEYEVENTF_EXTENDEDKEY;
    if (up) flags |= KEYEVENTF_KEYUP;
    if (!up && FocusTarget && !TargetHoldsFocus(FocusTarget)) StopTyping();
    Keyboard().keybd_event(virtualKey, 0, flags, 0);
    if (!up) {
        HeldKeys.push_back(virtualKey);
    } else {
        const auto held = std::find(HeldKeys.rbegin(), HeldKeys.rend(), virtualKey);
        if (held != HeldKeys.rend()) HeldKeys.erase(std::next(held).base());
    }
}

void PressKey(std::uint8_t virtualKey, std::uint8_t shiftState)
{
    switch (shiftState) {
    case 2: CtrlLatch = true; break;
    case 3: CtrlLatch = ShiftLatch = true; break;
    case 6: CtrlAltLatch = true; break;
    case 7: CtrlAltLatch = ShiftLatch = true; break;
    default: break;
    }
    if (AltLatch) SendKeyEvent(VkAlt, false);
    if (CtrlLatch) SendKeyEvent(VkControl, false);
    if (ShiftLatch) SendKeyEvent(VkShift, false);
    if (CtrlAltLatch) {
        SendKeyEvent(VkControl, false);
        SendKeyEvent(VkAlt, false);
    }
    const bool ownShift = ((shiftState & 1) != 0 && !CtrlLatch) || ShiftLatch;
    if (ownShift) SendKeyEvent(VkShift, false);
    SendKeyEvent(virtualKey, false);
    SendKeyEvent(virtualKey, true);
    if (ownShift) SendKeyEvent(VkShift, true);
    if (ShiftLatch) {
        SendKeyEvent(VkShift, true);
        ShiftLatch = false;
    }
    if (CtrlLatch) {
        SendKeyEvent(VkControl, true);
        CtrlLatch = false;
    }
    if (AltLatch) {
        SendKeyEvent(VkAlt, true);
        AltLatch = false;
    }
    if (CtrlAltLatch) {
        SendKeyEvent(VkControl, true);
        SendKeyEvent(VkAlt, true);
        CtrlAltLatch = false;
    }
}

} // namespace Pellory
