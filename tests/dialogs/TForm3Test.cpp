// The print criteria dialog as a window: its controls, help, closing and scaling.
#include "dialogs/TForm3.h"
#include "support/Doubles.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

struct TControl {
    const char* Name;
    const char* Kind;
    const char* Caption; // nullptr: set at run time, not checked
};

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

// Names of the pairs of the window's own controls whose boxes overlap.
std::vector<std::string> Overlaps(QWidget* window)
{
    std::vector<std::string> found;
    const auto controls = window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j)
            if (controls[i]->geometry().intersects(controls[j]->geometry()))
                found.push_back((controls[i]->objectName() + " / " + controls[j]->objectName()).toStdString());
    return found;
}

class TForm3Test : public ::testing::Test {
protected:
    TTestServices services;
    std::unique_ptr<TForm3> form{Platform::CreateForm<TForm3>()};

    // Shows the dialog modally, runs whileShown inside its message loop, and
    // closes it if whileShown did not; answers the modal result.
    int ShowModal(const std::function<void()>& whileShown = [] {})
    {
        QTimer::singleShot(0, form.get(), [&] {
            whileShown();
            if (form->isVisible()) form->reject();
        });
        return form->ShowModal();
    }
};

TEST_F(TForm3Test, HasEveryControlWithItsKindAndCaptionAndTheCaptionsFit)
{
    EXPECT_EQ(form->windowTitle(), "Checks to be Printed Setup");
    for (const TControl& c : Controls) {
        SCOPED_TRACE(c.Name);
        auto* w = form->findChild<QWidget*>(c.Name);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->inherits(c.Kind)) << w->metaObject()->className();
        if (c.Caption) EXPECT_EQ(w->property("text").toString(), QString::fromLatin1(c.Caption));
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))
            EXPECT_LE(w->sizeHint().width(), w->width()) << "caption cut off";
    }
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
    ShowModal();
    EXPECT_TRUE(form->Form3Scaled);
    EXPECT_NEAR(form->width(), design.width() * 1.21, 2);
    EXPECT_NEAR(form->height(), design.height() * 1.21, 2);
    EXPECT_NEAR(form->ui.Button1->width(), buttonWidth * 1.21, 1);
    const QSize scaled = form->size();
    const QRect button = form->ui.Button1->geometry();
    ShowModal();
    EXPECT_EQ(form->size(), scaled);
    EXPECT_EQ(form->ui.Button1->geometry(), button);
}

} // namespace
