/*
 * Lets the user choose which checks to print by editing the shared Settings directly. Radio
 * buttons, spin buttons and the check box write to the settings at once; the four number edits are
 * converted together by CheckNumber when one of them loses the focus or the dialog closes.
 * UpdateForm3 carries the settings back to the controls. Because changes take effect immediately,
 * FormActivate keeps a copy that Button4Click restores. The event filter watches the child
 * widgets, and the flags checking and refreshing keep focus moves caused by the code itself from
 * being taken for the user's.
 */
#include "TForm3.h"

#include "core/Dates.h"
#include "core/ScaleForm.h"
#include "core/TForm1.h"
#include "core/Texts.h"
#include "core/WindowPorts.h"
#include "platform/qt/QtText.h"
#include "platform/Services.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <limits>

namespace Pellory {

using Platform::AnsiToQ;
using Platform::QToAnsi;

namespace {

// Checks or unchecks one button of the group; a group may be left with none
// checked, for a criterion code that names no button.
void SetRadio(QRadioButton* button, bool checked)
{
    if (button->isChecked() == checked) return;
    if (checked) {
        button->setChecked(true);
        return;
    }
    // Qt refuses to uncheck the checked button of an auto-exclusive group, so exclusivity is
    // lifted for this one call.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

QString Decimal(std::int32_t value) { return AnsiToQ(IntToStr(value)); }

} // namespace

TForm3::TForm3(QWidget* parent) : Platform::TForm(parent)
{
    ui.setupUi(this);
    HelpContext = 503;
    // The control that has the focus when the dialog first opens.
    ui.Button1->setFocus();
    // Return in an edit is OK.
    ui.Button3->setDefault(true);

    // The signal toggled also comes from the button that goes out and from SetRadio; the test lets
    // just the button now checked run its handler.
    const auto radio = [this](QRadioButton* button, void (TForm3::*handler)()) {
        Platform::OnEvent(button, &QRadioButton::toggled, this, [this, button, handler] {
            if (button->isChecked()) (this->*handler)();
        });
    };
    radio(ui.RadioButton1, &TForm3::RadioButton1Click);
    radio(ui.RadioButton2, &TForm3::RadioButton2Click);
    radio(ui.RadioButton3, &TForm3::RadioButton3Click);
    radio(ui.RadioButton5, &TForm3::RadioButton5Click);
    radio(ui.RadioButton6, &TForm3::RadioButton6Click);
    radio(ui.RadioButton4, &TForm3::RadioButton4Click);

    const auto spin = [this](QToolButton* half, void (TForm3::*handler)()) {
        // Held down, a spin button goes on stepping, one step per repeat.
        half->setAutoRepeat(true);
        Platform::OnEvent(half, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    spin(ui.SpinButton1Up, &TForm3::SpinButton1UpClick);
    spin(ui.SpinButton1Down, &TForm3::SpinButton1DownClick);
    spin(ui.SpinButton2Up, &TForm3::SpinButton2UpClick);
    spin(ui.SpinButton2Down, &TForm3::SpinButton2DownClick);
    spin(ui.SpinButton3Up, &TForm3::SpinButton3UpClick);
    spin(ui.SpinButton3Down, &TForm3::SpinButton3DownClick);
    spin(ui.SpinButton4Up, &TForm3::SpinButton4UpClick);
    spin(ui.SpinButton4Down, &TForm3::SpinButton4DownClick);
    spin(ui.SpinButton5Up, &TForm3::SpinButton5UpClick);
    spin(ui.SpinButton5Down, &TForm3::SpinButton5DownClick);

    Platform::OnEvent(ui.CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    Platform::OnEvent(ui.Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    Platform::OnEvent(ui.Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    Platform::OnEvent(ui.Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    Platform::OnEvent(ui.Button4, &QPushButton::clicked, this, [this] { Button4Click(); });

    // Entering and leaving the number edits, clicks on the label of the check
    // box, and clicks to drop after a warning all pass through the filter.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void TForm3::FormCreate()
{
    Form3Scaled = false;
    UpdateForm3();
}

void TForm3::FormShow()
{
    ScaleOnce(Form3Scaled, this, TScaledWindow::PrintCriteria);
    Platform::CentreOnScreen(this);
    ui.Button1->setFocus();
}

void TForm3::FormActivate()
{
    UpdateForm3();
    // The values must stand in the order in which TCancelCopy declares its fields: neighbouring
    // numbers of the same type could be swapped without the compiler noticing.
    CancelCopy = {Settings.PrintCriteriaSlot, Settings.DateFrom,   Settings.DateTo,
                  Settings.StartNumber,       Settings.RangeStart, Settings.RangeEnd,
                  Settings.ExtractWithinDays, Settings.ExtractDays};
}

void TForm3::FormClose()
{
    IMainWindow* main = WindowPorts().Main;
    if (!main) return;
    // When CriteriaLine yields nothing, the main window keeps the line it has.
    if (const auto line = CriteriaLine(Settings)) main->SetCriterionLine(*line);
}

void TForm3::UpdateForm3()
{
    // The refresh moves the focus off edits it disables; that is not the user leaving them.
    const bool outer = !refreshing;
    // Setting a radio button runs its handler, which comes back here through Criterion. Only the
    // outermost call clears the flag, or the rest of its refresh would run unguarded.
    refreshing = true;

    SetRadio(ui.RadioButton1, Settings.PrintCriteria() & CriterionToday);
    // Set before the dates below are formatted; StepDate formats without setting it again.
    DatePattern = "MMMM d, YYYY";
    ui.Label1->setText(AnsiToQ(FormatDate(Platform::Date())));

    SetRadio(ui.RadioButton2, Settings.PrintCriteria() & CriterionDateRange);
    const bool dates = ui.RadioButton2->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ui.Label2), static_cast<QWidget*>(ui.Edit1), ui.SpinButton1,
                       static_cast<QWidget*>(ui.Label3), static_cast<QWidget*>(ui.Edit2), ui.SpinButton2})
        w->setEnabled(dates);
    ui.Edit1->setText(AnsiToQ(FormatDate(Settings.DateFrom)));
    ui.Edit2->setText(AnsiToQ(FormatDate(Settings.DateTo)));

    SetRadio(ui.RadioButton3, Settings.PrintCriteria() & CriterionAfterLast);
    ui.Label7->setText(Decimal(Settings.LastCheckNumber));

    SetRadio(ui.RadioButton5, Settings.PrintCriteria() & CriterionFromNumber);
    const bool fromNumber = ui.RadioButton5->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ui.Label4), static_cast<QWidget*>(ui.Edit3), ui.SpinButton3})
        w->setEnabled(fromNumber);
    // Text typed but not yet converted is replaced here. A click that takes the focus off the edit
    // saves it first, since CheckNumber runs before the click is handled.
    ui.Edit3->setText(Decimal(Settings.StartNumber));

    SetRadio(ui.RadioButton6, Settings.PrintCriteria() & CriterionNumberRange);
    const bool range = ui.RadioButton6->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ui.Label5), static_cast<QWidget*>(ui.Edit4), ui.SpinButton4,
                       static_cast<QWidget*>(ui.Label6), static_cast<QWidget*>(ui.Edit5), ui.SpinButton5})
        w->setEnabled(range);
    ui.Edit4->setText(Decimal(Settings.RangeStart));
    ui.Edit5->setText(Decimal(Settings.RangeEnd));

    SetRadio(ui.RadioButton4, Settings.PrintCriteria() & CriterionFromList);
    ui.Button5->setEnabled(ui.RadioButton4->isChecked());

    ui.CheckBox1->setChecked(Settings.ExtractWithinDays);
    ui.Edit6->setEnabled(ui.CheckBox1->isChecked());
    ui.Edit6->setText(Decimal(Settings.ExtractDays));

    if (outer) refreshing = false;
}

// Replaces the low byte and refreshes, which enables the chosen criterion's controls: a slot of
// 0x12345602 with code 0x04 becomes 0x12345604.
void TForm3::Criterion(std::uint8_t code)
{
    // Only the code's byte of the stored slot changes; the file keeps the others as read.
    Settings.PrintCriteriaSlot = (Settings.PrintCriteriaSlot & ~0xFFu) | code;
    UpdateForm3();
}

void TForm3::RadioButton1Click() { Criterion(CriterionToday); }
void TForm3::RadioButton2Click() { Criterion(CriterionDateRange); }
void TForm3::RadioButton3Click() { Criterion(CriterionAfterLast); }
void TForm3::RadioButton5Click() { Criterion(CriterionFromNumber); }
void TForm3::RadioButton6Click() { Criterion(CriterionNumberRange); }
void TForm3::RadioButton4Click() { Criterion(CriterionFromList); }

// A TDateTime counts in days, so adding 1 moves to the next day and keeps any time of day.
void TForm3::StepDate(TDateTime& date, QLineEdit* edit, int days)
{
    date += days;
    edit->setText(AnsiToQ(FormatDate(date)));
}

// With 100 stored and "250" typed, a step up stores and shows 251; with "25x" typed it starts from
// the stored number and gives 101.
void TForm3::StepNumber(std::int32_t& number, QLineEdit* edit, int step)
{
    // A number typed but not yet taken over is where the step starts from.
    std::int32_t value = number;
    std::int32_t typed = 0;
    if (TryStrToInt(QToAnsi(edit->text()), typed)) value = typed;
    // Added in 64 bits: a step up from 2147483647 gives 2147483648, fails the range test, and the
    // number stays put.
    const std::int64_t next = static_cast<std::int64_t>(value) + step;
    // A 32-bit number goes no further than its type reaches.
    if (next >= std::numeric_limits<std::int32_t>::min() && next <= std::numeric_limits<std::int32_t>::max())
        value = static_cast<std::int32_t>(next);
    number = value;
    edit->setText(Decimal(number));
}

void TForm3::SpinButton1UpClick() { StepDate(Settings.DateFrom, ui.Edit1, 1); }
void TForm3::SpinButton1DownClick() { StepDate(Settings.DateFrom, ui.Edit1, -1); }
void TForm3::SpinButton2UpClick() { StepDate(Settings.DateTo, ui.Edit2, 1); }
void TForm3::SpinButton2DownClick() { StepDate(Settings.DateTo, ui.Edit2, -1); }
void TForm3::SpinButton3UpClick() { StepNumber(Settings.StartNumber, ui.Edit3, 1); }
void TForm3::SpinButton3DownClick() { StepNumber(Settings.StartNumber, ui.Edit3, -1); }
void TForm3::SpinButton4UpClick() { StepNumber(Settings.RangeStart, ui.Edit4, 1); }
void TForm3::SpinButton4DownClick() { StepNumber(Settings.RangeStart, ui.Edit4, -1); }
void TForm3::SpinButton5UpClick() { StepNumber(Settings.RangeEnd, ui.Edit5, 1); }
void TForm3::SpinButton5DownClick() { StepNumber(Settings.RangeEnd, ui.Edit5, -1); }

// EnteredEdit is not cleared when the edit is left: CheckNumber runs after the focus has gone and
// still needs to know which edit to quote and return to.
void TForm3::Edit3Enter()
{
    if (auto* edit = qobject_cast<QLineEdit*>(focusWidget()); edit && FieldOf(edit)) EnteredEdit = edit;
}

void TForm3::Edit6Enter() { Edit3Enter(); }

// Pairs each number edit with its setting. Other edits and null give null, so callers can pass the
// result of a failed qobject_cast straight in.
std::int32_t* TForm3::FieldOf(QLineEdit* edit)
{
    if (edit == ui.Edit3) return &Settings.StartNumber;
    if (edit == ui.Edit4) return &Settings.RangeStart;
    if (edit == ui.Edit5) return &Settings.RangeEnd;
    if (edit == ui.Edit6) return &Settings.ExtractDays;
    return nullptr;
}

// CheckNumber returns nothing; its callers compare this count before and after to learn whether it
// warned.
void TForm3::Warn(const std::string& text)
{
    ++warningsShown;
    Platform::MessageDlg(text, Platform::TMsgDlgType::Warning, Platform::mbOK);
}

void TForm3::CheckNumber()
{
    // The warnings move the focus, which must not start another check.
    if (checking || refreshing) return;
    checking = true;
    // The destructor clears the flag on every way out, an exception included; a flag left set
    // would switch off all later checks.
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done {checking};

    QLineEdit* entered = EnteredEdit ? EnteredEdit : ui.Edit3;
    const std::string enteredText = QToAnsi(entered->text());
    const std::pair<QLineEdit*, std::int32_t*> order[] = {{ui.Edit3, &Settings.StartNumber},
                                                          {ui.Edit4, &Settings.RangeStart},
                                                          {ui.Edit5, &Settings.RangeEnd},
                                                          {ui.Edit6, &Settings.ExtractDays}};
    // Stops at the first text that is no integer. With "10" in Edit3 and "x" in Edit4, StartNumber
    // becomes 10 while RangeStart and the settings after it keep their old numbers.
    for (const auto& [edit, field] : order) {
        std::int32_t value = 0;
        if (!TryStrToInt(QToAnsi(edit->text()), value)) {
            Warn("The entry: \"" + enteredText + "\" is not a valid integer.");
            entered->setFocus();
            break;
        }
        *field = value;
    }
    // The tests below read the settings, so they run after a failed conversion too, and one call
    // can show several warnings. They apply whatever criterion is chosen; equal numbers pass, as a
    // range of one check.
    if (Settings.RangeEnd < Settings.RangeStart) {
        Warn("The End Check Number must be greater or equal to the Start Check Number");
        // With another criterion chosen the end number cannot take the focus:
        // the number range's button, which enables it, takes it instead.
        if (ui.Edit5->isEnabled())
            ui.Edit5->setFocus();
        else
            ui.RadioButton6->setFocus();
    }
    if (Settings.StartNumber < 0 || Settings.RangeStart < 0 || Settings.RangeEnd < 0) {
        Warn("The Check Number cannot be negative");
        entered->setFocus();
    }
}

void TForm3::CheckBox1Click()
{
    Settings.ExtractWithinDays = ui.CheckBox1->isChecked();
    ui.Edit6->setEnabled(ui.CheckBox1->isChecked());
}

void TForm3::Label8Click()
{
    // The setting flips first and the box follows; the box's own handler then writes the same
    // value again and enables or disables Edit6.
    Settings.ExtractWithinDays = !Settings.ExtractWithinDays;
    ui.CheckBox1->setChecked(Settings.ExtractWithinDays);
}

void TForm3::Button5Click()
{
    if (OpenListOptions) OpenListOptions();
}

void TForm3::Button1Click()
{
    if (Platform::Services().Help) Platform::Services().Help->ShowTopic("Print Criteria");
}

// The settings are already up to date but for an edit that still has the focus, which done
// converts.
void TForm3::Button3Click() { accept(); }

void TForm3::Button4Click()
{
    Settings.PrintCriteriaSlot = CancelCopy.PrintCriteriaSlot;
    Settings.DateFrom = CancelCopy.DateFrom;
    Settings.DateTo = CancelCopy.DateTo;
    Settings.StartNumber = CancelCopy.StartNumber;
    Settings.RangeStart = CancelCopy.RangeStart;
    Settings.RangeEnd = CancelCopy.RangeEnd;
    Settings.ExtractWithinDays = CancelCopy.ExtractWithinDays;
    Settings.ExtractDays = CancelCopy.ExtractDays;
    // Closing leads to done, which must not convert the focused edit now: that would write a typed
    // number over the restored values, and a warning could keep the dialog open.
    cancelling = true;
    reject();
    cancelling = false;
}

bool TForm3::ConvertFocusedEdit()
{
    auto* edit = qobject_cast<QLineEdit*>(focusWidget());
    std::int32_t* field = FieldOf(edit);
    if (!field || !edit->isEnabled()) return false;
    std::int32_t value = 0;
    // Compared as numbers, so "007" against a stored 7 needs no new check.
    if (TryStrToInt(QToAnsi(edit->text()), value) && value == *field) return false;
    const int before = warningsShown;
    CheckNumber();
    return warningsShown != before;
}

void TForm3::done(int result)
{
    // Closing by Return or the close box while a typed number has not been taken
    // over yet takes it over first; a warning keeps the dialog open.
    if (!cancelling && isVisible()) {
        bool warned = false;
        Platform::Guard([&] { warned = ConvertFocusedEdit(); });
        if (warned) return;
    }
    TForm::done(result);
}

bool TForm3::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == ui.Edit3 || watched == ui.Edit4 || watched == ui.Edit5)
            Platform::Guard([this] { Edit3Enter(); });
        else if (watched == ui.Edit6)
            Platform::Guard([this] { Edit6Enter(); });
        break;
    case QEvent::FocusOut: {
        if (!FieldOf(qobject_cast<QLineEdit*>(watched))) break;
        // Another window coming up (a box, a menu) is not leaving the edit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
        const int before = warningsShown;
        Platform::Guard([this] { CheckNumber(); });
        // With "12x" in Edit3 and a click on OK, the edit loses the focus, CheckNumber warns, and
        // only then does the press reach the button; unless it were dropped, the dialog would go
        // on to close.
        if (reason == Qt::MouseFocusReason && warningsShown != before) {
            // The click that left the edit is not carried out after its warning:
            // its press is still to come.
            dropNextPress = true;
            // If no watched widget gets the press, the flag falls at the next turn of the event
            // loop, so a later click is not lost.
            QTimer::singleShot(0, this, [this] { dropNextPress = false; });
        }
        break;
    }
    // The second press of a double click arrives as its own event type. A push button that never
    // saw the press ignores the release, so swallowing the press is enough.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (dropNextPress) {
            dropNextPress = false;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == ui.Label8) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Counts only when the left button comes up inside the label, so the user can still
            // drag off it to call the click off.
            if (mouse->button() == Qt::LeftButton && ui.Label8->rect().contains(mouse->position().toPoint()))
                Platform::Guard([this] { Label8Click(); });
        }
        break;
    default: break;
    }
    return TForm::eventFilter(watched, event);
}

void TForm3::keyPressEvent(QKeyEvent* event)
{
    // Escape is the Cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Left to QDialog, Escape would merely reject: the edited settings would stay, and done
        // would convert the focused edit first.
        Platform::Guard([this] { Button4Click(); });
        return;
    }
    TForm::keyPressEvent(event);
}

} // namespace Pellory
