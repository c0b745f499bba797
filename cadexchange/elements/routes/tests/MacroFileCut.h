// The MicroStation macro's output file as the link finds it when it looks: the wait for the macro's
// completion marker cuts the file the macro writes as #1 after the line that follows the first line
// holding `after`, as a later run of the same macro that is rewriting it leaves it, and then does what the test
// says the CAD does next.
#pragma once

#include "core/FileWait.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"

#include <QByteArray>
#include <QFile>
#include <functional>

namespace fetchtest {

class MacroFileCut {
public:
    explicit MacroFileCut(const char* after)
    {
        Cut(after);
        SetFileWaiter(Waiter);
    }
    ~MacroFileCut()
    {
        SetFileWaiter(nullptr);
        Cut({});
        AfterMarker({});
    }
    MacroFileCut(const MacroFileCut&) = delete;
    MacroFileCut& operator=(const MacroFileCut&) = delete;
    // Nothing cut when empty.
    void Cut(const QByteArray& after) { State().after = after; }
    void AfterMarker(std::function<void()> action) { State().next = std::move(action); }

private:
    struct Shared {
        QByteArray after;
        std::function<void()> next;
    };
    static Shared& State()
    {
        static Shared shared;
        return shared;
    }
    static void CutFile(const QString& path, const QByteArray& after)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return;
        const QByteArray data = file.readAll();
        const qsizetype key = data.indexOf(after);
        const qsizetype value = key < 0 ? -1 : data.indexOf('\n', key);
        const qsizetype end = value < 0 ? -1 : data.indexOf('\n', value + 1);
        if (end >= 0)
            file.resize(end + 1);
    }
    static int Waiter(const QString& file, int state, const QString&, int options, int limit, const QString&)
    {
        const int reached = WaitForFileSilently(file, state, options, limit);
        const Shared& s = State();
        QString macro;
        if (reached && !s.after.isEmpty() && os::ReadTextFile(os::PrivateTempDir() + QStringLiteral("vtustnc.bas"), macro))
            for (const QString& line : os::SplitLines(macro))
                if (line.startsWith(QLatin1String("Open \"")) && line.endsWith(QLatin1String("\" For Output As #1"))) {
                    CutFile(line.section(u'"', 1, 1), s.after);
                    break;
                }
        if (reached && s.next)
            s.next();
        return reached;
    }
};

} // namespace fetchtest
