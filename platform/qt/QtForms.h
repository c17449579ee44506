// Windows with the lifecycle of Windows forms: FormCreate once,
// FormShow and FormActivate when shown, FormActivate again whenever a box or
// dialog of the program that it opened closes, FormClose, FormDestroy.
#pragma once
#include "platform/Services.h"

#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <functional>
#include <vector>

namespace Platform {

class TFormBase {
public:
    virtual ~TFormBase();
    virtual void FormCreate() {}
    virtual void FormShow() {}
    virtual void FormActivate() {}
    virtual void FormClose() {}
    virtual void FormDestroy() {}

    virtual QWidget* Window() = 0;
    // Shows the window modally; answers its modal result.
    int ShowModal();
    // Shows the window modelessly (the main window).
    void Show();
    void Hide();
    void Close();
    bool Visible();
    // The window's help context; F1 opens the help at it.
    int HelpContext = 0;
    // How many times FormActivate has run (for the activation rule's checks).
    int Activations = 0;

    // Creation as the application does it: the window is enlarged for a screen
    // of another pixel density, then FormCreate runs under the guard.
    void Create();
    // For a window whose controls are made after its creation (ControlsLater):
    // they are enlarged as creation would have enlarged them.
    void ControlsMade();
    // Runs FormDestroy under the guard; the owner deletes the window after it.
    void Destroy();

    void RunActivate();

    // The pictures of the window's design (labels whose "picture" property names
    // a resource) are decoded when the window is first shown, or earlier by
    // LoadPendingPictures; until then their labels show nothing.
    void LoadPictures();
    bool PicturesLoaded() const { return picturesLoaded; }

    // Asks for PrepareFirstShow to run during the next wait with nothing else to
    // do (PreparePendingFirstShows), once.
    void PrepareFirstShowAhead();
    // Readies what the window's first showing will need without changing the
    // window or anything else that can be seen (caches only).
    virtual void PrepareFirstShow() {}

protected:
    bool closing = false;
    // Set by a window that makes its controls after Create: Create then leaves
    // the enlargement for a screen's density to ControlsMade.
    bool controlsLater = false;

private:
    bool activating = false;
    bool picturesLoaded = false;
    bool created = false;
    bool destroyed = false;
};

// A dialog window.
class TForm : public QDialog, public TFormBase {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    QWidget* Window() override { return this; }
    void SetModalResult(int result);
    // Every way a dialog closes (its buttons, Escape, the window's close box) ends here.
    void done(int result) override;
};

// The application's main window, with a menu bar.
class TMainForm : public QMainWindow, public TFormBase {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    QWidget* Window() override { return this; }

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The program's windows that are up, the lowest first: the main window when it
// is shown, then each modal dialog. A box that closes activates the top one.
std::vector<TFormBase*>& ModalStack();
void ActivateTop();

// Decodes the pictures of the windows not shown yet, one window after another,
// as long as the steady clock is before deadline (a wait with nothing else to do).
void LoadPendingPictures(double deadline);

// Runs the preparations asked for by PrepareFirstShowAhead, in the order asked,
// as long as the steady clock is before deadline.
void PreparePendingFirstShows(double deadline);

// Delivers the style and layout requests that the making of the windows left
// queued, so that the event loop does not work through them when the main window
// is first shown. Nothing else queued is delivered: no input, no timer, no call.
void DeliverPendingStyleAndLayout();

// Work of the start-up that can wait until the splash is on the screen: making
// the windows that nothing shows before the main window. RunWorkAfterSplashShown
// runs what was asked, in the order asked, each piece once; the splash calls it
// as soon as it is painted, and the start-up again after the splash for
// whatever is left (a splash that did not come up).
void AfterSplashShown(std::function<void()> work);
void RunWorkAfterSplashShown();

// The enlargement that a window gets at its creation on a screen of another
// pixel density than the design's 96 pixels per inch.
void EnlargeForScreenDensity(QWidget* window);

// Centres a window on the screen.
void CentreOnScreen(QWidget* window);

// The width a window needs for its caption to show whole in a window manager's
// title bar: the caption in the bold desktop font, and room for the bar's icon
// and its three buttons.
int TitleBarWidth(const QString& caption);

// Widens a window of a fixed design whose caption would be cut in the title bar
// to TitleBarWidth, its controls moved right by half the difference so that the
// design stays centred.
void WidenForCaption(QWidget* window);

// Widens a laid-out window (not past the screen) so that the edit shows its
// whole text, such as a file's full path.
void WidenForText(QWidget* window, QLineEdit* edit);

// Fixes the window at its present size, as the window manager is told by the
// size hints (smallest = largest), so that it can be neither resized nor maximised.
void FixSize(QWidget* window);

// Connects a control's signal to its event handler, which runs through the guard:
// a failure that leaves it is shown by the error report and the program goes on.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection OnEvent(Sender* sender, Signal signal, QObject* context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler](auto&&...) { Guard(handler); });
}

// Creates a form of type T completely (FormCreate included).
template <typename T, typename... Args> T* CreateForm(Args&&... args)
{
    T* form = new T(std::forward<Args>(args)...);
    form->Create();
    return form;
}

} // namespace Platform
