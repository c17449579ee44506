#include "PrintChecks.h"

#include "core/Dates.h"
#include "core/Texts.h"
#include "core/WindowPorts.h"
#include "platform/Codepage.h"
#include "platform/Files.h"
#include "platform/Services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace Pellory {

using namespace Platform;

HWND QuickenWindow = 0;
HWND ExportDialogWindow = 0;

const char* const QuickenNotRunningText = "Quicken must be running for this application to work!";
const char* const DeleteExtractErrorText = "Error deleting Quicken Data File: ";
const char* const SenderErrorText = "Error loading quicken Data File, Returns = ";
const char* const NoExportDialogText = "Cannot find handle to QIF export";

namespace {

constexpr double SecondsPerDay = 86400.0;
// How long one pass of the export wait sleeps: the gauge moves smoothly and
// the program stays painted without keeping a processor busy.
constexpr double ExportWaitStep = 0.05;
// The characters to which the keystroke script gives a meaning of its own.
constexpr const char* ScriptPrefixes = "@^~{";

IWindows& Windows()
{
    if (!Services().Windows) throw std::logic_error("no window service installed");
    return *Services().Windows;
}

// A file system path (UTF-8) in the program's single-byte characters; nothing
// when it is not UTF-8 or holds a character that Windows-1252 lacks.
std::optional<std::string> PathToAnsi(const std::string& path)
{
    std::string out;
    for (std::size_t i = 0; i < path.size();) {
        const auto b = static_cast<unsigned char>(path[i]);
        char32_t code;
        std::size_t length;
        if (b < 0x80) {
            code = b;
            length = 1;
        } else if ((b & 0xE0) == 0xC0) {
            code = b & 0x1F;
            length = 2;
        } else if ((b & 0xF0) == 0xE0) {
            code = b & 0x0F;
            length = 3;
        } else if ((b & 0xF8) == 0xF0) {
            code = b & 0x07;
            length = 4;
        } else {
            return std::nullopt;
        }
        if (i + length > path.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(path[i + k]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (c & 0x3F);
        }
        i += length;
        const int ansi = UnicodeToAnsi(code);
        if (ansi < 0) return std::nullopt;
        out += static_cast<char>(ansi);
    }
    return out;
}

// A path as the message boxes show it (they show single-byte texts).
std::string PathForDisplay(const std::string& path) { return Utf8ToAnsi(path); }

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// How a message names a character that cannot be typed.
std::string CharacterName(char c)
{
    if (IsControl(c)) return "a control character (code " + IntToStr(static_cast<unsigned char>(c)) + ")";
    return std::string("the character \"") + c + "\"";
}

void Warning(const std::string& text) { MessageDlg(text, TMsgDlgType::Warning, mbOK); }
void Error(const std::string& text) { MessageDlg(text, TMsgDlgType::Error, mbOK); }

void ShowMain()
{
    if (WindowPorts().Main) WindowPorts().Main->ShowMain();
}

void HideMain()
{
    if (WindowPorts().Main) WindowPorts().Main->HideMain();
}

// The typed text of the extract path for the window, or the warning that refuses
// it (naming the program directory that holds the extract).
struct TTypedPath {
    std::string Text;
    std::string Refusal;
};

TTypedPath TypedExtractPath(const std::string& path, const std::string& programDir, HWND window)
{
    const std::string folder = "Pellory's folder \"" + PathForDisplay(programDir) + "\"";
    const std::string typed = IsWineWindow(window) ? WinePath(path) : path;
    const std::optional<std::string> ansi = PathToAnsi(typed);
    if (!ansi)
        return {"", folder + " holds a character outside the Windows-1252 character set, which cannot be typed "
                             "into Quicken's export dialog. Move Pellory to a folder whose path has only Western "
                             "European letters."};
    const auto bad = std::find_if(ansi->begin(), ansi->end(),
                                  [](char c) { return IsControl(c) || std::strchr(ScriptPrefixes, c) != nullptr; });
    if (bad != ansi->end())
        return {"", folder + " holds " + CharacterName(*bad) +
                        ", which cannot be typed into Quicken's export dialog. Move Pellory to a folder whose "
                        "path has none of the characters @ ^ ~ {."};
    return {*ansi, ""};
}

// The warning that refuses the account letter, or "" when it can be typed.
std::string AccountRefusal(const TSettings& settings)
{
    if (settings.AccountIndex <= 0 || settings.AccountName.empty()) return "";
    const char letter = settings.AccountName[0];
    if (!IsControl(letter) && std::strchr(ScriptPrefixes, letter) == nullptr) return "";
    return "The Quicken account name \"" + settings.AccountName + "\" begins with " + CharacterName(letter) +
           ", which cannot be typed into Quicken's account list. Change the account name under Setup, "
           "Preferences.";
}

// Waits without processing messages.
void Pause(double seconds)
{
    const double start = SteadySeconds();
    for (;;) {
        const double left = seconds - (SteadySeconds() - start);
        if (left <= 0) return;
        Sleep(left);
    }
}

// The export wait with the progress window: the gauge shows how much of it has
// passed; the message pump keeps the program painted.
void ExportWait(double seconds)
{
    IProgressWindow* progress = WindowPorts().Progress;
    ProcessMessages();
    if (progress) {
        progress->ShowProgress();
        progress->BringToFront();
    }
    const double start = SteadySeconds();
    for (;;) {
        const double elapsed = SteadySeconds() - start;
        const double percent = std::clamp(elapsed / seconds * 100.0, 0.0, 100.0);
        if (progress) progress->SetProgress(static_cast<int>(percent));
        ProcessMessages();
        if (elapsed > seconds) break;
        Sleep(std::min(ExportWaitStep, seconds - elapsed + 0.001));
    }
    if (progress) progress->CloseProgress();
}

bool FindWindowByTitle(const char* word, HWND& found)
{
    const int size = static_cast<int>(std::strlen(word)) + 1;
    bool match = false;
    Windows().EnumWindows([&](HWND window) {
        char title[8] = {};
        Windows().GetWindowTextA(window, title, size);
        title[size - 1] = '\0';
        if (std::strcmp(title, word) != 0) return true;
        found = window;
        match = true;
        return false;
    });
    return match;
}

} // namespace

std::string WinePath(const std::string& linuxPath)
{
    std::string path = "Z:" + linuxPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

bool IsWineWindow(HWND window)
{
    std::string name = Windows().GetWindowClassName(window);
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return end == ".exe";
}

std::string MenuScript(int quickenVersion) { return quickenVersion == 0 ? "@ffe" : "@fe"; }

std::string FromDate(const TSettings& settings)
{
    if (!settings.ExtractWithinDays) return "1/1/80";
    int year = 0, month = 0, day = 0;
    DecodeDate(std::floor(Platform::Now()) - settings.ExtractDays, year, month, day);
    return IntToStr(month) + "/" + IntToStr(day) + "/" + IntToStr(year % 100);
}

std::string DialogScript(const TSettings& settings, const std::string& typedPath)
{
    std::string script = typedPath + "{TAB}";
    // Letters beyond the script's limit would be cut anyway.
    if (settings.AccountIndex > 0 && !settings.AccountName.empty())
        script.append(std::min<std::size_t>(static_cast<std::size_t>(settings.AccountIndex), MaxScriptLength),
                      settings.AccountName[0]);
    script += "{TAB}";
    script += FromDate(settings);
    const int tabs = settings.QuickenVersion == 0 ? 8 : 7;
    for (int i = 0; i < tabs; ++i) script += "{TAB}";
    script += " ";
    return script;
}

bool FindQuickenWindow() { return FindWindowByTitle("Quicken", QuickenWindow); }

bool FindExportDialog() { return FindWindowByTitle("QIF", ExportDialogWindow); }

bool ExportFromQuicken(TSettings& settings, TSendKey& sender)
{
    bool result = false;
    const std::string path = ExtractPath(settings);

    // A character that the script syntax would change is refused before anything happens.
    const TTypedPath typed = TypedExtractPath(path, settings.ProgramDir, QuickenWindow);
    const std::string refusal = typed.Refusal.empty() ? AccountRefusal(settings) : typed.Refusal;
    if (!refusal.empty()) {
        Warning(refusal);
        return false;
    }

    // A stale extract must never be read as the new one.
    if (FileExists(path) && !DeleteFile(path)) {
        Error(DeleteExtractErrorText + PathForDisplay(path));
        return false;
    }

    HideMain();
    try {
        if (Windows().IsIconic(QuickenWindow)) Windows().ShowWindow(QuickenWindow, SW_RESTORE);
        ProcessMessages();

        std::int32_t answer;
        try {
            answer = sender.SendKeysToWindow(MenuScript(settings.QuickenVersion), QuickenWindow);
        } catch (const EFocusError&) {
            Error("Quicken's window did not take the keyboard focus, so no keys were typed into it. "
                  "Bring Quicken to the front and try again.");
            ShowMain();
            return false;
        }
        if (answer != 0) Warning(SenderErrorText + IntToStr(answer));

        const std::string script = DialogScript(settings, typed.Text);
        Pause(PauseBeforeWaitDays * SecondsPerDay);
        ExportWait((settings.QuickenVersion == 0 ? ExportWaitVersion6Days : ExportWaitOlderDays) * SecondsPerDay);

        if (!FindExportDialog()) {
            Warning(NoExportDialogText);
            ShowMain();
            return false;
        }
        try {
            answer = sender.SendKeysToWindow(script.substr(0, MaxScriptLength), ExportDialogWindow);
        } catch (const EFocusError&) {
            Error("Quicken's QIF export dialog did not take the keyboard focus, so nothing was typed into it. "
                  "Close the dialog in Quicken and try again.");
            ShowMain();
            return false;
        }
        result = true;
        if (answer != 0) {
            Warning(SenderErrorText + IntToStr(answer));
            ShowMain();
        }
        return result;
    } catch (...) {
        // A script the sender cannot read reaches the error report; the program
        // must not stay without its main window.
        ShowMain();
        throw;
    }
}

void PrintChecks(TSettings& settings, TSendKey& sender, const TPrintRun& run)
{
    if (!FindQuickenWindow()) {
        Warning(QuickenNotRunningText);
        return;
    }
    if (!ExportFromQuicken(settings, sender)) return;
    run(settings);
}

} // namespace Pellory
