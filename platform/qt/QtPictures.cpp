/*
 * Decodes bitmap files into images and asks the user for a file name through a Qt dialog.
 * TOpenDialog hands its texts to whichever file-dialog service is installed, and TQtFileDialogs
 * answers with a path or nothing. Choosing and loading stay separate: the dialog never opens the
 * chosen file, so a bad name shows only when LoadPicture raises its exception.
 */
#include "QtPictures.h"

#include "platform/Codepage.h"
#include "platform/Errors.h"
#include "QtText.h"
#include "platform/Services.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QImageReader>

namespace Platform {

QImage LoadPicture(const std::string& path)
{
    const auto slash = path.rfind('/');
    // Only the last path component is searched for a dot: "a.b/pic" has an empty extension and is
    // refused, while "a.b/pic.BMP" passes.
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = base.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : base.substr(dot + 1);
    // The kind of picture comes from the extension before the file is opened.
    const QString lower = QString::fromStdString(ext).toLower();
    if (lower != QLatin1String("bmp") && lower != QLatin1String("dib"))
        throw EInvalidGraphic("Unknown picture file extension (." + DisplayPath(ext) + ")");
    QFile file(PathToQ(path));
    if (!file.open(QIODevice::ReadOnly)) throw EFOpenError("Cannot open file " + DisplayPath(path));
    QImageReader reader(&file, "bmp");
    QImage image = reader.read();
    if (image.isNull()) throw EInvalidGraphic("Bitmap image is not valid");
    return image;
}

std::optional<std::string> TQtFileDialogs::OpenFile(const std::string& title, const std::string& filter,
                                                    const std::string& fileName)
{
    // A modal window comes first, so that the dialog opens above the one now blocking input.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    QFileDialog dialog(parent, AnsiToQ(title));
    dialog.setNameFilter(AnsiToQ(filter));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!fileName.empty()) dialog.selectFile(PathToQ(fileName));
    // Wide enough for the size, type and date columns to show whole beside the names.
    if (auto* view = dialog.findChild<QTreeView*>()) {
        QHeaderView* header = view->header();
        // With the last section stretching, the last column would take spare width meant for the
        // names in column 0.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // Each dimension takes the larger value: a hint of 640 by 480 gives 780 by 480.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(780, 440)));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return QToPath(dialog.selectedFiles().first());
    return std::nullopt;
}

bool TOpenDialog::Execute()
{
    std::optional<std::string> answer;
    if (Services().FileDialogs) answer = Services().FileDialogs->OpenFile(Title, Filter, FileName);
    // Runs before the answer is tested, so a cancelled dialog reports its closing too.
    if (Services().App) Services().App->ModalClosed();
    // FileName keeps its old value here; a missing service ends the same way as a cancel.
    if (!answer) return false;
    FileName = *answer;
    return true;
}

} // namespace Platform
