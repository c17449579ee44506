#include "TForm1.h"

#include "Dates.h"
#include "checkdata/PrintJournal.h"
#include "Forms.h"
#include "ScaleForm.h"
#include "Settings.h"
#include "TForm11.h"
#include "dialogs/TForm3.h"
#include "dialogs/TForm9.h"
#include "platform/Codepage.h"
#include "platform/Errors.h"
#include "platform/Printer.h"
#include "platform/qt/QtPrinter.h"
#include "printing/CheckLayout.h"
#include "platform/qt/QtText.h"
#include "platform/Services.h"
#include "printing/TForm2.h"
#include "checkdata/QifRun.h"
#include "quicken/PrintChecks.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace Pellory {

using Platform::Guard;

const char* const BitmapPathTooLongText =
    "The name of this file is longer than the 254 characters that can be kept, so it was not chosen. "
    "Move or rename the file and choose it again:\r";

TForm1::TForm1(QWidget* parent) : TForm1(TControls::AtCreation, parent) {}

TForm1::TForm1(TControls when, QWidget* parent) : TMainForm(parent)
{
    HelpContext = 501;
    SendKey1.UseDll = true;
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    OpenDialog1.Title = "Select Signature File";
    OpenDialog1.Filter = "BitMap Files (*.BMP)";
    OpenDialog2.Title = "Select Logo File";
    OpenDialog2.Filter = "BitMap Files (*.bmp)";
    OpenDialog3.Title = QifOpenTitle;
    OpenDialog3.Filter = QifFileFilter;
    setAcceptDrops(true);
    if (when == TControls::AtCreation)
        MakeControls();
    else
        controlsLater = true;
}

void TForm1::MakeControls()
{
    if (controlsMade) return;
    controlsMade = true;
    ui.setupUi(this);
    const auto on = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    };
    on(ui.Button1, &QPushButton::clicked, &TForm1::Button1Click);
    on(ui.Print1, &QAction::triggered, &TForm1::Button1Click);
    on(ui.PrintQif1, &QAction::triggered, &TForm1::PrintQif1Click);
    on(ui.Button2, &QPushButton::clicked, &TForm1::CheckSize1Click);
    on(ui.CheckSize1, &QAction::triggered, &TForm1::CheckSize1Click);
    on(ui.Button3, &QPushButton::clicked, &TForm1::CheckstoPrint1Click);
    on(ui.CheckstoPrint1, &QAction::triggered, &TForm1::CheckstoPrint1Click);
    on(ui.Preferences1, &QAction::triggered, &TForm1::Preferences);
    on(ui.PrintSetup1, &QAction::triggered, &TForm1::PrintSetup);
    on(ui.G1, &QAction::triggered, &TForm1::G1Click);
    on(ui.GetHERSignature1, &QAction::triggered, &TForm1::GetHERSignature1Click);
    on(ui.GetLogoFile1, &QAction::triggered, &TForm1::GetLogoFile1Click);
    on(ui.CheckBox1, &QCheckBox::toggled, &TForm1::CheckBox1Click);
    on(ui.CheckBox3, &QCheckBox::toggled, &TForm1::CheckBox3Click);
    on(ui.CheckBox2, &QCheckBox::toggled, &TForm1::CheckBox2Click);
    on(ui.HelpTopics1, &QAction::triggered, &TForm1::HelpTopics1Click);
    on(ui.About2, &QAction::triggered, &TForm1::About2Click);
    on(ui.Exit1, &QAction::triggered, &TForm1::Exit1Click);
    ui.Button1->setFocus();
    ControlsMade();
}

TForm1::~TForm1() { Destroy(); }

std::string& TForm1::SlotFile(int index)
{
    switch (index) {
    case 0: return Settings.HisSignatureFile;
    case 1: return Settings.HerSignatureFile;
    default: return Settings.LogoFile;
    }
}

TForm1::TSlot TForm1::Slot(int index)
{
    switch (index) {
    case 0: return {&SlotFile(0), ui.Image1, ui.CheckBox1};
    case 1: return {&SlotFile(1), ui.Image2, ui.CheckBox3};
    default: return {&SlotFile(2), ui.Image3, ui.CheckBox2};
    }
}

void TForm1::ShowSlotPicture(const TSlot& slot, const QImage& image)
{
    slot.Image->setPixmap(QPixmap::fromImage(image));
    slot.Image->show();
    slot.Image->repaint();
}

void TForm1::FormCreate()
{
    // Queued first: a failure below ends the creation, and the controls are
    // still made, filled as far as the creation went.
    if (!controlsMade)
        Platform::AfterSplashShown([window = QPointer<TForm1>(this)] {
            if (window) window->FillControls();
        });
    InitSettings();
    if (Settings.PathTooLong) return; // the program is ending
    Form1Scaled = false;
    StartupPending = true;
    // The pictures are read now, so that a box about one comes at creation,
    // before the splash, whenever the controls are made. A picture that cannot
    // be read ends the creation there: the slots after it, the check boxes and
    // the criterion line are left as the design has them.
    for (; slotsRead < 3; ++slotsRead) {
        std::string& file = SlotFile(slotsRead);
        // An empty name (left by a damaged file) means no file, not a picture
        // without an extension to be reported at every start.
        if (file.empty()) file = NoFileSelected;
        if (file == NoFileSelected) continue;
        try {
            slotPictures[slotsRead] = Platform::LoadPicture(file);
        } catch (...) {
            if (controlsMade) FillControls();
            throw;
        }
    }
    if (controlsMade) FillControls();
    PrepareFirstShowAhead();
}

void TForm1::FillControls()
{
    if (controlsFilled) return;
    controlsFilled = true;
    MakeControls();
    for (int i = 0; i < slotsRead; ++i) {
        const TSlot slot = Slot(i);
        if (*slot.File != NoFileSelected)
            ShowSlotPicture(slot, slotPictures[i]);
        else
            slot.Box->setEnabled(false);
        slotPictures[i] = QImage();
    }
    if (slotsRead < 3) return;
    ui.CheckBox1->setChecked(Settings.PrintHisSignature);
    ui.CheckBox3->setChecked(Settings.PrintHerSignature);
    ui.CheckBox2->setChecked(Settings.PrintLogo);
    if (const auto line = CriteriaLine(Settings)) SetCriterionLine(*line);
    Platform::CentreOnScreen(this);
}

void TForm1::PrepareFirstShow()
{
    if (Form1Scaled) return;
    // The stand-in: this window's design with its texts and states, enlarged and
    // scaled as FormShow will scale this window. Only the font caches keep anything.
    QMainWindow standIn;
    Ui::TForm1 design;
    design.setupUi(&standIn);
    for (QLabel* label : findChildren<QLabel*>())
        if (QLabel* copy = label->objectName().isEmpty() ? nullptr : standIn.findChild<QLabel*>(label->objectName()))
            copy->setText(label->text());
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        if (QAbstractButton* copy =
                button->objectName().isEmpty() ? nullptr : standIn.findChild<QAbstractButton*>(button->objectName())) {
            copy->setChecked(button->isChecked());
            copy->setEnabled(button->isEnabled());
        }
    Platform::EnlargeForScreenDensity(&standIn);
    bool scaled = false;
    ScaleForm(scaled, &standIn, ScreenWidthFactor(TScaledWindow::Main, ScreenWidth()));
    // In the format of a window's pixels on the screen, so that the same glyph caches serve.
    QImage image(standIn.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    standIn.render(&image);
    // The window itself: its controls take their style now, and its native
    // window is made, hidden, so that the showing only has to map it.
    ensurePolished();
    winId();
}

void TForm1::ShowMain()
{
    FillControls();
    Show();
}

void TForm1::HideMain() { Hide(); }

void TForm1::BringToFront()
{
    FillControls();
    raise();
    activateWindow();
}

void TForm1::SetCriterionLine(const std::string& text)
{
    FillControls();
    ui.Label4->setText(Platform::AnsiToQ(text));
}

void TForm1::SetCheckTypeLine(const std::string& text)
{
    FillControls();
    ui.Label5->setText(Platform::AnsiToQ(text));
}

void TForm1::StartupPrint()
{
    // A check whose job a crash cut short is settled before anything else can print.
    if (StartupPending) Guard([] { PreparePrintJournal(Settings, false); });
    if (StartupPending && Settings.BypassMainMenu) Guard([this] { PrintChecks(Settings, SendKey1); });
    StartupPending = false;
}

void TForm1::StartupPrintFiles(const std::vector<std::string>& paths)
{
    // Not after a failed settings load, as the print at once.
    if (StartupPending) Guard([&] { PrintFromQifFiles(Settings, paths); });
    StartupPending = false;
}

void TForm1::PrintFilesLater(const std::vector<std::string>& paths)
{
    // The drop has to be answered before any box comes up.
    QTimer::singleShot(0, this, [this, paths] { Guard([&] { PrintFromQifFiles(Settings, paths); }); });
}

namespace {

std::vector<std::string> DroppedFiles(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.push_back(Platform::QToPath(url.toLocalFile()));
    return paths;
}

} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    if (!DroppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const std::vector<std::string> paths = DroppedFiles(event->mimeData());
    if (paths.empty()) return;
    event->acceptProposedAction();
    PrintFilesLater(paths);
}

void TForm1::FormShow()
{
    if (!Form1Scaled) {
        ScaleForm(Form1Scaled, this, ScreenWidthFactor(TScaledWindow::Main, ScreenWidth()));
        // Fixed only now, so that the density enlargement at creation and the
        // scaling could still resize it.
        Platform::FixSize(this);
        Platform::CentreOnScreen(this);
    }
}

void TForm1::FormActivate()
{
    if (!Settings.FirstRun || firstRunPromptDone) return;
    // Set first: the prompt's own closing activates this window again.
    firstRunPromptDone = true;
    Platform::MessageDlg("Since this is your first time running Pellory,\r"
                         "the setup screen will initially appear to allow you to enter your prefernces",
                         Platform::TMsgDlgType::Information, Platform::mbOK);
    if (Form9) Form9->ShowModal();
    Settings.FirstRun = false;
}

void TForm1::Button1Click() { PrintChecks(Settings, SendKey1); }

void TForm1::PrintQif1Click()
{
    if (!OpenDialog3.Execute() || OpenDialog3.FileName.empty()) return;
    PrintFromQifFile(Settings, OpenDialog3.FileName);
}

void TForm1::CheckSize1Click()
{
    if (Form2) Form2->ShowModal();
}

void TForm1::CheckstoPrint1Click()
{
    if (Form3) Form3->ShowModal();
}

void TForm1::Preferences()
{
    if (Form9) Form9->ShowModal();
}

void TForm1::About2Click()
{
    if (Form11) Form11->ShowModal();
}

void TForm1::PrintSetup()
{
    // PDF output is offered in the program directory's check folder.
    if (Platform::Services().Printer)
        Platform::Services().Printer->SetDefaultFileFolder(ProgramFile(Settings.ProgramDir, ChecksFolderName));
    Platform::PrinterSetupDialog(this);
}

void TForm1::ChooseBitmap(int index, Platform::TOpenDialog& dialog)
{
    if (!dialog.Execute() || dialog.FileName.empty()) return;
    // The settings file holds at most 254 characters of a text: a longer path
    // would make the file unreadable at the next start.
    if (dialog.FileName.size() > MaxStoredText) {
        Platform::MessageDlg(BitmapPathTooLongText + Platform::DisplayPath(dialog.FileName),
                             Platform::TMsgDlgType::Warning, Platform::mbOK);
        return;
    }
    // A file that is no picture is not taken: the slot keeps its file and its box.
    QImage image;
    try {
        image = Platform::LoadPicture(dialog.FileName);
    } catch (const Platform::Exception& failure) {
        static const char* const slotNames[] = {"HIS signature", "HERs signature", "logo"};
        Platform::MessageDlg("The file \"" + Platform::DisplayPath(dialog.FileName) + "\" was not chosen as the " +
                                 slotNames[index] + ", which stays as it was: " + failure.Message() + ".",
                             Platform::TMsgDlgType::Warning, Platform::mbOK);
        return;
    }
    const TSlot slot = Slot(index);
    *slot.File = dialog.FileName;
    slot.Box->setEnabled(true);
    ShowSlotPicture(slot, image);
}

void TForm1::G1Click() { ChooseBitmap(0, OpenDialog1); }
void TForm1::GetHERSignature1Click() { ChooseBitmap(1, OpenDialog1); }
void TForm1::GetLogoFile1Click() { ChooseBitmap(2, OpenDialog2); }

void TForm1::CheckBox1Click()
{
    Settings.PrintHisSignature = ui.CheckBox1->isChecked();
    if (Settings.PrintHisSignature && Settings.PrintHerSignature) {
        Settings.PrintHerSignature = false;
        ui.CheckBox3->setChecked(false);
    }
}

void TForm1::CheckBox3Click()
{
    Settings.PrintHerSignature = ui.CheckBox3->isChecked();
    if (Settings.PrintHerSignature && Settings.PrintHisSignature) {
        Settings.PrintHisSignature = false;
        ui.CheckBox1->setChecked(false);
    }
}

void TForm1::CheckBox2Click() { Settings.PrintLogo = ui.CheckBox2->isChecked(); }

void TForm1::HelpTopics1Click()
{
    if (Platform::Services().Help) Platform::Services().Help->ShowTopic("Main Menu");
}

void TForm1::Exit1Click()
{
    // A failed save leaves the window open: the error report shows and nothing is lost.
    SaveSettings();
    Close();
}

void TForm1::FormClose() {}

void TForm1::FormDestroy()
{
    if (!Settings.PathTooLong) SaveSettings();
}

} // namespace Pellory
