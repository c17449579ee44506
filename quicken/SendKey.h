// The keystroke sender: types a keystroke script into the window that has the
// keyboard focus, through the outside keystroke library FW32SNDKEY.DLL when it
// is there and asked for, otherwise through its own interpreter.
//
// Script syntax: "@" holds Alt, "^" Ctrl and "~" Shift for the next key; "{NAME}"
// sends a named key (KeyNames, any case); every other character is typed with
// the key and shift state the keyboard layout gives it.
#pragma once
#include "platform/Errors.h"
#include "platform/WindowsApi.h"

#include <cstdint>
#include <string>

namespace Pellory {

class ESendKeyError : public Platform::Exception {
public:
    using Platform::Exception::Exception;
};

// A script the interpreter cannot read: "No closing brace" or "Invalid token".
class EInvalidToken : public ESendKeyError {
public:
    using ESendKeyError::ESendKeyError;
};

// The target window did not take the keyboard focus (nothing was sent), or the
// focus moved away from it while its keys were typed (typing stopped before
// the next key, and every key held down was let go), so that keys never go to
// another window.
class EFocusError : public ESendKeyError {
public:
    using ESendKeyError::ESendKeyError;
};

extern const char* const FocusErrorText;

// The outside library's entry (exported at ordinal 1): takes the script as a
// length byte followed by the characters, answers 0 for success or a failure code.
using TDllEntry = std::int32_t (*)(const unsigned char* script);

// The file name the outside library is loaded by.
inline const char* const SendKeyLibraryName = "FW32SNDKEY.Dll";
// The longest script: it travels as a length byte and the characters.
constexpr std::size_t MaxScriptLength = 255;

// One row of the key-name table: a name of at most 7 characters, in upper case.
struct TKeyName {
    const char* Name;
    std::uint8_t VirtualKey;
};
inline constexpr int KeyNameCount = 26;
extern const TKeyName KeyNames[KeyNameCount];

// State shared by every sender for the whole run. A latch holds its modifier for
// the next key sent, of this script or of the next one.
extern bool AltLatch;
extern bool CtrlLatch;
extern bool ShiftLatch;
extern bool CtrlAltLatch;
// Found once, then used by every sender for the rest of the run.
extern TDllEntry DllEntry;

class TSendKey {
public:
    TSendKey();
    // Frees the outside library when the last load gave a valid handle.
    ~TSendKey();
    TSendKey(const TSendKey&) = delete;
    TSendKey& operator=(const TSendKey&) = delete;

    // Try the outside library first. The main window's sender sets it.
    bool UseDll = false;
    // What the last attempt to load the outside library answered.
    Platform::HMODULE DllHandle = nullptr;

    // Sends the script (its first 255 characters) to the window that has the
    // focus now. Answers the outside library's result, or 0 when the script was
    // interpreted here (the program's pending messages are processed then).
    // Raises EInvalidToken for a script it cannot read; keys sent before stay sent.
    std::int32_t SendKeys(const std::string& script);

    // Brings the window to the front, gives it the keyboard focus, then SendKeys.
    // A window handle of 0 or below only beeps and answers -1 (nothing sent).
    // Raises EFocusError, before any key, when the window does not take the
    // focus, and before the next key when the focus moves to a window of
    // another program while the script is typed.
    std::int32_t SendKeysToWindow(const std::string& script, Platform::HWND window);
};

// The characters a script types: what is neither a prefix nor inside braces,
// each once.
std::string TypedCharacters(const std::string& script);

// A typing session of the keyboard for the characters (IKeyboard::BeginTyping),
// ended on every path. The sender opens one around every script it types; a
// caller that types several scripts into one program opens one around them all.
class TTypingSession {
public:
    explicit TTypingSession(const std::string& characters);
    ~TTypingSession();
    TTypingSession(const TTypingSession&) = delete;
    TTypingSession& operator=(const TTypingSession&) = delete;

private:
    bool open_ = false;
};

// The interpreter, left to right; each key is sent whole before the next is read.
void SendScript(const std::string& script);
// The virtual key of a key name (letters a to z compared in upper case);
// raises EInvalidToken "Invalid token" for a name not in the table.
std::uint8_t LookupKeyName(const std::string& token);
// Sends one key with its latched modifiers and the shift state from the layout.
void PressKey(std::uint8_t virtualKey, std::uint8_t shiftState);
// Injects one key press or release, flagged extended when the key's scan code
// has any of the bits 0xE0.
void SendKeyEvent(std::uint8_t virtualKey, bool up);

} // namespace Pellory
