// The check size setup dialog as a window: its controls, the check-type line,
// help, closing and scaling.
#include "printing/TForm2.h"
#include "core/WindowPorts.h"
#include "core/Settings.h"
#include "core/TForm1.h"
#include "support/QtWindowChecks.h"

#include <QComboBox>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

const TControl Controls[] = {
    {"ComboBox1", "QComboBox", nullptr},
    {"Label14", "QLabel", "Select Check Size"},
    {"RadioGroup1", "QGroupBox", "Dimensions"},
    {"RadioGroup1_0", "QRadioButton", "Inches"},
    {"RadioGroup1_1", "QRadioButton", "Millimeters"},
    {"Edit13", "QLineEdit", nullptr}, {"Label15", "QLabel", "Check Width"},
    {"Edit14", "QLineEdit", nullptr}, {"Label16", "QLabel", "Check Height"},
    {"Edit1", "QLineEdit", nullptr}, {"Label2", "QLabel", "Amount Text Vertical"},
    {"Edit2", "QLineEdit", nullptr}, {"Label3", "QLabel", "Pay to Text Vertical"},
    {"Edit3", "QLineEdit", nullptr}, {"Label4", "QLabel", "Date Vertical"},
    {"Edit4", "QLineEdit", nullptr}, {"Label5", "QLabel", "Month-Year Gap"},
    {"Edit5", "QLineEdit", nullptr}, {"Label6", "QLabel", "Amount Numeric Vertical"},
    {"Edit6", "QLineEdit", nullptr}, {"Label7", "QLabel", "Signature Vertical"},
    {"Edit7", "QLineEdit", nullptr}, {"Label8", "QLabel", "Month Horz."},
    {"Edit8", "QLineEdit", nullptr}, {"Label9", "QLabel", "Pay to Text Horz."},
    {"Edit9", "QLineEdit", nullptr}, {"Label10", "QLabel", "Amt. Text Horz."},
    {"Edit10", "QLineEdit", nullptr}, {"Label11", "QLabel", "Amt. Num. Horz."},
    {"Edit11", "QLineEdit", nullptr}, {"Label12", "QLabel", "Memo Horz."},
    {"Edit12", "QLineEdit", nullptr}, {"Label13", "QLabel", "Signature Horz."},
    {"Edit15", "QLineEdit", nullptr}, {"Label18", "QLabel", "Logo Vertical"},
    {"Edit16", "QLineEdit", nullptr}, {"Label19", "QLabel", "Logo Horz."},
    {"Edit17", "QLineEdit", nullptr}, {"Label20", "QLabel", "Horizontal Adjust"},
    {"Edit18", "QLineEdit", nullptr}, {"Label21", "QLabel", "Vertical Adjust"},
    {"CheckBox1", "QCheckBox", ""},
    {"Label17", "QLabel", "Copy current check values to 'Custom' when Custom Check is selected."},
    {"CheckBox2", "QCheckBox", "Print four digit year"},
    {"Label22", "QLabel", "\"1997\" vs \"97\""},
    {"OK", "QPushButton", "OK"},
    {"CANCEL", "QPushButton", "CANCEL"},
    {"Button2", "QPushButton", "Help"},
    {"Button1", "QPushButton", "Print Test"},
    {"Label1", "QLabel", "For CUSTOM CHECKS ONLY, Please enter or adjust parameters below"},
    {"Image1", "QLabel", nullptr},
};

class TForm2Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings = TSettings{};
        WindowPorts().Main = mainWindow.get();
        form.reset(Platform::CreateForm<TForm2>());
    }
    void TearDown() override
    {
        form.reset();
        WindowPorts().Main = nullptr;
        Settings = TSettings{};
    }

    int ShowModal(const std::function<void()>& whileShown) { return ShowModalWhile(*form, whileShown); }

    TTestServices services;
    // The main window as start-up creates it, before the dialog.
    std::unique_ptr<TForm1> mainWindow{new TForm1};
    std::unique_ptr<TForm2> form;
};

TEST_F(TForm2Test, HasEveryControlWithItsKindAndCaptionTheCaptionsFitAndNothingOverlaps)
{
    EXPECT_EQ(form->windowTitle(), "Check Size Setup");
    EXPECT_EQ(form->size(), QSize(599, 425));
    EXPECT_EQ(form->font().family(), "Arial");
    EXPECT_EQ(form->font().pointSize(), 8);
    EXPECT_EQ(form->HelpContext, 502);
    ExpectControls(*form, Controls);
    // The value edits and their labels lie on the picture by design.
    EXPECT_EQ(Overlaps(form.get(), {"Image1"}), std::vector<std::string>{});
    const QStringList items = {"Normal Wallet Checks", "Business Checks 8.25\" x 3.06\"", "Custom"};
    ASSERT_EQ(form->ui.ComboBox1->count(), items.size());
    for (int i = 0; i < items.size(); ++i) EXPECT_EQ(form->ui.ComboBox1->itemText(i), items[i]);
    EXPECT_FALSE(form->ui.Image1->pixmap().isNull()) << "the sample-check picture is missing";
}

TEST_F(TForm2Test, EveryValueEditLiesOnThePictureExceptSizeAndAdjustments)
{
    const QRect picture = form->ui.Image1->geometry();
    for (int n = 1; n <= 18; ++n) {
        SCOPED_TRACE(n);
        auto* edit = form->findChild<QWidget*>(QString("Edit%1").arg(n));
        ASSERT_NE(edit, nullptr);
        const bool aboveThePicture = n == 13 || n == 14 || n == 17 || n == 18;
        EXPECT_EQ(picture.contains(edit->geometry()), !aboveThePicture);
    }
    EXPECT_LT(form->ui.Label1->geometry().bottom(), picture.top());
}

TEST_F(TForm2Test, TabOrderFollowsTheDesign)
{
    const char* order[] = {"OK", "CANCEL", "Button2", "Button1", "RadioGroup1_0", "CheckBox1", "Edit17", "Edit18",
                           "Edit13", "Edit14", "Edit12", "Edit11", "Edit10", "Edit9", "Edit8", "Edit7", "Edit16",
                           "Edit15", "Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "ComboBox1", "CheckBox2"};
    QWidget* w = form->ui.OK;
    for (const char* name : order) {
        SCOPED_TRACE(name);
        // The second radio button of the group sits between, as one stop of the group.
        while (w->objectName() == "RadioGroup1_1") w = w->nextInFocusChain();
        EXPECT_EQ(w->objectName(), name);
        do w = w->nextInFocusChain(); while (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty());
    }
}

TEST_F(TForm2Test, CreationNamesTheBuiltInTypesAndWritesTheCheckTypeLine)
{
    // A copy of Wallet into Custom carries the name along; after a start it is empty again.
    Settings.CheckTypes[2].Name = "Wallet";
    for (int index : {0, 1, 2}) {
        SCOPED_TRACE(index);
        Settings.CheckTypeIndex = index;
        std::unique_ptr<TForm2> created{Platform::CreateForm<TForm2>()};
        EXPECT_EQ(Settings.CheckTypes[0].Name, "Wallet");
        EXPECT_EQ(Settings.CheckTypes[1].Name, "Business Voucher");
        EXPECT_EQ(Settings.CheckTypes[2].Name, "");
        EXPECT_EQ(created->ui.ComboBox1->currentIndex(), index);
        EXPECT_EQ(mainWindow->ui.Label5->text(), "Check Type Selected: " + created->ui.ComboBox1->itemText(index));
    }
}

TEST_F(TForm2Test, EveryCloseWritesTheCheckTypeLineFromCheckTypeIndex)
{
    struct TCase {
        const char* Name;
        std::function<void(TForm2&)> Close;
        int Result;
    };
    const TCase cases[] = {
        {"OK", [](TForm2& f) { f.ui.OK->click(); }, QDialog::Accepted},
        {"CANCEL", [](TForm2& f) { f.ui.CANCEL->click(); }, QDialog::Rejected},
        {"close box", [](TForm2& f) { f.close(); }, QDialog::Rejected},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        mainWindow->ui.Label5->setText("stale");
        Settings.CheckTypeIndex = 1;
        QWidget* focused = nullptr;
        EXPECT_EQ(ShowModal([&] {
                      focused = form->focusWidget();
                      c.Close(*form);
                  }),
                  c.Result);
        // OK has the focus when the dialog first opens; later openings keep the user's last control.
        if (&c == &cases[0]) {
            EXPECT_EQ(focused, form->ui.OK) << "OK is not focused first";
        }
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(mainWindow->ui.Label5->text(), "Check Type Selected: Business Checks 8.25\" x 3.06\"");
    }
}

TEST_F(TForm2Test, CreatedBeforeTheMainWindowItLeavesTheLineAlone)
{
    WindowPorts().Main = nullptr;
    std::unique_ptr<TForm2> created{Platform::CreateForm<TForm2>()};
    EXPECT_EQ(Settings.CheckTypes[0].Name, "Wallet");
}

TEST_F(TForm2Test, HelpOpensTheCheckSizeTopic)
{
    form->ui.Button2->click();
    EXPECT_EQ(services.Help.Topics, std::vector<std::string>{"Check Size"});
}

// Client sizes after ScaleForm, by its two passes: round-half-even of the
// size × s, then × (s × 1000) / 1000 rounded half away from zero.
TEST_F(TForm2Test, FirstShowingScalesWithTheCheckSizeFactorsAndLaterShowingsDoNot)
{
    struct TCase {
        int ScreenWidth;
        QSize Scaled;
    };
    const TCase cases[] = {
        {800, QSize(725, 515)},  // s = 1.1: 599 → 659 → 725, 425 → 468 → 515
        {1024, QSize(936, 664)}, // s = 1.25, where the main and preferences windows use 1.2
        {640, QSize(599, 425)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.ScreenWidth);
        services.Screen.width = c.ScreenWidth;
        std::unique_ptr<TForm2> fresh{Platform::CreateForm<TForm2>()};
        ExpectScaledOnlyAtFirstShowing(*fresh, fresh->Form2Scaled, [&] { fresh->FormShow(); }, QSizeF(c.Scaled), 0,
                                       *fresh->ui.Label17);
    }
}

} // namespace
