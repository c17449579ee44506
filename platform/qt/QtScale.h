// The platform's proportional rescale of a window, and the list of the
// controls of a window's design that rescaling works on.
#pragma once
#include <QSize>
#include <QWidget>
#include <vector>

namespace Platform {

// a × m / d rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int m, int d);

// The controls of the window's design, in creation order: every named child
// widget, inside containers too; a window's own parts (menu bar, the main
// window's central area, the inner parts of composite controls) are not controls.
std::vector<QWidget*> DesignControls(QWidget* window);

// The client area: for a main window the part below its menu bar.
QSize ClientSize(QWidget* window);
void SetClientSize(QWidget* window, QSize size);

// Multiplies every control's edges, every own font, the client size and the
// window's font by m / d; the window's position stays.
void ChangeScale(QWidget* window, int m, int d);
// The same with point-size fonts multiplied by pointM / pointD instead.
void ChangeScale(QWidget* window, int m, int d, int pointM, int pointD);

} // namespace Platform
