#include "TForm4.h"

#include "core/ScaleForm.h"
#include "platform/Services.h"

namespace Pellory {

TForm4::TForm4(QWidget* parent) : Platform::TForm(parent)
{
    ui.setupUi(this);
    // The control that has the focus when the dialog first opens.
    ui.Button1->setFocus();
    connect(ui.Button1, &QPushButton::clicked, this, [this] { Platform::Guard([this] { Button1Click(); }); });
    connect(ui.Button2, &QPushButton::clicked, this, [this] { Platform::Guard([this] { Button2Click(); }); });
    connect(ui.Button3, &QPushButton::clicked, this, [this] { Platform::Guard([this] { Button3Click(); }); });
}

void TForm4::FormShow()
{
    if (!Form4Scaled) {
        ScaleForm(Form4Scaled, this, ScreenWidthFactor(TScaledWindow::CheckListCriteria, ScreenWidth()));
    }
    // Fixed only now: the density enlargement at creation and the first showing's
    // scaling must still be able to resize the window.
    setFixedSize(size());
}

void TForm4::Button1Click() { accept(); }

void TForm4::Button2Click() { reject(); }

void TForm4::Button3Click()
{
    if (Platform::Services().Help) Platform::Services().Help->ShowTopic("Check List Criteria");
}

} // namespace Pellory
