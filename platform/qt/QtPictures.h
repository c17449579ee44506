// Loading a picture file (a Windows bitmap) with the platform's failure texts,
// and the open-file dialog, as Windows programs know them.
#pragma once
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
    QString Filter; // "text (*.pattern)"
    std::string FileName;
    QWidget* Parent = nullptr;
    // False when the user cancels.
    bool Execute();

    // Tests answer the dialogs from this queue instead of showing them: a name
    // for a choice, nothing for a cancel.
    static std::deque<std::optional<std::string>>& ScriptedAnswers();
    static bool& Scripted();
};

} // namespace Platform
