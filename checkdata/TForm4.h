// The check list criteria dialog: which checks the select-checks list shows,
// by days before today and by check numbers before the last printed one.
#pragma once
#include "platform/qt/QtForms.h"
#include "ui_TForm4.h"

namespace Pellory {

class TForm4 : public Platform::TForm {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    void FormShow() override;

    void Button1Click(); // OK
    void Button2Click(); // Cancel
    void Button3Click(); // Help

    // Public, as the original platform's forms are, so that other windows reach the controls.
    Ui::TForm4 ui;
    // Set by ScaleForm at the first showing.
    bool Form4Scaled = false;
};

} // namespace Pellory
