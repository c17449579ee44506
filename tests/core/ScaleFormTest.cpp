// ScaleForm on real widgets: a dialog of a few controls (one inside a group
// box) and a main window, on the fake screen's width and density.
#include "core/ScaleForm.h"
#include "platform/qt/QtForms.h"
#include "platform/qt/QtScale.h"
#include "support/Doubles.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

using namespace Pellory;
using namespace PelloryTest;

namespace {

// A dialog laid out in design pixels, as the .ui files are. The window's font is
// Arial 8 pt; Label1 has a 6 pt font of its own, Label2 a font given in pixels.
class TTestForm : public Platform::TForm {
public:
    explicit TTestForm(TScaledWindow kind = TScaledWindow::Main) : kind(kind)
    {
        setObjectName("TTestForm");
        QFont font("Arial");
        font.setPointSize(8);
        setFont(font);
        resize(300, 200);
        Button1 = Add<QPushButton>("Button1", this, {0, 14, 134, 45});
        Button1->setText("Print Checks");
        Button2 = Add<QPushButton>("Button2", this, {10, 70, 134, 25});
        Button2->setText("OK");
        Label1 = Add<QLabel>("Label1", this, {150, 10, 100, 12});
        Label1->setText("Six points");
        QFont small = Label1->font();
        small.setPointSize(6);
        Label1->setFont(small);
        Label2 = Add<QLabel>("Label2", this, {150, 30, 140, 27});
        Label2->setText("Pixels");
        QFont pixels = Label2->font();
        pixels.setPixelSize(23);
        Label2->setFont(pixels);
        GroupBox1 = Add<QGroupBox>("GroupBox1", this, {150, 100, 140, 90});
        GroupBox1->setTitle("Group");
        RadioButton1 = Add<QRadioButton>("RadioButton1", GroupBox1, {8, 20, 120, 17});
        RadioButton1->setText("Inside");
        Edit1 = Add<QLineEdit>("Edit1", this, {10, 110, 121, 21});
    }

    // As the scaled windows do: their show event scales with their own factor.
    void FormShow() override
    {
        ++Shows;
        ScaleForm(Scaled, this, ScreenWidthFactor(kind, Platform::Services().Screen->Width()));
    }

    template <typename T>
    static T* Add(const char* name, QWidget* parent, QRect geometry)
    {
        auto* w = new T(parent);
        w->setObjectName(name);
        w->setGeometry(geometry);
        return w;
    }

    TScaledWindow kind;
    bool Scaled = false;
    int Shows = 0;
    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* Label1;
    QLabel* Label2;
    QGroupBox* GroupBox1;
    QRadioButton* RadioButton1;
    QLineEdit* Edit1;
};

// What scaling may change: every design control's geometry and font, the window's size and font.
struct TSnapshot {
    std::map<QString, QRect> Geometry;
    std::map<QString, int> FontPoints;
    std::map<QString, int> FontPixels;
    QSize Size;
    int WindowFontPoints = 0;
    bool operator==(const TSnapshot&) const = default;
};

TSnapshot Snap(QWidget* window)
{
    TSnapshot s;
    for (QWidget* w : Platform::DesignControls(window)) {
        s.Geometry[w->objectName()] = w->geometry();
        s.FontPoints[w->objectName()] = w->font().pointSize();
        s.FontPixels[w->objectName()] = w->font().pixelSize();
    }
    s.Size = window->size();
    s.WindowFontPoints = window->font().pointSize();
    return s;
}

void ShowModalOnce(Platform::TForm& form)
{
    QTimer::singleShot(0, &form, [&form] { form.done(Platform::mrOk); });
    form.ShowModal();
}

class ScaleFormTest : public ::testing::Test {
protected:
    void Screen(int width, int ppi)
    {
        services.Screen.width = width;
        services.Screen.ppi = ppi;
    }
    TTestServices services;
};

} // namespace

TEST_F(ScaleFormTest, RoundingHalvesToEven)
{
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(167.5), 168);
    EXPECT_EQ(RoundHalfEven(172.5), 172);
    EXPECT_EQ(RoundHalfEven(147.4), 147);
    EXPECT_EQ(RoundHalfEven(161.7), 162);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(-3.5), -4);
}

TEST_F(ScaleFormTest, FactorTableOfTheFiveWindows)
{
    using W = TScaledWindow;
    const struct {
        W window;
        float at800, at1024, at1280;
    } rows[] = {
        {W::Main, 1.1f, 1.2f, 1.3f},
        {W::CheckSize, 1.1f, 1.25f, 1.35f},
        {W::PrintCriteria, 1.0f, 1.1f, 1.3f},
        {W::CheckListCriteria, 1.0f, 1.1f, 1.3f},
        {W::Preferences, 1.1f, 1.2f, 1.35f},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ScreenWidthFactor(row.window, 800), row.at800);
        EXPECT_EQ(ScreenWidthFactor(row.window, 1024), row.at1024);
        EXPECT_EQ(ScreenWidthFactor(row.window, 1280), row.at1280);
        // Only the exact widths choose a factor.
        for (int width : {0, 640, 799, 801, 1023, 1152, 1279, 1281, 1600, 1920})
            EXPECT_EQ(ScreenWidthFactor(row.window, width), 1.0f) << width;
    }
}

TEST_F(ScaleFormTest, At1024ThePrintCriteriaDialogUses11TheMainWindow12AndTheCheckSizeSetup125)
{
    EXPECT_EQ(ScreenWidthFactor(TScaledWindow::PrintCriteria, 1024), 1.1f);
    EXPECT_EQ(ScreenWidthFactor(TScaledWindow::Main, 1024), 1.2f);
    EXPECT_EQ(ScreenWidthFactor(TScaledWindow::CheckSize, 1024), 1.25f);

    // On real windows, a button 134 pixels wide at left 0:
    // 1.1: 147.4 -> 147, then 161.7 -> 162; 1.2: 160.8 -> 161, then 193.2 -> 193;
    // 1.25: 167.5 -> 168 (half to even), then 210.
    Screen(1024, 96);
    const std::pair<TScaledWindow, int> expected[] = {
        {TScaledWindow::PrintCriteria, 162}, {TScaledWindow::Main, 193}, {TScaledWindow::CheckSize, 210}};
    for (const auto& [kind, width] : expected) {
        TTestForm form(kind);
        form.Create();
        ShowModalOnce(form);
        EXPECT_TRUE(form.Scaled);
        EXPECT_EQ(form.Button1->width(), width);
    }
}

TEST_F(ScaleFormTest, DpiFactorIsOneOnlyAt96PixelsPerInch)
{
    Screen(640, 96);
    EXPECT_EQ(DpiFactor(), 1.0f);
    for (int ppi : {72, 120, 144, 192}) {
        Screen(640, ppi);
        EXPECT_EQ(DpiFactor(), 0.9f) << ppi;
    }
}

// The worked example: factor 1.1 on an 800-pixel screen at 96 ppi.
// Step 4 makes the 134-pixel button 134 × 1.1 = 147.4 -> 147 pixels wide. Step 6
// multiplies its edges by 1100 / 1000: at left 0 the right edge 147 becomes
// 161.7 -> 162, so the button is 162 wide. (At left 10 step 4 puts the left edge
// at 11 and step 6 gives left 12.1 -> 12, right 158 × 1.1 = 173.8 -> 174: again 162.)
TEST_F(ScaleFormTest, WorkedExampleButton134Becomes147AfterStep4And162AfterStep6)
{
    Screen(800, 96);
    TTestForm form;
    form.Create();
    const double s = static_cast<double>(DpiFactor()) * ScreenWidthFactor(TScaledWindow::Main, 800);
    EXPECT_DOUBLE_EQ(s, static_cast<double>(1.1f));
    ScaleControls(&form, s);
    EXPECT_EQ(form.Button1->width(), 147);
    EXPECT_EQ(form.Button2->width(), 147);
    EXPECT_EQ(form.Button2->x(), 11);
    EXPECT_EQ(ChangeScaleMultiplier(s), 1100);
    Platform::ChangeScale(&form, ChangeScaleMultiplier(s), ScaleDivisor);
    EXPECT_EQ(form.Button1->width(), 162);
    EXPECT_EQ(form.Button1->x(), 0);
    EXPECT_EQ(form.Button2->width(), 162);
    EXPECT_EQ(form.Button2->x(), 12);
}

TEST_F(ScaleFormTest, At800Every4StepsAndTheWindowFollowTheFormulas)
{
    Screen(800, 96);
    TTestForm form;
    form.Create();
    ShowModalOnce(form);
    ASSERT_TRUE(form.Scaled);
    // Button1 (0, 14, 134, 45): step 4 height 49.5 -> 50 (s is a little above 1.1),
    // width 147, top 15.4 -> 15, left 0; step 6 top 16.5 -> 17 and bottom
    // 65 × 1.1 = 71.5 -> 72 (halves away from zero), right 162.
    EXPECT_EQ(form.Button1->geometry(), QRect(0, 17, 162, 55));
    // Button2 (10, 70, 134, 25): step 4 (11, 77, 147, 28); step 6 (12, 85) to (174, 116).
    EXPECT_EQ(form.Button2->geometry(), QRect(12, 85, 162, 31));
    // The group box and the radio button inside it, its top and left relative to the box:
    // GroupBox1 (150, 100, 140, 90) -> (165, 110, 154, 99) -> (182, 121) to (351, 230);
    // RadioButton1 (8, 20, 120, 17) -> (9, 22, 132, 19) -> (10, 24) to (155, 45).
    EXPECT_EQ(form.GroupBox1->geometry(), QRect(182, 121, 169, 109));
    EXPECT_EQ(form.RadioButton1->geometry(), QRect(10, 24, 145, 21));
    EXPECT_EQ(form.RadioButton1->parentWidget(), form.GroupBox1);
    // Fonts: 8 pt -> 8.8 -> 9 -> 9.9 -> 10; Label1's 6 pt -> 6.6 -> 7 -> 7.7 -> 8.
    EXPECT_EQ(form.Button1->font().pointSize(), 10);
    EXPECT_EQ(form.GroupBox1->font().pointSize(), 10);
    // RadioButton1 has no font of its own and takes its group box's 8 pt. Its size
    // is read before the box's font changes, so it scales like its neighbours:
    // 8 -> 9 -> 10, not from the box's already scaled 9 pt to 11.
    EXPECT_EQ(form.RadioButton1->font().pointSize(), 10);
    EXPECT_EQ(form.Label1->font().pointSize(), 8);
    // Label2's 23-pixel font is 17 pt at 96 ppi -> 18.7 -> 19 pt = 25 px -> 27.5 -> 28 px.
    EXPECT_EQ(form.Label2->font().pixelSize(), 28);
    EXPECT_EQ(QFontInfo(form.Label2->font()).pixelSize(), 28);
    // Window: step 5 200 -> 220, 300 -> 330; step 6 the client area -> 363 × 242;
    // its font 8 -> 9 (only step 6 touches the window's own font).
    EXPECT_EQ(form.size(), QSize(363, 242));
    EXPECT_EQ(form.font().pointSize(), 9);
    // Controls end up about s² = 1.21 times their size.
    EXPECT_NEAR(form.Button1->width() / 134.0, 1.21, 0.01);
}

TEST_F(ScaleFormTest, At640And96NothingChangesButTheFlagIsSet)
{
    Screen(640, 96);
    TTestForm form;
    form.Create();
    const TSnapshot before = Snap(&form);
    ShowModalOnce(form);
    EXPECT_EQ(form.Shows, 1);
    EXPECT_TRUE(form.Scaled);
    EXPECT_TRUE(Snap(&form) == before);
    EXPECT_EQ(form.Label1->font().pointSize(), 6); // not even the 7-point minimum

    // Narrower screens likewise.
    Screen(320, 96);
    TTestForm narrow;
    narrow.Create();
    const TSnapshot narrowBefore = Snap(&narrow);
    bool flag = false;
    ScaleForm(flag, &narrow, 1.0f);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(Snap(&narrow) == narrowBefore);
}

TEST_F(ScaleFormTest, At1152And96SizesStayButFontsBelow7PointsBecome7)
{
    Screen(1152, 96);
    TTestForm form;
    form.Create();
    const TSnapshot before = Snap(&form);
    EXPECT_EQ(ScreenWidthFactor(TScaledWindow::Main, 1152), 1.0f);
    ShowModalOnce(form);
    EXPECT_TRUE(form.Scaled);
    const TSnapshot after = Snap(&form);
    EXPECT_EQ(after.Geometry, before.Geometry);
    EXPECT_EQ(after.Size, before.Size);
    EXPECT_EQ(after.WindowFontPoints, 8);
    EXPECT_EQ(form.Label1->font().pointSize(), 7);
    EXPECT_EQ(form.Button1->font().pointSize(), 8);
    EXPECT_EQ(form.RadioButton1->font().pointSize(), 8);
    // 23 px = 17 pt at 96 ppi, and 17 pt is 23 px again.
    EXPECT_EQ(form.Label2->font().pixelSize(), 23);
}

// At 120 ppi the platform creates the window 1.25 times its design size; s is
// then 0.9 (as a single-precision value, 0.89999998) and ScaleForm shrinks the
// window to about 0.81 of that, near its design size again.
TEST_F(ScaleFormTest, At640And120TheWindowShrinksToAbout081OfItsCreatedSize)
{
    Screen(640, 120);
    TTestForm design;
    const TSnapshot designed = Snap(&design);
    TTestForm form;
    form.Create();
    const TSnapshot created = Snap(&form);
    // The platform's creation rule: edges × 120 / 96.
    EXPECT_EQ(created.Geometry.at("Button1"), QRect(0, 18, 168, 56));
    EXPECT_EQ(created.Size, QSize(375, 250));
    EXPECT_EQ(created.WindowFontPoints, 10);

    ShowModalOnce(form);
    ASSERT_TRUE(form.Scaled);
    const TSnapshot after = Snap(&form);
    for (const auto& [name, rect] : created.Geometry) {
        const QRect now = after.Geometry.at(name);
        EXPECT_NEAR(now.width() / double(rect.width()), 0.81, 0.03) << qPrintable(name);
        EXPECT_NEAR(now.height() / double(rect.height()), 0.81, 0.05) << qPrintable(name);
        const QRect d = designed.Geometry.at(name);
        EXPECT_NEAR(now.width(), d.width(), 3) << qPrintable(name);
        EXPECT_NEAR(now.height(), d.height(), 2) << qPrintable(name);
    }
    // Button1: created (0, 18, 168, 56); step 4 (0, 16, 151, 50); step 6 with
    // M = 900: (0, 14.4 -> 14) to (135.9 -> 136, 59.4 -> 59). Its design was (0, 14, 134, 45).
    EXPECT_EQ(form.Button1->geometry(), QRect(0, 14, 136, 45));
    // The window: step 5 250 × 0.89999998 = 224.99999 -> 225 and 375 × 0.89999998 =
    // 337.49999 -> 337 (the single-precision factor, not an exact 337.5); step 6
    // 303.3 -> 303 and 202.5 -> 203.
    EXPECT_EQ(form.size(), QSize(303, 203));
    EXPECT_NEAR(form.width() / 375.0, 0.81, 0.01);
    EXPECT_NEAR(form.height() / 250.0, 0.81, 0.01);
    // Fonts: the window's 8 pt was created as 10; Button1's step 4 gives 9, step 6 8.1 -> 8.
    EXPECT_EQ(form.Button1->font().pointSize(), 8);
}

// Products come from the single-precision factors: at 120 ppi a height of 15
// (design 12 × 1.25) becomes 15 × 0.89999998 = 13.4999996 -> 13, where an exact
// 0.9 would give 13.5 -> 14.
TEST_F(ScaleFormTest, ProductsAreTakenFromTheSinglePrecisionFactors)
{
    Screen(640, 120);
    TTestForm form;
    form.Create();
    ASSERT_EQ(form.Label1->height(), 15);
    ScaleControls(&form, static_cast<double>(DpiFactor()) * 1.0f);
    EXPECT_EQ(form.Label1->height(), 13);
    EXPECT_EQ(ChangeScaleMultiplier(static_cast<double>(0.9f)), 900);
    EXPECT_EQ(ChangeScaleMultiplier(static_cast<double>(0.9f) * 1.35f), 1215);
    EXPECT_EQ(ChangeScaleMultiplier(static_cast<double>(0.9f) * 1.1f), 990);
}

// Steps 4 and 5 round halves to even, step 6 halves away from zero: factor 1.25
// (check size setup at 1024) gives exact halves.
TEST_F(ScaleFormTest, Step4RoundsHalvesToEvenStep6AwayFromZero)
{
    Screen(1024, 96);
    TTestForm form(TScaledWindow::CheckSize);
    form.Create();
    ScaleControls(&form, 1.25);
    // Button2 (10, 70, 134, 25): left 12.5 -> 12, top 87.5 -> 88, width 167.5 -> 168, height 31.25 -> 31.
    EXPECT_EQ(form.Button2->geometry(), QRect(12, 88, 168, 31));
    // Button1 (0, 14, 134, 45): top 17.5 -> 18, height 56.25 -> 56.
    EXPECT_EQ(form.Button1->geometry(), QRect(0, 18, 168, 56));
    Platform::ChangeScale(&form, 1250, 1000);
    // Button1's top 18 × 1.25 = 22.5 -> 23, bottom 74 × 1.25 = 92.5 -> 93.
    EXPECT_EQ(form.Button1->geometry(), QRect(0, 23, 210, 70));
}

TEST_F(ScaleFormTest, AWindowShownASecondTimeKeepsItsScaledSize)
{
    Screen(800, 96);
    TTestForm form;
    form.Create();
    ShowModalOnce(form);
    const TSnapshot first = Snap(&form);
    ShowModalOnce(form);
    EXPECT_EQ(form.Shows, 2);
    EXPECT_TRUE(Snap(&form) == first);
    EXPECT_EQ(form.Button1->width(), 162);

    // The flag alone stops it, whatever the caller does.
    bool flag = true;
    ScaleForm(flag, &form, 1.3f);
    EXPECT_TRUE(Snap(&form) == first);
}

TEST_F(ScaleFormTest, TheFlagIsSetEvenWithoutAWindowAndTestedFirst)
{
    Screen(1280, 120);
    bool flag = false;
    ScaleForm(flag, nullptr, 1.3f);
    EXPECT_TRUE(flag);
}

TEST_F(ScaleFormTest, ScalesAMainWindowsControlsNotItsMenuBar)
{
    Screen(800, 96);
    Platform::TMainForm main;
    QFont font("Arial");
    font.setPointSize(8);
    main.setFont(font);
    auto* central = new QWidget(&main);
    central->setObjectName("centralwidget");
    main.setCentralWidget(central);
    main.menuBar()->setObjectName("menubar");
    main.menuBar()->addMenu("&File")->addAction("E&xit");
    auto* button = TTestForm::Add<QPushButton>("Button1", central, {16, 14, 134, 45});
    Platform::SetClientSize(&main, QSize(300, 200));
    const int menuHeight = main.menuBar()->sizeHint().height();
    bool flag = false;
    ScaleForm(flag, &main, ScreenWidthFactor(TScaledWindow::Main, 800));
    // Step 4 (18, 15, 147, 50); step 6 left 19.8 -> 20, right 165 × 1.1 = 181.5 -> 182.
    EXPECT_EQ(button->geometry(), QRect(20, 17, 162, 55));
    // Step 5 scales the outer height (menu bar included); step 6 the client area below the menu bar.
    const int outer = RoundHalfEven((200 + menuHeight) * static_cast<double>(1.1f));
    EXPECT_EQ(Platform::ClientSize(&main), QSize(363, Platform::MulDiv(outer - menuHeight, 1100, 1000)));
    // The menu bar is no design control: step 4 gave it no font of its own.
    EXPECT_FALSE(main.menuBar()->testAttribute(Qt::WA_SetFont));
    EXPECT_FALSE(central->testAttribute(Qt::WA_SetFont));
}
