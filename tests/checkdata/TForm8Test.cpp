// The select-checks list as a window: its controls, the headings over the list
// line's columns, closing, and that it is never scaled.
#include "checkdata/TForm8.h"
#include "support/QtWindowChecks.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

const TControl Controls[] = {
    {"Label1", "QLabel", "Check Number"}, {"Label2", "QLabel", "Date"},
    {"Label3", "QLabel", "Pay TO"},       {"Label4", "QLabel", "Amount"},
    {"ListBox1", "QListWidget", nullptr}, {"Button1", "QPushButton", "PRINT"},
    {"Button2", "QPushButton", "Cancel"},
};

using TForm8Test = TDialogTest<TForm8>;

TEST_F(TForm8Test, HasEveryControlWithItsKindAndCaption)
{
    EXPECT_EQ(form->windowTitle(), "Select Checks to Print");
    EXPECT_EQ(form->size(), QSize(599, 313));
    EXPECT_EQ(form->HelpContext, 0);
    ExpectControls(*form, Controls);
    EXPECT_EQ(form->ui.ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(Overlaps(form.get()), std::vector<std::string>{});
}

TEST_F(TForm8Test, HeadingsAreBlueAndCheckNumberTakesTwoLines)
{
    for (QLabel* heading : {form->ui.Label1, form->ui.Label2, form->ui.Label3, form->ui.Label4})
        EXPECT_EQ(heading->palette().color(QPalette::WindowText), QColor(Qt::blue)) << heading->objectName().toStdString();
    const QFontMetrics metrics(form->ui.Label1->font());
    EXPECT_GT(metrics.horizontalAdvance("Check Number"), form->ui.Label1->width());
    EXPECT_GE(form->ui.Label1->height(), 2 * metrics.height());
    EXPECT_EQ(form->ui.Label1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// The date, payee and amount pieces end flush right in a fixed-pitch font; each
// heading should end where its piece ends, within a few pixels.
TEST_F(TForm8Test, HeadingsEndOverTheEndsOfTheirColumns)
{
    QFont courier = form->ui.ListBox1->font();
    courier.setFamily("Courier");
    const QFontMetrics metrics(courier);
    const std::string line =
        "1043      April 13, 1997           City Water Department     $1,234.56"; // the pieces of one check
    ASSERT_EQ(line.size(), 70u);
    const int textLeft = form->ui.ListBox1->x() + form->ui.ListBox1->frameWidth() + 2;
    const struct {
        QLabel* Heading;
        size_t PieceEnd;
    } columns[] = {{form->ui.Label2, 4 + 2 + 18}, {form->ui.Label3, 26 + 30}, {form->ui.Label4, 58 + 12}};
    for (const auto& c : columns) {
        const int pieceRight = textLeft + metrics.horizontalAdvance(QString::fromStdString(line.substr(0, c.PieceEnd)));
        EXPECT_NEAR(c.Heading->geometry().right() + 1, pieceRight, 4) << c.Heading->objectName().toStdString();
    }
    // The whole line fits the list's width.
    EXPECT_LE(textLeft + metrics.horizontalAdvance(QString::fromStdString(line)),
              form->ui.ListBox1->geometry().right() - form->ui.ListBox1->frameWidth());
}

TEST_F(TForm8Test, FocusStartsOnPrintThenCancelThenTheList)
{
    QWidget* focused = nullptr;
    ShowModal([&] { focused = form->focusWidget(); });
    EXPECT_EQ(focused, form->ui.Button1);
    ExpectTabOrder({form->ui.Button1, form->ui.Button2, form->ui.ListBox1, form->ui.Button1});
}

TEST_F(TForm8Test, CancelAndEscCloseTheDialog)
{
    EXPECT_EQ(ShowModal([&] { form->ui.Button2->click(); }), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
    bool wasOpen = false;
    ShowModal([&] {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(form->ui.ListBox1, &esc);
        wasOpen = form->isVisible();
    });
    EXPECT_FALSE(wasOpen) << "Esc left the dialog open";
}

TEST_F(TForm8Test, IsNeverScaled)
{
    services.Screen.width = 1280;
    const QSize design = form->size();
    const QRect list = form->ui.ListBox1->geometry();
    ShowModal();
    EXPECT_EQ(form->size(), design);
    EXPECT_EQ(form->ui.ListBox1->geometry(), list);
}

} // namespace
