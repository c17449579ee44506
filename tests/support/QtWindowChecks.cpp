/*
 * Checks windows through GoogleTest expectations, so most findings are recorded as test failures
 * while the check goes on. Layout checks look controls up by object name and compare Qt's own
 * geometry, size hints and focus chain with what the test expects. The modal and scaling helpers
 * drive a window instead: they show it, then look at it while it is up or between two showings.
 */
#include "support/QtWindowChecks.h"

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>

namespace PelloryTest {

QString Caption(QWidget* w)
{
    if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
    return w->property("text").toString();
}

bool CaptionFits(QWidget* w)
{
    // A wrapped label is judged by height at its present width: text that wraps to 45 pixels fails
    // in a box 40 high. Everything else is judged by the width of its size hint.
    if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap())
        return label->heightForWidth(label->width()) <= label->height();
    return w->sizeHint().width() <= w->width();
}

void ExpectControls(QWidget& window, std::span<const TControl> controls)
{
    for (const TControl& c : controls) {
        SCOPED_TRACE(c.Name);
        auto* w = window.findChild<QWidget*>(c.Name);
        if (!w) {
            // The failure is recorded without ending the test, and the rest of the table is still
            // checked. The lines below need a widget, so this entry stops here.
            ADD_FAILURE() << "no control of that name";
            continue;
        }
        EXPECT_TRUE(w->inherits(c.Kind)) << w->metaObject()->className();
        if (c.Caption) {
            EXPECT_EQ(Caption(w), QString::fromLatin1(c.Caption));
        }
        EXPECT_TRUE(window.rect().contains(w->geometry())) << "outside the window";
        auto* label = qobject_cast<QLabel*>(w);
        const bool picture = label && !label->pixmap().isNull();
        const bool showsText = c.Caption || label || qobject_cast<QAbstractButton*>(w);
        if (showsText && !picture) {
            EXPECT_TRUE(CaptionFits(w)) << "caption cut off";
        }
    }
}

std::vector<std::string> Overlaps(QWidget* window, const QStringList& ignored)
{
    std::vector<std::string> found;
    auto controls = window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    controls.removeIf([&](QWidget* w) { return ignored.contains(w->objectName()); });
    // Starting j after i compares each pair once: three controls give 0-1, 0-2 and 1-2. Boxes that
    // only touch do not intersect.
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j)
            if (controls[i]->geometry().intersects(controls[j]->geometry()))
                found.push_back((controls[i]->objectName() + " / " + controls[j]->objectName()).toStdString());
    return found;
}

void ExpectTabOrder(std::initializer_list<const QWidget*> expected)
{
    // The loop compares from the second entry on, and an empty list would have no first widget to
    // start from.
    ASSERT_GE(expected.size(), 2u);
    const QWidget* const* step = expected.begin();
    QWidget* w = const_cast<QWidget*>(*step);
    for (size_t i = 1; i < expected.size(); ++i) {
        // Steps before testing, so the starting widget is not taken as its own successor. Widgets
        // without the TabFocus bit, such as click-only ones, are passed over.
        do w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        EXPECT_EQ(w, step[i]) << "step " << i << ": " << w->objectName().toStdString();
    }
}

int ShowModalWhile(Platform::TForm& dialog, const std::function<void()>& whileShown)
{
    // The timer is queued before ShowModal blocks and fires once its event loop runs. Rejecting
    // only a dialog still visible keeps the result of one that whileShown has closed.
    QTimer::singleShot(0, &dialog, [&] {
        if (whileShown) whileShown();
        if (dialog.isVisible()) dialog.reject();
    });
    return dialog.ShowModal();
}

void ExpectScaledOnlyAtFirstShowing(QWidget& window, const bool& scaledFlag, const std::function<void()>& show,
                                    QSizeF expected, double tolerance, const QWidget& child)
{
    EXPECT_FALSE(scaledFlag) << "scaled before its first showing";
    show();
    EXPECT_TRUE(scaledFlag);
    EXPECT_NEAR(window.width(), expected.width(), tolerance);
    EXPECT_NEAR(window.height(), expected.height(), tolerance);
    // Taken between the two showings as the baseline. The second comparison is exact, with no
    // tolerance, so even a one-pixel rescaling shows.
    const QSize scaled = window.size();
    const QRect childGeometry = child.geometry();
    show();
    EXPECT_EQ(window.size(), scaled);
    EXPECT_EQ(child.geometry(), childGeometry) << child.objectName().toStdString();
}

void SaveScreenshot(QWidget* widget, const char* name)
{
    const QString dir = qEnvironmentVariable("PELLORY_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    widget->grab().save(dir + "/" + name);
}

} // namespace PelloryTest
