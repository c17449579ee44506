#include "ScaleForm.h"

#include "platform/qt/QtScale.h"
#include "platform/Services.h"

#include <QFont>
#include <algorithm>
#include <vector>
#include <cmath>

namespace Pellory {

namespace {

struct TFactorRow {
    TScaledWindow Window;
    float At800;
    float At1024;
    float At1280;
};

// The factors of the windows that scale themselves, by screen width.
constexpr TFactorRow FactorTable[] = {
    {TScaledWindow::Main, 1.1f, 1.2f, 1.3f},
    {TScaledWindow::CheckSize, 1.1f, 1.25f, 1.35f},
    {TScaledWindow::PrintCriteria, 1.0f, 1.1f, 1.3f},
    {TScaledWindow::CheckListCriteria, 1.0f, 1.1f, 1.3f},
    {TScaledWindow::Preferences, 1.1f, 1.2f, 1.35f},
};

constexpr int MinimumFontSize = 7; // points

int ScreenPixelsPerInch()
{
    const int ppi = Platform::Services().Screen ? Platform::Services().Screen->PixelsPerInch() : 96;
    return ppi > 0 ? ppi : 96;
}

} // namespace

int RoundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double fraction = value - lower;
    double result = lower;
    if (fraction > 0.5) result = lower + 1;
    else if (fraction == 0.5) result = std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
    return static_cast<int>(result);
}

float ScreenWidthFactor(TScaledWindow window, int screenWidth)
{
    for (const TFactorRow& row : FactorTable) {
        if (row.Window != window) continue;
        switch (screenWidth) {
        case 800: return row.At800;
        case 1024: return row.At1024;
        case 1280: return row.At1280;
        default: return 1.0f;
        }
    }
    return 1.0f;
}

int ScreenWidth() { return Platform::Services().Screen ? Platform::Services().Screen->Width() : DesignWidth; }

float DpiFactor() { return ScreenPixelsPerInch() == 96 ? 1.0f : 0.9f; }

int FontSizeInPoints(const QFont& font)
{
    if (font.pointSize() > 0) return font.pointSize();
    // A font given in pixels converts as a Windows font does:
    // points = pixels × 72 / the screen's pixels per inch.
    if (font.pixelSize() > 0) return Platform::MulDiv(font.pixelSize(), 72, ScreenPixelsPerInch());
    return 0;
}

void SetFontSizeInPoints(QFont& font, int points)
{
    // A pixel font stays a pixel font, so that its height follows the same
    // conversion back (pixels = points × pixels per inch / 72).
    if (font.pointSize() <= 0 && font.pixelSize() > 0)
        font.setPixelSize(Platform::MulDiv(points, ScreenPixelsPerInch(), 72));
    else
        font.setPointSize(points);
}

void ScaleControls(QWidget* window, double s)
{
    // Step 4: every control of the design, fonts first, then height, width, top
    // and left, each from the control's present value, in that order.
    // Every font is read before any is changed: a control inside a group box
    // would otherwise take the box's font already scaled and scale it again,
    // ending a size larger than its neighbours.
    const std::vector<QWidget*> controls = Platform::DesignControls(window);
    std::vector<QFont> fonts;
    fonts.reserve(controls.size());
    for (QWidget* control : controls) fonts.push_back(control->font());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWidget* control = controls[i];
        QFont font = fonts[i];
        const int points = FontSizeInPoints(font);
        if (points > 0) {
            SetFontSizeInPoints(font, std::max(RoundHalfEven(points * s), MinimumFontSize));
            control->setFont(font);
        }
        QRect g = control->geometry();
        g.setHeight(RoundHalfEven(g.height() * s));
        control->setGeometry(g);
        g.setWidth(RoundHalfEven(g.width() * s));
        control->setGeometry(g);
        g.moveTop(RoundHalfEven(g.top() * s));
        control->setGeometry(g);
        g.moveLeft(RoundHalfEven(g.left() * s));
        control->setGeometry(g);
    }
    // Step 5: the window's outer height, then its outer width. The frame (title
    // bar and borders) is what the window system adds around the window's own
    // area; it keeps its size.
    const QSize frameExtra = window->frameGeometry().size() - window->size();
    const int outerHeight = RoundHalfEven(window->frameGeometry().height() * s);
    window->resize(window->width(), std::max(outerHeight - frameExtra.height(), 0));
    const int outerWidth = RoundHalfEven(window->frameGeometry().width() * s);
    window->resize(std::max(outerWidth - frameExtra.width(), 0), window->height());
}

int ChangeScaleMultiplier(double s)
{
    // s × 1000 rounded, halves away from zero as the multiply-divide of step 6.
    return static_cast<int>(std::lround(s * 1000.0));
}

void ScaleForm(bool& alreadyScaled, QWidget* window, float factor)
{
    if (alreadyScaled) return;
    alreadyScaled = true;
    const double s = static_cast<double>(DpiFactor()) * static_cast<double>(factor);
    if (ScreenWidth() <= DesignWidth && ScreenPixelsPerInch() == 96) return;
    if (!window) return;
    ScaleControls(window, s);
    Platform::ChangeScale(window, ChangeScaleMultiplier(s), ScaleDivisor);
}

void ScaleOnce(bool& alreadyScaled, QWidget* window, TScaledWindow which)
{
    if (!alreadyScaled) ScaleForm(alreadyScaled, window, ScreenWidthFactor(which, ScreenWidth()));
    window->setFixedSize(window->size());
}

} // namespace Pellory
