// The small interfaces by which the logic and the dialogs reach the program's
// windows: the main window, the progress window, the select-checks list and
// the window of a print job waiting in the print queue.
// Start-up installs the real windows; a test installs doubles.
#pragma once
#include <string>

namespace Pellory {

class IMainWindow {
public:
    virtual ~IMainWindow() = default;
    virtual void ShowMain() = 0;
    virtual void HideMain() = 0;
    // Raises the main window and asks for it to become the active window.
    virtual void BringToFront() = 0;
    // The criterion line and the check-type line (single-byte texts).
    virtual void SetCriterionLine(const std::string& text) = 0;
    virtual void SetCheckTypeLine(const std::string& text) = 0;
};

class IProgressWindow {
public:
    virtual ~IProgressWindow() = default;
    virtual void ShowProgress() = 0;
    virtual void BringToFront() = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void CloseProgress() = 0;
};

class ISelectChecksList {
public:
    virtual ~ISelectChecksList() = default;
    virtual void ClearList() = 0;
    virtual void AddLine(const std::string& line) = 0;
    // Shows the list modally; its PRINT button prints the chosen checks.
    virtual int ShowList() = 0;
};

// While a check's job waits in the print queue: which check is printing on
// which printer, with a Cancel button.
class IJobWindow {
public:
    virtual ~IJobWindow() = default;
    // Shows the window (or changes its text); single-byte text, lines separated by "\r".
    virtual void ShowJob(const std::string& text) = 0;
    // Lets the window handle what the user did; answers whether Cancel was
    // pressed since the window was shown.
    virtual bool CancelPressed() = 0;
    virtual void CloseJob() = 0;
};

struct TWindowPorts {
    IMainWindow* Main = nullptr;
    IProgressWindow* Progress = nullptr;
    ISelectChecksList* SelectChecks = nullptr;
    IJobWindow* Job = nullptr;
};

TWindowPorts& WindowPorts();

} // namespace Pellory
