#include "TForm4.h"

#include "core/ScaleForm.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/qt/QtText.h"
#include "platform/Services.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QTimer>

namespace Pellory {

TForm4::TForm4(QWidget* parent) : Platform::TForm(parent)
{
    ui.setupUi(this);
    // The control that has the focus when the dialog first opens.
    ui.Button1->setFocus();
    Platform::OnEvent(ui.Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    Platform::OnEvent(ui.Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    Platform::OnEvent(ui.Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    Platform::OnEvent(ui.CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    Platform::OnEvent(ui.CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
    ui.Edit1->installEventFilter(this);
    ui.Edit2->installEventFilter(this);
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

void TForm4::FormShow() { ScaleOnce(Form4Scaled, this, TScaledWindow::CheckListCriteria); }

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
    const std::vector<std::string> warnings = StoreEdits();
    if (warnings.empty()) return;
    // The values are stored at once; the boxes wait until the focus has finished
    // moving, so that the focus can be given back to the edit.
    QPointer<QLineEdit> target = EnteredEdit;
    QTimer::singleShot(0, this, [this, warnings, target] {
        if (!isVisible()) return;
        Platform::Guard([&] { ShowWarnings(warnings, target.data()); });
    });
}

bool TForm4::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui.Edit1 || watched == ui.Edit2) {
        if (event->type() == QEvent::FocusIn) {
            Platform::Guard([this] { Edit1Enter(); });
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the edit for another control of the dialog; not a box or
            // another window taking the focus, nor the dialog closing.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !closingDialog)
                Platform::Guard([this] { Edit2Exit(); });
        }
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
    reject();
}

void TForm4::Button3Click()
{
    if (Platform::Services().Help) Platform::Services().Help->ShowTopic("Check List Criteria");
}

void TForm4::done(int result)
{
    closingDialog = true;
    Platform::TForm::done(result);
    closingDialog = false;
}

} // namespace Pellory
