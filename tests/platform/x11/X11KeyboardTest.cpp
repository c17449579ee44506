// The keyboard service against a real X server: the keys a window of the
// test receives for the virtual keys injected, on the US keymap and on a German
// one (AltGr), and a clear error without a display.
#include <gtest/gtest.h> // before Xlib, whose macros (None, Bool) would clash

#include "platform/x11/VirtualKeys.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Keyboard.h"
#include "platform/x11/X11Windows.h"
#include "support/XServer.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <cstdlib>
#include <memory>
#include <string>

using namespace Platform;
using namespace PelloryTest;

namespace {

class X11KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
        window = std::make_unique<TClientWindow>("Keys");
        ASSERT_TRUE(window->Map(false));
        ASSERT_TRUE(windows.SetForegroundWindow(window->Id()));
    }

    // One event as the keystroke sender makes it: the extended-key flag by its
    // rule (the scan code AND 0xE0), which flags Shift and some letters too.
    void Send(unsigned vk, bool up)
    {
        std::uint32_t flags = (keyboard.MapVirtualKeyA(vk, MAPVK_VK_TO_VSC) & 0xE0) ? std::uint32_t {KEYEVENTF_EXTENDEDKEY} : 0u;
        if (up) flags |= KEYEVENTF_KEYUP;
        keyboard.keybd_event(static_cast<std::uint8_t>(vk), 0, flags, 0);
    }
    void Tap(unsigned vk)
    {
        Send(vk, false);
        Send(vk, true);
    }
    // A character as the sender types it: Ctrl and Alt for the AltGr level,
    // Shift for the second, around the key.
    void Type(char ch)
    {
        const std::int16_t scan = keyboard.VkKeyScanA(ch);
        ASSERT_NE(scan, -1) << "no key types " << ch;
        const unsigned vk = scan & 0xFF, state = (scan >> 8) & 0xFF;
        const bool ctrlAlt = (state & 6) == 6, shift = state & 1;
        if (ctrlAlt) Send(VK_CONTROL, false), Send(VK_MENU, false);
        if (shift) Send(VK_SHIFT, false);
        Tap(vk);
        if (shift) Send(VK_SHIFT, true);
        if (ctrlAlt) Send(VK_CONTROL, true), Send(VK_MENU, true);
    }
    // The keysyms of the key presses received, modifiers left out.
    std::vector<KeySym> TypedSyms(const std::vector<TKeyEvent>& keys)
    {
        std::vector<KeySym> out;
        for (const TKeyEvent& key : keys) {
            if (!key.Press) continue;
            if (key.BaseSym == XK_Shift_L || key.BaseSym == XK_Control_L || key.BaseSym == XK_Alt_L ||
                key.BaseSym == XK_ISO_Level3_Shift)
                continue;
            out.push_back(key.Sym);
        }
        return out;
    }

    TXServer server {false};
    TX11Keyboard keyboard;
    TX11Windows windows;
    std::unique_ptr<TClientWindow> window;
};

} // namespace

TEST_F(X11KeyboardTest, VkKeyScanAnswersTheWindowsCodesOfTheUsKeymap)
{
    const struct {
        char Ch;
        std::int16_t Expected;
    } cases[] = {
        {'a', 0x41},   {'A', 0x141},  {'z', 0x5A},   {'0', 0x30},   {'9', 0x39},  {'!', 0x131},
        {'@', 0x132},  {':', 0x1BA},  {';', 0xBA},   {'\\', 0xDC},  {'.', 0xBE},  {'/', 0xBF},
        {' ', 0x20},   {'-', 0xBD},   {'_', 0x1BD},  {'\'', 0xDE},  {'"', 0x1DE}, {'\t', 0x09},
        {'\r', 0x0D},  {'\x1B', 0x1B}, {'\x01', 0x241}, {'\n', 0x20D},
        {'\xE9', -1}, // é: no key of the US keymap types it
        {'\x81', -1}, // not a character of Windows-1252
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyboard.VkKeyScanA(c.Ch), c.Expected) << "character 0x" << std::hex << (c.Ch & 0xFF);
}

TEST_F(X11KeyboardTest, ParenthesesAreTheShiftedDigitsNotTheKeymapsExtraKeys)
{
    // The evdev keymap also has two extra keys that give "(" and ")" without
    // Shift; Wine's programs do not know them and drop what they type.
    EXPECT_EQ(keyboard.VkKeyScanA('('), 0x139);
    EXPECT_EQ(keyboard.VkKeyScanA(')'), 0x130);
    Type('(');
    Type(')');
    const std::vector<TKeyEvent> keys = window->Keys(8);
    EXPECT_EQ(TypedSyms(keys), (std::vector<KeySym> {XK_parenleft, XK_parenright}));
    std::vector<unsigned> pressed;
    for (const TKeyEvent& key : keys)
        if (key.Press && key.BaseSym != XK_Shift_L) pressed.push_back(key.Keycode);
    EXPECT_EQ(pressed, (std::vector<unsigned> {window->Keycode(XK_9), window->Keycode(XK_0)}));
}

TEST_F(X11KeyboardTest, MapVirtualKeyGivesPcScanCodes)
{
    const struct {
        unsigned Vk, Scan;
    } cases[] = {{'A', 0x1E}, {'Q', 0x10}, {'1', 0x02}, {'0', 0x0B}, {VK_SHIFT, 0x2A}, {VK_CONTROL, 0x1D},
                 {VK_MENU, 0x38}, {VK_RETURN, 0x1C}, {VK_TAB, 0x0F}, {VK_HOME, 0x47}, {VK_DOWN, 0x50},
                 {VK_F1, 0x3B}, {VK_F12, 0x58}, {VK_OEM_2, 0x35}, {0xFF, 0}};
    for (const auto& c : cases) EXPECT_EQ(keyboard.MapVirtualKeyA(c.Vk, MAPVK_VK_TO_VSC), c.Scan) << c.Vk;
    EXPECT_EQ(keyboard.MapVirtualKeyA('A', 1), 0u); // only the virtual-key to scan-code mapping
}

TEST_F(X11KeyboardTest, TypedCharactersArriveAsTheirKeys)
{
    const std::string text = "Az9@:\\./ Quicken_C:\\tmp";
    for (char ch : text) Type(ch);
    const std::vector<KeySym> typed = TypedSyms(window->Keys(200));
    std::vector<KeySym> expected(text.begin(), text.end());
    EXPECT_EQ(typed, expected);
}

TEST_F(X11KeyboardTest, CapitalIsShiftAroundTheLetterKey)
{
    Type('A');
    const unsigned shift = window->Keycode(XK_Shift_L), a = window->Keycode(XK_a);
    const std::vector<TKeyEvent> expected = {Event(true, shift), Event(true, a), Event(false, a), Event(false, shift)};
    const std::vector<TKeyEvent> keys = window->Keys(expected.size());
    EXPECT_EQ(keys, expected);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_TRUE(keys[1].State & ShiftMask);
    EXPECT_EQ(keys[1].Sym, static_cast<KeySym>(XK_A));
}

TEST_F(X11KeyboardTest, NamedKeysArriveAsTheirKeys)
{
    // The keys the sender's key names stand for, and Ctrl and Alt.
    const struct {
        unsigned Vk;
        KeySym Sym;
    } cases[] = {
        {VK_F1, XK_F1},         {VK_F1 + 1, XK_F2},    {VK_F1 + 2, XK_F3},     {VK_F1 + 3, XK_F4},
        {VK_F1 + 4, XK_F5},     {VK_F1 + 5, XK_F6},    {VK_F1 + 6, XK_F7},     {VK_F1 + 7, XK_F8},
        {VK_F1 + 8, XK_F9},     {VK_F1 + 9, XK_F10},   {VK_F1 + 10, XK_F11},   {VK_F12, XK_F12},
        {VK_INSERT, XK_Insert}, {VK_DELETE, XK_Delete}, {VK_HOME, XK_Home},    {VK_END, XK_End},
        {VK_PRIOR, XK_Prior},   {VK_NEXT, XK_Next},    {VK_TAB, XK_Tab},       {VK_RETURN, XK_Return},
        {VK_BACK, XK_BackSpace}, {VK_SNAPSHOT, XK_Print}, {VK_SHIFT, XK_Shift_L}, {VK_ESCAPE, XK_Escape},
        {VK_UP, XK_Up},         {VK_DOWN, XK_Down},    {VK_CONTROL, XK_Control_L}, {VK_MENU, XK_Alt_L},
    };
    for (const auto& c : cases) {
        Tap(c.Vk);
        const std::vector<TKeyEvent> keys = window->Keys(2);
        ASSERT_EQ(keys.size(), 2u) << "virtual key 0x" << std::hex << c.Vk;
        EXPECT_TRUE(keys[0].Press && !keys[1].Press);
        EXPECT_EQ(keys[0].Keycode, keys[1].Keycode);
        EXPECT_EQ(keys[0].BaseSym, c.Sym) << "virtual key 0x" << std::hex << c.Vk;
    }
}

TEST_F(X11KeyboardTest, ExtendedFlagChoosesBetweenNavigationKeyAndKeypadTwin)
{
    const auto baseSymOf = [&](unsigned vk, std::uint32_t flags) {
        keyboard.keybd_event(static_cast<std::uint8_t>(vk), 0, flags, 0);
        keyboard.keybd_event(static_cast<std::uint8_t>(vk), 0, flags | KEYEVENTF_KEYUP, 0);
        const std::vector<TKeyEvent> keys = window->Keys(2, vk == 0xFF ? 0.3 : 3.0);
        return keys.size() == 2 ? keys[0].BaseSym : NoSymbol;
    };
    EXPECT_EQ(baseSymOf(VK_HOME, KEYEVENTF_EXTENDEDKEY), static_cast<KeySym>(XK_Home));
    EXPECT_EQ(baseSymOf(VK_HOME, 0), static_cast<KeySym>(XK_KP_Home));
    EXPECT_EQ(baseSymOf(VK_DOWN, 0), static_cast<KeySym>(XK_KP_Down));
    EXPECT_EQ(baseSymOf(VK_RETURN, 0), static_cast<KeySym>(XK_Return));
    EXPECT_EQ(baseSymOf(VK_RETURN, KEYEVENTF_EXTENDEDKEY), static_cast<KeySym>(XK_KP_Enter));
    // The flag means nothing for Shift, Ctrl, Alt and the letters: always the left keys.
    EXPECT_EQ(baseSymOf(VK_SHIFT, KEYEVENTF_EXTENDEDKEY), static_cast<KeySym>(XK_Shift_L));
    EXPECT_EQ(baseSymOf(VK_MENU, KEYEVENTF_EXTENDEDKEY), static_cast<KeySym>(XK_Alt_L));
    EXPECT_EQ(baseSymOf('F', KEYEVENTF_EXTENDEDKEY), static_cast<KeySym>(XK_f));
    // A code without a key (what the sender sends for a character no key types) types nothing.
    EXPECT_EQ(baseSymOf(0xFF, 0), static_cast<KeySym>(NoSymbol));

    // With Num Lock on, the keypad's key would type a digit: the navigation key goes instead.
    Display* display = window->Connection();
    const unsigned numLock = XkbKeysymToModifiers(display, XK_Num_Lock);
    ASSERT_NE(numLock, 0u);
    XkbLockModifiers(display, XkbUseCoreKbd, numLock, numLock);
    XSync(display, False);
    EXPECT_EQ(baseSymOf(VK_HOME, 0), static_cast<KeySym>(XK_Home));
    EXPECT_EQ(baseSymOf(VK_DOWN, 0), static_cast<KeySym>(XK_Down));
    XkbLockModifiers(display, XkbUseCoreKbd, numLock, 0);
    XSync(display, False);
}

TEST_F(X11KeyboardTest, CtrlHeldAroundALetter)
{
    Send(VK_CONTROL, false);
    Tap('A');
    Send(VK_CONTROL, true);
    const unsigned ctrl = window->Keycode(XK_Control_L), a = window->Keycode(XK_a);
    const std::vector<TKeyEvent> expected = {Event(true, ctrl), Event(true, a), Event(false, a), Event(false, ctrl)};
    const std::vector<TKeyEvent> keys = window->Keys(expected.size());
    EXPECT_EQ(keys, expected);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_TRUE(keys[1].State & ControlMask);
}

TEST_F(X11KeyboardTest, GermanKeymapTypesAltGrCharactersAndAltStaysAlt)
{
    (void)keyboard.VkKeyScanA('a'); // the US keymap is read first; the change must be noticed
    ASSERT_EQ(server.Run("setxkbmap de"), 0);

    EXPECT_EQ(keyboard.VkKeyScanA('@'), 0x651); // AltGr+Q, reported as Ctrl+Alt
    EXPECT_EQ(keyboard.VkKeyScanA('z'), 0x5A);  // the letters by their own keys
    EXPECT_EQ(keyboard.VkKeyScanA('y'), 0x59);
    EXPECT_EQ(keyboard.VkKeyScanA('"'), 0x132); // Shift+2
    EXPECT_EQ(keyboard.VkKeyScanA('\x80') >> 8, 6); // the euro sign on AltGr

    const std::string text = "@z\\{\x80:";
    for (char ch : text) Type(ch);
    const std::vector<KeySym> typed = TypedSyms(window->Keys(100));
    const std::vector<KeySym> expected = {XK_at, XK_z, XK_backslash, XK_braceleft, XK_EuroSign, XK_colon};
    EXPECT_EQ(typed, expected);

    // Alt from a menu key is the left Alt, even where the right Alt is AltGr.
    Send(VK_MENU, false);
    Tap('Q');
    Send(VK_MENU, true);
    const std::vector<TKeyEvent> keys = window->Keys(4);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].BaseSym, static_cast<KeySym>(XK_Alt_L));
    EXPECT_EQ(keys[1].Sym, static_cast<KeySym>(XK_q));
    EXPECT_TRUE(keys[1].State & Mod1Mask);
}

TEST_F(X11KeyboardTest, ASessionTypesWithoutAltGrOnLentKeysAndPutsTheKeymapBack)
{
    (void)keyboard.VkKeyScanA('a');
    ASSERT_EQ(server.Run("setxkbmap de"), 0);
    // Backslash and euro need AltGr on a German keyboard; e acute has no key.
    const std::string text = "\\\x80\xE9" "a";
    EXPECT_EQ(keyboard.VkKeyScanA('\xE9'), -1);
    EXPECT_EQ(keyboard.CannotType(text), -1);
    keyboard.BeginTyping(text);
    for (char ch : std::string("\\\x80\xE9")) {
        const std::int16_t scan = keyboard.VkKeyScanA(ch);
        EXPECT_NE(scan, -1);
        EXPECT_EQ(scan >> 8, 0) << "a key of its own, without AltGr, for " << ch;
    }
    EXPECT_EQ(keyboard.VkKeyScanA('a'), 0x41) << "a character the layout has keeps its key";
    for (char ch : text) Type(ch);
    const std::vector<TKeyEvent> keys = window->Keys(10);
    const std::vector<KeySym> expected = {XK_backslash, XK_EuroSign, XK_eacute, XK_a};
    EXPECT_EQ(TypedSyms(keys), expected);
    for (const TKeyEvent& key : keys) EXPECT_FALSE(key.State & Mod5Mask) << "AltGr held";
    keyboard.EndTyping();
    EXPECT_EQ(keyboard.VkKeyScanA('\xE9'), -1) << "the lent key was given back";
    EXPECT_EQ(keyboard.VkKeyScanA('\\') >> 8, 6);
    ASSERT_EQ(server.Run("setxkbmap us"), 0);
}

TEST_F(X11KeyboardTest, ASessionOnARussianFirstGroupTypesInTheLatinGroupAndGoesBack)
{
    (void)keyboard.VkKeyScanA('a');
    ASSERT_EQ(server.Run("setxkbmap -layout ru,us"), 0);
    EXPECT_EQ(keyboard.VkKeyScanA('f'), -1) << "no Latin f in the Russian group";
    const auto group = [&] {
        XkbStateRec state {};
        XkbGetState(X11Display(), XkbUseCoreKbd, &state);
        return static_cast<int>(state.group);
    };
    EXPECT_EQ(group(), 0);
    keyboard.BeginTyping("fe");
    EXPECT_EQ(group(), 1);
    EXPECT_EQ(keyboard.VkKeyScanA('f'), 0x46);
    Type('f');
    Type('E');
    const std::vector<KeySym> expected = {XK_f, XK_E};
    EXPECT_EQ(TypedSyms(window->Keys(6)), expected);
    keyboard.EndTyping();
    EXPECT_EQ(group(), 0) << "the Russian group is back";
    ASSERT_EQ(server.Run("setxkbmap us"), 0);
}

TEST(X11KeyboardNoDisplayTest, RaisesAClearError)
{
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    const std::string dead = DeadDisplay();
    setenv("DISPLAY", dead.c_str(), 1);
    CloseX11Display();
    TX11Keyboard keyboard;
    try {
        keyboard.VkKeyScanA('a');
        ADD_FAILURE() << "no error";
    } catch (const EX11Error& error) {
        EXPECT_EQ(error.Message(), "Cannot open the X display \"" + dead + "\"");
    }
    EXPECT_THROW(keyboard.keybd_event('A', 0, 0, 0), EX11Error);
    EXPECT_EQ(keyboard.MapVirtualKeyA('A', MAPVK_VK_TO_VSC), 0x1Eu); // needs no display
    unsetenv("DISPLAY");
    try {
        keyboard.keybd_event('A', 0, 0, 0);
        ADD_FAILURE() << "no error";
    } catch (const EX11Error& error) {
        EXPECT_EQ(error.Message(), "No X display: DISPLAY is not set");
    }
    if (old) setenv("DISPLAY", saved.c_str(), 1);
}
