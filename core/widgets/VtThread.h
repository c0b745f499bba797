// Runs one long procedure on a worker thread behind a modal please-wait window with a progress bar and a
// break button. One run at a time. The worker reports through ThreadProgress.h (BreakRequested,
// SetThreadProgress) and SetThreadCaption; it never touches the window itself.
#pragma once

#include "core/ThreadProgress.h"
#include "platform/ui/Component.h"

#include <QThread>
#include <QPointer>
#include <array>
#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The parameters of a run: the caller fills them, keeps them alive for the run and reads results afterwards.
using T100PointerArray = std::array<void*, 100>;
using P100PointerArray = T100PointerArray*;
using TVtThreadMainProc = std::function<void(P100PointerArray mainprocparams)>;
// Runs on the user-interface thread when the user breaks the run; tells the main procedure to stop.
using TVtThreadBreakProc = std::function<void()>;

class TVtThreadFrm;

class TVtThread : public QThread {
    Q_OBJECT
public:
    explicit TVtThread(TVtThreadFrm* form) : form_(form) {}

protected:
    void run() override;

private:
    TVtThreadFrm* form_;
};

class TVtThreadFrm : public ui::Form {
    Q_OBJECT
public:
    explicit TVtThreadFrm(bool stayOnTop);
    ~TVtThreadFrm() override;

    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QProgressBar* ProgressBar2;
    QPushButton* ButtonBreak;
    QTimer* Timer1;

    void SetProgress(int position);
    // Esc presses the break button; the window closes only when the procedure has ended.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TVtThread;
    friend bool RunInThreadEx(TVtThreadMainProc, P100PointerArray, const QString&, TVtThreadBreakProc, bool);

    void FormShow();
    void Timer1Timer();
    void ButtonBreakClick();

    std::atomic<bool> fTerminated{false};
    std::atomic<bool> fFinished{false};
    std::atomic<bool> fFailed{false};
    TVtThreadMainProc fMainProc;
    P100PointerArray fMainProcParams = nullptr;
    TVtThreadBreakProc fBreakProc;
    TVtThread* fWorker = nullptr;
};

// RunInThreadEx without stay-on-top.
bool RunInThread(TVtThreadMainProc mainProc, P100PointerArray params, const QString& caption,
                 TVtThreadBreakProc breakProc = {});
// True when the procedure ran to its end; false when the user broke it off, when it raised (logged),
// or when another run is active (refused).
bool RunInThreadEx(TVtThreadMainProc mainProc, P100PointerArray params, const QString& caption,
                   TVtThreadBreakProc breakProc, bool stayOnTop);

// The window's status text; callable from the worker. Does nothing outside a run.
void SetThreadCaption(const QString& text);
// Set by break procedures; cleared before and after every run. Read through BreakRequested().
void SetBreakRequested(bool on);

// The progress window of the running call (nullptr outside a run). User-interface thread only.
TVtThreadFrm* ThreadFrm();
