// The select-checks list: the checks of a pick-from-list run, of which the user
// selects the ones to print.
#pragma once
#include "platform/qt/QtForms.h"
#include "ui_TForm8.h"

namespace Pellory {

class TForm8 : public Platform::TForm {
    Q_OBJECT
public:
    explicit TForm8(QWidget* parent = nullptr);

    void FormShow() override;

    void Button2Click(); // Cancel, also Esc

    // Public, as the original platform's forms are, so that other windows reach the controls.
    Ui::TForm8 ui;
};

} // namespace Pellory
