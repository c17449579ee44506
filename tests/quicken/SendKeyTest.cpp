// The keystroke sender: script syntax, modifier latches, the order of the key
// events, the extended-key flag, the outside library and the target window.
#include "quicken/SendKey.h"

#include "support/Doubles.h"
#include "support/KeyboardDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

using TKeys = std::vector<std::string>;

// The "library" of the tests: records what it was handed, answers Answer.
std::vector<std::string> LibraryScripts;
// Kept apart from the text so that a test can check the length byte itself.
std::vector<int> LibraryLengthBytes;
std::int32_t LibraryAnswer = 0;

// The script arrives with its length in byte 0 and its characters from byte 1 on: "@ffe" comes as
// 4 and then four characters. The text is taken by that length, with no terminator expected.
extern "C" std::int32_t TestLibraryEntry(const unsigned char* script)
{
    LibraryLengthBytes.push_back(script[0]);
    LibraryScripts.emplace_back(reinterpret_cast<const char*>(script + 1), script[0]);
    return LibraryAnswer;
}

// The latches and the library entry are globals shared by all senders. They are reset before and
// after each test, because some tests leave a latch set or an entry found on purpose.
void ResetUnitState()
{
    AltLatch = CtrlLatch = ShiftLatch = CtrlAltLatch = false;
    DllEntry = nullptr;
    LibraryScripts.clear();
    LibraryLengthBytes.clear();
    LibraryAnswer = 0;
}

class SendKeyTest : public ::testing::Test {
protected:
    void SetUp() override { ResetUnitState(); }
    void TearDown() override { ResetUnitState(); }

    // Clears the recorder first, so the result holds the events of this script alone, even when a
    // test sends several in a row.
    TKeys Send(const std::string& script)
    {
        keys.Keyboard.Clear();
        EXPECT_EQ(sender.SendKeys(script), 0);
        return keys.Keyboard.Keys();
    }

    TTestServices services;
    TKeyboardServices keys;
    // Declared after the doubles and so destroyed before them: a sender that loaded a library
    // frees it through those doubles in its destructor.
    TSendKey sender;
};

struct TScriptCase {
    const char* Script;
    TKeys Keys;
};

} // namespace

TEST_F(SendKeyTest, ScriptsSendTheirKeysInOrder)
{
    // "@" stands for Alt, "^" for Ctrl and "~" for Shift, and each holds just the next key: in
    // "@ffe" Alt surrounds the first F and the other two keys are bare. "~" presses and releases
    // Shift twice, while a capital after "^" presses no Shift at all.
    const TScriptCase cases[] = {
        {"@ffe", {"Alt down", "F down", "F up", "Alt up", "F down", "F up", "E down", "E up"}},
        {"{tab}", {"Tab down", "Tab up"}},
        {"{TAB}", {"Tab down", "Tab up"}},
        {"{Tab}", {"Tab down", "Tab up"}},
        {"A", {"Shift down", "A down", "A up", "Shift up"}},
        {"^A", {"Ctrl down", "A down", "A up", "Ctrl up"}},
        {"~a", {"Shift down", "Shift down", "A down", "A up", "Shift up", "Shift up"}},
        {"@^{F4}", {"Alt down", "Ctrl down", "F4 down", "F4 up", "Ctrl up", "Alt up"}},
        {"@A", {"Alt down", "Shift down", "A down", "A up", "Shift up", "Alt up"}},
        {"@^~a",
         {"Alt down", "Ctrl down", "Shift down", "Shift down", "A down", "A up", "Shift up", "Shift up", "Ctrl up",
          "Alt up"}},
        {"~{f1}", {"Shift down", "Shift down", "F1 down", "F1 up", "Shift up", "Shift up"}},
        {"{ESCAPE}", {"Escape down", "Escape up"}},
        {"{SHIFT}", {"Shift down", "Shift up"}},
        // Only "{" opens a token: a lone "}" is typed as itself (Shift and the bracket key).
        {"}", {"Shift down", "VK 221 down", "VK 221 up", "Shift up"}},
        {"1 ", {"1 down", "1 up", "Space down", "Space up"}},
    };
    for (const TScriptCase& c : cases) {
        EXPECT_EQ(Send(c.Script), c.Keys) << c.Script;
        // The key that follows uses the latches up. One left set would change the first key of the
        // next case.
        EXPECT_FALSE(AltLatch || CtrlLatch || ShiftLatch || CtrlAltLatch) << c.Script;
    }
}

TEST_F(SendKeyTest, EveryKeyNameGivesItsVirtualKey)
{
    const std::pair<const char*, int> names[] = {
        {"F1", 0x70},     {"F2", 0x71},     {"F3", 0x72},  {"F4", 0x73},  {"F5", 0x74},    {"F6", 0x75},
        {"F7", 0x76},     {"F8", 0x77},     {"F9", 0x78},  {"F10", 0x79}, {"F11", 0x7A},   {"F12", 0x7B},
        {"INSERT", 0x2D}, {"DELETE", 0x2E}, {"HOME", 0x24}, {"END", 0x23}, {"PGUP", 0x21},  {"PGDN", 0x22},
        {"TAB", 0x09},    {"ENTER", 0x0D},  {"BKSP", 0x08}, {"PRTSC", 0x2C}, {"SHIFT", 0x10}, {"ESCAPE", 0x1B},
        {"UP", 0x26},     {"DOWN", 0x28},
    };
    for (const auto& [name, vk] : names) {
        // Goes through a whole script rather than the lookup alone. Two events mean one press and
        // one release, with no modifier around them.
        Send(std::string("{") + name + "}");
        ASSERT_EQ(keys.Keyboard.Events.size(), 2u) << name;
        EXPECT_EQ(keys.Keyboard.Events[0].Vk, vk) << name;
        EXPECT_EQ(keys.Keyboard.Events[1].Vk, vk) << name;
    }
    // No arrows to the sides, and the comparison takes the whole name.
    for (const char* name : {"LEFT", "RIGHT", "F13", "TA", "TABS", "ESC", " TAB"})
        EXPECT_THROW(LookupKeyName(name), EInvalidToken) << name;
}

TEST_F(SendKeyTest, UnreadableScriptsRaiseWithTheirMessage)
{
    const struct {
        const char* Script;
        const char* Message;
        // Keys are sent while the script is being read, so what stands before the unreadable token
        // has already been typed when the error comes.
        TKeys SentBefore;
    } cases[] = {
        {"{}", "Invalid token", {}},
        {"{ABCDEFG}", "Invalid token", {}},   // seven letters naming no key
        {"{ABCDEFGH}", "No closing brace", {}}, // an eighth character where "}" must come
        {"{ABCDEFG", "No closing brace", {}},
        {"{TAB", "No closing brace", {}},
        {"{", "No closing brace", {}},
        {"{tab }", "Invalid token", {}},
        {"ab{XYZ}", "Invalid token", {"A down", "A up", "B down", "B up"}},
        {"a{TAB}{ENTE", "No closing brace", {"A down", "A up", "Tab down", "Tab up"}},
    };
    for (const auto& c : cases) {
        keys.Keyboard.Clear();
        try {
            sender.SendKeys(c.Script);
            ADD_FAILURE() << c.Script << " raised nothing";
        } catch (const EInvalidToken& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Script;
            // The error report shows it as a failure of the platform's kind.
            const Platform::Exception& base = e;
            // Binding both references needs the error to derive from both bases; the check below
            // then wants the same text through either, whichever one a handler catches.
            const ESendKeyError& sendKey = e;
            EXPECT_STREQ(base.what(), sendKey.what());
        }
        EXPECT_EQ(keys.Keyboard.Keys(), c.SentBefore) << c.Script;
    }
}

TEST_F(SendKeyTest, ALatchLeftByAScriptHoldsTheFirstKeyOfTheNext)
{
    // The script ends before a key can use the Ctrl latch, so it stays set in the global. The next
    // script then gets Ctrl around its D and not around its E.
    Send("abc^");
    EXPECT_TRUE(CtrlLatch);
    EXPECT_EQ(Send("de"), (TKeys{"Ctrl down", "D down", "D up", "Ctrl up", "E down", "E up"}));

    // A script stopped by an error keeps the latch it had set.
    EXPECT_THROW(sender.SendKeys("@{NOKEY}"), EInvalidToken);
    // "@" set the latch before the lookup of the name failed, and raising the error does not clear
    // it.
    EXPECT_TRUE(AltLatch);
    EXPECT_EQ(Send("f"), (TKeys{"Alt down", "F down", "F up", "Alt up"}));
}

TEST_F(SendKeyTest, ShiftStatesOfTheLayout)
{
    // Characters the layout types with Ctrl, Alt or AltGr (reported as Ctrl+Alt).
    keys.Keyboard.Layout = {
        {'\x81', 0x0241}, {'\x82', 0x0341}, {'\x84', 0x0441}, {'\x85', 0x0541},
        {'\x86', 0x0641}, {'\x87', 0x0741},
    };
    // In the layout's values the low byte is the virtual key (0x41 is A) and the high byte adds up
    // 1 for Shift, 2 for Ctrl and 4 for Alt. 0x0641 is therefore A with 2 + 4, Ctrl and Alt, and
    // 0x0341 is A with Ctrl and Shift.
    const TScriptCase cases[] = {
        {"\x81", {"Ctrl down", "A down", "A up", "Ctrl up"}},
        {"\x82", {"Ctrl down", "Shift down", "Shift down", "A down", "A up", "Shift up", "Shift up", "Ctrl up"}},
        {"\x84", {"A down", "A up"}},                             // Alt alone presses no Alt
        {"\x85", {"Shift down", "A down", "A up", "Shift up"}},   // nor Alt and Shift
        {"\x86", {"Ctrl down", "Alt down", "A down", "A up", "Ctrl up", "Alt up"}},
        {"\x87",
         {"Shift down", "Ctrl down", "Alt down", "Shift down", "A down", "A up", "Shift up", "Shift up", "Ctrl up",
          "Alt up"}},
        // No key types it: virtual key 255 with Shift around it, unless Ctrl is latched.
        {"\xE9", {"Shift down", "VK 255 down", "VK 255 up", "Shift up"}},
        {"^\xE9", {"Ctrl down", "VK 255 down", "VK 255 up", "Ctrl up"}},
    };
    for (const TScriptCase& c : cases) {
        // Prints the code of the script's first character, going through unsigned char so that
        // '\x81' shows as 129 and not as a negative number.
        EXPECT_EQ(Send(c.Script), c.Keys) << static_cast<int>(static_cast<unsigned char>(c.Script[0]));
        EXPECT_FALSE(AltLatch || CtrlLatch || ShiftLatch || CtrlAltLatch);
    }
}

TEST_F(SendKeyTest, ExtendedFlagFromTheScanCode)
{
    // F (scan 0x21), Shift (0x2A) and Tab's 0x0F against E (0x12) and Ctrl (0x1D).
    Send("fE^a{TAB}");
    // The flags are those of keybd_event: 1 marks an extended key, 2 a release, 3 both. The two
    // keys with the larger scan codes, F and Shift, carry the 1 on press and release alike; the
    // others go out with 0 and 2.
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        {"F", 1},    {"F", 3},    {"Shift", 1}, {"E", 0}, {"E", 2},    {"Shift", 3},
        {"Ctrl", 0}, {"A", 0},    {"A", 2},     {"Ctrl", 2}, {"Tab", 0}, {"Tab", 2},
    };
    std::vector<std::pair<std::string, std::uint32_t>> seen;
    for (const TKeyEvent& e : keys.Keyboard.Events) {
        seen.emplace_back(KeyName(e.Vk), e.Flags);
        // The scan code decides the flag but is not itself passed on: the event carries 0 in its
        // place.
        EXPECT_EQ(e.Scan, 0);
        EXPECT_EQ(e.Extra, 0u);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(SendKeyTest, OnlyTheFirst255CharactersAreSent)
{
    // 256 characters, the last one different, so a cut one place too late would show as a "b". 255
    // is also the largest count that the length byte for the library can hold.
    const std::string script = std::string(255, 'a') + "b";
    Send(script);
    EXPECT_EQ(keys.Keyboard.Typed(), std::string(255, 'a'));

    keys.Libraries.Present = true;
    keys.Libraries.Entry = reinterpret_cast<void*>(&TestLibraryEntry);
    sender.UseDll = true;
    sender.SendKeys(script);
    ASSERT_EQ(LibraryScripts.size(), 1u);
    EXPECT_EQ(LibraryLengthBytes[0], 255);
    EXPECT_EQ(LibraryScripts[0], std::string(255, 'a'));
}

TEST_F(SendKeyTest, TheLibraryTypesWhenPresent)
{
    keys.Libraries.Present = true;
    keys.Libraries.Entry = reinterpret_cast<void*>(&TestLibraryEntry);
    // A value the interpreter does not return for a good script, so seeing 17 shows that the
    // library's own answer is handed back.
    LibraryAnswer = 17;
    sender.UseDll = true;

    EXPECT_EQ(sender.SendKeys("@ffe"), 17);
    EXPECT_EQ(LibraryScripts, (std::vector<std::string>{"@ffe"}));
    EXPECT_EQ(LibraryLengthBytes, (std::vector<int>{4}));
    EXPECT_TRUE(keys.Keyboard.Events.empty());
    EXPECT_TRUE(keys.App.PumpTimes.empty()) << "no message processing follows the library";
    EXPECT_EQ(keys.Libraries.Loads, (std::vector<std::string>{"FW32SNDKEY.Dll"}));
    // The entry is looked up by its ordinal, 1, and not by a name.
    EXPECT_EQ(keys.Libraries.Ordinals, (std::vector<int>{1}));
    EXPECT_EQ(sender.DllHandle, keys.Libraries.Handle);

    // Found once, the entry serves every later call of every sender; even a
    // script the interpreter could not read goes to the library.
    TSendKey other;
    other.UseDll = true;
    LibraryAnswer = 0;
    // The interpreter would raise "No closing brace" for this script. An answer of 0 with no key
    // events shows that it was never consulted.
    EXPECT_EQ(other.SendKeys("{NOKEY"), 0);
    EXPECT_EQ(keys.Libraries.Loads.size(), 1u);
    // The handle stays with the sender that did the loading; this one used the shared entry and
    // holds nothing to free.
    EXPECT_EQ(other.DllHandle, nullptr);
    EXPECT_TRUE(keys.Keyboard.Events.empty());
}

TEST_F(SendKeyTest, WithoutTheLibraryTheInterpreterTypesAndTheLoadIsTriedAgain)
{
    sender.UseDll = true;
    EXPECT_EQ(Send("ab"), (TKeys{"A down", "A up", "B down", "B up"}));
    EXPECT_EQ(keys.App.PumpTimes.size(), 1u) << "the program's messages are processed once after the keys";
    EXPECT_EQ(sender.DllHandle, nullptr);
    Send("c");
    // A failed load is not remembered: two scripts mean two attempts, so a library that turns up
    // later can still be found.
    EXPECT_EQ(keys.Libraries.Loads, (std::vector<std::string>{"FW32SNDKEY.Dll", "FW32SNDKEY.Dll"}));
    EXPECT_TRUE(keys.Libraries.Ordinals.empty());
    EXPECT_EQ(DllEntry, nullptr);
}

TEST_F(SendKeyTest, LoadFailuresAndALibraryWithoutTheEntry)
{
    // A handle of 32 or below is a failed load: no entry is looked for, nothing is freed.
    {
        // The inner block ends the sender's life before the freed handles are checked, so the
        // check covers its destructor too.
        TSendKey small;
        small.UseDll = true;
        keys.Libraries.Present = true;
        // 32 is the edge of the rule, the largest value that still counts as a failure.
        keys.Libraries.Handle = reinterpret_cast<HMODULE>(std::uintptr_t{32});
        keys.Libraries.Entry = reinterpret_cast<void*>(&TestLibraryEntry);
        keys.Keyboard.Clear();
        EXPECT_EQ(small.SendKeys("a"), 0);
        EXPECT_EQ(keys.Keyboard.Keys(), (TKeys{"A down", "A up"}));
        EXPECT_TRUE(keys.Libraries.Ordinals.empty());
        // The failed value stays in DllHandle, so the destructor has to apply the same limit
        // before it frees anything.
        EXPECT_EQ(small.DllHandle, keys.Libraries.Handle);
    }
    EXPECT_TRUE(keys.Libraries.Freed.empty());

    // A library without ordinal 1: the interpreter types, the load comes again, and
    // the last handle is freed with the sender.
    const HMODULE loaded = reinterpret_cast<HMODULE>(std::uintptr_t{0x5000});
    {
        TSendKey noEntry;
        noEntry.UseDll = true;
        keys.Libraries.Handle = loaded;
        keys.Libraries.Entry = nullptr;
        keys.Keyboard.Clear();
        EXPECT_EQ(noEntry.SendKeys("b"), 0);
        EXPECT_EQ(noEntry.SendKeys("c"), 0);
        EXPECT_EQ(keys.Keyboard.Keys(), (TKeys{"B down", "B up", "C down", "C up"}));
        // One lookup per script: a missing entry is asked for again, just as a missing library is.
        EXPECT_EQ(keys.Libraries.Ordinals, (std::vector<int>{1, 1}));
    }
    EXPECT_EQ(keys.Libraries.Freed, (std::vector<HMODULE>{loaded}));

    // UseDll off: the library is never looked for.
    keys.Libraries.Loads.clear();
    EXPECT_EQ(Send("d"), (TKeys{"D down", "D up"}));
    EXPECT_TRUE(keys.Libraries.Loads.empty());
}

TEST_F(SendKeyTest, KeysGoToTheWindowThatWasGivenTheFocus)
{
    keys.Windows.Add(5, "Notes");
    keys.Windows.Add(7, "Quicken Test");
    EXPECT_EQ(sender.SendKeysToWindow("ab", 7), 0);
    // The window is brought to the front first and given the focus second, and both come before
    // the keys.
    EXPECT_EQ(keys.Windows.Calls, (std::vector<std::string>{"SetForegroundWindow 7", "SetFocus 7"}));
    ASSERT_EQ(keys.Keyboard.Events.size(), 4u);
    // Each event carries the window that had the focus when it was sent, so this checks where the
    // keys landed and not just that they were sent.
    for (const TKeyEvent& e : keys.Keyboard.Events) EXPECT_EQ(e.Focus, 7u);
}

TEST_F(SendKeyTest, NoWindowBeepsAndSendsNothing)
{
    keys.Windows.Add(7, "Quicken Test");
    // Both 0 and -1 mean that there is no window. The answer is then a result other than 0 and a
    // beep, not an exception, and no focus call is made.
    for (const HWND none : {HWND{0}, static_cast<HWND>(-1)}) {
        keys.Windows.Calls.clear();
        EXPECT_NE(sender.SendKeysToWindow("ab", none), 0);
        EXPECT_EQ(keys.Windows.Calls, (std::vector<std::string>{"MessageBeep 0"}));
    }
    EXPECT_TRUE(keys.Keyboard.Events.empty());
}

TEST_F(SendKeyTest, AWindowThatDoesNotTakeTheFocusGetsNoKeys)
{
    keys.Windows.Add(5, "Notes");
    keys.Windows.Add(7, "Quicken Test").TakesFocus = false;
    // The focus starts in another window, which is where the keys would land if the sender typed
    // without checking.
    keys.Windows.Focused = 5;
    EXPECT_THROW(sender.SendKeysToWindow("ab", 7), EFocusError);
    EXPECT_EQ(keys.Windows.Calls, (std::vector<std::string>{"SetForegroundWindow 7"}));

    // In front but without the keyboard focus: still nothing typed.
    struct TNoFocus : TScriptedWindows {
        // Answers 0, which is how SetFocus reports failure, and moves no focus. This reaches the
        // second check of the sender, after the window did come to the front.
        HWND SetFocus(HWND window) override
        {
            Calls.push_back("SetFocus " + std::to_string(window));
            return 0;
        }
    } noFocus;
    noFocus.Add(7, "Quicken Test");
    Services().Windows = &noFocus;
    EXPECT_THROW(sender.SendKeysToWindow("ab", 7), EFocusError);
    EXPECT_EQ(noFocus.Calls, (std::vector<std::string>{"SetForegroundWindow 7", "SetFocus 7"}));
    // Nothing has cleared the recorder since the start of the test, so this covers both refused
    // attempts.
    EXPECT_TRUE(keys.Keyboard.Events.empty());
}
