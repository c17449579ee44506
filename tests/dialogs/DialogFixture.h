// What the behaviour tests of the setup dialogs share: the settings and the
// date pattern put back after each test, a main window that records its
// criterion line, and real keys and clicks for the dialog that is up.
#pragma once
#include "core/Dates.h"
#include "core/Settings.h"
#include "core/WindowPorts.h"
#include "support/Doubles.h"
#include "support/Globals.h"
#include "support/RunFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

namespace PelloryTest {

// The settings of a first start (13 April 1997 by the clock double), with the
// program-wide values put back afterwards and a main window that records its lines.
class TDialogSettings {
public:
    TDialogSettings()
    {
        Pellory::SetDefaultSettings(Pellory::Settings);
        Pellory::Settings.DateFrom = Pellory::Settings.DateTo = Pellory::EncodeDate(1997, 4, 13);
        Pellory::WindowPorts().Main = &Main;
    }
    TMainWindowDouble Main;

private:
    TCleanGlobals clean;
};

// The texts of the boxes shown so far.
inline std::vector<std::string> BoxTexts(const TScriptedBoxes& boxes)
{
    std::vector<std::string> texts;
    for (const auto& box : boxes.Shown) texts.push_back(box.Text);
    return texts;
}

// A click as the user makes it: it moves the focus as a click does. A check box
// or radio button is clicked on its indicator, since its box may reach past its text.
inline void Click(QWidget* w)
{
    const bool indicator = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, indicator ? QPoint(6, w->height() / 2) : w->rect().center());
}

// Enters the edit with a click, replaces its text by typing, and stays in it.
inline void TypeInto(QLineEdit* edit, const char* text)
{
    Click(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(text));
}

// Leaves the focused control with the Tab key.
inline void Tab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }

} // namespace PelloryTest
