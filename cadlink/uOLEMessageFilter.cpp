#include "cadlink/uOLEMessageFilter.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadLinkState.h"
#include "platform/automation/HResult.h"
#include "platform/os/DebugLog.h"
#include "core/MessageText.h"

#include <QCoreApplication>
#include <QThread>

uint32_t IOleMessageFilter::HandleInComingCall(uint32_t, int64_t)
{
    return automation::SERVERCALL_ISHANDLED;
}

IOleMessageFilter::~IOleMessageFilter()
{
    CloseWaitWindow();
}

int64_t IOleMessageFilter::RetryRejectedCall(int64_t elapsedMs, uint32_t rejectType)
{
    if (rejectType != automation::SERVERCALL_RETRYLATER)
        return -1;
    if (!broken_ && elapsedMs >= kWaitWindowAfterMs && elapsedMs < kRetryLimitMs) {
        ShowWaitWindow();
        QCoreApplication::processEvents(); // the break button
    }
    if (broken_) {
        DebugLog(QStringLiteral("CAD busy for %1 ms: the call is cancelled by the user").arg(elapsedMs));
        return -1;
    }
    if (elapsedMs >= kRetryLimitMs) {
        DebugLog(QStringLiteral("CAD busy for %1 ms: the call is cancelled").arg(elapsedMs));
        return -1;
    }
    return kRetryDelayMs;
}

int64_t IOleMessageFilter::ReplyOverdue(int64_t elapsedMs)
{
    if (!broken_ && elapsedMs < kWaitWindowAfterMs)
        return kWaitWindowAfterMs - elapsedMs;
    if (!broken_) {
        ShowWaitWindow();
        if (WaitWindow()) {
            QCoreApplication::processEvents(); // the break button
            if (!broken_)
                return kRetryDelayMs;
        }
    }
    if (broken_) {
        DebugLog(QStringLiteral("No answer from the CAD for %1 ms: the call is cancelled by the user").arg(elapsedMs));
        return -1;
    }
    if (elapsedMs < hookplane::kQuietWaitMs)
        return hookplane::kQuietWaitMs - elapsedMs;
    DebugLog(QStringLiteral("No answer from the CAD for %1 ms and nobody to break the wait: the call is given up").arg(elapsedMs));
    return -1;
}

TWaitFrm* IOleMessageFilter::WaitWindow() const
{
    return wait_ ? wait_->Window() : nullptr;
}

void IOleMessageFilter::RetriesEnded()
{
    CloseWaitWindow();
}

void IOleMessageFilter::ShowWaitWindow()
{
    // Windows belong to the interface thread.
    const QCoreApplication* app = QCoreApplication::instance();
    if (WaitWindow() || !app || QThread::currentThread() != app->thread())
        return;
    wait_ = LinkUi().ShowBusyWindow(
        FilledMessage(TranslateMsg(QStringLiteral("HookplaneconMsg"), QStringLiteral("Komunikacja z %s ...")),
                      {CadLink().platform.CadName}),
        [this] { broken_ = true; });
}

void IOleMessageFilter::CloseWaitWindow()
{
    wait_.reset();
}

uint32_t IOleMessageFilter::MessagePending(uint32_t, int64_t)
{
    return PENDINGMSG_WAITDEFPROCESS;
}

void IOleMessageFilter::RegisterFilter()
{
    automation::RegisterMessageFilter(std::make_shared<IOleMessageFilter>());
}

void IOleMessageFilter::RevokeFilter()
{
    automation::RegisterMessageFilter(nullptr);
}
