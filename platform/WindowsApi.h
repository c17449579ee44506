// The keyboard, window and library services, under the Windows names the
// program calls them by. The keystroke sender and the Quicken export
// driver reach them through Services(); their X11 and dlopen implementations and
// their test doubles come with those parts of the program.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unistd.h>

namespace Platform {

using HWND = std::uintptr_t; // a top-level window; 0 is none
using HMODULE = void*;       // a loaded library; nullptr is none

// keybd_event flags and MapVirtualKeyA's mapping of a virtual key to a scan code.
enum : std::uint32_t { KEYEVENTF_EXTENDEDKEY = 0x1, KEYEVENTF_KEYUP = 0x2 };
enum : unsigned { MAPVK_VK_TO_VSC = 0 };
// ShowWindow's command that restores an iconified window.
enum : int { SW_RESTORE = 9 };

class IKeyboard {
public:
    virtual ~IKeyboard() = default;
    // The virtual key of a character in the low byte and the shift state in the
    // high byte (1 Shift, 2 Ctrl, 4 Alt; 6 for AltGr); -1 when no key gives it.
    virtual std::int16_t VkKeyScanA(char ch) = 0;
    virtual unsigned MapVirtualKeyA(unsigned code, unsigned mapType) = 0;
    // Injects one key press or release into the window that has the focus.
    virtual void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extra) = 0;

    // A typing session around one script, whose typed characters are given:
    // the keyboard may prepare itself so that each of them arrives exactly
    // (a layout group with Latin letters, spare keys for characters that the
    // layout types only with AltGr or not at all) and VkKeyScanA answers
    // accordingly until EndTyping puts the keyboard back as it was. EndTyping
    // is called on every path, also when typing stopped with an error.
    virtual void BeginTyping(const std::string& characters) { (void)characters; }
    virtual void EndTyping() {}
    // The position of the first character of the text that a typing session
    // cannot type, or -1 when it can type them all.
    virtual int CannotType(const std::string& text)
    {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (VkKeyScanA(text[i]) == -1) return static_cast<int>(i);
        return -1;
    }
};

class IWindows {
public:
    virtual ~IWindows() = default;
    // Calls back for every top-level window until the callback answers false.
    virtual void EnumWindows(const std::function<bool(HWND)>& callback) = 0;
    // Copies at most size - 1 characters of the title and a zero; answers the length copied.
    virtual int GetWindowTextA(HWND window, char* buffer, int size) = 0;
    virtual bool IsIconic(HWND window) = 0;
    virtual bool ShowWindow(HWND window, int command) = 0;
    // Both wait a bounded time (about two seconds) until the window really has
    // what was asked: the keystroke sender types only when they say so.
    // SetForegroundWindow answers false when the window did not come to the front.
    virtual bool SetForegroundWindow(HWND window) = 0;
    // Answers the window when it has the keyboard focus, 0 when it did not get it.
    virtual HWND SetFocus(HWND window) = 0;
    // The class name of the window's WM_CLASS (its second string), "" when it has
    // none. A Wine program's windows name its .exe there ("notepad.exe"), which
    // tells the export driver to type Windows paths (drive Z:) into them.
    virtual std::string GetWindowClassName(HWND window) = 0;
    virtual bool MessageBeep(unsigned type) = 0;
    // The top-level window that holds the keyboard focus now (a descendant of
    // it may hold it); 0 when none does.
    virtual HWND GetForegroundWindow() = 0;
    // The process that shows the window (0 when unknown) in processId, and as
    // the answer the connection (thread) that made it (0 when unknown): a
    // program's dialogs and menus share one or both with its main window.
    virtual std::uint32_t GetWindowThreadProcessId(HWND window, std::uint32_t* processId) = 0;
};

inline std::uint32_t GetCurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

// On Linux a Windows library name is a shared library of the normal library
// search (LD_LIBRARY_PATH, then the system's folders; never the current
// directory): "FW32SNDKEY.Dll" is "libfw32sndkey.so" (the name in lower case,
// without ".dll", between "lib" and ".so"). The export of ordinal N is the C
// symbol of the name in upper case followed by "_Ordinal" and N:
//   extern "C" std::int32_t FW32SNDKEY_Ordinal1(const unsigned char* script);
// where script[0] is the length and script[1..length] the characters (no zero
// follows them), and the answer is 0 for success.
class ILibraries {
public:
    virtual ~ILibraries() = default;
    // nullptr when there is no such library, or the name holds a path.
    virtual HMODULE LoadLibraryA(const std::string& name) = 0;
    // The entry exported under the ordinal; nullptr when there is none.
    virtual void* GetProcAddress(HMODULE library, int ordinal) = 0;
    virtual bool FreeLibrary(HMODULE library) = 0;
};

} // namespace Platform
