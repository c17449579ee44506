// Pellory's entry: the application object, the windows created in their order,
// the splash, the print at start-up, and the message loop.
#include "core/Dates.h"
#include "core/Forms.h"
#include "core/InstanceLock.h"
#include "core/Settings.h"
#include "core/TForm1.h"
#include "core/TForm10.h"
#include "core/TForm11.h"
#include "core/TJobWindow.h"
#include "core/WindowPorts.h"
#include "checkdata/TForm4.h"
#include "checkdata/TForm8.h"
#include "dialogs/TForm3.h"
#include "dialogs/TForm9.h"
#include "platform/Files.h"
#include "platform/qt/QtFonts.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtText.h"
#include "platform/x11/X11Services.h"
#include "platform/Services.h"
#include "printing/TForm2.h"

#include <QApplication>
#include <QFileInfo>
#include <clocale>
#include <string>
#include <vector>

using namespace Pellory;

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    // The main window's menu bar is part of its design, inside the window as on
    // Windows (the window's scaling counts it in), not a desktop's global menu;
    // and so its creation asks the session bus for no global menu service.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Platform::InstallFontSubstitutions();

    Platform::InstallQtServices();
    Platform::InstallX11Services();
    Platform::ApplicationTitle() = "Pellory";
    app.setApplicationName(QStringLiteral("Pellory"));
    Platform::ApplicationHelpFile() = Platform::ExecutableDirectory() + "/PELLORY.HLP";
    InitLocaleDates();

    // One Pellory per program directory, before its settings file is read or written.
    TInstanceLock instanceLock;
    if (instanceLock.Take(Platform::ExecutableDirectory()) == TInstanceLock::Held) {
        Platform::MessageDlg(DirectoryHeldText(Platform::ExecutableDirectory()), Platform::TMsgDlgType::Error,
                             Platform::mbOK);
        return 1;
    }

    // The main window's controls are made once the splash is up, before the other windows.
    Form1 = Platform::CreateForm<TForm1>(TForm1::TControls::AfterSplash);
    if (Platform::Services().App->Terminated()) {
        // The path-length warning ends the program before any window is shown.
        delete Form1;
        return 0;
    }
    WindowPorts().Main = Form1;
    // Nothing shows the other windows before the main window: they are made, in
    // their order, while the splash stands, so that the splash comes up sooner.
    TJobWindow* jobWindow = nullptr;
    Platform::AfterSplashShown([&jobWindow] {
        Form2 = Platform::CreateForm<TForm2>();
        Form3 = Platform::CreateForm<TForm3>();
        Form4 = Platform::CreateForm<TForm4>();
        // The print criteria dialog's "List Options" opens the check list criteria dialog.
        Form3->OpenListOptions = [] { Form4->ShowModal(); };
        Form8 = Platform::CreateForm<TForm8>();
        WindowPorts().SelectChecks = Form8;
        Form9 = Platform::CreateForm<TForm9>();
        Form10 = Platform::CreateForm<TForm10>();
        WindowPorts().Progress = Form10;
        jobWindow = Platform::CreateForm<TJobWindow>();
        WindowPorts().Job = jobWindow;
    });
    Form11 = Platform::CreateForm<TForm11>();
    Platform::RunWorkAfterSplashShown();

    // Files named on the command line (the desktop's "Open with" too) are printed
    // from in place of the print at once; Qt has taken its own options out.
    std::vector<std::string> files;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        files.push_back(Platform::QToPath(QFileInfo(arguments[i]).absoluteFilePath()));
    if (files.empty())
        Form1->StartupPrint();
    else
        Form1->StartupPrintFiles(files);
    Form1->Show();
    app.exec();

    WindowPorts().Job = nullptr;
    delete jobWindow;
    delete Form11;
    delete Form10;
    delete Form9;
    WindowPorts().SelectChecks = nullptr;
    delete Form8;
    delete Form4;
    delete Form3;
    delete Form2;
    delete Form1; // saves the settings
    return 0;
}
