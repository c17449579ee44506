// The main window: the "Print Checks" command, the setup dialogs, the three
// bitmap slots (two signatures, of which at most one prints, and a logo), the
// criterion and check-type lines, and the settings saved at Exit and at the end.
#pragma once
#include "core/CriteriaLine.h"
#include "core/WindowPorts.h"
#include "platform/qt/QtForms.h"
#include "platform/qt/QtPictures.h"
#include "quicken/SendKey.h"
#include "ui_TForm1.h"

#include <optional>
#include <string>
#include <vector>

namespace Pellory {

// The warning for a chosen bitmap whose full name is too long to be kept; the name follows.
extern const char* const BitmapPathTooLongText;

class TForm1 : public Platform::TMainForm, public IMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    // When the controls are made. The start-up makes them once the splash is up
    // (nothing shows them before), so that the splash comes sooner; the settings
    // file and the slots' pictures are still read, with their boxes, at creation.
    enum class TControls { AtCreation, AfterSplash };
    explicit TForm1(TControls when, QWidget* parent = nullptr);
    ~TForm1() override;

    void FormCreate() override;
    // Draws, off screen, a stand-in of this window as its first showing will
    // scale and show it, so that the fonts, glyphs and text shapes of its first
    // paint are ready when it comes.
    void PrepareFirstShow() override;
    void FormShow() override;
    void FormActivate() override;
    void FormClose() override;
    void FormDestroy() override;

    // The main window as the logic and the dialogs reach it.
    void ShowMain() override;
    void HideMain() override;
    void BringToFront() override;
    void SetCriterionLine(const std::string& text) override;
    void SetCheckTypeLine(const std::string& text) override;

    // Start-up's print at once, when the preferences ask for it.
    void StartupPrint();
    // Start-up with files named on the command line: prints from the QIF file
    // in place of the print at once.
    void StartupPrintFiles(const std::vector<std::string>& paths);
    // Prints from QIF files given together (a drop), once the event that gave them is over.
    void PrintFilesLater(const std::vector<std::string>& paths);

    void Button1Click();
    void PrintQif1Click();
    void CheckSize1Click();
    void CheckstoPrint1Click();
    void Preferences();
    void PrintSetup();
    void G1Click();
    void GetHERSignature1Click();
    void GetLogoFile1Click();
    void CheckBox1Click();
    void CheckBox3Click();
    void CheckBox2Click();
    void HelpTopics1Click();
    void About2Click();
    void Exit1Click();

    Ui::TForm1 ui {};
    Platform::TOpenDialog OpenDialog1;
    Platform::TOpenDialog OpenDialog2;
    // The QIF file to print checks from.
    Platform::TOpenDialog OpenDialog3;
    // The keystroke sender of the "Print Checks" command; tries the outside library first.
    TSendKey SendKey1;
    bool Form1Scaled = false;
    bool StartupPending = false;

protected:
    // A file dropped on the window is printed from.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct TSlot {
        std::string* File;
        QLabel* Image;
        QCheckBox* Box;
    };
    std::string& SlotFile(int index);
    TSlot Slot(int index);
    void ShowSlotPicture(const TSlot& slot, const QImage& image);
    void ChooseBitmap(int index, Platform::TOpenDialog& dialog);
    // Makes the controls and fills them from the settings and the pictures read
    // at creation, once; everything that reaches a control calls it first.
    void MakeControls();
    void FillControls();
    bool controlsMade = false;
    bool controlsFilled = false;
    // The slots' pictures read at creation (as many slots as were gone through),
    // until the controls show them.
    QImage slotPictures[3];
    int slotsRead = 0;
    bool firstRunPromptDone = false;
};

} // namespace Pellory
