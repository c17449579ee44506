#include "TForm9.h"

#include "core/ScaleForm.h"
#include "platform/Services.h"

#include <QLineEdit>

namespace Pellory {

TForm9::TForm9(QWidget* parent) : Platform::TForm(parent)
{
    ui.setupUi(this);
    HelpContext = 504;
    // The account index is chosen with the arrows only.
    if (auto* text = ui.SpinEdit1->findChild<QLineEdit*>()) text->setReadOnly(true);
    ui.BitBtn1->setFocus();
    // The OK button closes the dialog by itself: the values are already in the settings.
    connect(ui.BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    Platform::OnEvent(ui.Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TForm9::FormShow()
{
    ScaleOnce(Form9Scaled, this, TScaledWindow::Preferences);
    Platform::CentreOnScreen(this);
}

void TForm9::Button1Click()
{
    if (Platform::Services().Help) Platform::Services().Help->ShowTopic("Preferences");
}

} // namespace Pellory
