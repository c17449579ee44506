#include "TForm9.h"

#include "core/ScaleForm.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/qt/QtText.h"
#include "platform/Services.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QValidator>
#include <algorithm>

namespace Pellory {

using Platform::AnsiToQ;
using Platform::QToAnsi;

namespace {

// The account name is kept as a single-byte Windows text: a character that
// text cannot hold is not taken, so the name shown is the name kept.
class TAnsiValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        return AnsiToQ(QToAnsi(input)) == input ? Acceptable : Invalid;
    }
};

QRadioButton* VersionButton(Ui::TForm9& ui, int index)
{
    switch (index) {
    case 0: return ui.RadioGroup1_0;
    case 1: return ui.RadioGroup1_1;
    default: return ui.RadioGroup1_2;
    }
}

} // namespace

TForm9::TForm9(QWidget* parent) : Platform::TForm(parent)
{
    ui.setupUi(this);
    HelpContext = 504;
    // The account index is chosen with the arrows only.
    if (auto* text = ui.SpinEdit1->findChild<QLineEdit*>()) text->setReadOnly(true);
    ui.Edit1->setMaxLength(static_cast<int>(MaxStoredText));
    ui.Edit1->setValidator(new TAnsiValidator(ui.Edit1));
    ui.BitBtn1->setFocus();
    // The OK button closes the dialog by itself: the values are already in the settings.
    connect(ui.BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    Platform::OnEvent(ui.Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    Platform::OnEvent(ui.CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    Platform::OnEvent(ui.CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
    Platform::OnEvent(ui.Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    Platform::OnEvent(ui.SpinEdit1, &QSpinBox::valueChanged, this, [this] { SpinEdit1Change(); });
    Platform::OnEvent(ui.Edit2, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
    for (int i = 0; i < 3; ++i) {
        QRadioButton* item = VersionButton(ui, i);
        Platform::OnEvent(item, &QRadioButton::toggled, this, [this, item] {
            if (item->isChecked()) RadioGroup1Click();
        });
    }
    Platform::OnEvent(ui.RadioButton1, &QRadioButton::toggled, this, [this] {
        if (ui.RadioButton1->isChecked()) RadioButton1Click();
    });
    Platform::OnEvent(ui.RadioButton2, &QRadioButton::toggled, this, [this] {
        if (ui.RadioButton2->isChecked()) RadioButton2Click();
    });
    // Qt counts the version items inside their group box among the dialog's own
    // radio buttons, so clicking a paper guide would uncheck the version: each
    // choice is a group of its own.
    auto* versions = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) versions->addButton(VersionButton(ui, i), i);
    auto* guides = new QButtonGroup(this);
    guides->addButton(ui.RadioButton1, 0);
    guides->addButton(ui.RadioButton2, 1);
    ui.Label1->installEventFilter(this);
    ui.Label2->installEventFilter(this);
    ui.Edit2->installEventFilter(this);
}

void TForm9::FormCreate()
{
    // Each control set here writes its value back through its own handler.
    ui.CheckBox1->setChecked(Settings.SkipConfirmations);
    ui.CheckBox2->setChecked(Settings.BypassMainMenu);
    ui.Edit1->setText(AnsiToQ(Settings.AccountName));
    // The box keeps its value within 1 to 10; what it shows is what is kept.
    ui.SpinEdit1->setValue(Settings.AccountIndex);
    Settings.AccountIndex = ui.SpinEdit1->value();
    ui.Edit2->setText(AnsiToQ(IntToStr(Settings.LastCheckNumber)));
    // Likewise the version group shows one of its three items, and keeps that one.
    VersionButton(ui, std::clamp(Settings.QuickenVersion, 0, 2))->setChecked(true);
    Settings.QuickenVersion = std::clamp(Settings.QuickenVersion, 0, 2);
    Form9Scaled = false;
    if (Settings.PaperGuide == 0)
        ui.RadioButton1->setChecked(true);
    else
        ui.RadioButton2->setChecked(true);
}

void TForm9::FormShow()
{
    ScaleOnce(Form9Scaled, this, TScaledWindow::Preferences);
    Platform::CentreOnScreen(this);
    ui.BitBtn1->setFocus();
}

void TForm9::FormActivate()
{
    // Printing may have advanced the number since the dialog was last open.
    ui.Edit2->setText(AnsiToQ(IntToStr(Settings.LastCheckNumber)));
}

void TForm9::CheckBox1Click() { Settings.SkipConfirmations = ui.CheckBox1->isChecked(); }

void TForm9::Label1Click()
{
    Settings.SkipConfirmations = !Settings.SkipConfirmations;
    ui.CheckBox1->setChecked(Settings.SkipConfirmations);
}

void TForm9::CheckBox2Click() { Settings.BypassMainMenu = ui.CheckBox2->isChecked(); }

void TForm9::Label2Click()
{
    Settings.BypassMainMenu = !Settings.BypassMainMenu;
    ui.CheckBox2->setChecked(Settings.BypassMainMenu);
}

void TForm9::Edit1Change() { Settings.AccountName = QToAnsi(ui.Edit1->text()); }

void TForm9::SpinEdit1Change() { Settings.AccountIndex = ui.SpinEdit1->value(); }

namespace {

// A text on its way to a number as it is typed: nothing yet, blanks, or a lone
// sign or "$". It is not a number, but no reason to warn while typing goes on.
bool NumberStillTyped(const std::string& text)
{
    const auto start = text.find_first_not_of(' ');
    if (start == std::string::npos) return true;
    const std::string rest = text.substr(start);
    return rest == "-" || rest == "+" || rest == "$";
}

} // namespace

void TForm9::Edit2Change()
{
    const std::string text = QToAnsi(ui.Edit2->text());
    std::int32_t value = 0;
    if (TryStrToInt(text, value)) {
        Settings.LastCheckNumber = value;
        return;
    }
    // Emptied to type a new number: it is checked when the edit is left or the dialog closes.
    if (NumberStillTyped(text)) return;
    WarnNotACheckNumber();
}

void TForm9::WarnNotACheckNumber()
{
    const std::string text = QToAnsi(ui.Edit2->text());
    warning = true;
    Platform::MessageDlg("The entry: \"" + text + "\" is not a correct check number.", Platform::TMsgDlgType::Warning,
                         Platform::mbOK);
    ui.Edit2->setFocus();
    // The edit never stays on a text that is not the number kept: it shows
    // that number again (the activation after the warning has usually done so).
    std::int32_t value = 0;
    if (!TryStrToInt(QToAnsi(ui.Edit2->text()), value) || value != Settings.LastCheckNumber)
        ui.Edit2->setText(AnsiToQ(IntToStr(Settings.LastCheckNumber)));
    warning = false;
}

void TForm9::Edit2Exit()
{
    if (warning) return;
    std::int32_t value = 0;
    if (!TryStrToInt(QToAnsi(ui.Edit2->text()), value)) WarnNotACheckNumber();
}

void TForm9::FormClose() { Edit2Exit(); }

void TForm9::RadioGroup1Click()
{
    for (int i = 0; i < 3; ++i)
        if (VersionButton(ui, i)->isChecked()) Settings.QuickenVersion = i;
}

void TForm9::RadioButton1Click() { Settings.PaperGuide = 0; }

void TForm9::RadioButton2Click() { Settings.PaperGuide = 1; }

void TForm9::Button1Click()
{
    if (Platform::Services().Help) Platform::Services().Help->ShowTopic("Preferences");
}

bool TForm9::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui.Edit2 && event->type() == QEvent::FocusOut) {
        // Leaving the edit for another control; a box or another window taking
        // the focus is not leaving it, nor is the dialog closing (FormClose checks then).
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible())
            Platform::Guard([this] { Edit2Exit(); });
    }
    if (event->type() == QEvent::MouseButtonRelease && (watched == ui.Label1 || watched == ui.Label2)) {
        auto* label = static_cast<QLabel*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && label->rect().contains(mouse->position().toPoint()))
            Platform::Guard([this, label] { label == ui.Label1 ? Label1Click() : Label2Click(); });
    }
    return TForm::eventFilter(watched, event);
}

} // namespace Pellory
