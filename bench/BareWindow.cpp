// The bare Qt window that the start-up benchmark measures beside the program:
// an application object and one empty top-level window of the main window's
// size, shown at once. With a third argument, "text", the window also holds one
// line of text in Arial 8 pt, so that the cost of the font set-up alone (which
// the empty window never pays and any window with a text does) can be seen.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.resize(argc > 2 ? std::atoi(argv[1]) : 456, argc > 2 ? std::atoi(argv[2]) : 330);
    if (argc > 3 && std::strcmp(argv[3], "text") == 0) {
        auto* label = new QLabel(QStringLiteral("Pellory! prints your checks"), &window);
        label->setFont(QFont(QStringLiteral("Arial"), 8));
        label->setGeometry(16, 14, 300, 20);
    }
    window.show();
    return app.exec();
}
