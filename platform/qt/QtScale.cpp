#include "QtScale.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Platform {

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
    for (QWidget* p = w->parentWidget(); p != window; p = p->parentWidget()) {
        // A window of its own inside this one (a dialog it owns) has its own design.
        if (!p || p->isWindow()) return false;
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

static int MenuHeight(QMainWindow* main) { return main->menuWidget() ? main->menuWidget()->sizeHint().height() : 0; }

QSize ClientSize(QWidget* window)
{
    // From the window's own size: a hidden main window lays out its central area
    // only when it is shown, so that area's size may still be an old one.
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget())
        return QSize(main->width(), std::max(main->height() - MenuHeight(main), 0));
    return window->size();
}

void SetClientSize(QWidget* window, QSize size)
{
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget()) {
        const int extra = MenuHeight(main);
        main->resize(size.width(), size.height() + extra);
        main->centralWidget()->resize(size);
        return;
    }
    window->resize(size);
}

static QFont ScaledFont(QFont font, int m, int d, int pointM, int pointD)
{
    if (font.pointSize() > 0) font.setPointSize(MulDiv(font.pointSize(), pointM, pointD));
    else if (font.pixelSize() > 0) font.setPixelSize(MulDiv(font.pixelSize(), m, d));
    return font;
}

void ChangeScale(QWidget* window, int m, int d) { ChangeScale(window, m, d, m, d); }

void ChangeScale(QWidget* window, int m, int d, int pointM, int pointD)
{
    if (m == d && pointM == pointD) return;
    // Taken before anything changes: a main window's menu bar follows the
    // window's font, and the client area is what lies below it.
    const QSize client = ClientSize(window);
    const QPoint position = window->pos();
    // Every font is scaled from its size before the rescale: a font of its own
    // that sets only some attributes (bold, say) takes its size from its
    // container, and a container scaled first must not make it grow twice.
    struct TControl {
        QWidget* Widget;
        QRect Geometry;
        bool OwnFont;
        QFont Font;
    };
    std::vector<TControl> controls;
    for (QWidget* w : DesignControls(window))
        controls.push_back({w, w->geometry(), w->testAttribute(Qt::WA_SetFont), w->font()});
    const QFont windowFont = window->font();
    for (const TControl& c : controls) {
        const QRect g = c.Geometry;
        const int left = MulDiv(g.x(), m, d);
        const int top = MulDiv(g.y(), m, d);
        const int right = MulDiv(g.x() + g.width(), m, d);
        const int bottom = MulDiv(g.y() + g.height(), m, d);
        if (c.OwnFont) c.Widget->setFont(ScaledFont(c.Font, m, d, pointM, pointD));
        c.Widget->setGeometry(left, top, right - left, bottom - top);
    }
    window->setFont(ScaledFont(windowFont, m, d, pointM, pointD));
    SetClientSize(window, QSize(MulDiv(client.width(), m, d), MulDiv(client.height(), m, d)));
    // Only a real change moves it: an explicit move would also end a dialog's
    // own placement at its first showing.
    if (window->pos() != position) window->move(position);
}

} // namespace Platform
