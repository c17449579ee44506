// Drags a file onto a point of the screen as a file manager does, through the
// X11 drag-and-drop protocol (XDND): a small window of its own is pressed, the
// drag of the file's URL starts, the pointer is moved by XTest to the point and released.
//   pellory_dragsource FILE X Y
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

class TSource : public QWidget {
public:
    explicit TSource(const QString& file) : file(file) {}
    Qt::DropAction Result = Qt::IgnoreAction;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(file)});
        drag->setMimeData(data);
        Result = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        // The target asks for the data after the drop: the source stays to answer it.
        QTimer::singleShot(3000, qApp, &QApplication::quit);
    }

private:
    QString file;
};

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The pointer's way, on a connection of its own while the drag runs in the program's loop.
void Move(int fromX, int fromY, int toX, int toY)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XTestFakeMotionEvent(d, -1, fromX, fromY, 0);
    XSync(d, False);
    Pause(200);
    XTestFakeButtonEvent(d, 1, True, 0);
    XSync(d, False);
    Pause(300);
    for (int step = 1; step <= 20; ++step) {
        XTestFakeMotionEvent(d, -1, fromX + (toX - fromX) * step / 20, fromY + (toY - fromY) * step / 20, 0);
        XSync(d, False);
        Pause(40);
    }
    Pause(400);
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
    Pause(200);
    XCloseDisplay(d);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: pellory_dragsource FILE X Y\n");
        return 2;
    }
    QApplication app(argc, argv);
    TSource source(QString::fromLocal8Bit(argv[1]));
    source.setWindowTitle(QStringLiteral("Drag source"));
    source.setGeometry(0, 0, 60, 60);
    source.show();
    const int toX = std::atoi(argv[2]);
    const int toY = std::atoi(argv[3]);
    // The pointer starts once the window is on the screen, so that the press reaches it.
    std::thread pointer;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pointer.joinable() || !source.windowHandle() || !source.windowHandle()->isExposed()) return;
        poll.stop();
        QTimer::singleShot(300, [&] { pointer = std::thread(Move, 30, 30, toX, toY); });
    });
    poll.start(50);
    // A drag that never ends is given up.
    QTimer::singleShot(20000, &app, &QApplication::quit);
    app.exec();
    if (pointer.joinable()) pointer.join();
    std::printf("%s\n", source.Result == Qt::IgnoreAction ? "ignored" : "dropped");
    return source.Result == Qt::IgnoreAction ? 1 : 0;
}
