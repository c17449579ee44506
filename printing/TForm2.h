// The check size setup dialog: the check type that printing uses, its geometry
// in inches or millimetres, the Custom type's values, the adjustments, the year
// format and the test print.
#pragma once
#include "core/Settings.h"
#include "platform/qt/QtForms.h"
#include "ui_TForm2.h"

#include <QLineEdit>
#include <cstdint>

namespace Pellory {

class TForm2 : public Platform::TForm {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    void FormCreate() override;
    void FormShow() override;
    void FormActivate() override;
    void FormClose() override;

    void SetParameters();
    void CreateTempCheck();
    void SetWindowValues();
    void UpdateCheckSize();
    void EnterEdit(QLineEdit* edit);
    // Answers False when an entry was no number (after its warning).
    bool UpdateCustomValues();
    void ToggleBox();
    void CheckBox2Click();
    void Button1Click(); // Print Test
    void Button2Click(); // Help
    void OKClick();
    void CancelClick();
    // Enables the edits of values 1 to 16; the adjustment edits stay enabled.
    void EnableCustomEdits(bool enabled);

    // The edit that shows value n (1 to 18) of a check type.
    QLineEdit* ValueEdit(int n) const;
    // The dimension units the radio group shows: 0 inches, 1 millimetres.
    int UnitsShown() const;

    void done(int result) override;

    // Public, as a Windows form's controls are, so that other windows reach them.
    Ui::TForm2 ui;
    // Set by ScaleForm at the first showing.
    bool Form2Scaled = false;
    // The dialog's state between its activations.
    TCheck SavedCustomCheck;
    std::uint8_t EntryTypeIndex = 0;
    std::uint8_t CopySourceIndex = 0;
    QLineEdit* EnteredEdit = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The main window's check-type line, from the type box's entry at CheckTypeIndex.
    void WriteCheckTypeLine();
    // Selects a type by program, which runs no handler.
    void SelectType(int index);
    int SelectedType() const;
    void SetUnits(int units);

    // A value edit that has the focus while the dialog closes (Return presses OK
    // without leaving it, the close box) is re-read as leaving it would; answers
    // False after its warning, which keeps the dialog open.
    bool LeaveFocusedEdit();

    // Set while the focus is put back by program: the moves it causes run no handlers.
    bool refocusing = false;
    bool cancelling = false;
};

} // namespace Pellory
