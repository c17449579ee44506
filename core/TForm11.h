// The About window: the product picture, the product's name and version. It
// shows itself for a moment as a splash while it is created at start-up; the
// main window's "About" command shows it modally; a click anywhere closes it.
#pragma once
#include "ProductPicture.h"
#include "platform/qt/QtForms.h"
#include "ui_TForm11.h"

namespace Pellory {

// How long the splash stays up: 0.00002 day, 1.728 s.
constexpr double SplashTime = 0.00002;
constexpr double SecondsPerDay = 86400.0;

class TForm11 : public Platform::TForm {
    Q_OBJECT
public:
    explicit TForm11(QWidget* parent = nullptr);

    // Creation at start-up shows the splash.
    void FormCreate() override;
    // Shows the window and paints it at once, waits SplashTime on the steady
    // clock without processing the program's messages, then hides the window.
    void Splash();
    // The click handler of the window, the picture and every label: closes it.
    void Button1Click();

    Ui::TForm11 ui;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Sends the window's showing to the window system and, while it maps the
    // window, draws the window off screen once, so that its first paint is quick.
    void ReadyFirstPaint();
    // Shows what the window looks like now, before any message is processed.
    void PaintNow();
    QObject* pressedOn = nullptr;
};

} // namespace Pellory
