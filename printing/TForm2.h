// The check size setup dialog: the check type that printing uses, its geometry
// in inches or millimetres, the Custom type's values, the adjustments, the year
// format and the test print.
#pragma once
#include "platform/qt/QtForms.h"
#include "ui_TForm2.h"

namespace Pellory {

class TForm2 : public Platform::TForm {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    // Creation, once at start-up (the dialog's SetParameters).
    void FormCreate() override;
    void FormShow() override;
    void FormClose() override;

    void SetParameters();
    void OKClick();
    void CancelClick();
    void Button2Click(); // Help

    // Public, as the original platform's forms are, so that other windows reach the controls.
    Ui::TForm2 ui;
    // Set by ScaleForm at the first showing.
    bool Form2Scaled = false;

private:
    // The main window's check-type line, from the type box's entry at CheckTypeIndex.
    void WriteCheckTypeLine();
};

} // namespace Pellory
