// The print criteria dialog: which checks of the Quicken extract a print run
// selects, with the criterion's numbers and dates, and how far back the export reaches.
#pragma once
#include "platform/qt/QtForms.h"
#include "ui_TForm3.h"

namespace Pellory {

class TForm3 : public Platform::TForm {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    void FormShow() override;

    void Button1Click(); // Help
    void Button3Click(); // OK
    void Button4Click(); // Cancel

    // Public, as the original platform's forms are, so that other windows reach the controls.
    Ui::TForm3 ui;
    // Set by ScaleForm at the first showing.
    bool Form3Scaled = false;
};

} // namespace Pellory
