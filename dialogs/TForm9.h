// The preferences dialog: confirmations, printing at start-up, the Quicken
// account, its index and version, the last check number and the paper guide.
#pragma once
#include "platform/qt/QtForms.h"
#include "ui_TForm9.h"

namespace Pellory {

class TForm9 : public Platform::TForm {
    Q_OBJECT
public:
    explicit TForm9(QWidget* parent = nullptr);

    void FormCreate() override;
    void FormShow() override;
    void FormActivate() override;
    void FormClose() override;

    void CheckBox1Click();
    void Label1Click();
    void CheckBox2Click();
    void Label2Click();
    void Edit1Change();
    void SpinEdit1Change();
    void Edit2Change();
    // Leaving Edit2 (or closing the dialog) with a text that is no number warns.
    void Edit2Exit();
    void RadioGroup1Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void Button1Click(); // Help

    // Public, as a Windows form's controls are: the tests reach them by name.
    Ui::TForm9 ui;
    // Set by ScaleForm at the first showing.
    bool Form9Scaled = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The warning for a text of Edit2 that is no number; the kept number is shown again.
    void WarnNotACheckNumber();
    bool warning = false;
};

} // namespace Pellory
