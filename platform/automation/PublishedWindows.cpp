/*
 * Makes this process's windows known to other processes through records, and lists and operates
 * theirs in turn. PublishWindow writes a record, ForeignWindows reads those of the others, and
 * ForeignWindowsProvider sends an action to the endpoint named in the record. There ServeAction
 * passes it to the handler given to SetWindowActionHandler and answers whether it was done. The
 * published windows and the handler are process-wide and held without a lock.
 */
#include "platform/automation/PublishedWindows.h"

#include "platform/automation/PublishedRecords.h"
#include "platform/automation/Transport.h"

#include <QCoreApplication>
#include <QHash>
#include <algorithm>
#include <mutex>

namespace automation {

namespace {

const QString kSubdir = QStringLiteral("windows");
const QString kPrefix = QStringLiteral("win");

// The record is kept whole, with the fields PublishRecord added, so that a later update can
// rewrite the file without losing them.
struct Published {
    QString path;
    Record record;
};

QHash<os::WindowHandle, Published>& Own()
{
    static QHash<os::WindowHandle, Published> own;
    return own;
}

// Empty until SetWindowActionHandler is called; until then ServeAction answers false to every
// action.
std::function<bool(os::WindowHandle, const WindowAction&)>& ActionHandler()
{
    static std::function<bool(os::WindowHandle, const WindowAction&)> handler;
    return handler;
}

QByteArray ActionBody(os::WindowHandle window, const WindowAction& a)
{
    QByteArray body;
    OutStream out(&body);
    // Order and widths must match what ServeAction reads. The data follows for CopyData alone, and
    // the reader decides by the same kind whether to expect it.
    out << quint64(window) << quint8(a.kind) << quint32(a.message) << quint64(a.wParam) << qint64(a.lParam);
    if (a.kind == WindowAction::Kind::CopyData)
        out << a.data;
    return body;
}

void ServeAction(const Incoming& request)
{
    InStream s(request.frame.body);
    quint64 window = 0, wParam = 0;
    quint8 kind = 0;
    quint32 message = 0;
    qint64 lParam = 0;
    s >> window >> kind >> message >> wParam >> lParam;
    QByteArray data;
    if (kind == quint8(WindowAction::Kind::CopyData))
        s >> data;
    bool done = false;
    // The kind is checked against the first and last values before the cast, so a kind added after
    // CopyData is refused until this range is widened. The window must be one published here.
    if (s.ok() && kind >= quint8(WindowAction::Kind::Raise) &&
        kind <= quint8(WindowAction::Kind::CopyData) && Own().contains(window) && ActionHandler())
        done = ActionHandler()(window, WindowAction{static_cast<WindowAction::Kind>(kind), message,
                                                     static_cast<quintptr>(wParam), static_cast<qintptr>(lParam), data});
    QByteArray answer;
    OutStream(&answer).self() << done;
    Transport::Instance().Reply(request, answer);
}

struct Foreign {
    os::WindowInfo info;
    QString endpoint;
    qint64 z = 0;
};

std::vector<Foreign> ForeignWindows()
{
    std::vector<Foreign> list;
    // Answering false keeps the visit going through all records; true would end it at the first.
    // This process's own windows do not appear, as VisitLiveRecords passes over its records.
    VisitLiveRecords(kSubdir, kPrefix, [&](const Record& r) {
        Foreign f;
        f.info.handle = r.value(QStringLiteral("handle")).toULongLong();
        f.info.title = r.value(QStringLiteral("title"));
        f.info.className = r.value(QStringLiteral("class"));
        f.info.visible = r.value(QStringLiteral("visible")) == QLatin1String("1");
        f.info.topMost = r.value(QStringLiteral("topmost")) == QLatin1String("1");
        f.info.owner = r.value(QStringLiteral("owner")).toULongLong();
        f.endpoint = r.value(QStringLiteral("endpoint"));
        f.z = r.value(QStringLiteral("z")).toLongLong();
        // A missing or unreadable number converts to 0, so this also drops records without a
        // usable handle.
        if (f.info.handle != 0)
            list.push_back(f);
        return false;
    });
    // The highest z comes first. Equal values stay in the order visited, oldest record first: z of
    // 5, 9, 5 becomes 9, the older 5, the newer 5.
    std::stable_sort(list.begin(), list.end(), [](const Foreign& a, const Foreign& b) { return a.z > b.z; });
    return list;
}

// Holds no list of its own: each query and each action reads the records again, so a window
// unpublished in between is no longer found.
class ForeignWindowsProvider final : public os::WindowProvider {
public:
    std::vector<os::WindowInfo> Windows() override
    {
        std::vector<os::WindowInfo> out;
        for (const Foreign& f : ForeignWindows())
            if (f.info.visible)
                out.push_back(f.info);
        return out;
    }
    std::vector<os::WindowInfo> AllWindows() override
    {
        std::vector<os::WindowInfo> out;
        for (const Foreign& f : ForeignWindows())
            out.push_back(f.info);
        return out;
    }
    // Nothing is sent to the owner for this one; the answer is false for every window.
    bool SetTopMost(os::WindowHandle, bool) override { return false; }
    bool Raise(os::WindowHandle w) override { return Send(w, {WindowAction::Kind::Raise}); }
    bool ShowNormal(os::WindowHandle w) override { return Send(w, {WindowAction::Kind::ShowNormal}); }
    bool PostMessage(os::WindowHandle w, uint32_t message, quintptr wParam, qintptr lParam) override
    {
        return Send(w, {WindowAction::Kind::Post, message, wParam, lParam});
    }
    bool SetForeground(os::WindowHandle w) override { return Send(w, {WindowAction::Kind::Foreground}); }
    bool SendCopyData(os::WindowHandle w, os::WindowHandle sender, quintptr id, const QByteArray& data) override
    {
        // The sender's handle travels as wParam and the id as lParam; the message number is unused
        // and stays 0.
        return Send(w, {WindowAction::Kind::CopyData, 0, quintptr(sender), qintptr(id), data});
    }

private:
    static bool Send(os::WindowHandle window, const WindowAction& action)
    {
        for (const Foreign& f : ForeignWindows()) {
            if (f.info.handle != window)
                continue;
            try {
                if (action.kind == WindowAction::Kind::Post) {
                    // A post does not wait for the owner, so true means only that sending raised
                    // no Error, not that the handler accepted the message.
                    Transport::Instance().Post(f.endpoint, FrameType::WindowMessage, ActionBody(window, action));
                    return true;
                }
                const Frame reply = Transport::Instance().Request(f.endpoint, FrameType::WindowMessage, ActionBody(window, action));
                bool done = false;
                InStream(reply.body) >> done;
                // Both are needed: the owner must have answered with a Reply frame, and its
                // handler must have reported the action done.
                return reply.type == FrameType::Reply && done;
            } catch (const Error&) {
                return false;
            }
        }
        return false;
    }
};

} // namespace

os::WindowHandle NewPublishedWindowHandle()
{
    static quint32 serial = 0;
    // The process id above the low 16 bits keeps the handles of different processes apart, which
    // matters because Send finds a window by handle alone. Process 1234 with serial 1 gives 1234 *
    // 65536 + 1 = 80871425.
    return (static_cast<os::WindowHandle>(QCoreApplication::applicationPid()) << 16) | (++serial & 0xFFFF);
}

void PublishWindow(const os::WindowInfo& window, qint64 z)
{
    static bool installed = false;
    if (!installed) {
        // Installed before the first record is written, since another process may send an action
        // as soon as it can read that record.
        Transport::Instance().SetHandler(FrameType::WindowMessage, ServeAction);
        installed = true;
    }
    Record record{{QStringLiteral("handle"), QString::number(window.handle)},
                  {QStringLiteral("title"), window.title},
                  {QStringLiteral("class"), window.className},
                  {QStringLiteral("visible"), window.visible ? QStringLiteral("1") : QStringLiteral("0")},
                  {QStringLiteral("topmost"), window.topMost ? QStringLiteral("1") : QStringLiteral("0")},
                  {QStringLiteral("owner"), QString::number(window.owner)},
                  {QStringLiteral("z"), QString::number(z)}};
    auto it = Own().find(window.handle);
    if (it == Own().end()) {
        const QString path = PublishRecord(kSubdir, kPrefix, record);
        // Read back from the file because PublishRecord added "pid", "process", "endpoint" and
        // "time" to its own copy, not to this one.
        Own().insert(window.handle, Published{path, *ReadRecord(path)});
        return;
    }
    // Only the window's fields are overwritten. The endpoint that others send to stays, and so
    // does the time, which keeps the record's place among equal z values.
    for (auto r = record.cbegin(); r != record.cend(); ++r)
        it->record.insert(r.key(), r.value());
    WriteRecord(it->path, it->record);
}

void UnpublishWindow(os::WindowHandle window)
{
    const auto it = Own().find(window);
    if (it == Own().end())
        return;
    // Must come before the erase, which destroys the entry holding the path.
    UnpublishRecord(it->path);
    Own().erase(it);
}

void SetWindowActionHandler(std::function<bool(os::WindowHandle, const WindowAction&)> handler)
{
    ActionHandler() = std::move(handler);
}

void RegisterPublishedWindowsProvider()
{
    static std::once_flag once;
    // Repeated calls register a single provider; a second one would be a duplicate source of the
    // same windows.
    std::call_once(once, [] { os::RegisterWindowProvider(std::make_shared<ForeignWindowsProvider>()); });
}

} // namespace automation
