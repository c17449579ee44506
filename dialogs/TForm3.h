// The print criteria dialog: which checks of the Quicken extract a print run
// selects, with the criterion's numbers and dates, and how far back the export reaches.
#pragma once
#include "core/Settings.h"
#include "platform/qt/QtForms.h"
#include "ui_TForm3.h"

#include <cstdint>
#include <functional>

class QLineEdit;
class QRadioButton;

namespace Pellory {

class TForm3 : public Platform::TForm {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    void FormCreate() override;
    void FormShow() override;
    void FormActivate() override;
    void FormClose() override;

    // Refreshes every control from the settings.
    void UpdateForm3();

    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton5Click();
    void RadioButton6Click();
    void RadioButton4Click();
    void SpinButton1UpClick();
    void SpinButton1DownClick();
    void SpinButton2UpClick();
    void SpinButton2DownClick();
    void SpinButton3UpClick();
    void SpinButton3DownClick();
    void SpinButton4UpClick();
    void SpinButton4DownClick();
    void SpinButton5UpClick();
    void SpinButton5DownClick();
    void Edit3Enter(); // Edit3, Edit4, Edit5
    void Edit6Enter();
    // Leaving any of the four number edits: converts all four, then checks the numbers.
    void CheckNumber();
    void CheckBox1Click();
    void Label8Click();
    void Button5Click(); // List Options
    void Button1Click(); // Help
    void Button3Click(); // OK
    void Button4Click(); // Cancel

    // Opens the check list criteria dialog modally; start-up sets it.
    std::function<void()> OpenListOptions;

    // Public, as a Windows form's controls are: the tests reach them by name.
    Ui::TForm3 ui;
    // Set by ScaleForm at the first showing.
    bool Form3Scaled = false;
    // The number edit that last received the focus.
    QLineEdit* EnteredEdit = nullptr;

    // The values Cancel puts back, taken at the last activation.
    struct TCancelCopy {
        std::uint32_t PrintCriteriaSlot = 0;
        TDateTime DateFrom = 0;
        TDateTime DateTo = 0;
        std::int32_t StartNumber = 0;
        std::int32_t RangeStart = 0;
        std::int32_t RangeEnd = 0;
        bool ExtractWithinDays = false;
        std::int32_t ExtractDays = 0;
    } CancelCopy;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Criterion(std::uint8_t code);
    void StepDate(TDateTime& date, QLineEdit* edit, int days);
    void StepNumber(std::int32_t& number, QLineEdit* edit, int step);
    std::int32_t* FieldOf(QLineEdit* edit);
    void Warn(const std::string& text);
    // A number edit with the focus whose text is not yet what the settings hold
    // is converted; answers whether a warning was shown.
    bool ConvertFocusedEdit();

    bool checking = false;
    bool refreshing = false;
    bool cancelling = false;
    // A warning shown while a click moved the focus: the click itself is dropped.
    bool dropNextPress = false;
    int warningsShown = 0;
};

} // namespace Pellory
