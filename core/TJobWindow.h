// The small window "Printing" that stands while a check's job waits in the
// print queue: which check prints on which printer, and a Cancel button.
#pragma once
#include "core/WindowPorts.h"
#include "platform/qt/QtForms.h"

#include "ui_TJobWindow.h"

namespace Pellory {

class TJobWindow : public Platform::TForm, public IJobWindow {
    Q_OBJECT
public:
    explicit TJobWindow(QWidget* parent = nullptr);

    void FormCreate() override;

    void ShowJob(const std::string& text) override;
    bool CancelPressed() override;
    void CloseJob() override;

    Ui::TJobWindow ui;

protected:
    void showEvent(QShowEvent* event) override;
    // Closing the window by its title bar is Cancel.
    void reject() override;

private:
    bool cancelPressed_ = false;
};

} // namespace Pellory
