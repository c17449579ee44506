// The keyboard service on X11: Windows virtual keys typed through XTest on the
// display's current XKB keymap.
//
// Each key of the keymap gets one virtual key, as a Windows keyboard layout
// gives it: a key whose first level is a letter or a digit is that letter or
// digit, the named keys (Tab, Return, the arrows, F1...) are theirs, the other
// character keys get the US punctuation code of their character or of their
// place on the keyboard. VkKeyScanA answers the key and level that type a
// character: Shift for the second level, Ctrl+Alt (6) for the AltGr level, as
// Windows does.
//
// keybd_event presses and releases:
// - Shift, Ctrl and Alt (VK_SHIFT, VK_CONTROL, VK_MENU): always the left keys,
//   so that an Alt never becomes AltGr;
// - the navigation keys that a keypad also has (Insert, Delete, Home, End,
//   Page Up/Down, the arrows): the navigation key with the extended-key flag,
//   the keypad's key without it (unless Num Lock would make it a digit);
//   Enter: the main key, the keypad's Enter with the flag. The flag means
//   nothing for any other key;
// - any other key: the key of its virtual key; a code without a key (255 from
//   a character no key types) types nothing.
// A character key pressed while Ctrl and Alt are held is typed on its AltGr
// level when it has one, as a Windows program takes Ctrl+Alt for AltGr: Alt and
// Ctrl are let go (Alt first, so that no program takes it for a menu key), the
// AltGr key is held around the key, and Ctrl and Alt are pressed again only if
// another key follows while they are still held.
#pragma once
#include "platform/WindowsApi.h"

#include <memory>

namespace Platform {

class TX11Keyboard : public IKeyboard {
public:
    // How long a typing session keeps its spare keys and its group after the
    // last key, in seconds: a Wine program turns a key into its character only
    // when it takes the key from its queue, and it reads the keymap anew when
    // the keymap changes, so a key still waiting in its queue must find the
    // keymap it was typed on.
    static constexpr double TypingSettle = 1.0;
    // How long a Wine program is given to read a key before the keymap changes:
    // only a thread of it that has read one hears of the change (MappingNotify).
    static constexpr double ReadKeymapWait = 0.3;
    TX11Keyboard();
    ~TX11Keyboard() override;
    // Both raise EX11Error when there is no display.
    std::int16_t VkKeyScanA(char ch) override;
    void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extra) override;
    // The PC scan code of a US keyboard for MAPVK_VK_TO_VSC; 0 for any other mapping.
    unsigned MapVirtualKeyA(unsigned code, unsigned mapType) override;
    // A session types every character without AltGr, as a Wine program takes
    // injected AltGr unreliably: when the current group lacks Latin letters
    // (a Russian first group) the first group that has them is locked; each
    // character that the group types only with AltGr, or not at all, gets a
    // spare keycode (one no key uses) with its keysym. The group is locked
    // again as it was at the end of each session; the spare keycodes are
    // emptied at the end of the outermost session: a moment after its last
    // key when it was the session of a single script, at once when it was
    // opened around several. So a caller that types several scripts into a
    // program that takes its keys late (Wine turns a key into a character
    // only when the program reads it, with the keymap of that moment) opens a
    // session around all of them and ends it once the program has taken them.
    // Before the first spare key is given, one Shift press and release goes to
    // the focused window: a Wine program's thread hears of a keymap change
    // only once it has read a key.
    void BeginTyping(const std::string& characters) override;
    void EndTyping() override;
    // A character cannot be typed when it has no keysym or no spare keycode
    // is left for it.
    int CannotType(const std::string& text) override;

    struct TKeymap;

private:
    TKeymap& Keymap();
    void Restore(TKeymap& keymap);
    void Fake(unsigned keycode, bool down);
    void KeyDown(unsigned keycode);
    void KeyUp(unsigned keycode);

    struct THeld {
        bool Logical = false;  // down, by the calls made
        bool Physical = false; // down, by the events injected
    };
    std::unique_ptr<TKeymap> keymap_;
    THeld ctrl_, alt_;
    bool shift_ = false;
    unsigned altGrKey_ = 0; // the key typed on its AltGr level, while it is down
    int depth_ = 0;      // typing sessions open, one inside the other
    bool typed_ = false; // keys typed since the spare keys were given
    int lentAt_ = 0;     // the depth of the session that lent the spare keys; 0 for none
    double settle_ = TypingSettle;
};

} // namespace Platform
