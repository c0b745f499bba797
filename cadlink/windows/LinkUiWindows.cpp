/*
 * Carries the CAD link's questions to the dialog service and its waits to TWaitFrm windows. The
 * main form is looked up among Qt's top-level widgets at every call, so no pointer to it can go
 * stale. Where no person answers, WaitWhileBusy polls silently for a limited time and
 * ShowBusyWindow returns null, so an unattended run does not hang behind a window.
 * InstallCadLinkUi puts this object in force for the link, together with the window that waits for
 * a file.
 */
#include "cadlink/windows/LinkUiWindows.h"

#include "cadlink/CadCommands.h"
#include "core/widgets/VtDialogs.h"
#include "core/widgets/VtLang.h"
#include "core/widgets/Wait.h"
#include "platform/os/DebugLog.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Tick.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace {

// The main form of a program with windows (only a visible one when `shown`), else null.
QWidget* MainProgramWindow(bool shown = true)
{
    // A program with a bare QCoreApplication has no widgets to list, so it counts as having no
    // main form.
    if (!qApp || !qobject_cast<QApplication*>(qApp))
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && (w->isVisible() || !shown))
            return w;
    return nullptr;
}

class BusyWindow final : public CadBusyWindow {
public:
    explicit BusyWindow(TWaitFrm* window) : window_(window) {}
    ~BusyWindow() override
    {
        // The pointer is null when Qt has already deleted the window. Otherwise its own signals
        // are cut first, rejected among them, so that taking the window down is not reported as a
        // break.
        if (window_) {
            window_->disconnect();
            window_->Timer1->stop();
            delete window_.data();
        }
    }
    TWaitFrm* Window() const override { return window_.data(); }

private:
    QPointer<TWaitFrm> window_;
};

} // namespace

int LinkUiWindows::ShowMessage(const Message& message)
{
    // One coordinate of 0 or more is enough to place the box, and that call takes no caption. With
    // both negative, as in (-1, -1), the box goes out without a position.
    if (message.x >= 0 || message.y >= 0)
        return ui::MessageDlgPos(message.text, message.type, message.buttons, message.x, message.y);
    return ui::MessageDlg(message.text, message.type, message.buttons, message.caption);
}

bool LinkUiWindows::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    return InputQueryDialog(caption, prompt, value);
}

bool LinkUiWindows::WaitWhileBusy(const QString& text, const QString& noAnswerText, int intervalMs,
                                  const std::function<bool()>& busy)
{
    if (ui::NoPersonAnswers()) {
        // Nobody can break the window: the CAD gets the quiet time once more, then the wait gives up.
        if (WaitWhileBusySilently(busy, intervalMs, hookplane::kQuietWaitMs))
            return true;
        DebugLog(QStringLiteral("The CAD stayed busy and nobody can break the wait, given up: ") + text);
        return false;
    }
    TWaitFrm form;
    form.Info->setText(text);
    form.finfo2 = noAnswerText;
    form.foptions = 0;
    form.flimit = 0;
    QTimer poll(&form);
    poll.setInterval(ui::TickMs(intervalMs));
    // The lambda borrows busy, poll and form by reference, which holds because ShowModal returns
    // before they go out of scope. The first ask comes after one interval, so even an idle CAD
    // gets the window for that long.
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (!busy()) {
            poll.stop();
            form.done(ui::mrOk);
        }
    });
    poll.start();
    ui::DialogRequest request;
    request.kind = ui::DialogKind::Form;
    request.text = form.Info->text();
    request.buttons = ui::mbAbort;
    request.closesItself = true;
    const int result = ui::ShowModal(form, request);
    poll.stop();
    return result != ui::mrAbort;
}

std::unique_ptr<CadBusyWindow> LinkUiWindows::ShowBusyWindow(const QString& text, std::function<void()> onBreak)
{
    // Windows belong to the interface thread of a program with windows, and show where a person can
    // break the wait.
    if (ui::NoPersonAnswers() || !qobject_cast<QApplication*>(QCoreApplication::instance())
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return nullptr;
    // The returned object owns the window: the caller keeps it for the length of the wait, and
    // dropping it deletes the window.
    auto* window = new TWaitFrm;
    auto shown = std::make_unique<BusyWindow>(window);
    GlobalLanguage().Translate();
    window->Info->setText(text);
    // The break button and the close box end the wait; the window itself waits for no file.
    QObject::connect(window->BitBtn1, &QPushButton::clicked, window, onBreak);
    QObject::connect(window, &QDialog::rejected, window, onBreak);
    // A day between ticks, 24 * 3600 * 1000 = 86,400,000 ms, keeps the form's own timer out of the
    // wait and still fits an int.
    window->Timer1->setInterval(24 * 3600 * 1000);
    window->show();
    return shown;
}

bool LinkUiWindows::HasMainWindow()
{
    return MainProgramWindow() != nullptr;
}

QString LinkUiWindows::MainWindowTitle()
{
    QWidget* own = MainProgramWindow();
    return own ? own->windowTitle() : QString();
}

void LinkUiWindows::SetMainWindowTitle(const QString& title)
{
    if (QWidget* own = MainProgramWindow())
        own->setWindowTitle(title);
}

void LinkUiWindows::ActivateMainWindow()
{
    if (QWidget* own = MainProgramWindow())
        own->activateWindow();
}

os::WindowHandle LinkUiWindows::ApplicationWindow()
{
    // A hidden form will do here: winId() creates the native window when there is none yet.
    QWidget* own = MainProgramWindow(false);
    return own ? os::WindowHandle(own->winId()) : 0;
}

void InstallCadLinkUi()
{
    GlobalLanguage();
    SetFileWaiter(&WaitForFileInWindow);
    SetCadLinkUi(std::make_shared<LinkUiWindows>());
}
