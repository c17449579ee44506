/*
 * Holds the process-wide services and wraps them in plain functions. The message functions fill in
 * a TMessageBox and pass it to ShowBox, which shows it and then tells the application that a modal
 * window has closed. Message boxes and the clock must be installed before use, or a logic_error is
 * thrown; the application, the list choice and the program location may be absent.
 */
#include "Services.h"

#include "Errors.h"
#include "Files.h"

#include <cmath>
#include <stdexcept>

namespace Platform {

TServices& Services()
{
    // Built on the first call, so it is ready whatever the order of static initialisation. It
    // holds plain pointers and deletes nothing: whoever installs a service must keep it alive
    // while it is in use.
    static TServices services;
    return services;
}

std::string& ApplicationTitle()
{
    static std::string title;
    return title;
}

std::string& ApplicationHelpFile()
{
    static std::string file;
    return file;
}

const char* DialogTitle(TMsgDlgType kind)
{
    switch (kind) {
    case TMsgDlgType::Warning: return "Warning";
    case TMsgDlgType::Error: return "Error";
    case TMsgDlgType::Information: return "Information";
    case TMsgDlgType::Confirmation: return "Confirm";
    }
    return "";
}

TMsgIcon DialogIcon(TMsgDlgType kind)
{
    switch (kind) {
    case TMsgDlgType::Warning: return TMsgIcon::Warning;
    case TMsgDlgType::Error: return TMsgIcon::Stop;
    case TMsgDlgType::Information: return TMsgIcon::Information;
    case TMsgDlgType::Confirmation: return TMsgIcon::Question;
    }
    return TMsgIcon::Information;
}

const char* ButtonCaption(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return "&Yes";
    case mbNo: return "&No";
    case mbOK: return "OK";
    case mbCancel: return "Cancel";
    case mbAbort: return "&Abort";
    case mbRetry: return "&Retry";
    case mbIgnore: return "&Ignore";
    }
    return "";
}

TModalResult ButtonResult(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    }
    return mrNone;
}

static IMessageBoxes& Boxes()
{
    // When this is thrown while HandleException reports a failure, it leaves Guard as well, since
    // nothing there catches it.
    if (!Services().Boxes) throw std::logic_error("no message box service installed");
    return *Services().Boxes;
}

static int ShowBox(const TMessageBox& box)
{
    const int result = Boxes().Show(box);
    // Runs only after Show has returned, so the activation handler finds the box closed; the
    // result is kept first and passed on unchanged.
    if (Services().App) Services().App->ModalClosed();
    return result;
}

int MessageDlg(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons)
{
    TMessageBox box;
    box.Title = DialogTitle(kind);
    box.Text = text;
    box.Icon = DialogIcon(kind);
    box.Buttons = buttons;
    box.Kind = kind;
    return ShowBox(box);
}

void FolderNote(const std::string& text, const std::string& folder)
{
    TMessageBox box;
    box.Title = DialogTitle(TMsgDlgType::Information);
    box.Text = text;
    box.Icon = DialogIcon(TMsgDlgType::Information);
    box.Buttons = mbOK;
    box.Kind = TMsgDlgType::Information;
    box.Folder = folder;
    ShowBox(box);
}

void ShowErrorReport(const std::string& message)
{
    TMessageBox box;
    box.Title = ApplicationTitle();
    box.Text = message;
    // Testing for empty first keeps back() off an empty string. "Disk full" becomes "Disk full.",
    // a text that already ends in a period stays as it is, and an empty one becomes ".".
    if (box.Text.empty() || box.Text.back() != '.') box.Text += '.';
    box.Icon = TMsgIcon::Stop;
    box.Buttons = mbOK;
    box.Kind = TMsgDlgType::Error;
    box.IsErrorReport = true;
    ShowBox(box);
}

void HandleException(std::exception_ptr error)
{
    try {
        // Rethrowing is the way to get at the type behind an exception_ptr; error must not be
        // null. Anything not derived from std::exception carries no text to show, hence the fixed
        // message.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ShowErrorReport(e.what());
    } catch (...) {
        ShowErrorReport("Unknown failure");
    }
}

static IClock& Clock()
{
    if (!Services().Clock) throw std::logic_error("no clock service installed");
    return *Services().Clock;
}

TDateTime Now() { return Clock().Now(); }
// The whole part is the day and the fraction the time, so 45000.75 becomes 45000.
TDateTime Date() { return std::floor(Clock().Now()); }
double SteadySeconds() { return Clock().SteadySeconds(); }
void Sleep(double seconds) { Clock().Sleep(seconds); }

void ProcessMessages()
{
    if (Services().App) Services().App->ProcessMessages();
}

std::optional<int> ChooseItem(const std::string& title, const std::string& prompt,
                              const std::vector<std::string>& items)
{
    std::optional<int> answer;
    if (Services().Choices) answer = Services().Choices->ChooseItem(title, prompt, items);
    // Called even when no list was shown or the user cancelled.
    if (Services().App) Services().App->ModalClosed();
    return answer;
}

std::string ExecutableDirectory()
{
    // An installed location takes precedence over asking the system.
    if (Services().Location) return Services().Location->ExecutableDirectory();
    return ProcessExecutableDirectory();
}

} // namespace Platform
