// The Qt implementations of the platform services: message boxes, screen,
// the application object. InstallQtServices puts them in place at start-up.
#pragma once
#include "platform/Services.h"

#include <QMessageBox>

namespace Platform {

class TQtMessageBoxes : public IMessageBoxes {
public:
    int Show(const TMessageBox& box) override;
    // The box as it would be shown (for tests that look at the real widget).
    static QMessageBox* Build(const TMessageBox& box, QWidget* parent);
};

class TQtScreen : public IScreen {
public:
    int Width() override;
    int PixelsPerInch() override;
};

class TQtApplication : public IApplication {
public:
    void ProcessMessages() override;
    void Terminate() override;
    bool Terminated() const override { return terminated; }
    void ModalClosed() override;

private:
    bool terminated = false;
};

// A choice from a list: a dialog with the prompt above the list, OK and Cancel.
class TQtChoices : public IChoices {
public:
    std::optional<int> ChooseItem(const std::string& title, const std::string& prompt,
                                  const std::vector<std::string>& items) override;
};

// Installs the real clock, boxes, screen, application, help viewer and file dialogs.
void InstallQtServices();

} // namespace Platform
