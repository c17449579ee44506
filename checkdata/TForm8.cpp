#include "TForm8.h"

#include "checkdata/PrintByCriteria.h"
#include "core/Settings.h"
#include "platform/qt/QtText.h"
#include "platform/Services.h"

#include <string>
#include <vector>

namespace Pellory {

TForm8::TForm8(QWidget* parent) : Platform::TForm(parent)
{
    ui.setupUi(this);
    // The control that has the focus when the dialog first opens.
    ui.Button1->setFocus();
    Platform::OnEvent(ui.Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Esc reaches reject() through QDialog itself.
    Platform::OnEvent(ui.Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

// Never scaled; fixed only now so that the density enlargement at creation can still resize it.
void TForm8::FormShow()
{
    setFixedSize(size());
    Platform::CentreOnScreen(this);
}

void TForm8::ClearList() { ui.ListBox1->clear(); }

void TForm8::AddLine(const std::string& line)
{
    // The columns of the list line line up only in a fixed-pitch font.
    QFont font = ui.ListBox1->font();
    if (font.family() != QStringLiteral("Courier")) {
        font.setFamily(QStringLiteral("Courier"));
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        ui.ListBox1->setFont(font);
    }
    ui.ListBox1->insertItem(0, Platform::AnsiToQ(line));
}

int TForm8::ShowList()
{
    printFailure = nullptr;
    showingList = true;
    const int result = ShowModal();
    showingList = false;
    if (printFailure) {
        const std::exception_ptr failure = printFailure;
        printFailure = nullptr;
        std::rethrow_exception(failure);
    }
    return result;
}

void TForm8::Button1Click()
{
    std::vector<std::string> lines;
    std::vector<bool> selected;
    for (int i = 0; i < ui.ListBox1->count(); ++i) {
        const QListWidgetItem* item = ui.ListBox1->item(i);
        lines.push_back(Platform::QToAnsi(item->text()));
        selected.push_back(item->isSelected());
    }
    try {
        // Nothing printed when the extract cannot be opened: the list stays up for another try.
        if (!PrintSelectedChecks(Settings, lines, selected)) return;
    } catch (...) {
        // A pass that failed part-way is not offered again: the checks printed
        // before the failure would be printed twice. The run that showed the
        // list reports the failure once the list is closed.
        if (!showingList) throw;
        printFailure = std::current_exception();
        reject();
        return;
    }
    accept();
}

void TForm8::Button2Click() { reject(); }

} // namespace Pellory
