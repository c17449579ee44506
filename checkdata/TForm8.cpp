#include "TForm8.h"

#include "platform/Services.h"

namespace Pellory {

TForm8::TForm8(QWidget* parent) : Platform::TForm(parent)
{
    ui.setupUi(this);
    // The control that has the focus when the dialog first opens.
    ui.Button1->setFocus();
    // Esc reaches reject() through QDialog itself.
    Platform::OnEvent(ui.Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

// Never scaled; fixed only now so that the density enlargement at creation can still resize it.
void TForm8::FormShow() { setFixedSize(size()); }

void TForm8::Button2Click() { reject(); }

} // namespace Pellory
