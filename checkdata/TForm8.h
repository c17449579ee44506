// The select-checks list: the checks of a pick-from-list run, of which the user
// selects the ones to print.
#pragma once
#include "core/WindowPorts.h"
#include "platform/qt/QtForms.h"
#include "ui_TForm8.h"

#include <exception>

namespace Pellory {

class TForm8 : public Platform::TForm, public ISelectChecksList {
    Q_OBJECT
public:
    explicit TForm8(QWidget* parent = nullptr);

    void FormShow() override;

    // The list as the pick-from-list run fills and shows it.
    void ClearList() override;
    // Puts the line at the top of the list, before the lines added so far, in a fixed-pitch font.
    void AddLine(const std::string& line) override;
    // Shows the list modally. A failure that ended PRINT's pass (a print job that
    // failed, an extract that could not be read) closes the list and is raised from here.
    int ShowList() override;

    void Button1Click(); // PRINT
    void Button2Click(); // Cancel, also Esc

    // Public, as a Windows form's controls are: the tests reach them by name.
    Ui::TForm8 ui;

private:
    bool showingList = false;
    std::exception_ptr printFailure;
};

} // namespace Pellory
