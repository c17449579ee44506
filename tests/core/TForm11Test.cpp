// The About window: its layout and picture, closing by a click anywhere, and
// the start-up splash on the steady clock.
#include "core/TForm11.h"
#include "support/Doubles.h"
#include "support/QtWindowChecks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>

using namespace Pellory;
using namespace PelloryTest;

namespace {

void Press(QWidget* target, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

void Release(QWidget* target, QPoint at)
{
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

void Click(QWidget* target)
{
    const QPoint middle = target->rect().center();
    Press(target, middle);
    Release(target, middle);
}

// The fake clock, watching the window while the splash waits: each Sleep
// records whether the window is up and painted. With Step set, each Sleep
// wakes after at most Step seconds, as a real sleep may wake early.
class TWatchingClock : public TFakeClock {
public:
    void Sleep(double seconds) override
    {
        ++Sleeps;
        if (Watch) VisibleWhileWaiting = VisibleWhileWaiting && Watch->isVisible();
        if (Sleeps == 1 && PaintCount) PaintsBeforeFirstSleep = *PaintCount;
        if (Step > 0) seconds = std::min(seconds, Step);
        TFakeClock::Sleep(seconds);
    }
    QWidget* Watch = nullptr;
    bool VisibleWhileWaiting = true;
    int Sleeps = 0;
    const int* PaintCount = nullptr;
    int PaintsBeforeFirstSleep = 0;
    double Step = 0;
};

// Counts the paints of a window on the screen (while it is exposed), not
// those drawn off screen.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(int& paints) : paints(paints) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint) return false;
        const QWindow* handle = static_cast<QWidget*>(watched)->windowHandle();
        if (handle && handle->isExposed()) ++paints;
        return false;
    }

private:
    int& paints;
};

class TForm11Test : public ::testing::Test {
protected:
    void SetUp() override { Platform::Services().Clock = &clock; }
    TTestServices services;
    TWatchingClock clock;
};

} // namespace

TEST_F(TForm11Test, LayoutOfTheAboutWindow)
{
    TForm11 form;
    EXPECT_EQ(form.objectName(), "TForm11");
    EXPECT_EQ(form.windowTitle(), "About");
    EXPECT_EQ(form.size(), QSize(433, 167));

    const QColor green(0, 128, 0);
    EXPECT_EQ(form.ui.Label1->text(), "Pellory");
    EXPECT_EQ(QFontInfo(form.ui.Label1->font()).pixelSize(), 23);
    EXPECT_TRUE(form.ui.Label1->font().bold());
    EXPECT_TRUE(form.ui.Label1->font().italic());
    EXPECT_EQ(form.ui.Label1->palette().color(QPalette::Active, QPalette::WindowText), green);
    EXPECT_EQ(form.ui.Label1->palette().color(QPalette::Inactive, QPalette::WindowText), green);

    EXPECT_EQ(form.ui.Label2->text(), "Custom Check printing for");
    EXPECT_EQ(form.ui.Label4->text(), QString::fromUtf8("Quicken\u00AE Financial Products"));
    EXPECT_TRUE(form.ui.Label4->text().contains(QChar(0x00AE))); // the registered sign itself
    for (QLabel* label : {form.ui.Label2, form.ui.Label4}) {
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 19);
        EXPECT_TRUE(label->font().bold());
        EXPECT_TRUE(label->font().italic());
        EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    }
    EXPECT_EQ(form.ui.Label6->text(), "Version 1.0");
    EXPECT_EQ(QFontInfo(form.ui.Label6->font()).pixelSize(), 16);
    EXPECT_FALSE(form.ui.Label6->font().bold());
    for (QLabel* label : {form.ui.Label1, form.ui.Label2, form.ui.Label4, form.ui.Label6}) {
        EXPECT_EQ(label->font().family(), "Arial");
        // Each text fits its box, inside the window.
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
            << qPrintable(label->objectName());
        EXPECT_TRUE(form.rect().contains(label->geometry())) << qPrintable(label->objectName());
    }

    // The picture, stretched into its box.
    EXPECT_TRUE(form.ui.Image1->hasScaledContents());
    EXPECT_FALSE(form.ui.Image1->pixmap().isNull());
    EXPECT_TRUE(form.rect().contains(form.ui.Image1->geometry()));
    SaveScreenshot(&form, "TForm11.png");
}

// The product picture: the name, in green, above a drawing of a check with its
// printed lines and the writing in blue ink.
TEST_F(TForm11Test, ThePictureShowsTheProductNameAboveASampleCheck)
{
    const QImage picture = ProductPicture(QSize(400, 200)).toImage();
    ASSERT_EQ(picture.size(), QSize(400, 200));
    auto count = [&](QRect area, auto test) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (test(picture.pixelColor(x, y))) ++n;
        return n;
    };
    auto green = [](QColor c) { return c.green() > 80 && c.green() > c.red() + 50 && c.green() > c.blue() + 50; };
    auto ink = [](QColor c) { return c.blue() > 100 && c.blue() > c.red() + 60 && c.blue() > c.green() + 40; };
    auto paper = [](QColor c) { return c.green() > 205 && c.green() > c.red() + 4 && c.green() > c.blue() + 4; };
    const QRect title(0, 0, 400, 52);
    const QRect check(16, 60, 368, 128);
    EXPECT_GT(count(title, green), 500); // the name "Pellory"
    EXPECT_EQ(count(check, green), 0);
    EXPECT_GT(count(check, paper), 20000); // the tinted check paper
    EXPECT_GT(count(check, ink), 300);     // payee, amount, words, signature
    EXPECT_EQ(count(title, ink), 0);
    const QImage scaled = ProductPicture(QSize(200, 100)).toImage();
    EXPECT_EQ(scaled.size(), QSize(200, 100));
    const QString dir = qEnvironmentVariable("PELLORY_SCREENSHOTS");
    if (!dir.isEmpty()) picture.save(dir + "/ProductPicture.png");
}

// The program carries the picture as drawn when it was built: at the size the
// window asks for, and with the pixels that drawing it now gives.
TEST_F(TForm11Test, TheStoredPictureIsTheOneDrawnNowAtTheSizeTheWindowAsks)
{
    TForm11 form;
    const QSize size(StoredProductPicture.Width, StoredProductPicture.Height);
    EXPECT_EQ(size, ProductPictureSize(QSize(200, 100)));
    EXPECT_EQ(form.ui.Image1->pixmap().size(), size);
    const QImage stored = ProductPicture(size).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = DrawProductPicture(size);
    ASSERT_EQ(drawn.format(), QImage::Format_RGB32);
    ASSERT_EQ(stored.size(), drawn.size());
    int differing = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (stored.pixel(x, y) != drawn.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
    // Another size is drawn.
    EXPECT_EQ(ProductPicture(QSize(300, 150)).toImage().convertToFormat(QImage::Format_RGB32),
              DrawProductPicture(QSize(300, 150)));
}

TEST_F(TForm11Test, AClickOnTheWindowThePictureOrAnyLabelClosesIt)
{
    TForm11 form;
    for (QWidget* target : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.ui.Image1),
                            static_cast<QWidget*>(form.ui.Label1), static_cast<QWidget*>(form.ui.Label2),
                            static_cast<QWidget*>(form.ui.Label4), static_cast<QWidget*>(form.ui.Label6)}) {
        bool visibleWhenClicked = false;
        QTimer::singleShot(0, &form, [&] {
            visibleWhenClicked = form.isVisible();
            Click(target);
        });
        // A click that did not close it fails the test instead of hanging it.
        QTimer::singleShot(2000, &form, [&] {
            if (form.isVisible()) form.done(Platform::mrNone);
        });
        const int result = form.ShowModal();
        EXPECT_TRUE(visibleWhenClicked) << qPrintable(target->objectName());
        EXPECT_EQ(result, Platform::mrCancel) << qPrintable(target->objectName());
        EXPECT_FALSE(form.isVisible()) << qPrintable(target->objectName());
    }
}

TEST_F(TForm11Test, PressingOnOneLabelAndReleasingOnAnotherIsNoClick)
{
    TForm11 form;
    bool stillUp = false;
    QTimer::singleShot(0, &form, [&] {
        Press(form.ui.Label1, form.ui.Label1->rect().center());
        Release(form.ui.Label2, form.ui.Label2->rect().center());
        stillUp = form.isVisible();
        form.Button1Click();
    });
    form.ShowModal();
    EXPECT_TRUE(stillUp);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(TForm11Test, ShownModallyItIsCentredOnTheScreen)
{
    TForm11 form;
    QPoint centre;
    QTimer::singleShot(0, &form, [&] {
        centre = form.frameGeometry().center();
        form.Button1Click();
    });
    form.ShowModal();
    EXPECT_LE((centre - QGuiApplication::primaryScreen()->geometry().center()).manhattanLength(), 2);
}

TEST_F(TForm11Test, TheSplashShowsThePaintedWindowFor1728SecondsWithoutProcessingMessages)
{
    TForm11 form;
    int paints = 0;
    TPaintCounter counter(paints);
    form.installEventFilter(&counter);
    clock.Watch = &form;
    clock.PaintCount = &paints;

    const double start = clock.steady;
    form.Splash();
    EXPECT_NEAR(clock.steady - start, 1.728, 1e-9);
    EXPECT_GE(clock.Sleeps, 1);
    EXPECT_TRUE(clock.VisibleWhileWaiting);
    EXPECT_GE(clock.PaintsBeforeFirstSleep, 1); // painted before the wait began
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(services.App.Pumps, 0); // no message processing during the splash
}

// The start-up's windows left for the splash are made once it is painted, inside
// its 1.728 s: the time they take is not added to it.
TEST_F(TForm11Test, TheWorkLeftForTheSplashRunsOnceItIsPaintedAndWithinItsTime)
{
    TForm11 form;
    int paints = 0;
    TPaintCounter counter(paints);
    form.installEventFilter(&counter);
    std::vector<std::string> seen;
    Platform::AfterSplashShown([&] {
        seen.push_back(form.isVisible() && paints >= 1 ? "first while painted" : "first too early");
        clock.steady += 0.5; // the work takes half a second
    });
    Platform::AfterSplashShown([&] { seen.push_back(clock.Sleeps == 0 ? "second before the wait" : "second late"); });

    const double start = clock.steady;
    form.Splash();
    EXPECT_EQ(seen, (std::vector<std::string> {"first while painted", "second before the wait"}));
    EXPECT_NEAR(clock.steady - start, 1.728, 1e-9);
    Platform::RunWorkAfterSplashShown(); // each piece ran once
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(TForm11Test, ASplashAt235959EndsAfter1728SecondsOfSteadyTime)
{
    TForm11 form;
    clock.Watch = &form;
    const double day = 35533;              // 13 April 1997
    clock.SetNow(day + 86399.0 / 86400.0); // 23:59:59
    const double start = clock.steady;
    form.Splash();
    EXPECT_NEAR(clock.steady - start, 1.728, 1e-9);
    // The wait spanned midnight: the date moved on, the wait ended all the same.
    EXPECT_EQ(std::floor(clock.Now()), day + 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(clock.VisibleWhileWaiting);
}

TEST_F(TForm11Test, ASplashWhoseSleepsWakeEarlyStillWaitsTheWholeTime)
{
    TForm11 form;
    clock.Watch = &form;
    clock.Step = 0.1;
    clock.SetNow(35533 + 86399.5 / 86400.0);
    const double start = clock.steady;
    form.Splash();
    EXPECT_GE(clock.steady - start, 1.728 - 1e-9);
    EXPECT_LT(clock.steady - start, 1.728 + 1e-6);
    EXPECT_EQ(clock.Sleeps, 18); // 17 sleeps of 0.1 s and one of 0.028 s
    EXPECT_TRUE(clock.VisibleWhileWaiting);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(TForm11Test, CreationAtStartUpShowsTheSplashAndLeavesTheWindowHidden)
{
    const double start = clock.steady;
    TForm11* form = Platform::CreateForm<TForm11>();
    EXPECT_NEAR(clock.steady - start, 1.728, 1e-9);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(services.App.Pumps, 0);
    form->Destroy();
    delete form;
}

TEST_F(TForm11Test, NeverScaledButCreatedLargerOnAScreenOfAnotherDensity)
{
    services.Screen.ppi = 120;
    TForm11* form = Platform::CreateForm<TForm11>();
    // 433 × 1.25 = 541.25 -> 541, 167 × 1.25 = 208.75 -> 209.
    EXPECT_EQ(form->size(), QSize(541, 209));
    // Fixed at that size: the window manager can neither resize nor maximise it.
    EXPECT_EQ(form->minimumSize(), form->size());
    EXPECT_EQ(form->maximumSize(), form->size());
    EXPECT_EQ(form->ui.Image1->size(), QSize(250, 125));
    SaveScreenshot(form, "TForm11-120ppi.png");
    form->Destroy();
    delete form;
}

TEST_F(TForm11Test, ASplashWhoseClockFailsEndsHiddenWithTheErrorReport)
{
    Platform::Services().Clock = nullptr;
    services.Boxes.Answer(Platform::mrOk);
    int runs = 0;
    Platform::AfterSplashShown([&runs] { ++runs; });
    TForm11* form = Platform::CreateForm<TForm11>();
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_TRUE(services.Boxes.Shown[0].IsErrorReport);
    EXPECT_FALSE(form->isVisible());
    // The work left for the splash is still there for the start-up to run after it.
    EXPECT_EQ(runs, 0);
    Platform::RunWorkAfterSplashShown();
    EXPECT_EQ(runs, 1);
    form->Destroy();
    delete form;
}
