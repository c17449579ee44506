// Rescaling of a window, once per run, for screens wider than the design's
// 640 pixels or of another pixel density; each window picks its factor by the
// screen width from its own table.
#pragma once
#include <QWidget>

namespace Pellory {

constexpr int DesignWidth = 640;

// The windows that scale themselves, each with its table of factors.
enum class TScaledWindow { Main, CheckSize, PrintCriteria, CheckListCriteria, Preferences };

// The factor for the window at a screen width: only 800, 1024 and 1280 pick one; else 1.0.
float ScreenWidthFactor(TScaledWindow window, int screenWidth);
// The screen width in pixels (the design width when no screen is known).
int ScreenWidth();
// 1.0 at 96 logical pixels per inch, otherwise 0.9.
float DpiFactor();

// Scales the window once: sets alreadyScaled, then (unless the screen is at most
// 640 pixels wide at 96 pixels per inch) scales every control's font, height,
// width, top and left and the window's outer size by s, then rescales the whole
// window by s once more through the platform's proportional rescale.
void ScaleForm(bool& alreadyScaled, QWidget* window, float factor);

// The first showing of a dialog that scales itself: ScaleForm with the window's
// factor for this screen, once per run; then the size is fixed. It is fixed only
// now so that the density enlargement at creation and the first showing's scaling
// can still resize the window.
void ScaleOnce(bool& alreadyScaled, QWidget* window, TScaledWindow which);

// Rounding to the nearest integer, halves to even.
int RoundHalfEven(double value);

// The pieces of ScaleForm, for the tests of its steps.
// Steps 4 and 5 with s: every design control's font (at least 7 points), height,
// width, top and left, then the window's outer height and width.
void ScaleControls(QWidget* window, double s);
// Step 6's ratio M / ScaleDivisor: M = s × 1000, rounded.
constexpr int ScaleDivisor = 1000;
int ChangeScaleMultiplier(double s);
// A font's size in whole points; a font given in pixels converts at the
// screen's pixels per inch.
int FontSizeInPoints(const QFont& font);
void SetFontSizeInPoints(QFont& font, int points);

} // namespace Pellory
