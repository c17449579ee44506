// The bare Qt window that the start-up benchmark measures beside the program:
// an application object and one empty top-level window of the main window's
// size, shown at once.
#include <QApplication>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.resize(argc > 2 ? std::atoi(argv[1]) : 456, argc > 2 ? std::atoi(argv[2]) : 330);
    window.show();
    return app.exec();
}
