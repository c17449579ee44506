#include "TForm2.h"

#include "core/ScaleForm.h"
#include "core/WindowPorts.h"
#include "platform/Services.h"
#include "platform/qt/QtText.h"
#include "printing/CheckTypes.h"
#include "printing/PrintCheck.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace Pellory {

namespace {

// The test check's texts.
const char* const TestAmount = "4,875.67";
const char* const TestPayee = "Jon Doe";
const char* const TestMemo = "This is a memo";

} // namespace

TForm2::TForm2(QWidget* parent) : Platform::TForm(parent)
{
    ui.setupUi(this);
    HelpContext = 502;
    ui.OK->setFocus();
    Platform::OnEvent(ui.OK, &QPushButton::clicked, this, [this] { OKClick(); });
    Platform::OnEvent(ui.CANCEL, &QPushButton::clicked, this, [this] { CancelClick(); });
    Platform::OnEvent(ui.Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    Platform::OnEvent(ui.Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // The user's choice of a type; a choice by program runs nothing.
    Platform::OnEvent(ui.ComboBox1, &QComboBox::activated, this, [this] { UpdateCheckSize(); });
    for (QRadioButton* units : {ui.RadioGroup1_0, ui.RadioGroup1_1})
        QObject::connect(units, &QRadioButton::toggled, this, [this](bool on) {
            if (on) Platform::Guard([this] { SetWindowValues(); });
        });
    Platform::OnEvent(ui.CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
    for (int n = 1; n <= TCheck::ValueCount; ++n) ValueEdit(n)->installEventFilter(this);
    ui.ComboBox1->installEventFilter(this);
    ui.Label17->installEventFilter(this);
}

QLineEdit* TForm2::ValueEdit(int n) const
{
    // Width and height are Edit13 and Edit14; values 3 to 14 are Edit1 to Edit12.
    switch (n) {
    case 1: return ui.Edit13;
    case 2: return ui.Edit14;
    case 15: return ui.Edit15;
    case 16: return ui.Edit16;
    case 17: return ui.Edit17;
    case 18: return ui.Edit18;
    default: break;
    }
    QLineEdit* const edits[] = {ui.Edit1, ui.Edit2, ui.Edit3, ui.Edit4,  ui.Edit5,  ui.Edit6,
                                ui.Edit7, ui.Edit8, ui.Edit9, ui.Edit10, ui.Edit11, ui.Edit12};
    return n >= 3 && n <= 14 ? edits[n - 3] : nullptr;
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui.ComboBox1 && event->type() == QEvent::KeyPress) {
        // ComboBox1KeyPress: typed characters are discarded, so the type is only chosen from the list.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->text().isEmpty() && key->text().at(0).isPrint()) return true;
    }
    if (watched == ui.Label17 && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) Platform::Guard([this] { ToggleBox(); });
        return true;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && !refocusing) {
        if (event->type() == QEvent::FocusIn) {
            Platform::Guard([this, edit] { EnterEdit(edit); });
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving an edit for another control of the dialog; the dialog losing
            // the activation (a box, another window, its closing) is not leaving
            // the edit, nor is the focus moving on because the edit was disabled.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible() &&
                edit->isEnabled())
                Platform::Guard([this] { UpdateCustomValues(); });
        }
    }
    return Platform::TForm::eventFilter(watched, event);
}

void TForm2::FormCreate() { SetParameters(); }

void TForm2::SetParameters()
{
    FillBuiltInCheckTypes(Settings);
    // The Custom type's name is never stored, so it is empty after every start.
    Settings.CheckTypes[CustomType].Name.clear();
    SelectType(Settings.CheckTypeIndex);
    EnableCustomEdits(Settings.CheckTypeIndex == CustomType);
    WriteCheckTypeLine();
    ui.CheckBox2->setChecked(Settings.FourDigitYear);
}

void TForm2::FormShow()
{
    ScaleOnce(Form2Scaled, this, TScaledWindow::CheckSize);
    Platform::CentreOnScreen(this);
}

void TForm2::FormActivate() { CreateTempCheck(); }

void TForm2::CreateTempCheck()
{
    EntryTypeIndex = static_cast<std::uint8_t>(SelectedType());
    SavedCustomCheck = Settings.CheckTypes[CustomType];
    CopySourceIndex = EntryTypeIndex;
    SelectType(Settings.CheckTypeIndex);
    EnableCustomEdits(SelectedType() == CustomType);
    SetUnits(Settings.DimensionUnits);
    SetWindowValues();
}

void TForm2::SetWindowValues()
{
    const int type = SelectedType();
    const bool inches = UnitsShown() == UnitsInches;
    const char separator = DecimalSeparator();
    for (int n = 1; n <= TCheck::ValueCount; ++n)
        ValueEdit(n)->setText(Platform::AnsiToQ(FormatDimension(Settings.CheckTypes[type].Value(n), inches, separator)));
}

void TForm2::UpdateCheckSize()
{
    const int type = SelectedType();
    if (type == CustomType) {
        if (ui.CheckBox1->isChecked()) Settings.CheckTypes[CustomType] = Settings.CheckTypes[CopySourceIndex];
        EnableCustomEdits(true);
        ui.CheckBox1->setChecked(false);
    } else {
        CopySourceIndex = static_cast<std::uint8_t>(type);
        EnableCustomEdits(false);
    }
    SetWindowValues();
}

void TForm2::EnterEdit(QLineEdit* edit) { EnteredEdit = edit; }

bool TForm2::UpdateCustomValues()
{
    TCheck& check = Settings.CheckTypes[SelectedType()];
    const bool inches = UnitsShown() == UnitsInches;
    const char separator = DecimalSeparator();
    // In the order Edit1 to Edit18; the first entry that is no number stops it.
    for (int e = 1; e <= TCheck::ValueCount; ++e) {
        // EditN shows value N + 2 for N up to 12, then the width, the height, and values 15 to 18.
        const int n = e <= 12 ? e + 2 : e == 13 ? 1 : e == 14 ? 2 : e;
        float value = 0;
        if (!ParseDimension(Platform::QToAnsi(ValueEdit(n)->text()), inches, separator, value)) {
            QLineEdit* entered = EnteredEdit ? EnteredEdit : ValueEdit(n);
            const std::string text = "The entry: \"" + Platform::QToAnsi(entered->text()) + "\"" +
                                     (inches ? " is not a correct number." : " must be an integer.");
            Platform::MessageDlg(text, Platform::TMsgDlgType::Warning, Platform::mbOK);
            // The box's closing has activated the dialog again; the focus goes back to the edit.
            refocusing = true;
            entered->setFocus(Qt::OtherFocusReason);
            refocusing = false;
            EnteredEdit = entered;
            return false;
        }
        check.Value(n) = value;
    }
    return true;
}

bool TForm2::LeaveFocusedEdit()
{
    auto* edit = qobject_cast<QLineEdit*>(focusWidget());
    if (!edit || !edit->isEnabled()) return true;
    const bool inches = UnitsShown() == UnitsInches;
    for (int n = 1; n <= TCheck::ValueCount; ++n) {
        if (ValueEdit(n) != edit) continue;
        // An edit that shows the value in memory has nothing to take over.
        const std::string shown = FormatDimension(Settings.CheckTypes[SelectedType()].Value(n), inches, DecimalSeparator());
        return Platform::QToAnsi(edit->text()) == shown || UpdateCustomValues();
    }
    return true;
}

void TForm2::done(int result)
{
    if (!cancelling && isVisible()) {
        bool left = true;
        Platform::Guard([&] { left = LeaveFocusedEdit(); });
        if (!left) return;
    }
    TForm::done(result);
}

void TForm2::ToggleBox() { ui.CheckBox1->setChecked(!ui.CheckBox1->isChecked()); }

void TForm2::CheckBox2Click() { Settings.FourDigitYear = ui.CheckBox2->isChecked(); }

void TForm2::Button1Click()
{
    TCheckRecord check;
    check.Date = Platform::Date();
    check.Amount = TestAmount;
    check.Payee = TestPayee;
    check.Memo = TestMemo;
    Settings.TestPrintMode = true;
    // The type shown, with its values as they are in memory.
    const TCheck geometry = Settings.CheckTypes[SelectedType()];
    const std::string fileBefore = LastCheckFile();
    PrintCheck(Settings, check, geometry);
    NoteCheckFiles(fileBefore);
}

void TForm2::Button2Click()
{
    if (Platform::Services().Help) Platform::Services().Help->ShowTopic("Check Size");
}

void TForm2::OKClick()
{
    // Return in a value edit presses OK: the value typed is taken first, or its warning keeps the dialog open.
    if (!LeaveFocusedEdit()) return;
    Settings.CheckTypeIndex = SelectedType();
    Settings.DimensionUnits = UnitsShown();
    accept();
}

void TForm2::CancelClick()
{
    Settings.CheckTypes[CustomType] = SavedCustomCheck;
    SelectType(EntryTypeIndex);
    EnableCustomEdits(SelectedType() == CustomType);
    cancelling = true;
    reject();
    cancelling = false;
}

void TForm2::FormClose() { WriteCheckTypeLine(); }

void TForm2::EnableCustomEdits(bool enabled)
{
    for (int n = 1; n <= 16; ++n) ValueEdit(n)->setEnabled(enabled);
}

int TForm2::UnitsShown() const { return ui.RadioGroup1_0->isChecked() ? UnitsInches : UnitsMillimetres; }

void TForm2::SetUnits(int units)
{
    // Setting the group by program runs its handler when the choice changes.
    (units == UnitsInches ? ui.RadioGroup1_0 : ui.RadioGroup1_1)->setChecked(true);
}

int TForm2::SelectedType() const
{
    const int index = ui.ComboBox1->currentIndex();
    return index >= 0 && index <= CustomType ? index : WalletType;
}

void TForm2::SelectType(int index)
{
    if (index < 0 || index >= ui.ComboBox1->count()) return;
    const QSignalBlocker quiet(ui.ComboBox1);
    ui.ComboBox1->setCurrentIndex(index);
}

void TForm2::WriteCheckTypeLine()
{
    IMainWindow* main = WindowPorts().Main;
    if (!main) return;
    const int index = Settings.CheckTypeIndex;
    const QString entry = index >= 0 && index < ui.ComboBox1->count() ? ui.ComboBox1->itemText(index) : QString();
    main->SetCheckTypeLine("Check Type Selected: " + Platform::QToAnsi(entry));
}

} // namespace Pellory
