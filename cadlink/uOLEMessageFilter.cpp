#include "cadlink/uOLEMessageFilter.h"

#include "cadlink/CadLinkState.h"
#include "core/widgets/VtLang.h"
#include "core/widgets/Wait.h"
#include "platform/automation/HResult.h"
#include "platform/os/DebugLog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <memory>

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

TWaitFrm* IOleMessageFilter::WaitWindow() const
{
    return wait_.data();
}

void IOleMessageFilter::RetriesEnded()
{
    CloseWaitWindow();
}

void IOleMessageFilter::ShowWaitWindow()
{
    // Windows belong to the interface thread of a program with windows.
    if (wait_ || !qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    auto* window = new TWaitFrm;
    wait_ = window;
    GlobalLanguage().Translate();
    wait_->Info->setText(TranslateMsg(QStringLiteral("HookplaneconMsg"), QStringLiteral("Komunikacja z %s ..."))
                             .replace(QStringLiteral("%s"), CadLink().CadName));
    // The break button and the close box end the wait; the window itself waits for no file.
    QObject::connect(window->BitBtn1, &QPushButton::clicked, window, [this] { broken_ = true; });
    QObject::connect(window, &QDialog::rejected, window, [this] { broken_ = true; });
    window->Timer1->setInterval(24 * 3600 * 1000);
    window->show();
}

void IOleMessageFilter::CloseWaitWindow()
{
    if (wait_) {
        wait_->disconnect();
        wait_->Timer1->stop();
        delete wait_.data();
    }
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
