#include "TForm10.h"

#include <QPaintEvent>
#include <QPainter>
#include <QShowEvent>
#include <algorithm>

namespace Pellory {

TGauge::TGauge(QWidget* parent) : QWidget(parent)
{
    // Painted opaque in full: no background of the parent needs to be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int TGauge::PercentDone() const
{
    if (maxValue <= minValue) return 0;
    return static_cast<int>(static_cast<long long>(progress - minValue) * 100 / (maxValue - minValue));
}

void TGauge::SetRange(int minimum, int maximum)
{
    if (maximum < minimum) std::swap(minimum, maximum);
    const int shownBefore = PercentDone();
    minValue = minimum;
    maxValue = maximum;
    progress = std::clamp(progress, minValue, maxValue);
    if (PercentDone() != shownBefore) {
        ++RepaintRequests;
        repaint();
    }
}

QString TGauge::Text() const { return QString::number(PercentDone()) + QLatin1Char('%'); }

void TGauge::SetProgress(int value)
{
    const int shownBefore = PercentDone();
    value = std::clamp(value, minValue, maxValue);
    if (value == progress) return;
    progress = value;
    if (PercentDone() != shownBefore) {
        ++RepaintRequests;
        repaint();
    }
}

void TGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect whole = rect();
    painter.fillRect(whole, BorderColor);
    const QRect inner = whole.adjusted(1, 1, -1, -1);
    if (inner.isEmpty()) return;
    painter.fillRect(inner, BackColor);
    const int barWidth = static_cast<int>(static_cast<long long>(inner.width()) * PercentDone() / 100);
    const QRect bar(inner.left(), inner.top(), barWidth, inner.height());
    if (barWidth > 0) painter.fillRect(bar, ForeColor);

    // The percentage in the middle: in the text colour where it lies on the
    // white, in the background colour where the bar runs under it.
    const QString text = Text();
    painter.setFont(font());
    painter.setClipRect(inner);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(inner, Qt::AlignCenter, text);
    if (barWidth > 0) {
        painter.setClipRect(bar);
        painter.setPen(BackColor);
        painter.drawText(inner, Qt::AlignCenter, text);
    }
}

TForm10::TForm10(QWidget* parent) : Platform::TForm(parent) { ui.setupUi(this); }

void TForm10::FormCreate()
{
    // The design's 215 pixels are too narrow for "One Moment Please" beside a title
    // bar's icon and buttons: the caption would show cut ("One Mo... Please").
    Platform::WidenForCaption(this);
    Platform::FixSize(this);
}

void TForm10::showEvent(QShowEvent* event)
{
    Platform::TForm::showEvent(event);
    // Centred on the screen at every showing.
    if (!event->spontaneous()) Platform::CentreOnScreen(this);
}

void TForm10::Show()
{
    show();
    raise();
}

void TForm10::BringToFront()
{
    raise();
    activateWindow();
}

void TForm10::Close() { hide(); }

} // namespace Pellory
