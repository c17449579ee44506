// The check list criteria dialog as a window: its controls, tab order, help,
// closing and scaling.
#include "checkdata/TForm4.h"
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

class TForm4Test : public ::testing::Test {
protected:
    TTestServices services;
    std::unique_ptr<TForm4> form{Platform::CreateForm<TForm4>()};

    int ShowModal(const std::function<void()>& whileShown = [] {})
    {
        QTimer::singleShot(0, form.get(), [&] {
            whileShown();
            if (form->isVisible()) form->reject();
        });
        return form->ShowModal();
    }
};

TEST_F(TForm4Test, HasEveryControlWithItsKindAndCaptionAndTheCaptionsFit)
{
    EXPECT_EQ(form->windowTitle(), "Check List Criteria");
    EXPECT_EQ(form->size(), QSize(500, 216));
    for (const TControl& c : Controls) {
        SCOPED_TRACE(c.Name);
        auto* w = form->findChild<QWidget*>(c.Name);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->inherits(c.Kind)) << w->metaObject()->className();
        if (c.Caption) EXPECT_EQ(w->property("text").toString(), QString::fromLatin1(c.Caption));
        auto* label = qobject_cast<QLabel*>(w);
        if (label && label->wordWrap())
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "text cut off";
        else if (label || qobject_cast<QAbstractButton*>(w))
            EXPECT_LE(w->sizeHint().width(), w->width()) << "caption cut off";
    }
    EXPECT_EQ(Overlaps(form.get()), std::vector<std::string>{});
}

TEST_F(TForm4Test, LastCheckNumberIsBlueAndLarger)
{
    EXPECT_EQ(form->ui.Label5->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_GT(form->ui.Label5->font().pointSize(), form->font().pointSize());
}

TEST_F(TForm4Test, TabOrderRunsFromTheButtonsToTheOptionRows)
{
    const QWidget* expected[] = {form->ui.Button1,   form->ui.Button2, form->ui.Button3, form->ui.CheckBox1,
                                 form->ui.Edit1,     form->ui.CheckBox2, form->ui.Edit2, form->ui.Button1};
    QWidget* w = form->ui.Button1;
    for (size_t i = 1; i < std::size(expected); ++i) {
        do w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        EXPECT_EQ(w, expected[i]) << "step " << i << ": " << w->objectName().toStdString();
    }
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
    ShowModal();
    EXPECT_TRUE(form->Form4Scaled);
    EXPECT_NEAR(form->width(), design.width() * 1.69, 2);
    EXPECT_NEAR(form->height(), design.height() * 1.69, 2);
    const QSize scaled = form->size();
    const QRect edit = form->ui.Edit1->geometry();
    ShowModal();
    EXPECT_EQ(form->size(), scaled);
    EXPECT_EQ(form->ui.Edit1->geometry(), edit);
}

} // namespace
