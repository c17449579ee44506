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
    connect(ui.Button1, &QPushButton::clicked, this, [this] { Platform::Guard([this] { Button1Click(); }); });
    connect(ui.Button3, &QPushButton::clicked, this, [this] { Platform::Guard([this] { Button3Click(); }); });
    connect(ui.Button4, &QPushButton::clicked, this, [this] { Platform::Guard([this] { Button4Click(); }); });
}

void TForm3::FormShow()
{
    if (!Form3Scaled) {
        ScaleForm(Form3Scaled, this, ScreenWidthFactor(TScaledWindow::PrintCriteria, ScreenWidth()));
    }
    // Fixed only now: the density enlargement at creation and the first showing's
    // scaling must still be able to resize the window.
    setFixedSize(size());
}

void TForm3::Button1Click()
{
    if (Platform::Services().Help) Platform::Services().Help->ShowTopic("Print Criteria");
}

void TForm3::Button3Click() { accept(); }

void TForm3::Button4Click() { reject(); }

} // namespace Pellory
