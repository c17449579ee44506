// The progress window "One Moment Please" that the Quicken export driver shows
// while it waits for Quicken, with its bar gauge.
#pragma once
#include "core/WindowPorts.h"
#include "platform/qt/QtForms.h"

#include <QColor>
#include <QWidget>

namespace Pellory {

// A horizontal bar gauge with the percentage done written in its middle: the
// bar in ForeColor on BackColor inside a single border.
class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    int MinValue() const { return minValue; }
    int MaxValue() const { return maxValue; }
    int Progress() const { return progress; }
    // The range (0 to 100 unless changed); the progress is kept inside it.
    void SetRange(int minimum, int maximum);
    // Values outside the range count as its ends; the gauge repaints only when
    // the percentage shown changes.
    void SetProgress(int value);
    // The whole percentage done, rounded down.
    int PercentDone() const;
    // The text in the gauge's middle, such as "40%".
    QString Text() const;

    QColor ForeColor = QColor(0, 0, 255);    // Windows' clBlue
    QColor BackColor = QColor(255, 255, 255); // clWhite
    QColor BorderColor = QColor(0, 0, 0);     // a single border in the window-frame colour

    // How many times the gauge asked to be repainted since it was created.
    int RepaintRequests = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int minValue = 0;
    int maxValue = 100;
    int progress = 0;
};

} // namespace Pellory

// The generated layout names TGauge (declared above) as Gauge1's class.
#include "ui_TForm10.h"

namespace Pellory {

class TForm10 : public Platform::TForm, public IProgressWindow {
    Q_OBJECT
public:
    explicit TForm10(QWidget* parent = nullptr);

    // Once the window has been created at the screen's density: wide enough for
    // its caption, and of a fixed size.
    void FormCreate() override;

    // The interface of the Quicken export driver. The progress window
    // has no handlers: showing it does not enter the program's modal stack, so a
    // box that closes never activates it in place of the main window.
    void Show();
    // Raises the window and asks the window system to make it the active window
    // (SetForegroundWindow on its handle, as on Windows).
    void BringToFront() override;
    void SetProgress(int value) override { ui.Gauge1->SetProgress(value); }
    // Closing the progress window hides it.
    void Close();

    // The progress window as the export driver reaches it.
    void ShowProgress() override { Show(); }
    void CloseProgress() override { Close(); }

    Ui::TForm10 ui;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace Pellory
