// The print criteria dialog as a window: its controls, help, closing and scaling.
#include "dialogs/TForm3.h"
#include "support/QtWindowChecks.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

const TControl Controls[] = {
    {"Label1", "QLabel", nullptr},
    {"RadioButton1", "QRadioButton", "Print All Checks with Today's Date:"},
    {"RadioButton2", "QRadioButton", "Print Checks by Specifying a Range of Date(s): (inclusive)"},
    {"Label2", "QLabel", "From:"},
    {"Label3", "QLabel", "To:"},
    {"Edit1", "QLineEdit", nullptr},
    {"Edit2", "QLineEdit", nullptr},
    {"SpinButton1", "QWidget", nullptr},
    {"SpinButton2", "QWidget", nullptr},
    {"RadioButton3", "QRadioButton", "Print ALL Checks following Last Printed Check Number: "},
    {"Label7", "QLabel", nullptr},
    {"RadioButton5", "QRadioButton", "Print Checks from Start Number up to Last Check Number found."},
    {"Label4", "QLabel", "Start Number"},
    {"Edit3", "QLineEdit", nullptr},
    {"SpinButton3", "QWidget", nullptr},
    {"RadioButton6", "QRadioButton", "Print Checks from Range of Check Numbers. (Inclusive)"},
    {"Label5", "QLabel", "Start"},
    {"Label6", "QLabel", "End"},
    {"Edit4", "QLineEdit", nullptr},
    {"Edit5", "QLineEdit", nullptr},
    {"SpinButton4", "QWidget", nullptr},
    {"SpinButton5", "QWidget", nullptr},
    {"RadioButton4", "QRadioButton", "Select Checks from a list"},
    {"Button5", "QPushButton", "List Options"},
    {"CheckBox1", "QCheckBox", ""},
    {"Label8", "QLabel", "Extract Check Records from Quicken within"},
    {"Edit6", "QLineEdit", nullptr},
    {"Label9", "QLabel", "Days"},
    {"Label10", "QLabel", "from Today's Date"},
    {"Button3", "QPushButton", "OK"},
    {"Button4", "QPushButton", "Cancel"},
    {"Button1", "QPushButton", "Help"},
};

using TForm3Test = TDialogTest<TForm3>;

TEST_F(TForm3Test, HasEveryControlWithItsKindAndCaptionAndTheCaptionsFit)
{
    EXPECT_EQ(form->windowTitle(), "Checks to be Printed Setup");
    ExpectControls(*form, Controls);
    EXPECT_EQ(Overlaps(form.get()), std::vector<std::string>{});
}

TEST_F(TForm3Test, DateEditsAreReadOnlyAndSpinButtonsHaveUpAndDownHalves)
{
    EXPECT_TRUE(form->ui.Edit1->isReadOnly());
    EXPECT_TRUE(form->ui.Edit2->isReadOnly());
    for (QWidget* spin : {form->ui.SpinButton1, form->ui.SpinButton2, form->ui.SpinButton3, form->ui.SpinButton4,
                          form->ui.SpinButton5}) {
        SCOPED_TRACE(spin->objectName().toStdString());
        auto* up = spin->findChild<QToolButton*>(spin->objectName() + "Up");
        auto* down = spin->findChild<QToolButton*>(spin->objectName() + "Down");
        ASSERT_TRUE(up && down);
        EXPECT_EQ(up->arrowType(), Qt::UpArrow);
        EXPECT_EQ(down->arrowType(), Qt::DownArrow);
        // Disabling the spin button disables both halves, as the refresh does.
        spin->setEnabled(false);
        EXPECT_FALSE(up->isEnabled() || down->isEnabled());
    }
}

TEST_F(TForm3Test, TheSixRadioButtonsFormOneGroup)
{
    QRadioButton* radios[] = {form->ui.RadioButton1, form->ui.RadioButton2, form->ui.RadioButton3,
                              form->ui.RadioButton5, form->ui.RadioButton6, form->ui.RadioButton4};
    for (QRadioButton* chosen : radios) {
        chosen->setChecked(true);
        for (QRadioButton* r : radios) EXPECT_EQ(r->isChecked(), r == chosen) << r->objectName().toStdString();
    }
}

TEST_F(TForm3Test, HelpContextAndHelpButtonOpensItsTopic)
{
    EXPECT_EQ(form->HelpContext, 503);
    form->ui.Button1->click();
    EXPECT_EQ(services.Help.Topics, std::vector<std::string>{"Print Criteria"});
}

TEST_F(TForm3Test, FocusStartsOnHelpAndOkAndCancelCloseTheDialog)
{
    QWidget* focused = nullptr;
    EXPECT_EQ(ShowModal([&] {
                  focused = form->focusWidget();
                  form->ui.Button3->click();
              }),
              QDialog::Accepted);
    EXPECT_EQ(focused, form->ui.Button1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ShowModal([&] { form->ui.Button4->click(); }), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(TForm3Test, ScalesAtTheFirstShowingOnlyWithItsOwnFactor)
{
    const QSize design(476, 396);
    ASSERT_EQ(form->size(), design);
    const int buttonWidth = form->ui.Button1->width();
    services.Screen.width = 1024; // 1.1 for this dialog, applied twice
    ExpectScaledOnlyAtFirstShowing(*form, form->Form3Scaled, [&] { ShowModal(); }, QSizeF(design) * 1.21, 2,
                                   *form->ui.Button1);
    // The later showing left the button as the first one scaled it.
    EXPECT_NEAR(form->ui.Button1->width(), buttonWidth * 1.21, 1);
}

} // namespace
