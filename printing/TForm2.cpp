#include "TForm2.h"

#include "core/ScaleForm.h"
#include "core/Settings.h"
#include "core/WindowPorts.h"
#include "platform/qt/QtText.h"
#include "platform/Services.h"

namespace Pellory {

TForm2::TForm2(QWidget* parent) : Platform::TForm(parent)
{
    ui.setupUi(this);
    HelpContext = 502;
    ui.OK->setFocus();
    Platform::OnEvent(ui.OK, &QPushButton::clicked, this, [this] { OKClick(); });
    Platform::OnEvent(ui.CANCEL, &QPushButton::clicked, this, [this] { CancelClick(); });
    Platform::OnEvent(ui.Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TForm2::FormCreate() { SetParameters(); }

void TForm2::SetParameters()
{
    Settings.CheckTypes[0].Name = "Wallet";
    Settings.CheckTypes[1].Name = "Business Voucher";
    // The Custom type's name is never stored, so it is empty after every start.
    Settings.CheckTypes[2].Name.clear();
    if (Settings.CheckTypeIndex >= 0 && Settings.CheckTypeIndex < ui.ComboBox1->count()) {
        const QSignalBlocker quiet(ui.ComboBox1);
        ui.ComboBox1->setCurrentIndex(Settings.CheckTypeIndex);
    }
    WriteCheckTypeLine();
}

void TForm2::FormShow()
{
    ScaleOnce(Form2Scaled, this, TScaledWindow::CheckSize);
    Platform::CentreOnScreen(this);
}

void TForm2::FormClose() { WriteCheckTypeLine(); }

void TForm2::WriteCheckTypeLine()
{
    IMainWindow* main = WindowPorts().Main;
    if (!main) return;
    const int index = Settings.CheckTypeIndex;
    const QString entry = index >= 0 && index < ui.ComboBox1->count() ? ui.ComboBox1->itemText(index) : QString();
    main->SetCheckTypeLine("Check Type Selected: " + Platform::QToAnsi(entry));
}

void TForm2::OKClick() { accept(); }

void TForm2::CancelClick() { reject(); }

void TForm2::Button2Click()
{
    if (Platform::Services().Help) Platform::Services().Help->ShowTopic("Check Size");
}

} // namespace Pellory
