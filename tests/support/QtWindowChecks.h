// Checks the window tests of the dialogs share: the controls a window is laid out
// with, their fit and overlap, tab order, modal showing and first-showing scaling.
#pragma once
#include "platform/qt/QtForms.h"
#include "support/Doubles.h"

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace PelloryTest {

struct TControl {
    const char* Name;
    const char* Kind;
    const char* Caption; // nullptr: set at run time or none to check
};

// A group box shows its title where other controls show their text.
QString Caption(QWidget* w);

// Whether the caption shows whole in the control's box; a word-wrapped label may
// take more lines, but not more height than it has.
bool CaptionFits(QWidget* w);

// Every control of the table exists under its name, is of its kind, shows its
// caption, lies inside the window, and its caption fits. Labels and buttons whose
// text is set at run time are held to fitting what they show when created, so a
// design text too long for its box is caught; a picture label has no text to fit.
void ExpectControls(QWidget& window, std::span<const TControl> controls);

// Names of the pairs of the window's own controls whose boxes overlap; ignored
// names a control that lies under others by design.
std::vector<std::string> Overlaps(QWidget* window, const QStringList& ignored = {});

// Tabbing from the first widget reaches each of the others in turn; a list that
// ends with its first widget also checks that the order wraps around.
void ExpectTabOrder(std::initializer_list<const QWidget*> expected);

// Shows the dialog modally, runs whileShown inside its message loop, and closes
// it if whileShown did not; answers the modal result. A check that needs the
// dialog up can only run from inside that loop.
int ShowModalWhile(Platform::TForm& dialog, const std::function<void()>& whileShown = {});

// The scaling is to happen once: the first show sets the window's flag and brings
// it to expected (within tolerance pixels); a later show changes neither the
// window's size nor the child's geometry.
void ExpectScaledOnlyAtFirstShowing(QWidget& window, const bool& scaledFlag, const std::function<void()>& show,
                                    QSizeF expected, double tolerance, const QWidget& child);

// A dialog created as the application creates it, with the test doubles installed first.
template <typename TDialog>
class TDialogTest : public ::testing::Test {
protected:
    TTestServices services;
    std::unique_ptr<TDialog> form{Platform::CreateForm<TDialog>()};

    int ShowModal(const std::function<void()>& whileShown = {}) { return ShowModalWhile(*form, whileShown); }
};

// With PELLORY_SCREENSHOTS set to a folder, a test leaves its picture of the window there.
void SaveScreenshot(QWidget* widget, const char* name);

} // namespace PelloryTest
