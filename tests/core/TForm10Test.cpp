// The progress window "One Moment Please" and its gauge.
#include "core/TForm10.h"
#include "support/Doubles.h"
#include "support/QtWindowChecks.h"

#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace Pellory;
using namespace PelloryTest;

namespace {

bool Near(QColor a, QColor b, int tolerance = 0)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

int CountPixels(const QImage& image, QRect area, const std::function<bool(QColor)>& test)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixelColor(x, y))) ++count;
    return count;
}

} // namespace

TEST(TForm10Test, LayoutOfTheProgressWindow)
{
    TTestServices services;
    TForm10 form;
    form.Create();
    EXPECT_EQ(form.objectName(), "TForm10");
    EXPECT_EQ(form.windowTitle(), "One Moment Please");
    // The design's client area is 215 × 87; it is widened so that the caption shows
    // whole beside a title bar's icon and buttons (at 215 it showed "One Mo... Please").
    EXPECT_EQ(form.height(), 87);
    EXPECT_GE(form.width(), 215);
    EXPECT_GE(form.width(), Platform::TitleBarWidth(form.windowTitle()));
    // A fixed size, which the window manager is told by the size hints.
    EXPECT_EQ(form.minimumSize(), form.size());
    EXPECT_EQ(form.maximumSize(), form.size());
    EXPECT_FALSE(form.isVisible());

    QLabel* label = form.ui.Label1;
    EXPECT_EQ(label->objectName(), "Label1");
    EXPECT_EQ(label->text(), "Thinking......");
    EXPECT_EQ(label->font().family(), "Arial");
    EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 23);
    EXPECT_EQ(label->font().pointSize(), 17);
    EXPECT_TRUE(label->font().bold());
    EXPECT_TRUE(label->font().italic());
    EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), QColor(0, 128, 128));
    EXPECT_EQ(label->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(0, 128, 128));
    // The whole text fits its box.
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
    EXPECT_TRUE(form.rect().contains(label->geometry()));

    TGauge* gauge = form.ui.Gauge1;
    EXPECT_EQ(gauge, form.findChild<TGauge*>("Gauge1"));
    EXPECT_EQ(gauge->MinValue(), 0);
    EXPECT_EQ(gauge->MaxValue(), 100);
    EXPECT_EQ(gauge->Progress(), 0);
    EXPECT_EQ(gauge->Text(), "0%");
    EXPECT_EQ(gauge->ForeColor, QColor(0, 0, 255));
    EXPECT_EQ(gauge->BackColor, QColor(255, 255, 255));
    EXPECT_TRUE(form.rect().contains(gauge->geometry()));
    EXPECT_FALSE(gauge->geometry().intersects(label->geometry()));
    // The widened window keeps its design centred: the gauge 16 pixels from each side
    // in the design, the label 38 and 37.
    EXPECT_LE(std::abs(gauge->x() - (form.width() - gauge->geometry().right() - 1)), 1);
    EXPECT_LE(std::abs(label->x() - (form.width() - label->geometry().right() - 1)), 2);
    EXPECT_EQ(gauge->size(), QSize(183, 22));
}

TEST(TForm10Test, ProgressIsClampedTo0And100)
{
    TTestServices services;
    TForm10 form;
    form.SetProgress(150);
    EXPECT_EQ(form.ui.Gauge1->Progress(), 100);
    EXPECT_EQ(form.ui.Gauge1->Text(), "100%");
    form.SetProgress(-5);
    EXPECT_EQ(form.ui.Gauge1->Progress(), 0);
    EXPECT_EQ(form.ui.Gauge1->Text(), "0%");
    form.ui.Gauge1->SetProgress(37);
    EXPECT_EQ(form.ui.Gauge1->Text(), "37%");
}

TEST(TForm10Test, TheGaugeRepaintsOnlyWhenThePercentageShownChanges)
{
    TTestServices services;
    TForm10 form;
    form.Show();
    TGauge* gauge = form.ui.Gauge1;
    const int start = gauge->RepaintRequests;
    gauge->SetProgress(0); // unchanged
    EXPECT_EQ(gauge->RepaintRequests, start);
    gauge->SetProgress(-5); // counts as 0: unchanged
    EXPECT_EQ(gauge->RepaintRequests, start);
    gauge->SetProgress(40);
    EXPECT_EQ(gauge->RepaintRequests, start + 1);
    gauge->SetProgress(40);
    EXPECT_EQ(gauge->RepaintRequests, start + 1);
    gauge->SetProgress(150);
    EXPECT_EQ(gauge->RepaintRequests, start + 2);
    gauge->SetProgress(200); // still 100 %
    EXPECT_EQ(gauge->RepaintRequests, start + 2);

    // With a finer range a new value need not change the percentage shown.
    gauge->SetRange(0, 1000);
    EXPECT_EQ(gauge->Text(), "10%");
    const int fine = gauge->RepaintRequests;
    gauge->SetProgress(105); // 10.5 % shows as 10 %
    EXPECT_EQ(gauge->Progress(), 105);
    EXPECT_EQ(gauge->RepaintRequests, fine);
    gauge->SetProgress(110);
    EXPECT_EQ(gauge->Text(), "11%");
    EXPECT_EQ(gauge->RepaintRequests, fine + 1);
    form.Close();
}

TEST(TForm10Test, TheGaugeIsABlueBarOnWhiteInASingleBorderWithThePercentageInItsMiddle)
{
    TTestServices services;
    TForm10 form;
    form.Show();
    TGauge* gauge = form.ui.Gauge1;
    gauge->SetProgress(40);
    SaveScreenshot(&form, "TForm10-40.png");
    const QImage image = gauge->grab().toImage();
    const int w = image.width();
    const int h = image.height();
    ASSERT_EQ(QSize(w, h), gauge->size());
    const QColor black(0, 0, 0), blue(0, 0, 255), white(255, 255, 255);
    // The border, one pixel all round.
    for (QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(w / 2, 0),
                     QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, h - 1)})
        EXPECT_TRUE(Near(image.pixelColor(p), black)) << p.x() << "," << p.y();
    // The bar fills 40 % of the inside from the left; the rest is white.
    const int inner = w - 2;
    const int barEnd = 1 + inner * 40 / 100;
    EXPECT_TRUE(Near(image.pixelColor(1, 1), blue));
    EXPECT_TRUE(Near(image.pixelColor(barEnd - 1, 1), blue));
    EXPECT_TRUE(Near(image.pixelColor(barEnd, 1), white));
    EXPECT_TRUE(Near(image.pixelColor(w - 2, h - 2), white));
    EXPECT_TRUE(Near(image.pixelColor(3, h / 2), blue));
    // "40%" lies in the middle, on the white part, in dark letters.
    const QRect middle(w / 2 - 20, 2, 40, h - 4);
    EXPECT_GT(CountPixels(image, middle, [](QColor c) { return c.value() < 100; }), 15);
    // Outside the middle there is no text.
    EXPECT_EQ(CountPixels(image, QRect(w - 30, 2, 28, h - 4), [](QColor c) { return c != QColor(255, 255, 255); }), 0);

    // At 60 % the bar runs under the text: the part over the bar is white on blue.
    gauge->SetProgress(60);
    SaveScreenshot(&form, "TForm10-60.png");
    const QImage later = gauge->grab().toImage();
    const int barEnd60 = 1 + inner * 60 / 100;
    const QRect overBar(w / 2 - 20, 2, barEnd60 - (w / 2 - 20), h - 4);
    EXPECT_GT(CountPixels(later, overBar, [](QColor c) { return c.red() > 150 && c.blue() > 200; }), 5);
    EXPECT_EQ(gauge->Text(), "60%");
    form.Close();
}

TEST(TForm10Test, ShowBringToFrontAndCloseAsThePartOfTheExportUsesThem)
{
    TTestServices services;
    TForm10 form;
    form.Create();
    const auto stackBefore = Platform::ModalStack();
    form.Show();
    EXPECT_TRUE(form.isVisible());
    // Centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LE((form.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    form.BringToFront();
    EXPECT_TRUE(form.isVisible());
    // The progress window is not one of the program's windows that activate.
    EXPECT_EQ(Platform::ModalStack(), stackBefore);
    EXPECT_EQ(form.Activations, 0);
    form.SetProgress(50);
    form.Close();
    EXPECT_FALSE(form.isVisible());
    // Shown again it is centred again and keeps its size.
    const QSize created = form.size();
    form.move(0, 0);
    form.Show();
    EXPECT_LE((form.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_EQ(form.size(), created);
    form.Close();
}

TEST(TForm10Test, NeverScaledButCreatedLargerOnAScreenOfAnotherDensity)
{
    TTestServices services;
    services.Screen.width = 1280;
    {
        TForm10 form;
        form.Create();
        const QSize created = form.size();
        form.Show();
        EXPECT_EQ(form.size(), created);
        EXPECT_EQ(form.height(), 87);
        EXPECT_EQ(form.ui.Label1->font().pointSize(), 17);
        form.Close();
    }
    services.Screen.ppi = 120;
    TForm10 form;
    form.Create();
    // The platform's creation rule: 215 × 1.25 = 268.75 -> 269, 87 × 1.25 = 108.75 -> 109.
    EXPECT_EQ(form.size(), QSize(269, 109));
    EXPECT_EQ(form.ui.Label1->font().pointSize(), 21);
    form.Show();
    EXPECT_EQ(form.size(), QSize(269, 109));
    form.SetProgress(40);
    SaveScreenshot(&form, "TForm10-40-120ppi.png");
    form.Close();
}
