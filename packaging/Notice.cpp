// Shows why Pellory could not be started, for a start from the desktop's menu
// where no terminal shows the launcher's message: an error box with one OK button.
#include <QApplication>
#include <QMessageBox>
#include <QString>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString text;
    for (int i = 1; i < argc; ++i) text += (i > 1 ? QStringLiteral(" ") : QString()) + QString::fromLocal8Bit(argv[i]);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pellory"), text, QMessageBox::Ok);
    box.exec();
    return 0;
}
