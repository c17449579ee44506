#include "TForm11.h"

#include "platform/Services.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QShowEvent>
#include <QThread>
#include <QWindow>

namespace Pellory {

TForm11::TForm11(QWidget* parent) : Platform::TForm(parent)
{
    ui.setupUi(this);
    // The picture is made at twice its box's design size and stretched into the
    // box, so that it stays smooth when the window is enlarged.
    ui.Image1->setPixmap(ProductPicture(ProductPictureSize(ui.Image1->size())));
    ui.Image1->setScaledContents(true);
    // One click handler for the window, the picture and every label.
    for (QWidget* target :
         {static_cast<QWidget*>(this), static_cast<QWidget*>(ui.Image1), static_cast<QWidget*>(ui.Label1),
          static_cast<QWidget*>(ui.Label2), static_cast<QWidget*>(ui.Label4), static_cast<QWidget*>(ui.Label6)})
        target->installEventFilter(this);
}

void TForm11::FormCreate()
{
    // A fixed size, once the window has been created at the screen's density.
    Platform::FixSize(this);
    Splash();
}

bool TForm11::eventFilter(QObject* watched, QEvent* event)
{
    // A click as Windows knows it: the left button pressed on a
    // control and released over the same control.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressedOn = watched;
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            auto* widget = static_cast<QWidget*>(watched);
            const bool click = pressedOn == watched && widget->rect().contains(mouse->position().toPoint());
            pressedOn = nullptr;
            if (click) Platform::Guard([this] { Button1Click(); });
            return true;
        }
    }
    return Platform::TForm::eventFilter(watched, event);
}

void TForm11::Button1Click() { SetModalResult(Platform::mrCancel); }

void TForm11::showEvent(QShowEvent* event)
{
    Platform::TForm::showEvent(event);
    // Centred on the screen at every showing.
    if (!event->spontaneous()) Platform::CentreOnScreen(this);
}

void TForm11::ReadyFirstPaint()
{
    // The window system gets the request to map the window now, and maps it
    // while the window is drawn once off screen: the fonts, the glyphs and the
    // stretched picture are then in their caches, and the paint at the
    // exposure only has to put them on the screen.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (QWindow* handle = windowHandle(); handle && handle->isExposed()) return;
    QImage image(size(), QImage::Format_RGB32);
    render(&image);
}

void TForm11::PaintNow()
{
    // A window system that maps windows asynchronously (X11) shows nothing
    // drawn before the window is exposed: wait for that first, as Qt's own
    // splash screen does, delivering the window system's paint work but no
    // input, for at most a second.
    if (QWindow* handle = windowHandle(); handle && !handle->isExposed()) {
        QElapsedTimer waited;
        waited.start();
        while (!handle->isExposed() && waited.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
            // A short pause: the exposure usually comes within a few milliseconds,
            // and each one waited past it delays the splash and the whole start-up.
            if (!handle->isExposed()) QThread::usleep(200);
        }
        // The exposure, delivered in the loop, painted the whole window and
        // put it on the screen; another paint would show nothing new.
        if (handle->isExposed()) return;
    }
    repaint();
}

void TForm11::Splash()
{
    show();
    raise();
    // The splash ends hidden on every path, a failing clock included.
    struct THideAtEnd {
        QWidget* window;
        ~THideAtEnd() { window->hide(); }
    } hideAtEnd {this};
    ReadyFirstPaint();
    PaintNow();
    // A deadline rather than a sum of elapsed pieces: the remaining time is then
    // exact, and a clock advanced by exactly that much meets it.
    const double deadline = Platform::SteadySeconds() + SplashTime * SecondsPerDay;
    // While the splash stands, the windows not made yet are made, what the main
    // window's first showing needs is readied, and the pictures of the windows
    // not shown yet are decoded, so that no window waits for them when it first opens.
    Platform::RunWorkAfterSplashShown();
    Platform::PreparePendingFirstShows(deadline);
    Platform::DeliverPendingStyleAndLayout();
    Platform::LoadPendingPictures(deadline);
    for (double now = Platform::SteadySeconds(); now < deadline; now = Platform::SteadySeconds())
        Platform::Sleep(deadline - now);
}

} // namespace Pellory
