#include "TForm3.h"

#include "core/ScaleForm.h"
#include "platform/Services.h"

namespace Pellory {

TForm3::TForm3(QWidget* parent) : Platform::TForm(parent)
{
    ui.setupUi(this);
    HelpContext = 503;
    // The control that has the focus when the dialog first opens.
    ui.Button1->setFocus();
    Platform::OnEvent(ui.Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    Platform::OnEvent(ui.Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    Platform::OnEvent(ui.Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

void TForm3::FormShow()
{
    ScaleOnce(Form3Scaled, this, TScaledWindow::PrintCriteria);
}

void TForm3::Button1Click()
{
    if (Platform::Services().Help) Platform::Services().Help->ShowTopic("Print Criteria");
}

void TForm3::Button3Click() { accept(); }

void TForm3::Button4Click() { reject(); }

} // namespace Pellory
