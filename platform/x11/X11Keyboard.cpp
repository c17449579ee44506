#include "platform/x11/X11Keyboard.h"

#include "platform/Codepage.h"
#include "platform/x11/VirtualKeys.h"
#include "platform/x11/X11Display.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#define XK_PUBLISHING // the typographic keysyms of Windows-1252
#define XK_LATIN2
#define XK_LATIN9
#define XK_TECHNICAL
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace Platform {

struct TX11Keyboard::TKeymap {
    Display* Dpy = nullptr;
    unsigned Connection = 0;
    int XkbEventBase = 0;
    bool HasXTest = false;
    XkbDescPtr Xkb = nullptr;
    int Group = 0;
    unsigned LevelThreeMask = 0; // the modifier of the AltGr level; 0 when the keymap has none
    unsigned LevelThreeKey = 0;  // a key that holds it
    unsigned NumLockMask = 0;
    bool NumLockOn = false;
    std::array<unsigned char, 256> VkOfKey {};    // by keycode; 0 for none
    std::array<unsigned char, 256> KeyOfVk {};    // by virtual key; 0 for none
    std::array<unsigned char, 256> KeypadTwin {}; // by navigation key: the keypad's key of the same name
    // The keys of a typing session: spare keycodes given a character's keysym
    // for the session, each with a virtual key of its own.
    struct TTempKey {
        unsigned Keycode;
        unsigned char Vk;
        unsigned char Character; // Windows-1252
    };
    std::vector<TTempKey> TempKeys;
    int SavedGroup = -1; // the group to lock again at the end of the session; -1 when none was locked

    // What a typing session does for a text: the group to type in, the
    // characters that need a spare key, and the first character it cannot type.
    struct TPlan {
        int Group = 0;
        std::vector<unsigned char> Extra;
        int Failed = -1;
    };

    ~TKeymap() { Free(); }
    void Free()
    {
        if (Xkb) XkbFreeKeyboard(Xkb, XkbAllComponentsMask, True);
        Xkb = nullptr;
    }
    // The keysym the key types with the modifiers in the current group.
    KeySym Sym(unsigned keycode, unsigned mods) const { return Sym(keycode, mods, Group); }
    KeySym Sym(unsigned keycode, unsigned mods, int group) const
    {
        unsigned consumed = 0;
        KeySym sym = NoSymbol;
        if (!XkbTranslateKeyCode(Xkb, static_cast<KeyCode>(keycode), XkbBuildCoreState(mods, group), &consumed, &sym))
            return NoSymbol;
        return sym;
    }
    bool IsTemp(unsigned keycode) const
    {
        for (const TTempKey& key : TempKeys)
            if (key.Keycode == keycode) return true;
        return false;
    }
    unsigned char TempVk(unsigned char character) const
    {
        for (const TTempKey& key : TempKeys)
            if (key.Character == character) return key.Vk;
        return 0;
    }
    int Groups() const;
    bool OnFirstLevels(KeySym sym, KeySym unicodeSym, int group) const;
    bool HasLatinLetters(int group) const;
    std::vector<unsigned> SpareKeycodes() const;
    TPlan Plan(const std::string& text) const;
    bool NameIs(unsigned keycode, const char* name) const
    {
        return Xkb->names && Xkb->names->keys && std::strncmp(Xkb->names->keys[keycode].name, name, XkbKeyNameLength) == 0;
    }
    bool Take(unsigned keycode, unsigned vk)
    {
        if (vk == 0 || vk > 0xFE || KeyOfVk[vk] || VkOfKey[keycode]) return false;
        KeyOfVk[vk] = static_cast<unsigned char>(keycode);
        VkOfKey[keycode] = static_cast<unsigned char>(vk);
        return true;
    }
    void Build();
};

namespace {

// The virtual key of a key by the keysym of its first level: the named keys.
unsigned NamedVk(KeySym sym)
{
    if (sym >= XK_F1 && sym <= XK_F24) return VK_F1 + static_cast<unsigned>(sym - XK_F1);
    switch (sym) {
    case XK_BackSpace: return VK_BACK;
    case XK_Tab: return VK_TAB;
    case XK_Clear: return VK_CLEAR;
    case XK_Return: return VK_RETURN;
    case XK_Pause: return VK_PAUSE;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_End: return VK_END;
    case XK_Home: return VK_HOME;
    case XK_Left: return VK_LEFT;
    case XK_Up: return VK_UP;
    case XK_Right: return VK_RIGHT;
    case XK_Down: return VK_DOWN;
    case XK_Select: return VK_SELECT;
    case XK_Execute: return VK_EXECUTE;
    case XK_Print: return VK_SNAPSHOT;
    case XK_Insert: return VK_INSERT;
    case XK_Delete: return VK_DELETE;
    case XK_Help: return VK_HELP;
    case XK_Super_L: return VK_LWIN;
    case XK_Super_R: return VK_RWIN;
    case XK_Menu: return VK_APPS;
    case XK_KP_Insert:
    case XK_KP_0: return VK_NUMPAD0;
    case XK_KP_End:
    case XK_KP_1: return VK_NUMPAD0 + 1;
    case XK_KP_Down:
    case XK_KP_2: return VK_NUMPAD0 + 2;
    case XK_KP_Next:
    case XK_KP_3: return VK_NUMPAD0 + 3;
    case XK_KP_Left:
    case XK_KP_4: return VK_NUMPAD0 + 4;
    case XK_KP_Begin:
    case XK_KP_5: return VK_NUMPAD0 + 5;
    case XK_KP_Right:
    case XK_KP_6: return VK_NUMPAD0 + 6;
    case XK_KP_Home:
    case XK_KP_7: return VK_NUMPAD0 + 7;
    case XK_KP_Up:
    case XK_KP_8: return VK_NUMPAD0 + 8;
    case XK_KP_Prior:
    case XK_KP_9: return VK_NUMPAD0 + 9;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Separator: return VK_SEPARATOR;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Delete:
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Divide: return VK_DIVIDE;
    case XK_Num_Lock: return VK_NUMLOCK;
    case XK_Scroll_Lock: return VK_SCROLL;
    case XK_Shift_L: return VK_LSHIFT;
    case XK_Shift_R: return VK_RSHIFT;
    case XK_Control_L: return VK_LCONTROL;
    case XK_Control_R: return VK_RCONTROL;
    case XK_Alt_L:
    case XK_Meta_L: return VK_LMENU; // Meta only on a keymap without Alt_L
    case XK_Alt_R: return VK_RMENU;
    default: return 0;
    }
}

// The navigation key whose twin the keypad key of this keysym is.
unsigned TwinOf(KeySym sym)
{
    switch (sym) {
    case XK_KP_Insert: return VK_INSERT;
    case XK_KP_Delete: return VK_DELETE;
    case XK_KP_Home: return VK_HOME;
    case XK_KP_End: return VK_END;
    case XK_KP_Prior: return VK_PRIOR;
    case XK_KP_Next: return VK_NEXT;
    case XK_KP_Left: return VK_LEFT;
    case XK_KP_Up: return VK_UP;
    case XK_KP_Right: return VK_RIGHT;
    case XK_KP_Down: return VK_DOWN;
    case XK_KP_Enter: return VK_RETURN;
    default: return 0;
    }
}

// The US keyboard's punctuation codes by the character of the key's first level.
unsigned PunctuationVk(KeySym sym)
{
    switch (sym) {
    case XK_semicolon: return VK_OEM_1;
    case XK_equal: return VK_OEM_PLUS;
    case XK_comma: return VK_OEM_COMMA;
    case XK_minus: return VK_OEM_MINUS;
    case XK_period: return VK_OEM_PERIOD;
    case XK_slash: return VK_OEM_2;
    case XK_grave: return VK_OEM_3;
    case XK_bracketleft: return VK_OEM_4;
    case XK_backslash: return VK_OEM_5;
    case XK_bracketright: return VK_OEM_6;
    case XK_apostrophe: return VK_OEM_7;
    default: return 0;
    }
}

// The US keyboard's code of a key by its place (its XKB name).
unsigned PlaceVk(const char* name)
{
    static constexpr struct {
        const char* Name;
        unsigned char Vk;
    } Places[] = {
        {"TLDE", VK_OEM_3}, {"AE01", '1'}, {"AE02", '2'}, {"AE03", '3'}, {"AE04", '4'}, {"AE05", '5'},
        {"AE06", '6'}, {"AE07", '7'}, {"AE08", '8'}, {"AE09", '9'}, {"AE10", '0'}, {"AE11", VK_OEM_MINUS},
        {"AE12", VK_OEM_PLUS}, {"AD01", 'Q'}, {"AD02", 'W'}, {"AD03", 'E'}, {"AD04", 'R'}, {"AD05", 'T'},
        {"AD06", 'Y'}, {"AD07", 'U'}, {"AD08", 'I'}, {"AD09", 'O'}, {"AD10", 'P'}, {"AD11", VK_OEM_4},
        {"AD12", VK_OEM_6}, {"BKSL", VK_OEM_5}, {"AC12", VK_OEM_5}, {"AC01", 'A'}, {"AC02", 'S'},
        {"AC03", 'D'}, {"AC04", 'F'}, {"AC05", 'G'}, {"AC06", 'H'}, {"AC07", 'J'}, {"AC08", 'K'},
        {"AC09", 'L'}, {"AC10", VK_OEM_1}, {"AC11", VK_OEM_7}, {"LSGT", VK_OEM_102}, {"AB01", 'Z'},
        {"AB02", 'X'}, {"AB03", 'C'}, {"AB04", 'V'}, {"AB05", 'B'}, {"AB06", 'N'}, {"AB07", 'M'},
        {"AB08", VK_OEM_COMMA}, {"AB09", VK_OEM_PERIOD}, {"AB10", VK_OEM_2},
    };
    for (const auto& place : Places)
        if (std::strncmp(place.Name, name, XkbKeyNameLength) == 0) return place.Vk;
    return 0;
}

// Whether a keysym stands for a character (or a dead key), not for a function
// or a modifier.
bool IsCharacterSym(KeySym sym)
{
    if (sym == NoSymbol) return false;
    if (sym >= 0x01000100 && sym <= 0x0110FFFF) return true; // Unicode keysyms
    if (sym >= XK_dead_grave && sym <= 0xFE93) return true;
    return sym < 0xFE00;
}

// The keysym of a character outside Latin-1 that Windows-1252 has, where X
// names it by a keysym of its own; a keymap may also give it as a Unicode keysym.
KeySym LegacySym(char32_t ch)
{
    switch (ch) {
    case 0x20AC: return XK_EuroSign;
    case 0x201A: return XK_singlelowquotemark;
    case 0x0192: return XK_function;
    case 0x201E: return XK_doublelowquotemark;
    case 0x2026: return XK_ellipsis;
    case 0x2020: return XK_dagger;
    case 0x2021: return XK_doubledagger;
    case 0x2030: return XK_permille;
    case 0x0160: return XK_Scaron;
    case 0x0152: return XK_OE;
    case 0x017D: return XK_Zcaron;
    case 0x2018: return XK_leftsinglequotemark;
    case 0x2019: return XK_rightsinglequotemark;
    case 0x201C: return XK_leftdoublequotemark;
    case 0x201D: return XK_rightdoublequotemark;
    case 0x2022: return XK_enfilledcircbullet;
    case 0x2013: return XK_endash;
    case 0x2014: return XK_emdash;
    case 0x2122: return XK_trademark;
    case 0x0161: return XK_scaron;
    case 0x0153: return XK_oe;
    case 0x017E: return XK_zcaron;
    case 0x0178: return XK_Ydiaeresis;
    default: return NoSymbol;
    }
}

// The keysym of a Windows-1252 character (NoSymbol for a control character),
// and the Unicode keysym that a keymap may give it instead.
KeySym CharSym(unsigned char byte, KeySym* unicodeSym = nullptr)
{
    const char32_t unicode = AnsiToUnicode(byte);
    if (unicodeSym) *unicodeSym = 0x01000000 | unicode;
    if (unicode < 0x20 || unicode == 0x7F) return NoSymbol;
    if (unicode < 0x7F || (unicode >= 0xA0 && unicode <= 0xFF)) return unicode;
    const KeySym legacy = LegacySym(unicode);
    return legacy != NoSymbol ? legacy : 0x01000000 | unicode;
}

// The virtual keys of a typing session's spare keys: codes that Windows
// reserves or leaves unassigned, and that no key of the keymap gets.
constexpr unsigned char TempVks[] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD,
                                     0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
                                     0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x07, 0x0E, 0x0F, 0x5E};

// Codes that Windows leaves unassigned, given to character keys that have no
// place on a Windows keyboard (such as the keypad's parentheses of evdev).
constexpr unsigned char Spare[] = {0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x97,
                                   0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xE8};

bool IsSpareVk(unsigned vk) { return std::find(std::begin(Spare), std::end(Spare), vk) != std::end(Spare); }

bool IsNavigationVk(unsigned vk)
{
    return vk == VK_INSERT || vk == VK_DELETE || vk == VK_HOME || vk == VK_END || vk == VK_PRIOR ||
           vk == VK_NEXT || vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN;
}

} // namespace

void TX11Keyboard::TKeymap::Build()
{
    Free();
    VkOfKey.fill(0);
    KeyOfVk.fill(0);
    KeypadTwin.fill(0);
    LevelThreeMask = LevelThreeKey = NumLockMask = 0;

    Xkb = XkbGetMap(Dpy, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
    if (!Xkb) throw EX11Error("Cannot read the keyboard map of the X display");
    XkbGetNames(Dpy, XkbKeyNamesMask, Xkb);
    XkbStateRec state {};
    XkbGetState(Dpy, XkbUseCoreKbd, &state);
    Group = state.group;

    const unsigned first = Xkb->min_key_code, last = Xkb->max_key_code;
    // The named keys, letters and digits first: their codes are theirs on any layout.
    for (unsigned kc = first; kc <= last; ++kc) {
        if (IsTemp(kc)) continue;
        const KeySym sym = Sym(kc, 0);
        if (sym == NoSymbol) continue;
        if (const unsigned twin = TwinOf(sym); twin && !KeypadTwin[twin]) KeypadTwin[twin] = static_cast<unsigned char>(kc);
        if (sym == XK_Num_Lock && !NumLockMask) NumLockMask = Xkb->map->modmap[kc];
        if (sym == XK_ISO_Level3_Shift && (!LevelThreeKey || NameIs(kc, "RALT"))) LevelThreeKey = kc;
        if (const unsigned vk = NamedVk(sym)) {
            Take(kc, vk);
        } else if (sym >= XK_a && sym <= XK_z) {
            Take(kc, 'A' + static_cast<unsigned>(sym - XK_a));
        } else if (sym >= XK_A && sym <= XK_Z) {
            Take(kc, 'A' + static_cast<unsigned>(sym - XK_A));
        } else if (sym >= XK_0 && sym <= XK_9) {
            Take(kc, '0' + static_cast<unsigned>(sym - XK_0));
        }
    }
    // The other character keys: the digit row keeps its digits (as on a French
    // keyboard), then the US punctuation code of the character, then of the
    // key's place, then a code that Windows leaves unassigned.
    for (unsigned kc = first; kc <= last; ++kc) {
        if (VkOfKey[kc] || IsTemp(kc)) continue;
        const KeySym sym = Sym(kc, 0);
        if (!IsCharacterSym(sym) && !IsCharacterSym(Sym(kc, ShiftMask))) continue;
        const char* name = Xkb->names && Xkb->names->keys ? Xkb->names->keys[kc].name : "";
        const unsigned place = PlaceVk(name);
        if (place >= '0' && place <= '9' && Take(kc, place)) continue;
        if (Take(kc, PunctuationVk(sym)) || Take(kc, place)) continue;
        for (unsigned char vk : Spare)
            if (Take(kc, vk)) break;
    }
    if (LevelThreeKey) {
        LevelThreeMask = Xkb->map->modmap[LevelThreeKey];
        if (!LevelThreeMask) LevelThreeMask = XkbKeysymToModifiers(Dpy, XK_ISO_Level3_Shift);
        Take(LevelThreeKey, VK_RMENU); // AltGr is the right Alt where it has no Alt of its own
    }
    // Shift, Ctrl and Alt are the left keys.
    KeyOfVk[VK_SHIFT] = KeyOfVk[VK_LSHIFT];
    KeyOfVk[VK_CONTROL] = KeyOfVk[VK_LCONTROL];
    KeyOfVk[VK_MENU] = KeyOfVk[VK_LMENU];
    NumLockOn = NumLockMask && (state.mods & NumLockMask);
    for (const TTempKey& key : TempKeys) {
        KeyOfVk[key.Vk] = static_cast<unsigned char>(key.Keycode);
        VkOfKey[key.Keycode] = key.Vk;
    }
}

int TX11Keyboard::TKeymap::Groups() const
{
    int groups = 1;
    for (unsigned kc = Xkb->min_key_code; kc <= Xkb->max_key_code; ++kc)
        groups = std::max(groups, static_cast<int>(XkbKeyNumGroups(Xkb, kc)));
    return groups;
}

// Whether a key of a Windows keyboard types the keysym without AltGr in the group.
bool TX11Keyboard::TKeymap::OnFirstLevels(KeySym sym, KeySym unicodeSym, int group) const
{
    for (unsigned kc = Xkb->min_key_code; kc <= Xkb->max_key_code; ++kc) {
        const unsigned vk = VkOfKey[kc];
        if (!vk || IsTemp(kc) || (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) || IsSpareVk(vk)) continue;
        for (const unsigned mods : {0u, static_cast<unsigned>(ShiftMask)}) {
            const KeySym typed = Sym(kc, mods, group);
            if (typed != NoSymbol && (typed == sym || typed == unicodeSym)) return true;
        }
    }
    return false;
}

bool TX11Keyboard::TKeymap::HasLatinLetters(int group) const
{
    for (KeySym letter = XK_a; letter <= XK_z; ++letter)
        if (!OnFirstLevels(letter, 0x01000000 | letter, group)) return false;
    return true;
}

// Keycodes that no key of the keymap uses: no symbols, no modifier; the
// lowest first. Wine gives a virtual key to a key that its layout tables do
// not know from a small range, to the keycodes in ascending order, and the
// many media and launch keys above 135 use it up: a character on a keycode
// beyond would reach a Wine program as no key at all.
std::vector<unsigned> TX11Keyboard::TKeymap::SpareKeycodes() const
{
    constexpr unsigned LastSpare = 135;
    std::vector<unsigned> spare;
    for (unsigned kc = Xkb->min_key_code; kc <= std::min<unsigned>(Xkb->max_key_code, LastSpare); ++kc)
        if (!IsTemp(kc) && XkbKeyNumGroups(Xkb, kc) == 0 && Xkb->map->modmap[kc] == 0) spare.push_back(kc);
    return spare;
}

TX11Keyboard::TKeymap::TPlan TX11Keyboard::TKeymap::Plan(const std::string& text) const
{
    TPlan plan;
    plan.Group = Group;
    // A group without Latin letters (a Russian one) would lose every letter
    // and menu key: the first group that has them all serves the session.
    if (!HasLatinLetters(Group))
        for (int group = 0; group < Groups(); ++group)
            if (HasLatinLetters(group)) {
                plan.Group = group;
                break;
            }
    std::size_t room = std::min(SpareKeycodes().size(), std::size(TempVks));
    room = room > TempKeys.size() ? room - TempKeys.size() : 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        KeySym unicodeSym = 0;
        const KeySym sym = CharSym(byte, &unicodeSym);
        if (sym == NoSymbol) continue; // control characters are keys of their own
        if (TempVk(byte) || OnFirstLevels(sym, unicodeSym, plan.Group)) continue;
        if (std::find(plan.Extra.begin(), plan.Extra.end(), byte) != plan.Extra.end()) continue;
        if (plan.Extra.size() >= room) {
            if (plan.Failed < 0) plan.Failed = static_cast<int>(i);
            continue;
        }
        plan.Extra.push_back(byte);
    }
    return plan;
}

TX11Keyboard::TX11Keyboard() = default;

TX11Keyboard::~TX11Keyboard()
{
    // A session left open (the sender ends every one) is closed at once, so
    // that no lent key or locked group outlives the program; on the display's
    // connection of now, as the one the keymap was read on may be closed.
    if (!keymap_ || (keymap_->TempKeys.empty() && keymap_->SavedGroup < 0)) return;
    try {
        keymap_->Dpy = X11Display();
        Restore(*keymap_);
    } catch (const std::exception&) {
        // No display any more: nothing is left to put back.
    }
}

void TX11Keyboard::Restore(TKeymap& keymap)
{
    for (const TKeymap::TTempKey& key : keymap.TempKeys) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(keymap.Dpy, static_cast<int>(key.Keycode), 1, &none, 1);
    }
    keymap.TempKeys.clear();
    if (keymap.SavedGroup >= 0) XkbLockGroup(keymap.Dpy, XkbUseCoreKbd, static_cast<unsigned>(keymap.SavedGroup));
    keymap.SavedGroup = -1;
    XSync(keymap.Dpy, False);
}

void TX11Keyboard::BeginTyping(const std::string& characters)
{
    TKeymap& keymap = Keymap();
    ++depth_;
    const TKeymap::TPlan plan = keymap.Plan(characters);
    if (!characters.empty() && plan.Group != keymap.Group && keymap.SavedGroup < 0) {
        keymap.SavedGroup = keymap.Group;
        XkbLockGroup(keymap.Dpy, XkbUseCoreKbd, static_cast<unsigned>(plan.Group));
    }
    const std::vector<unsigned> spare = keymap.SpareKeycodes();
    if (!plan.Extra.empty() && !spare.empty()) {
        // A Wine program's thread hears of a keymap change only once it has
        // read a key itself; the Shift key, alone, types nothing anywhere.
        if (const unsigned shift = keymap.KeyOfVk[VK_LSHIFT]) {
            Fake(shift, true);
            Fake(shift, false);
            XSync(keymap.Dpy, False);
            std::this_thread::sleep_for(std::chrono::duration<double>(ReadKeymapWait));
        }
    }
    std::size_t next = 0;
    for (const unsigned char character : plan.Extra) {
        if (next >= spare.size()) break;
        unsigned char vk = 0;
        for (const unsigned char candidate : TempVks)
            if (!keymap.KeyOfVk[candidate]) {
                vk = candidate;
                break;
            }
        if (!vk) break;
        KeySym sym = CharSym(character);
        XChangeKeyboardMapping(keymap.Dpy, static_cast<int>(spare[next]), 1, &sym, 1);
        keymap.TempKeys.push_back({spare[next], vk, character});
        keymap.KeyOfVk[vk] = static_cast<unsigned char>(spare[next]);
        ++next;
        if (!lentAt_) lentAt_ = depth_;
    }
    // Every program that listens gets the new keymap before the first key typed on it.
    XSync(keymap.Dpy, False);
    keymap.Build();
    typed_ = false;
}

void TX11Keyboard::EndTyping()
{
    if (depth_ == 0) return;
    --depth_;
    if (!keymap_ || keymap_->Connection != X11Connection()) return;
    TKeymap& keymap = *keymap_;
    // The group goes back after each script: the keys typed carry their
    // group in their own state, whenever the program reads them.
    if (keymap.SavedGroup >= 0) {
        XSync(keymap.Dpy, False);
        XkbLockGroup(keymap.Dpy, XkbUseCoreKbd, static_cast<unsigned>(keymap.SavedGroup));
        keymap.SavedGroup = -1;
        XSync(keymap.Dpy, False);
        keymap.Build();
    }
    if (depth_ > 0 || keymap.TempKeys.empty()) return;
    // A session around a single script waits a moment for the program to take
    // its keys; an outer one ends once its caller knows they were taken.
    if (typed_ && lentAt_ == 1) std::this_thread::sleep_for(std::chrono::duration<double>(settle_));
    lentAt_ = 0;
    Restore(keymap);
    keymap.Build();
}

int TX11Keyboard::CannotType(const std::string& text)
{
    TKeymap& keymap = Keymap();
    const TKeymap::TPlan plan = keymap.Plan(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (plan.Failed >= 0 && static_cast<int>(i) == plan.Failed) return plan.Failed;
        const auto byte = static_cast<unsigned char>(text[i]);
        if (CharSym(byte) == NoSymbol && VkKeyScanA(text[i]) == -1) return static_cast<int>(i);
    }
    return -1;
}

TX11Keyboard::TKeymap& TX11Keyboard::Keymap()
{
    Display* display = X11Display();
    if (!keymap_ || keymap_->Connection != X11Connection()) {
        auto keymap = std::make_unique<TKeymap>();
        keymap->Dpy = display;
        keymap->Connection = X11Connection();
        int opcode = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!XkbQueryExtension(display, &opcode, &keymap->XkbEventBase, &errorBase, &major, &minor))
            throw EX11Error("The X display has no keyboard extension (XKB)");
        int event = 0, error = 0;
        keymap->HasXTest = XTestQueryExtension(display, &event, &error, &major, &minor);
        // A new keymap, or another layout chosen, makes the table be read again.
        XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                        XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
        keymap->Build();
        keymap_ = std::move(keymap);
        ctrl_ = alt_ = THeld {};
        shift_ = false;
        altGrKey_ = 0;
        return *keymap_;
    }
    TKeymap& keymap = *keymap_;
    // The state's answer comes after every event sent before it, so the events
    // read here are all that matter up to now.
    XkbStateRec state {};
    XkbGetState(display, XkbUseCoreKbd, &state);
    bool changed = state.group != keymap.Group;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != keymap.XkbEventBase) continue;
        const int kind = reinterpret_cast<XkbEvent*>(&event)->any.xkb_type;
        if (kind == XkbMapNotify || kind == XkbNewKeyboardNotify) changed = true;
    }
    if (changed || !keymap.Xkb) keymap.Build(); // no table when reading it failed before
    keymap.NumLockOn = keymap.NumLockMask && (state.mods & keymap.NumLockMask);
    return keymap;
}

std::int16_t TX11Keyboard::VkKeyScanA(char ch)
{
    TKeymap& keymap = Keymap();
    const auto byte = static_cast<unsigned char>(ch);
    const auto answer = [](unsigned shiftState, unsigned vk) {
        return static_cast<std::int16_t>((shiftState << 8) | vk);
    };
    const auto keyed = [&](unsigned shiftState, unsigned vk) -> std::int16_t {
        return keymap.KeyOfVk[vk] ? answer(shiftState, vk) : -1;
    };
    // Control characters, as Windows types them: their keys, or Ctrl and a letter.
    switch (byte) {
    case 0x08: return keyed(0, VK_BACK);
    case 0x09: return keyed(0, VK_TAB);
    case 0x0A: return keyed(2, VK_RETURN);
    case 0x0D: return keyed(0, VK_RETURN);
    case 0x1B: return keyed(0, VK_ESCAPE);
    case 0x7F: return keyed(2, VK_BACK);
    default: break;
    }
    if (byte >= 0x01 && byte <= 0x1A) return keyed(2, 'A' + byte - 1);
    if (const unsigned char vk = keymap.TempVk(byte)) return answer(0, vk);
    const char32_t unicode = AnsiToUnicode(byte);
    if (unicode < 0x20) return -1;
    const KeySym sym = (unicode < 0x7F || (unicode >= 0xA0 && unicode <= 0xFF)) ? unicode : LegacySym(unicode);
    const KeySym unicodeSym = 0x01000000 | unicode;

    const unsigned l3 = keymap.LevelThreeMask;
    const struct {
        unsigned Mods;
        unsigned ShiftState;
    } levels[] = {{0, 0}, {ShiftMask, 1}, {l3, 6}, {l3 | ShiftMask, 7}};
    // The keys of a Windows keyboard first, on every level: "(" is Shift and 9,
    // not the extra key that some keymaps give "(" on its first level, which
    // programs such as Wine's do not know and drop.
    for (const bool extra : {false, true})
        for (const auto& level : levels) {
            if (level.ShiftState >= 6 && !l3) break;
            for (unsigned kc = keymap.Xkb->min_key_code; kc <= keymap.Xkb->max_key_code; ++kc) {
                const unsigned vk = keymap.VkOfKey[kc];
                if (!vk || (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) || IsSpareVk(vk) != extra) continue;
                const KeySym typed = keymap.Sym(kc, level.Mods);
                if (typed != NoSymbol && (typed == sym || typed == unicodeSym)) return answer(level.ShiftState, vk);
            }
        }
    return -1;
}

unsigned TX11Keyboard::MapVirtualKeyA(unsigned code, unsigned mapType)
{
    return mapType == MAPVK_VK_TO_VSC ? PcScanCode(code) : 0;
}

void TX11Keyboard::Fake(unsigned keycode, bool down)
{
    XTestFakeKeyEvent(keymap_->Dpy, keycode, down ? True : False, CurrentTime);
}

void TX11Keyboard::KeyDown(unsigned keycode)
{
    TKeymap& keymap = *keymap_;
    // Ctrl and Alt let go for an AltGr key come back for the next key they hold.
    if (ctrl_.Logical && !ctrl_.Physical) Fake(keymap.KeyOfVk[VK_LCONTROL], true), ctrl_.Physical = true;
    if (alt_.Logical && !alt_.Physical) Fake(keymap.KeyOfVk[VK_LMENU], true), alt_.Physical = true;
    if (ctrl_.Logical && alt_.Logical && keymap.LevelThreeMask && !altGrKey_) {
        const unsigned shift = shift_ ? ShiftMask : 0;
        const KeySym plain = keymap.Sym(keycode, shift);
        const KeySym altGr = keymap.Sym(keycode, keymap.LevelThreeMask | shift);
        if (altGr != NoSymbol && altGr != plain && IsCharacterSym(altGr)) {
            Fake(keymap.KeyOfVk[VK_LMENU], false), alt_.Physical = false;
            Fake(keymap.KeyOfVk[VK_LCONTROL], false), ctrl_.Physical = false;
            Fake(keymap.LevelThreeKey, true);
            altGrKey_ = keycode;
        }
    }
    Fake(keycode, true);
}

void TX11Keyboard::KeyUp(unsigned keycode)
{
    Fake(keycode, false);
    if (altGrKey_ == keycode) {
        Fake(keymap_->LevelThreeKey, false);
        altGrKey_ = 0;
    }
}

void TX11Keyboard::keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extra)
{
    TKeymap& keymap = Keymap();
    if (!keymap.HasXTest) throw EX11Error("The X display cannot take typed keys (it has no XTEST extension)");
    typed_ = true;
    const bool up = flags & KEYEVENTF_KEYUP;
    const bool extended = flags & KEYEVENTF_EXTENDEDKEY;
    const auto held = [&](THeld& modifier, unsigned keycode) {
        if (!keycode) return;
        modifier.Logical = !up;
        if (up == modifier.Physical) {
            Fake(keycode, !up);
            modifier.Physical = !up;
        } else if (!up) {
            Fake(keycode, true); // pressed again while down, as a held key repeats
        }
    };
    switch (vk) {
    case VK_CONTROL:
    case VK_LCONTROL: held(ctrl_, keymap.KeyOfVk[VK_LCONTROL]); break;
    case VK_MENU:
    case VK_LMENU: held(alt_, keymap.KeyOfVk[VK_LMENU]); break;
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
        if (const unsigned keycode = keymap.KeyOfVk[vk]) {
            Fake(keycode, !up);
            shift_ = !up;
        }
        break;
    default: {
        unsigned keycode = keymap.KeyOfVk[vk];
        const unsigned twin = keymap.KeypadTwin[vk];
        if (IsNavigationVk(vk)) {
            if (twin && !keymap.NumLockOn && (!extended || !keycode)) keycode = twin;
        } else if (vk == VK_RETURN && extended && twin) {
            keycode = twin;
        }
        if (!keycode) return; // no key types this code
        if (up)
            KeyUp(keycode);
        else
            KeyDown(keycode);
    }
    }
    XFlush(keymap.Dpy);
}

} // namespace Platform
