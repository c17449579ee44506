// The keystroke script interpreter over any script, against a recording
// keyboard: it reads the script or raises EInvalidToken, and every key it
// presses it releases again as often, modifiers included.
#include "FuzzServices.h"
#include "platform/WindowsApi.h"
#include "quicken/SendKey.h"

#include <cstdlib>
#include <map>

namespace {

// A keyboard of a US layout for letters, digits and a few signs; every other
// character has no key, as on a layout that lacks it.
class TCountingKeyboard : public Platform::IKeyboard {
public:
    std::int16_t VkKeyScanA(char ch) override
    {
        if (ch >= 'a' && ch <= 'z') return static_cast<std::int16_t>(ch - 'a' + 'A');
        if (ch >= 'A' && ch <= 'Z') return static_cast<std::int16_t>(0x100 | ch);
        if (ch >= '0' && ch <= '9') return ch;
        switch (ch) {
        case ' ': return 0x20;
        case '/': return 0xBF;
        case '\\': return 0xDC;
        case ':': return 0x1BA;
        case '.': return 0xBE;
        case '@': return 0x132;
        default: return -1;
        }
    }
    unsigned MapVirtualKeyA(unsigned code, unsigned) override { return code & 0x7F; }
    void keybd_event(std::uint8_t vk, std::uint8_t, std::uint32_t flags, std::uintptr_t) override
    {
        int& down = held[vk];
        if (flags & Platform::KEYEVENTF_KEYUP) --down;
        else ++down;
        // A modifier may be pressed again while held (a latch and the character's
        // own shift); it is never released more often than pressed.
        if (down < 0 || down > 3) std::abort();
        if (++events > 20000) std::abort();     // 255 characters cannot need this many
    }
    void ExpectAllReleased()
    {
        for (const auto& [vk, down] : held)
            if (down != 0) std::abort();
    }
    std::map<int, int> held;
    int events = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PelloryFuzz::InstallQuietServices();
    TCountingKeyboard keyboard;
    Platform::Services().Keyboard = &keyboard;
    // The latches carry over from one script to the next, as in a run: start each input clean.
    Pellory::AltLatch = Pellory::CtrlLatch = Pellory::ShiftLatch = Pellory::CtrlAltLatch = false;
    const std::string script(reinterpret_cast<const char*>(data), size < 300 ? size : 300);
    try {
        Pellory::SendScript(script);
    } catch (const Pellory::EInvalidToken&) {
    }
    keyboard.ExpectAllReleased();
    Platform::Services().Keyboard = nullptr;
    return 0;
}
