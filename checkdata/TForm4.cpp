#include "TForm4.h"

#include "core/ScaleForm.h"
#include "platform/Services.h"

namespace Pellory {

TForm4::TForm4(QWidget* parent) : Platform::TForm(parent)
{
    ui.setupUi(this);
    // The control that has the focus when the dialog first opens.
    ui.Button1->setFocus();
    Platform::OnEvent(ui.Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    Platform::OnEvent(ui.Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    Platform::OnEvent(ui.Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
}

void TForm4::FormShow()
{
    ScaleOnce(Form4Scaled, this, TScaledWindow::CheckListCriteria);
}

void TForm4::Button1Click() { accept(); }

void TForm4::Button2Click() { reject(); }

void TForm4::Button3Click()
{
    if (Platform::Services().Help) Platform::Services().Help->ShowTopic("Check List Criteria");
}

} // namespace Pellory
