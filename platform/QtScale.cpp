/*
 * Rescales a window and its controls by the ratio m/d in whole numbers. ChangeScale takes the
 * named controls that DesignControls picks, scales their edges and their own fonts, then the
 * client area and the window's font. Equal m and d change nothing.
 */
#include "QtScale.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <cmath>
#include <cstdlib>

namespace Platform {

// Multiplies in 64 bits and rounds halves away from zero: 5 * 1 / 2 gives (10 + 2) / 4 = 3, and -5
// gives -3. A zero divisor answers -1.
int MulDiv(int a, int m, int d)
{
    if (d == 0) return -1;
    const long long p = static_cast<long long>(a) * m;
    const long long q = d;
    long long r = (std::llabs(p) * 2 + std::llabs(q)) / (std::llabs(q) * 2);
    if ((p < 0) != (q < 0)) r = -r;
    return static_cast<int>(r);
}

static bool IsDesignControl(QWidget* window, QWidget* w)
{
    if (w->isWindow()) return false;
    const QString name = w->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) return false;
    if (qobject_cast<QMenuBar*>(w) || qobject_cast<QMenu*>(w) || qobject_cast<QStatusBar*>(w)) return false;
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget() == w) return false;
    // Parts of a composite control belong to it, not to the design.
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        // The central widget ends the walk before its name is tested, so controls on an unnamed
        // one still count.
        if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget() == p) break;
        if (p->objectName().isEmpty() || p->objectName().startsWith(QLatin1String("qt_"))) return false;
    }
    return true;
}

std::vector<QWidget*> DesignControls(QWidget* window)
{
    std::vector<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (IsDesignControl(window, w)) controls.push_back(w);
    return controls;
}

QSize ClientSize(QWidget* window)
{
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget())
        return main->centralWidget()->size();
    return window->size();
}

void SetClientSize(QWidget* window, QSize size)
{
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget()) {
        // A main window's height includes its menu bar, so the bar's height is added to leave the
        // central widget the full size asked for.
        const int extra = main->menuWidget() ? main->menuWidget()->sizeHint().height() : 0;
        main->resize(size.width(), size.height() + extra);
        main->centralWidget()->resize(size);
        return;
    }
    window->resize(size);
}

static void ScaleFont(QWidget* w, int m, int d)
{
    QFont font = w->font();
    if (font.pointSize() > 0) font.setPointSize(MulDiv(font.pointSize(), m, d));
    else if (font.pixelSize() > 0) font.setPixelSize(MulDiv(font.pixelSize(), m, d));
    w->setFont(font);
}

void ChangeScale(QWidget* window, int m, int d)
{
    if (m == d) return;
    for (QWidget* w : DesignControls(window)) {
        const QRect g = w->geometry();
        const int left = MulDiv(g.x(), m, d);
        const int top = MulDiv(g.y(), m, d);
        // Scaling the far edge instead of the width keeps neighbours touching: at 3/2, x 3 with
        // width 3 runs from 5 to 9, and a control at x 6 starts at 9.
        const int right = MulDiv(g.x() + g.width(), m, d);
        const int bottom = MulDiv(g.y() + g.height(), m, d);
        // Controls without a font of their own inherit one, so scaling the window's font below
        // reaches them.
        if (w->testAttribute(Qt::WA_SetFont)) ScaleFont(w, m, d);
        w->setGeometry(left, top, right - left, bottom - top);
    }
    const QSize client = ClientSize(window);
    const QPoint position = window->pos();
    SetClientSize(window, QSize(MulDiv(client.width(), m, d), MulDiv(client.height(), m, d)));
    ScaleFont(window, m, d);
    window->move(position);
}

} // namespace Platform
