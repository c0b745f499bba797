/*
 * Runs a procedure on a worker thread while the calling thread stays in a modal loop.
 * RunInThreadEx prepares the form and shows it, the show event starts the worker, and the worker's
 * last act is to set fFinished, which the form's timer polls to close the window. File-level
 * atomics carry the break request and the shown state between the threads, while g_form is touched
 * on the user-interface thread alone. Progress and caption changes are therefore posted, and check
 * g_form again on arrival.
 */
#include "core/widgets/VtThread.h"

#include "core/widgets/VtLang.h"
#include "core/vtDebug.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Dispatcher.h"
#include "platform/ui/Tick.h"
#include "platform/ui/WaitGuard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <exception>

namespace {

// Doubles as the mark of an active run: while it is set, RunInThreadEx refuses another.
QPointer<TVtThreadFrm> g_form;
std::atomic<bool> g_breakRequested{false};
// True from the start of the worker until the modal call returns; outside that span progress and
// caption changes are dropped before anything is posted.
std::atomic<bool> g_shown{false};

// The worker's way to the window: flags read directly, changes posted to the user-interface thread.
class WindowSink final : public ThreadProgressSink {
public:
    bool BreakRequested() const override { return g_breakRequested.load(); }
    bool ProgressShown() const override { return g_shown.load(); }
    void SetProgress(int position) override
    {
        if (!g_shown.load())
            return;
        // The posted call may be served after the run has ended, so it looks at g_form then and
        // not now.
        ui::PostToUi([position] {
            if (g_form)
                g_form->SetProgress(position);
        });
    }
};

WindowSink& Sink()
{
    static WindowSink sink;
    return sink;
}

} // namespace

// An exception leaving QThread::run would end the program, so each one is turned into fFailed.
// fFinished comes last, because once the timer sees it the window may close and the outcome is
// read.
void TVtThread::run()
{
    try {
        form_->fMainProc(form_->fMainProcParams);
    } catch (const std::exception& e) {
        form_->fFailed = true;
        DebugLog(QStringLiteral("RunInThread: the procedure failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        form_->fFailed = true;
        DebugLog(QStringLiteral("RunInThread: the procedure failed"));
    }
    form_->fFinished = true;
}

TVtThreadFrm::TVtThreadFrm(bool stayOnTop) : ui::Form(nullptr, QStringLiteral("VtThreadFrm"), QStringLiteral("TVtThreadFrm"))
{
    setWindowTitle(QStringLiteral("Proszę czekać"));
    SetShownHookEnabled(false); // translated when created, before the caller's caption
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setFixedSize(394, 95);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);

    Label1 = Add(new QLabel(this), QStringLiteral("Label1"), QStringLiteral("TLabel"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(12, 8, 370, 17);
    ProgressBar1 = Add(new QProgressBar(this), QStringLiteral("ProgressBar1"), QStringLiteral("TProgressBar"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setGeometry(12, 30, 370, 18);
    ProgressBar1->hide();
    ProgressBar2 = Add(new QProgressBar(this), QStringLiteral("ProgressBar2"), QStringLiteral("TProgressBar"));
    ProgressBar2->setRange(0, 0); // marquee
    ProgressBar2->setGeometry(12, 30, 370, 18);
    ProgressBar2->raise();
    ButtonBreak = Add(new QPushButton(QStringLiteral("Przerwij"), this), QStringLiteral("ButtonBreak"),
                      QStringLiteral("TBitBtn"));
    ButtonBreak->setGeometry(152, 58, 90, 27);
    Timer1 = Add(new QTimer(this), QStringLiteral("Timer1"), QStringLiteral("TTimer"));
    Timer1->setInterval(ui::TickMs(1000));

    connect(ButtonBreak, &QPushButton::clicked, this, &TVtThreadFrm::ButtonBreakClick);
    connect(Timer1, &QTimer::timeout, this, &TVtThreadFrm::Timer1Timer);
}

TVtThreadFrm::~TVtThreadFrm()
{
    // Qt aborts the program when a QThread object is destroyed while still running, hence the wait
    // before the delete.
    if (fWorker) {
        fWorker->wait();
        delete fWorker;
    }
}

// A negative position switches to the marquee bar; others show the percentage bar, capped at 100,
// so 130 displays as 100.
void TVtThreadFrm::SetProgress(int position)
{
    if (position < 0) {
        ProgressBar1->hide();
        ProgressBar2->show();
    } else {
        ProgressBar1->setValue(std::min(position, 100));
        ProgressBar1->show();
        ProgressBar2->hide();
    }
}

void TVtThreadFrm::showEvent(QShowEvent* event)
{
    ui::Form::showEvent(event);
    // A window can receive several show events; the worker is started by the first one only.
    if (!fWorker)
        FormShow();
}

void TVtThreadFrm::FormShow()
{
    fFinished = false;
    Timer1->start();
    fWorker = new TVtThread(this);
    // Set before the start, otherwise the worker's first progress report could be dropped.
    g_shown = true;
    fWorker->start();
    // No event processing here: the modal loop has not started yet, and a timer served now could close
    // the window before its loop runs.
}

// Polling means the window can outlive the procedure by up to one timer interval.
void TVtThreadFrm::Timer1Timer()
{
    if (fFinished.load()) {
        Timer1->stop();
        accept();
    }
}

void TVtThreadFrm::ButtonBreakClick()
{
    // The disabled button marks a break already under way, so pressing Esc repeatedly has no
    // further effect.
    if (!ButtonBreak->isEnabled() || !fWorker)
        return;
    ButtonBreak->setEnabled(false);
    fTerminated = true;
    // A break procedure replaces the built-in signal: g_breakRequested stays clear unless that
    // procedure calls SetBreakRequested. Either way the window stays up until the timer next finds
    // fFinished set.
    if (fBreakProc) {
        fBreakProc();
        ui::WaitForThread(*fWorker);
    } else {
        g_breakRequested = true;
        fWorker->requestInterruption();
        ui::WaitForThread(*fWorker);
        fFinished = true;
    }
}

void TVtThreadFrm::reject()
{
    ButtonBreakClick();
}

void TVtThreadFrm::closeEvent(QCloseEvent* event)
{
    if (!fFinished.load())
        event->ignore();
    else
        ui::Form::closeEvent(event);
}

bool RunInThread(TVtThreadMainProc mainProc, P100PointerArray params, const QString& caption,
                 TVtThreadBreakProc breakProc)
{
    return RunInThreadEx(std::move(mainProc), params, caption, std::move(breakProc), false);
}

bool RunInThreadEx(TVtThreadMainProc mainProc, P100PointerArray params, const QString& caption,
                   TVtThreadBreakProc breakProc, bool stayOnTop)
{
    // Covers a nested call too, for instance from an event served by the modal loop of the first
    // run.
    if (g_form) {
        DebugLog(QStringLiteral("RunInThread: refused, another run is active"));
        return false;
    }
    ui::WaitScope wait;
    TVtThreadFrm form(stayOnTop);
    g_form = &form;
    GlobalLanguage().Translate();
    if (!caption.isEmpty())
        form.setWindowTitle(caption);
    form.fMainProc = std::move(mainProc);
    form.fMainProcParams = params;
    form.fBreakProc = std::move(breakProc);
    form.fTerminated = false;
    g_breakRequested = false;
    ThreadProgressSink* previous = SetThreadProgressSink(&Sink());

    ui::DialogRequest request;
    request.kind = ui::DialogKind::Form;
    request.closesItself = true;
    ui::ShowModal(form, request);

    // Cleared before the wait, so a worker still running posts no more changes to a window that is
    // closing.
    g_shown = false;
    if (form.fWorker) {
        ui::WaitForThread(*form.fWorker);
    }
    // Restored only after the wait, since the worker may report through the sink until it ends.
    SetThreadProgressSink(previous);
    g_breakRequested = false;
    // fWorker is null when the form was never shown; the procedure then did not run and the answer
    // is false. A break gives false even if the procedure managed to complete.
    const bool answer = !form.fTerminated.load() && !form.fFailed.load() && form.fWorker;
    g_form = nullptr;
    return answer;
}

void SetThreadCaption(const QString& text)
{
    if (!g_shown.load())
        return;
    // The text is captured by value because the caller may have gone on before the call is served.
    ui::PostToUi([text] {
        if (g_form)
            g_form->Label1->setText(text);
    });
}

void SetBreakRequested(bool on)
{
    g_breakRequested = on;
}

TVtThreadFrm* ThreadFrm()
{
    return g_form.data();
}
