#include "TForm4.h"

#include "core/ScaleForm.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/qt/QtText.h"
#include "platform/Services.h"

#include <QEvent>
#include <QFocusEvent>
#include <QTimer>

namespace Pellory {

TForm4::TForm4(QWidget* parent) : Platform::TForm(parent)
{
    ui.setupUi(this);
    // The control that has the focus when the dialog first opens.
    ui.Button1->setFocus();
    // Return in an edit is OK (left to itself, the dialog would make the button
    // after the first focused one, Cancel, the default).
    ui.Button1->setDefault(true);
    Platform::OnEvent(ui.Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    Platform::OnEvent(ui.Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    Platform::OnEvent(ui.Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    Platform::OnEvent(ui.CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    Platform::OnEvent(ui.CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
    // Entering and leaving the edits, and the click to drop after a warning, pass through the filter.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void TForm4::FormCreate()
{
    ui.CheckBox1->setChecked(Settings.ListByDays);
    ui.CheckBox2->setChecked(Settings.ListByNumbers);
    Form4Scaled = false;
}

void TForm4::FormActivate()
{
    SavedListOptions = {Settings.ListByDays, Settings.ListByNumbers, Settings.ListDaysPrior, Settings.ListNumbersPrior};
    ui.CheckBox1->setChecked(Settings.ListByDays);
    ui.CheckBox2->setChecked(Settings.ListByNumbers);
    ui.Edit1->setText(QString::number(Settings.ListDaysPrior));
    ui.Edit2->setText(QString::number(Settings.ListNumbersPrior));
    ui.Label5->setText(QString::number(Settings.LastCheckNumber));
}

void TForm4::FormShow()
{
    ScaleOnce(Form4Scaled, this, TScaledWindow::CheckListCriteria);
    Platform::CentreOnScreen(this);
}

void TForm4::CheckBox1Click() { Settings.ListByDays = ui.CheckBox1->isChecked(); }

void TForm4::CheckBox2Click() { Settings.ListByNumbers = ui.CheckBox2->isChecked(); }

void TForm4::Edit1Enter()
{
    QWidget* focused = focusWidget();
    if (focused == ui.Edit1 || focused == ui.Edit2) EnteredEdit = static_cast<QLineEdit*>(focused);
}

std::vector<std::string> TForm4::StoreEdits()
{
    const std::string entered = EnteredEdit ? Platform::QToAnsi(EnteredEdit->text()) : std::string();
    std::vector<std::string> warnings;
    std::int32_t value = 0;
    bool converted = TryStrToInt(Platform::QToAnsi(ui.Edit1->text()), value);
    if (converted) {
        Settings.ListDaysPrior = value;
        converted = TryStrToInt(Platform::QToAnsi(ui.Edit2->text()), value);
        if (converted) Settings.ListNumbersPrior = value;
    }
    if (!converted) warnings.push_back("The entry: \"" + entered + "\" is not a valid integer.");
    if (Settings.ListDaysPrior < 0 || Settings.ListNumbersPrior < 0) warnings.push_back("This number cannot be negative");
    return warnings;
}

void TForm4::ShowWarnings(const std::vector<std::string>& warnings, QLineEdit* target)
{
    for (const std::string& text : warnings) {
        // The box's closing activates the dialog again, which shows the stored values.
        Platform::MessageDlg(text, Platform::TMsgDlgType::Warning, Platform::mbOK);
        if (target) target->setFocus(Qt::OtherFocusReason);
    }
}

void TForm4::Edit2Exit()
{
    // Its warnings move the focus, which must not start another check.
    if (checking) return;
    checking = true;
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done {checking};
    const std::vector<std::string> warnings = StoreEdits();
    warningsShown += static_cast<int>(warnings.size());
    ShowWarnings(warnings, EnteredEdit);
}

bool TForm4::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == ui.Edit1 || watched == ui.Edit2) Platform::Guard([this] { Edit1Enter(); });
        break;
    case QEvent::FocusOut: {
        if (watched != ui.Edit1 && watched != ui.Edit2) break;
        // Leaving the edit for another control of the dialog; not a box or
        // another window taking the focus, nor the dialog closing.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || closingDialog) break;
        const int before = warningsShown;
        Platform::Guard([this] { Edit2Exit(); });
        if (reason == Qt::MouseFocusReason && warningsShown != before) {
            // The click that left the edit is not carried out after its warning
            // (OK would close the dialog as if nothing were wrong): its press is still to come.
            dropNextPress = true;
            QTimer::singleShot(0, this, [this] { dropNextPress = false; });
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (dropNextPress) {
            dropNextPress = false;
            return true;
        }
        break;
    default: break;
    }
    return Platform::TForm::eventFilter(watched, event);
}

void TForm4::Button1Click() { accept(); }

void TForm4::Button2Click()
{
    Settings.ListByDays = SavedListOptions.ListByDays;
    Settings.ListByNumbers = SavedListOptions.ListByNumbers;
    Settings.ListDaysPrior = SavedListOptions.ListDaysPrior;
    Settings.ListNumbersPrior = SavedListOptions.ListNumbersPrior;
    ui.CheckBox1->setChecked(Settings.ListByDays);
    ui.CheckBox2->setChecked(Settings.ListByNumbers);
    cancelling = true;
    reject();
    cancelling = false;
}

void TForm4::Button3Click()
{
    if (Platform::Services().Help) Platform::Services().Help->ShowTopic("Check List Criteria");
}

void TForm4::done(int result)
{
    // Closing by Return or the close box from an edit whose text is not yet what
    // is stored takes it over first; a warning keeps the dialog open.
    if (!cancelling && isVisible()) {
        auto* edit = qobject_cast<QLineEdit*>(focusWidget());
        if (edit == ui.Edit1 || edit == ui.Edit2) {
            const std::int32_t stored = edit == ui.Edit1 ? Settings.ListDaysPrior : Settings.ListNumbersPrior;
            std::int32_t value = 0;
            if (!TryStrToInt(Platform::QToAnsi(edit->text()), value) || value != stored) {
                const int before = warningsShown;
                Platform::Guard([this] { Edit2Exit(); });
                if (warningsShown != before) return;
            }
        }
    }
    closingDialog = true;
    Platform::TForm::done(result);
    closingDialog = false;
}

} // namespace Pellory
