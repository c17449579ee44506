#include "QtForms.h"

#include "QtResources.h"
#include "QtScale.h"
#include "platform/Services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <cmath>

namespace Platform {

std::vector<TFormBase*>& ModalStack()
{
    static std::vector<TFormBase*> stack;
    return stack;
}

void ActivateTop()
{
    auto& stack = ModalStack();
    if (stack.empty()) return;
    TFormBase* top = stack.back();
    if (top->Visible()) top->RunActivate();
}

void CentreOnScreen(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // The window manager's frame is known once a window has been shown; before,
    // it is taken as that of another window of the program that is up, so that
    // the first opening lands where the later ones do.
    QSize size = window->frameGeometry().size();
    if (size == window->size()) {
        for (const QWidget* other : QApplication::topLevelWidgets()) {
            if (other == window || !other->isVisible()) continue;
            const QSize frame = other->frameGeometry().size() - other->size();
            if (frame.isEmpty()) continue;
            size += frame;
            break;
        }
    }
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

int TitleBarWidth(const QString& caption)
{
    QFont font = QApplication::font();
    font.setBold(true);
    // Icon, minimise, maximise and close buttons and their spacing, as a window
    // manager's usual theme draws them at 96 pixels per inch (openbox: about 118).
    constexpr int decorations = 120;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double density = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    return QFontMetrics(font).horizontalAdvance(caption) + static_cast<int>(std::lround(decorations * density));
}

void WidenForCaption(QWidget* window)
{
    const int extra = TitleBarWidth(window->windowTitle()) - window->width();
    if (extra <= 0) return;
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow()) child->move(child->x() + extra / 2, child->y());
    window->resize(window->width() + extra, window->height());
}

void WidenForText(QWidget* window, QLineEdit* edit)
{
    window->ensurePolished();
    if (window->layout()) window->layout()->activate();
    // The text, its frame and the text margins, with a little room for the cursor.
    const int needed = edit->fontMetrics().horizontalAdvance(edit->text()) + 16;
    const int extra = needed - edit->width();
    if (extra <= 0) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int widest = screen ? screen->availableGeometry().width() - 40 : window->width() + extra;
    window->resize(std::min(window->width() + extra, std::max(widest, window->width())), window->height());
}

void FixSize(QWidget* window) { window->setFixedSize(window->size()); }

namespace {

// The windows whose pictures are not decoded yet, in the order of their creation.
std::vector<TFormBase*>& PendingPictures()
{
    static std::vector<TFormBase*> forms;
    return forms;
}

// The windows whose first showing is prepared during the next wait, in the order asked.
std::vector<TFormBase*>& PendingPreparations()
{
    static std::vector<TFormBase*> forms;
    return forms;
}

// The start-up's work left until the splash is on the screen, in the order asked.
std::vector<std::function<void()>>& WorkAfterSplash()
{
    static std::vector<std::function<void()>> work;
    return work;
}

const char* const PictureProperty = "picture";

bool HasPictures(QWidget* window)
{
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->property(PictureProperty).isValid()) return true;
    return false;
}

} // namespace

TFormBase::~TFormBase()
{
    auto& pending = PendingPictures();
    pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
    auto& preparations = PendingPreparations();
    preparations.erase(std::remove(preparations.begin(), preparations.end(), this), preparations.end());
    // A window deleted without Destroy must not stay on the stack of windows that are up.
    auto& stack = ModalStack();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

void TFormBase::LoadPictures()
{
    if (picturesLoaded) return;
    picturesLoaded = true;
    auto& pending = PendingPictures();
    pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
    for (QLabel* label : Window()->findChildren<QLabel*>()) {
        const QVariant picture = label->property(PictureProperty);
        if (picture.isValid()) label->setPixmap(QPixmap(picture.toString()));
    }
}

void LoadPendingPictures(double deadline)
{
    auto& pending = PendingPictures();
    while (!pending.empty() && SteadySeconds() < deadline) pending.front()->LoadPictures();
}

void TFormBase::PrepareFirstShowAhead()
{
    auto& pending = PendingPreparations();
    if (std::find(pending.begin(), pending.end(), this) == pending.end()) pending.push_back(this);
}

void PreparePendingFirstShows(double deadline)
{
    auto& pending = PendingPreparations();
    while (!pending.empty() && SteadySeconds() < deadline) {
        TFormBase* form = pending.front();
        pending.erase(pending.begin());
        Guard([form] { form->PrepareFirstShow(); });
    }
}

void DeliverPendingStyleAndLayout()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void AfterSplashShown(std::function<void()> work) { WorkAfterSplash().push_back(std::move(work)); }

void RunWorkAfterSplashShown()
{
    // Each piece leaves the list before it runs: one that fails is not run again,
    // and the pieces after it are left for the next call.
    auto& work = WorkAfterSplash();
    while (!work.empty()) {
        const std::function<void()> next = std::move(work.front());
        work.erase(work.begin());
        next();
    }
}

void EnlargeForScreenDensity(QWidget* window)
{
    if (!Services().Screen) return;
    const int ppi = Services().Screen->PixelsPerInch();
    // Qt already draws point-size fonts for its own logical density, so
    // those grow only by what that density leaves out.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int qtDpi = screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
    if (ppi > 0 && ppi != 96) ChangeScale(window, ppi, 96, ppi, qtDpi > 0 ? qtDpi : 96);
}

void TFormBase::RunActivate()
{
    // A box shown by the activation handler itself activates nothing anew.
    if (activating) return;
    activating = true;
    ++Activations;
    Guard([this] { FormActivate(); });
    activating = false;
}

void TFormBase::Create()
{
    if (created) return;
    created = true;
    QWidget* w = Window();
    // F1 opens the help at the window's context.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), w);
    f1->setContext(Qt::WindowShortcut);
    QObject::connect(f1, &QShortcut::activated, w, [this] {
        Guard([this] {
            if (HelpContext != 0 && Services().Help) Services().Help->ShowContext(HelpContext);
        });
    });
    if (!controlsLater) EnlargeForScreenDensity(w);
    if (HasPictures(w))
        PendingPictures().push_back(this);
    else
        picturesLoaded = true;
    Guard([this] { FormCreate(); });
}

void TFormBase::ControlsMade()
{
    if (controlsLater) EnlargeForScreenDensity(Window());
    controlsLater = false;
}

void TFormBase::Destroy()
{
    if (destroyed) return;
    destroyed = true;
    auto& pending = PendingPictures();
    pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
    auto& preparations = PendingPreparations();
    preparations.erase(std::remove(preparations.begin(), preparations.end(), this), preparations.end());
    auto& stack = ModalStack();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    Guard([this] { FormDestroy(); });
}

bool TFormBase::Visible() { return Window()->isVisible(); }

void TFormBase::Show()
{
    QWidget* w = Window();
    if (w->isVisible()) return;
    LoadPictures();
    Guard([this] { FormShow(); });
    auto& stack = ModalStack();
    if (std::find(stack.begin(), stack.end(), this) == stack.end()) stack.insert(stack.begin(), this);
    w->show();
    w->raise();
    w->activateWindow();
    RunActivate();
}

void TFormBase::Hide() { Window()->hide(); }

void TFormBase::Close() { Window()->close(); }

int TFormBase::ShowModal()
{
    auto* dialog = qobject_cast<QDialog*>(Window());
    if (!dialog) return mrNone;
    LoadPictures();
    Guard([this] { FormShow(); });
    auto& stack = ModalStack();
    stack.push_back(this);
    dialog->setModal(true);
    dialog->show();
    dialog->raise();
    RunActivate();
    const int result = dialog->exec();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    ActivateTop();
    return result;
}

TForm::TForm(QWidget* parent) : QDialog(parent) { RegisterResources(); }

void TForm::SetModalResult(int result) { done(result); }

void TForm::done(int result)
{
    Guard([this] { FormClose(); });
    QDialog::done(result);
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) { RegisterResources(); }

void TMainForm::closeEvent(QCloseEvent* event)
{
    Guard([this] { FormClose(); });
    ModalStack().erase(std::remove(ModalStack().begin(), ModalStack().end(), this), ModalStack().end());
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program.
    QCoreApplication::quit();
}

} // namespace Platform
