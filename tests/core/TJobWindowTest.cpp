// The window of a check's job waiting in the print queue: its text, Cancel and
// the close box, and its look. With PELLORY_SCREENSHOTS set to a folder, the
// window's picture is left there.
#include "core/TJobWindow.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace Pellory;

namespace {

TEST(TJobWindowTest, SaysWhichCheckPrintsWhereAndCancelOrTheCloseBoxAsksToCancel)
{
    TJobWindow* window = Platform::CreateForm<TJobWindow>();
    window->ShowJob("Printing Check 1005\ron the printer \"Office\"\rWaiting for printer to become available.");
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), window) << "no other window takes input while a job waits";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Printing"));
    EXPECT_EQ(window->ui.Label1->text(),
              QStringLiteral("Printing Check 1005\non the printer \"Office\"\nWaiting for printer to become available."));
    // The three lines fit the label whole.
    const QFontMetrics metrics(window->ui.Label1->font());
    EXPECT_LE(3 * metrics.lineSpacing(), window->ui.Label1->height());
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("Waiting for printer to become available.")), window->ui.Label1->width());
    if (const char* keep = std::getenv("PELLORY_SCREENSHOTS"); keep && *keep)
        window->grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/job-window.png"));

    EXPECT_FALSE(window->CancelPressed());
    QTest::mouseClick(window->ui.CancelButton, Qt::LeftButton);
    EXPECT_TRUE(window->CancelPressed());
    EXPECT_FALSE(window->ui.CancelButton->isEnabled()) << "a cancel is asked once";
    window->CloseJob();
    EXPECT_FALSE(window->isVisible());

    // Shown again for the next check: Cancel is fresh; the close box is Cancel.
    window->ShowJob("Printing Check 1006\ron the printer \"Office\"");
    EXPECT_FALSE(window->CancelPressed());
    EXPECT_TRUE(window->ui.CancelButton->isEnabled());
    window->close();
    EXPECT_TRUE(window->CancelPressed());
    window->CloseJob();
    delete window;
}

} // namespace

#include "platform/Services.h"
#include "platform/qt/QtServices.h"
#include <QMessageBox>
#include <QTimer>

namespace {

// The error report that ends a run whose job the queue aborted, as the program's own boxes show it.
TEST(TJobWindowTest, TheFailureOfAJobIsShownInTheErrorReport)
{
    const Platform::TServices saved = Platform::Services();
    Platform::InstallQtServices();
    Platform::ApplicationTitle() = "Pellory";
    QString shown;
    QTimer::singleShot(300, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shown = box->text();
        if (const char* keep = std::getenv("PELLORY_SCREENSHOTS"); keep && *keep)
            box->grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/job-failed-report.png"));
        box->accept();
    });
    Platform::ShowErrorReport("Check 101 was not printed on the printer \"Jams\": Paper jam in the test printer (processing-to-stop-point)");
    Platform::Services() = saved;
    EXPECT_EQ(shown, QStringLiteral("Check 101 was not printed on the printer \"Jams\": Paper jam in the test printer (processing-to-stop-point)."));
}

} // namespace
