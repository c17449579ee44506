// The check list criteria dialog as a window: its controls, tab order, help,
// closing and scaling.
#include "checkdata/TForm4.h"
#include "support/QtWindowChecks.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

const TControl Controls[] = {
    {"Label2", "QLabel", "Note:"},
    {"Label1", "QLabel",
     "For displaying the list of checks, please select the criteria for the list to be displayed.  Once the list "
     "is displayed, the user can then select which checks to print from the list."},
    {"CheckBox1", "QCheckBox", "Include Checks up to "},
    {"Edit1", "QLineEdit", nullptr},
    {"Label3", "QLabel", "day(s) prior to today's date."},
    {"CheckBox2", "QCheckBox", "Include the previous "},
    {"Edit2", "QLineEdit", nullptr},
    {"Label4", "QLabel", "check number(s) prior to the last printed Check:"},
    {"Label5", "QLabel", nullptr},
    {"Label6", "QLabel", "Note: Both boxes checked will result in a AND of the criteria."},
    {"Button1", "QPushButton", "OK"},
    {"Button2", "QPushButton", "Cancel"},
    {"Button3", "QPushButton", "Help"},
};

using TForm4Test = TDialogTest<TForm4>;

TEST_F(TForm4Test, HasEveryControlWithItsKindAndCaptionAndTheCaptionsFit)
{
    EXPECT_EQ(form->windowTitle(), "Check List Criteria");
    EXPECT_EQ(form->size(), QSize(500, 216));
    ExpectControls(*form, Controls);
    EXPECT_EQ(Overlaps(form.get()), std::vector<std::string>{});
}

TEST_F(TForm4Test, LastCheckNumberIsBlueAndLarger)
{
    EXPECT_EQ(form->ui.Label5->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_GT(form->ui.Label5->font().pointSize(), form->font().pointSize());
}

TEST_F(TForm4Test, TabOrderRunsFromTheButtonsToTheOptionRows)
{
    ExpectTabOrder({form->ui.Button1, form->ui.Button2, form->ui.Button3, form->ui.CheckBox1, form->ui.Edit1,
                    form->ui.CheckBox2, form->ui.Edit2, form->ui.Button1});
}

TEST_F(TForm4Test, HelpButtonOpensItsTopic)
{
    EXPECT_EQ(form->HelpContext, 0);
    form->ui.Button3->click();
    EXPECT_EQ(services.Help.Topics, std::vector<std::string>{"Check List Criteria"});
}

TEST_F(TForm4Test, FocusStartsOnOkAndOkAndCancelCloseTheDialog)
{
    QWidget* focused = nullptr;
    EXPECT_EQ(ShowModal([&] {
                  focused = form->focusWidget();
                  form->ui.Button1->click();
              }),
              QDialog::Accepted);
    EXPECT_EQ(focused, form->ui.Button1);
    EXPECT_EQ(ShowModal([&] { form->ui.Button2->click(); }), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(TForm4Test, ScalesAtTheFirstShowingOnlyWithItsOwnFactor)
{
    const QSize design = form->size();
    services.Screen.width = 1280; // 1.3 for this dialog, applied twice
    ExpectScaledOnlyAtFirstShowing(*form, form->Form4Scaled, [&] { ShowModal(); }, QSizeF(design) * 1.69, 2,
                                   *form->ui.Edit1);
}

} // namespace
