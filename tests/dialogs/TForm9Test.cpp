// The preferences dialog as a window: its controls, help, closing and scaling.
#include "dialogs/TForm9.h"
#include "support/QtWindowChecks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

void Press(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

const TControl Controls[] = {
    {"CheckBox1", "QCheckBox", ""},
    {"Label1", "QLabel", "Disable individual Print Check Confirmations prior to printing checks"},
    {"CheckBox2", "QCheckBox", ""},
    {"Label2", "QLabel", "Bypass Main Menu on startup and directly print checks based on Print Criteria"},
    {"Label3", "QLabel", "Quicken Checking Account Name"},
    {"Edit1", "QLineEdit", nullptr},
    {"Label4", "QLabel", "Account Name Index"},
    {"SpinEdit1", "QSpinBox", nullptr},
    {"Label5", "QLabel", "Last Check Number"},
    {"Edit2", "QLineEdit", nullptr},
    {"RadioGroup1", "QGroupBox", "Select Quicken Version"},
    {"RadioGroup1_0", "QRadioButton", "Version 6.x"},
    {"RadioGroup1_1", "QRadioButton", "Version 5.x"},
    {"RadioGroup1_2", "QRadioButton", "Version 4.x (or below)"},
    {"Label6", "QLabel", "Please select the paper guide orientation for your printer"},
    {"Image1", "QLabel", nullptr},
    {"Image2", "QLabel", nullptr},
    {"RadioButton1", "QRadioButton", "Bottom Slide"},
    {"RadioButton2", "QRadioButton", "Top Slide"},
    {"BitBtn1", "QPushButton", "OK"},
    {"Button1", "QPushButton", "Help"},
};

using TForm9Test = TDialogTest<TForm9>;

TEST_F(TForm9Test, HasEveryControlWithItsKindAndCaptionTheCaptionsFitAndNothingOverlaps)
{
    EXPECT_EQ(form->windowTitle(), "Preferences");
    EXPECT_EQ(form->HelpContext, 504);
    ExpectControls(*form, Controls);
    EXPECT_EQ(Overlaps(form.get()), std::vector<std::string>{});
    EXPECT_FALSE(form->ui.BitBtn1->icon().isNull()) << "the OK button's check mark is missing";
    // The paper-guide pictures keep the proportions of their 250 × 422 bitmaps.
    for (QLabel* image : {form->ui.Image1, form->ui.Image2}) {
        SCOPED_TRACE(image->objectName().toStdString());
        ASSERT_FALSE(image->pixmap().isNull());
        EXPECT_EQ(image->pixmap().size(), QSize(250, 422));
        EXPECT_NEAR(double(image->width()) / image->height(), 250.0 / 422.0, 0.01);
    }
    // Each paper-guide button stands under its picture.
    EXPECT_GE(form->ui.RadioButton1->y(), form->ui.Image1->geometry().bottom());
    EXPECT_GE(form->ui.RadioButton2->y(), form->ui.Image2->geometry().bottom());
}

TEST_F(TForm9Test, AccountIndexRunsFromOneToTenAndCannotBeTyped)
{
    QSpinBox* spin = form->ui.SpinEdit1;
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 10);
    spin->setValue(3);
    spin->setFocus();
    Press(spin, Qt::Key_7, "7");
    EXPECT_EQ(spin->value(), 3);
    Press(spin, Qt::Key_Up);
    EXPECT_EQ(spin->value(), 4);
}

TEST_F(TForm9Test, OkClosesTheDialogAndHelpOpensThePreferencesTopic)
{
    form->ui.Button1->click();
    EXPECT_EQ(services.Help.Topics, std::vector<std::string>{"Preferences"});
    EXPECT_EQ(ShowModal([&] {
                  EXPECT_TRUE(form->isVisible());
                  EXPECT_EQ(form->focusWidget(), form->ui.BitBtn1) << "OK is not focused first";
                  form->ui.BitBtn1->click();
              }),
              Platform::mrOk);
    EXPECT_FALSE(form->isVisible());
}

// Client sizes after ScaleForm, by its two passes: round-half-even of the
// size × s, then × (s × 1000) / 1000 rounded half away from zero.
TEST_F(TForm9Test, FirstShowingScalesWithThePreferencesFactorsAndLaterShowingsDoNot)
{
    const QSize design = form->size();
    struct TCase {
        int ScreenWidth;
        double S;
    };
    // 1280 gives 1.35 here while the main window uses 1.3; 1024 gives 1.2, where
    // the check size setup dialog uses 1.25.
    const TCase cases[] = {{800, 1.1}, {1024, 1.2}, {1280, 1.35}, {640, 1.0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.ScreenWidth);
        services.Screen.width = c.ScreenWidth;
        std::unique_ptr<TForm9> fresh{Platform::CreateForm<TForm9>()};
        // Unscaled, the design size must stay exactly.
        ExpectScaledOnlyAtFirstShowing(*fresh, fresh->Form9Scaled, [&] { fresh->FormShow(); },
                                       QSizeF(design) * c.S * c.S, c.S == 1.0 ? 0.0 : 1.0, *fresh->ui.Image1);
    }
}

} // namespace
