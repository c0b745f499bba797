// What the CAD link asks of the user interface: message boxes and an input query, the wait while the CAD
// is busy, the busy window of a call the CAD keeps rejecting, the main window's title and activation;
// the texts and the wait for a file are core's (core/MessageText.h, core/FileWait.h), whose windows the
// user interface installs as well. Without windows a box is logged and answers the button a person who
// does nothing gives, a query is cancelled and a wait gives up; the program installs the windows
// (InstallCadLinkUi in cadlink/windows), tests may install a port of their own.
#pragma once

#include "core/FileWait.h"
#include "platform/ui/kinds/MessageKinds.h"
#include "core/MessageText.h"
#include "platform/os/WindowDirectory.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TWaitFrm;

// The message boxes' vocabulary (platform/ui/kinds/MessageKinds.h).
namespace linkui {

SHEETSMITH_MESSAGE_KINDS

// The stock message box; answers the modal result. An empty caption takes the kind's stock caption.
int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, const QString& caption = {});
// The stock message box with its top-left corner at (x, y) of the screen.
int MessageDlgPos(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int x, int y);
// Asks for a text; true when the user confirmed (value holds the text), false when cancelled.
bool InputQuery(const QString& caption, const QString& prompt, QString& value);

} // namespace linkui

// A busy window on the screen; it goes with the object.
class CadBusyWindow {
public:
    virtual ~CadBusyWindow() = default;
    // The window (null once it is gone).
    virtual TWaitFrm* Window() const = 0;
};

class CadLinkUi {
public:
    virtual ~CadLinkUi() = default;

    struct Message {
        QString text;
        linkui::MsgDlgType type = linkui::MsgDlgType::Information;
        linkui::MsgDlgButtons buttons = linkui::mbOK;
        QString caption;
        int x = -1; // the box's top-left corner on the screen; negative: centred
        int y = -1;
    };
    virtual int ShowMessage(const Message& message);
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value);

    // Waits while busy() answers true, asked every intervalMs, in a window with the text and the break
    // button (noAnswerText: the text once the CAD is late). False when the user gave up, or where nobody
    // can break the window, when the CAD stayed busy too long.
    virtual bool WaitWhileBusy(const QString& text, const QString& noAnswerText, int intervalMs,
                               const std::function<bool()>& busy);
    // Shows the busy window of a call being retried: its break button and its close box call onBreak.
    // Null where no window can show (no windows, another thread) or nobody could break it (batch).
    virtual std::unique_ptr<CadBusyWindow> ShowBusyWindow(const QString& text, std::function<void()> onBreak);

    // The program's visible main window: whether there is one, its title, giving it the focus.
    virtual bool HasMainWindow() { return false; }
    virtual QString MainWindowTitle() { return {}; }
    virtual void SetMainWindowTitle(const QString&) {}
    virtual void ActivateMainWindow() {}
    // The program's main window, shown or not yet, as the sender of messages to other programs' windows;
    // 0 without one.
    virtual os::WindowHandle ApplicationWindow() { return 0; }
};

// The wait without a window: asks busy() every intervalMs on the clock for at most limitMs; true once it
// answered false, false when the time ran out.
bool WaitWhileBusySilently(const std::function<bool()>& busy, int intervalMs, int64_t limitMs);

// The port of the run; the windowless one until the program or a test sets another (nullptr: it again).
// Answers the one set before.
std::shared_ptr<CadLinkUi> SetCadLinkUi(std::shared_ptr<CadLinkUi> ui);
CadLinkUi& LinkUi();

// What the CAD link asks of the windows around it (automatic detection, the platform choice, the
// no-CAD window, the settings window) and of the desktop (opening a web page). Without windows this
// class runs the detection's ticks on the clock, logs and answers "cancelled"; the program installs
// the windows (cadlink/windows), tests install hosts of their own that script the answers.
class CadLinkHost {
public:
    virtual ~CadLinkHost() = default;

    // Detection of the running CAD: tries the platforms (InitCad for each, DetectionRunning set) and
    // answers true when it has settled CadType.
    virtual bool DetectCadPlatform();
    // The manual choice of the platform; true when it closed with OK (it set CadType).
    virtual bool ShowSelectPlatform();
    // The window that says that no CAD runs; true when the user chose its settings button.
    virtual bool ShowNoCadWindow();
    // The settings window of the link.
    virtual void ShowCadSettings(bool showOtherSheets);

    // The detection window: whether it exists, stopping and starting its timer, taking away and giving
    // back its topmost state.
    virtual bool DetectWindowExists() { return false; }
    virtual void StopDetectTimer() {}
    virtual void PauseDetectWindow() {}
    virtual void ResumeDetectWindow() {}

    // Hands a file or an address to the desktop (core's RunProgram).
    virtual void RunProgram(const QString& file, const QString& parameters, const QString& folder, int showMode);
};

// The host of the run; the installed one until a test sets another (nullptr: the installed one again).
void SetCadLinkHost(std::shared_ptr<CadLinkHost> host);
CadLinkHost& LinkHost();

// The address of the maker's web site (no trailing "/").
extern const char* const kMakerWebSite;
