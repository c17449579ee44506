// The platform services that the program reaches as process-wide globals, the way
// Windows forms programs reach Application, Screen and the message boxes.
// One set of implementations is installed at start-up; a test installs doubles.
#pragma once
#include "platform/DateTime.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// ---- message boxes ----
enum class TMsgDlgType { Warning, Error, Information, Confirmation };

enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
};
using TMsgDlgButtons = unsigned;

// Modal results, with the values of Windows' modal results.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

enum class TMsgIcon { Warning, Stop, Information, Question };

struct TMessageBox {
    std::string Title;
    std::string Text; // single-byte text; "\r" is a line break
    TMsgIcon Icon = TMsgIcon::Information;
    TMsgDlgButtons Buttons = mbOK;
    TMsgDlgType Kind = TMsgDlgType::Information; // meaningful for the four kinds only
    bool IsErrorReport = false;                  // the application's error report
    std::string Folder; // a folder the box offers to open, with a button "Open Folder" beside OK
};

const char* DialogTitle(TMsgDlgType kind);
TMsgIcon DialogIcon(TMsgDlgType kind);
const char* ButtonCaption(TMsgDlgBtn button);
TModalResult ButtonResult(TMsgDlgBtn button);

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // Shows the box modally and answers the modal result of the button chosen.
    virtual int Show(const TMessageBox& box) = 0;
};

// ---- clock ----
class IClock {
public:
    virtual ~IClock() = default;
    virtual TDateTime Now() = 0;          // local date and time
    virtual double SteadySeconds() = 0;   // elapsed time that never jumps back
    virtual void Sleep(double seconds) = 0;
};

// ---- screen ----
class IScreen {
public:
    virtual ~IScreen() = default;
    virtual int Width() = 0;         // pixels
    virtual int PixelsPerInch() = 0; // logical
};

// ---- help ----
class IHelp {
public:
    virtual ~IHelp() = default;
    virtual void ShowTopic(const std::string& jumpName) = 0;
    virtual void ShowContext(int context) = 0;
};

// ---- application ----
class IApplication {
public:
    virtual ~IApplication() = default;
    virtual void ProcessMessages() = 0;
    virtual void Terminate() = 0;
    virtual bool Terminated() const = 0;
    // Runs the activation handler of the program's window that is on top, as
    // happens when a box or dialog that it opened has closed.
    virtual void ModalClosed() = 0;
};

// ---- the open-file dialog ----
class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // Shows the open-file dialog with a title, a filter ("text (*.pattern)") and
    // a proposed name; answers the chosen name (which need not exist), or
    // nothing when the user cancels.
    virtual std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                                const std::string& fileName) = 0;
};

// ---- a choice from a list ----
class IChoices {
public:
    virtual ~IChoices() = default;
    // Shows a modal list of items under a prompt, the first one selected;
    // answers the index of the item chosen, or nothing when the user cancels.
    virtual std::optional<int> ChooseItem(const std::string& title, const std::string& prompt,
                                          const std::vector<std::string>& items) = 0;
};

// ---- the program's own location ----
class IProgramLocation {
public:
    virtual ~IProgramLocation() = default;
    // The directory of the running executable, without a final "/".
    virtual std::string ExecutableDirectory() = 0;
};

class IKeyboard;
class IWindows;
class ILibraries;
class IPrinter;
class IFileWaits;

struct TServices {
    IMessageBoxes* Boxes = nullptr;
    IClock* Clock = nullptr;
    IScreen* Screen = nullptr;
    IHelp* Help = nullptr;
    IApplication* App = nullptr;
    IFileDialogs* FileDialogs = nullptr;
    // When none is installed, the directory of /proc/self/exe.
    IProgramLocation* Location = nullptr;
    // Declared in WindowsApi.h; installed by the parts of the program that drive Quicken.
    IKeyboard* Keyboard = nullptr;
    IWindows* Windows = nullptr;
    ILibraries* Libraries = nullptr;
    // Declared in Printer.h: the application's printer.
    IPrinter* Printer = nullptr;
    // Declared in FileWaits.h: waits that wake when another program creates or lets go of a file.
    IFileWaits* FileWaits = nullptr;
    IChoices* Choices = nullptr;
};

TServices& Services();

// The application title of the error report and the task bar.
std::string& ApplicationTitle();
std::string& ApplicationHelpFile();

// A message box of one of the four kinds with its title and icon.
int MessageDlg(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons);

// An information box with OK and "Open Folder", which opens the folder in the
// desktop's file manager.
void FolderNote(const std::string& text, const std::string& folder);

// The error report: a box titled with the application title, the failure's
// text followed by ".", one OK button, the stop icon.
void ShowErrorReport(const std::string& message);
void HandleException(std::exception_ptr error);

// Runs an event handler; a failure that leaves it is shown by the error report
// and the program goes on. Every event handler of the program runs through it.
template <typename F>
void Guard(F&& handler)
{
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// A choice from a list through the installed service (nothing chosen without one);
// its closing gives the activation back to the window below it.
std::optional<int> ChooseItem(const std::string& title, const std::string& prompt,
                              const std::vector<std::string>& items);

// The directory of the running executable (through the installed location).
std::string ExecutableDirectory();

TDateTime Now();
TDateTime Date(); // today, with no time of day
double SteadySeconds();
void Sleep(double seconds);
void ProcessMessages();

} // namespace Platform
