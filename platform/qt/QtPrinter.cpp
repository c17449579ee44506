#include "QtPrinter.h"

#include "platform/Services.h"

#include <QPrintDialog>
#include <QPrinter>

namespace Platform {

QPrinter& ApplicationPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

bool PrinterSetupDialog(QWidget* parent)
{
    QPrintDialog dialog(&ApplicationPrinter(), parent);
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (Services().App) Services().App->ModalClosed();
    return accepted;
}

} // namespace Platform
