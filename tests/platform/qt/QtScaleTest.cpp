// The platform's proportional rescale of a window (ChangeScale), its
// multiply-divide, and the list of a window's design controls.
#include "platform/qt/QtForms.h"
#include "platform/qt/QtScale.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace Platform;

namespace {

template <typename T>
T* Add(const char* name, QWidget* parent, QRect geometry)
{
    auto* w = new T(parent);
    w->setObjectName(name);
    w->setGeometry(geometry);
    return w;
}

std::vector<QString> Names(const std::vector<QWidget*>& widgets)
{
    std::vector<QString> names;
    for (QWidget* w : widgets) names.push_back(w->objectName());
    return names;
}

} // namespace

TEST(QtScaleTest, MulDivRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(MulDiv(147, 1100, 1000), 162); // 161.7
    EXPECT_EQ(MulDiv(15, 1100, 1000), 17);   // 16.5
    EXPECT_EQ(MulDiv(18, 1250, 1000), 23);   // 22.5
    EXPECT_EQ(MulDiv(-18, 1250, 1000), -23);
    EXPECT_EQ(MulDiv(18, -1250, 1000), -23);
    EXPECT_EQ(MulDiv(134, 120, 96), 168);    // 167.5
    EXPECT_EQ(MulDiv(23, 72, 96), 17);       // 17.25
    EXPECT_EQ(MulDiv(7, 1, 2), 4);
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(QtScaleTest, DesignControlsAreTheNamedControlsOfTheWindowInsideContainersToo)
{
    QDialog window;
    auto* group = Add<QGroupBox>("GroupBox1", &window, {10, 10, 200, 100});
    Add<QPushButton>("Button1", group, {8, 20, 80, 25});
    Add<QPushButton>("Button2", &window, {10, 120, 80, 25});
    Add<QSpinBox>("SpinEdit1", &window, {100, 120, 60, 21}); // its inner line edit is no control
    new QLabel(&window); // unnamed: a part the code made, not a control of the design
    auto* owned = new QDialog(&window); // another window: its own design
    owned->setObjectName("TOwned");
    Add<QPushButton>("OwnedButton", owned, {0, 0, 10, 10});
    const auto names = Names(DesignControls(&window));
    EXPECT_EQ(names, (std::vector<QString>{"GroupBox1", "Button1", "Button2", "SpinEdit1"}));
}

TEST(QtScaleTest, AMainWindowsMenuBarAndCentralAreaAreNotControls)
{
    QMainWindow main;
    auto* central = new QWidget(&main);
    central->setObjectName("centralwidget");
    main.setCentralWidget(central);
    main.menuBar()->setObjectName("menubar");
    Add<QPushButton>("Button1", central, {16, 14, 134, 45});
    EXPECT_EQ(Names(DesignControls(&main)), (std::vector<QString>{"Button1"}));
}

// Edges, not sizes, are multiplied: a control at left 3, 3 wide, at 3 / 2 has its
// left edge at 4.5 -> 5 and its right edge at 9, so it is 4 wide (not 4.5 -> 5).
TEST(QtScaleTest, ChangeScaleMultipliesTheEdgesOfEveryControl)
{
    QDialog window;
    window.resize(100, 60);
    auto* group = Add<QGroupBox>("GroupBox1", &window, {2, 2, 60, 40});
    auto* inside = Add<QPushButton>("Button1", group, {3, 3, 3, 3});
    auto* button = Add<QPushButton>("Button2", &window, {1, 45, 7, 9});
    ChangeScale(&window, 3, 2);
    EXPECT_EQ(inside->geometry(), QRect(5, 5, 4, 4));
    EXPECT_EQ(group->geometry(), QRect(3, 3, 90, 60));
    // left 1.5 -> 2, top 67.5 -> 68, right 12, bottom 81.
    EXPECT_EQ(button->geometry(), QRect(2, 68, 10, 13));
    EXPECT_EQ(window.size(), QSize(150, 90));
}

TEST(QtScaleTest, ChangeScaleScalesOwnFontsOnceAndTheWindowsFont)
{
    QDialog window;
    QFont font("Arial");
    font.setPointSize(8);
    window.setFont(font);
    auto* own = Add<QLabel>("Label1", &window, {0, 0, 50, 20});
    QFont ownFont = own->font();
    ownFont.setPointSize(12);
    ownFont.setBold(true);
    own->setFont(ownFont);
    auto* pixels = Add<QLabel>("Label2", &window, {0, 20, 50, 20});
    QFont pixelFont = pixels->font();
    pixelFont.setPixelSize(23);
    pixels->setFont(pixelFont);
    auto* inherits = Add<QLabel>("Label3", &window, {0, 40, 50, 20});
    ChangeScale(&window, 1250, 1000);
    EXPECT_EQ(window.font().pointSize(), 10);
    EXPECT_EQ(own->font().pointSize(), 15);
    EXPECT_TRUE(own->font().bold());
    EXPECT_EQ(pixels->font().pixelSize(), 29); // 28.75
    // A control without a font of its own follows the window's.
    EXPECT_FALSE(inherits->testAttribute(Qt::WA_SetFont));
    EXPECT_EQ(inherits->font().pointSize(), 10);
}

TEST(QtScaleTest, ChangeScaleKeepsTheWindowsPosition)
{
    QDialog window;
    window.setGeometry(120, 80, 200, 100);
    ChangeScale(&window, 1100, 1000);
    EXPECT_EQ(window.pos(), QPoint(120, 80));
    EXPECT_EQ(window.size(), QSize(220, 110));
}

TEST(QtScaleTest, ChangeScaleByOneChangesNothing)
{
    QDialog window;
    window.resize(201, 99);
    QFont font("Arial");
    font.setPointSize(8);
    window.setFont(font);
    auto* button = Add<QPushButton>("Button1", &window, {3, 3, 3, 3});
    ChangeScale(&window, 1000, 1000);
    EXPECT_EQ(button->geometry(), QRect(3, 3, 3, 3));
    EXPECT_FALSE(button->testAttribute(Qt::WA_SetFont));
    EXPECT_EQ(window.size(), QSize(201, 99));
    EXPECT_EQ(window.font().pointSize(), 8);
}

TEST(QtScaleTest, AMainWindowsClientAreaIsBelowItsMenuBar)
{
    QMainWindow main;
    auto* central = new QWidget(&main);
    central->setObjectName("centralwidget");
    main.setCentralWidget(central);
    main.menuBar()->addMenu("&File");
    const int menuHeight = main.menuBar()->sizeHint().height();
    ASSERT_GT(menuHeight, 0);
    SetClientSize(&main, QSize(300, 200));
    EXPECT_EQ(main.height(), 200 + menuHeight);
    EXPECT_EQ(ClientSize(&main), QSize(300, 200));
    // The window is hidden: its central area is laid out only when shown, so the
    // client size must not come from there.
    main.resize(330, 220 + menuHeight);
    EXPECT_EQ(ClientSize(&main), QSize(330, 220));
    ChangeScale(&main, 1100, 1000);
    EXPECT_EQ(ClientSize(&main), QSize(363, 242));
    // The menu bar follows the window's font (now 10 % larger) and the window
    // grows with it; the client area below it is what was scaled.
    EXPECT_EQ(main.height(), 242 + main.menuBar()->sizeHint().height());
}

// A font of its own that sets only some attributes takes its size from its
// container; scaled with the container, it still grows only once.
TEST(QtScaleTest, AFontThatOnlySetsBoldInsideAContainerWithItsOwnFontGrowsOnce)
{
    QDialog window;
    QFont font("Arial");
    font.setPointSize(8);
    window.setFont(font);
    auto* group = Add<QGroupBox>("GroupBox1", &window, {0, 0, 100, 80});
    QFont groupFont = group->font();
    groupFont.setPointSize(10);
    group->setFont(groupFont);
    auto* label = Add<QLabel>("Label1", group, {4, 20, 80, 20});
    QFont bold;
    bold.setBold(true);
    label->setFont(bold);
    ASSERT_TRUE(label->testAttribute(Qt::WA_SetFont));
    ASSERT_EQ(label->font().pointSize(), 10);
    ChangeScale(&window, 1250, 1000);
    EXPECT_EQ(group->font().pointSize(), 13); // 12.5
    EXPECT_EQ(label->font().pointSize(), 13);
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(window.font().pointSize(), 10);
}
