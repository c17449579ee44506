// Shows one of the program's small windows on the real display, as the program
// shows it, for the end-to-end tests that look at it under a window manager:
//   pellory_windowhost DIR main       the main window, settings in DIR
//   pellory_windowhost DIR progress   the progress window "One Moment Please"
//   pellory_windowhost DIR about      the About window, shown modally after its splash
//   pellory_windowhost DIR report     the error report of a damaged settings file in DIR
// It runs until its window is closed or it is ended.
#include "core/Forms.h"
#include "core/Settings.h"
#include "core/TForm1.h"
#include "core/TForm10.h"
#include "core/TForm11.h"
#include "core/WindowPorts.h"
#include "platform/Errors.h"
#include "platform/qt/QtServices.h"
#include "platform/Services.h"

#include <QApplication>
#include <QFont>
#include <cstdio>
#include <string>

using namespace Pellory;

namespace {
// The program directory the test gives, in place of the executable's.
class TGivenLocation : public Platform::IProgramLocation {
public:
    explicit TGivenLocation(std::string d) : dir(std::move(d)) {}
    std::string ExecutableDirectory() override { return dir; }

private:
    std::string dir;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pellory_windowhost DIR main|progress|about|report\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string which = argv[2];
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(which != "main");
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    Platform::InstallQtServices();
    Platform::ApplicationTitle() = "Pellory";
    app.setApplicationName(QStringLiteral("Pellory"));
    TGivenLocation location(dir);
    Platform::Services().Location = &location;

    if (which == "main") {
        Form1 = Platform::CreateForm<TForm1>();
        WindowPorts().Main = Form1;
        Form1->Show();
        const int result = app.exec();
        delete Form1;
        return result;
    }
    if (which == "progress") {
        Form10 = Platform::CreateForm<TForm10>();
        Form10->Show();
        Form10->SetProgress(40);
        return app.exec();
    }
    if (which == "about") {
        Form11 = Platform::CreateForm<TForm11>();
        Form11->ShowModal();
        return 0;
    }
    if (which == "report") {
        Platform::Guard([&] { ReadSettingsFile(SettingsFilePath(dir), Settings); });
        return 0;
    }
    std::fprintf(stderr, "pellory_windowhost: no window \"%s\"\n", which.c_str());
    return 2;
}
