// Class ids and the object the cross-process tests talk to in their peer process.
#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/automation/MessageFilter.h"
#include "platform/automation/Transport.h"
#include "platform/os/Clock.h"

#include <QCoreApplication>
#include <QUuid>

namespace testpeer {

inline const QUuid kPeerClass{"{6f1c1a4e-2b1d-4f55-9a53-3c1de0a10001}"};
inline const QUuid kPublishedClass{"{6f1c1a4e-2b1d-4f55-9a53-3c1de0a10002}"};
inline const QUuid kLibraryClass{"{6f1c1a4e-2b1d-4f55-9a53-3c1de0a10003}"};
inline const char* kPeerProgId = "Sheetsmith.TestPeer";
inline const char* kPublishedProgId = "Sheetsmith.TestPublished";
inline const char* kLibraryProgId = "Sheetsmith.TestLibrary";

// Answers incoming calls "retry later" until its deadline.
class BusyUntil : public automation::MessageFilter {
public:
    explicit BusyUntil(int64_t deadlineMs) : deadline_(deadlineMs) {}
    uint32_t HandleInComingCall(uint32_t, int64_t tickMs) override
    {
        return tickMs < deadline_ ? automation::SERVERCALL_RETRYLATER : automation::SERVERCALL_ISHANDLED;
    }
    int64_t RetryRejectedCall(int64_t, uint32_t) override { return -1; }

private:
    int64_t deadline_;
};

// Serves every incoming call as no filter would, counting them.
class CountingFilter : public automation::MessageFilter {
public:
    uint32_t HandleInComingCall(uint32_t, int64_t) override
    {
        ++served;
        return automation::SERVERCALL_ISHANDLED;
    }
    int64_t RetryRejectedCall(int64_t, uint32_t) override { return -1; }
    inline static int served = 0;
};

class PeerObject : public automation::DispatchObject {
public:
    PeerObject() : DispatchObject(QString::fromLatin1(kPeerProgId))
    {
        using automation::Args;
        Property(QStringLiteral("Pid"), [] { return Variant(int64_t(QCoreApplication::applicationPid())); });
        Property(QStringLiteral("Name"), [this] { return Variant(name_); }, [this](const Variant& v) { name_ = v.toString(); });
        Method(QStringLiteral("Child"), 0, [](Args&) { return Variant(automation::ObjectPtr(std::make_shared<PeerObject>())); });
        Method(QStringLiteral("Echo"), 1, [](Args& a) { return a[0].deref(); });
        // Doubles a number in place and answers the old one.
        Method(QStringLiteral("Twice"), 1, [](Args& a) {
            const double old = a[0].toDouble();
            a[0].assign(old * 2);
            return Variant(old);
        });
        // Calls a member of the caller's object while the caller waits for this call.
        Method(QStringLiteral("CallBack"), 3, [](Args& a) {
            return automation::Call(a[0], a[1].toString(), {a[2].deref()});
        });
        // The process rejects incoming calls as busy for the next milliseconds.
        Method(QStringLiteral("BeBusyFor"), 1, [](Args& a) {
            automation::RegisterMessageFilter(std::make_shared<BusyUntil>(os::CurrentClock().TickMs() + a[0].toInt64()));
            return Variant();
        });
        Method(QStringLiteral("Fail"), 0, [](Args&) -> Variant {
            throw automation::Error(automation::E_FAIL, QStringLiteral("failed on purpose"));
        });
        // Rejects its first call as busy, then answers the name.
        Method(QStringLiteral("Grudging"), 0, [this](Args&) {
            if (!grudged_) {
                grudged_ = true;
                throw automation::CallRejected(automation::SERVERCALL_RETRYLATER);
            }
            return Variant(name_);
        });
        // How many requests this process has served, this one included, while its filter counts them.
        Property(QStringLiteral("Served"), [] { return Variant(int32_t(CountingFilter::served)); });
        // How many objects of this process other processes hold.
        Property(QStringLiteral("Exported"), [] { return Variant(int32_t(automation::Transport::Instance().ExportedObjects())); });
    }

private:
    QString name_ = QStringLiteral("peer");
    bool grudged_ = false;
};

} // namespace testpeer
