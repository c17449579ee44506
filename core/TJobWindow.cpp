#include "TJobWindow.h"

#include "platform/qt/QtText.h"

#include <QApplication>
#include <QShowEvent>

namespace Pellory {

TJobWindow::TJobWindow(QWidget* parent) : Platform::TForm(parent)
{
    ui.setupUi(this);
    // The wait handles the program's events while the window is up: the other
    // windows take no input meanwhile, so that nothing starts another print.
    setWindowModality(Qt::ApplicationModal);
    connect(ui.CancelButton, &QPushButton::clicked, this, [this] { cancelPressed_ = true; });
}

void TJobWindow::FormCreate()
{
    Platform::WidenForCaption(this);
    Platform::FixSize(this);
}

void TJobWindow::showEvent(QShowEvent* event)
{
    Platform::TForm::showEvent(event);
    if (!event->spontaneous()) Platform::CentreOnScreen(this);
}

void TJobWindow::reject() { cancelPressed_ = true; }

void TJobWindow::ShowJob(const std::string& text)
{
    QString shown = Platform::AnsiToQ(text);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    ui.Label1->setText(shown);
    if (!isVisible()) {
        cancelPressed_ = false;
        ui.CancelButton->setEnabled(true);
        show();
        raise();
        activateWindow();
    }
    QApplication::processEvents();
}

bool TJobWindow::CancelPressed()
{
    // The wait does not run the message loop between its polls: the window's
    // events are handled here.
    QApplication::processEvents();
    if (cancelPressed_) ui.CancelButton->setEnabled(false);
    return cancelPressed_;
}

void TJobWindow::CloseJob()
{
    hide();
    cancelPressed_ = false;
}

} // namespace Pellory
