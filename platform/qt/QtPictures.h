// Loading a picture file (a Windows bitmap) with the platform's failure texts,
// and the open-file dialog, as Windows programs know them.
#pragma once
#include "platform/Services.h"

#include <QImage>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace Platform {

// Raises EInvalidGraphic "Unknown picture file extension (.%s)" for a name whose
// extension is not a bitmap's, EFOpenError "Cannot open file %s" for a file
// that cannot be opened, EInvalidGraphic "Bitmap image is not valid" for a
// damaged bitmap.
QImage LoadPicture(const std::string& path);

// The open-file dialog: a title, a filter, the chosen name. A typed name need
// not exist. Its closing gives the activation back to the window below it.
class TOpenDialog {
public:
    std::string Title;
    std::string Filter; // "text (*.pattern)"
    std::string FileName;
    // Shows the dialog through the installed file-dialog service; false when the user cancels.
    bool Execute();
};

// The file-dialog service on Qt: a QFileDialog over the active window.
class TQtFileDialogs : public IFileDialogs {
public:
    std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                        const std::string& fileName) override;
};

} // namespace Platform
