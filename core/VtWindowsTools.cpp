/*
 * Gives the program its tools for outside commands, windows, files and registry values, mostly by
 * handing the work to the os layer. Work on windows first registers a provider, so that searches
 * and the topmost switch of that layer reach this process's own Qt windows. File times are read
 * and written by one shared rule, the offset from UTC in effect at the moment of the call.
 * Registry texts are built on the raw value reader and writer. Failures come back as result codes,
 * false, 0 or an empty text.
 */
#include "core/VtWindowsTools.h"

#include "platform/os/Clock.h"
#include "platform/os/FileLock.h"
#include "platform/os/FolderOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWindow>
#include <QtEndian>
#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

namespace {

// A program without a window system runs a plain QCoreApplication, which qGuiApp would downcast wrongly.
bool HasWindowSystem()
{
    // Before the application object exists the cast gets a null pointer and gives null, so the
    // answer is false then too.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// This process's visible top-level windows: the focused one first, then the others, the most
// recently created in front.
class OwnWindows final : public os::WindowProvider {
public:
    std::vector<os::WindowInfo> Windows() override
    {
        std::vector<os::WindowInfo> list;
        if (!HasWindowSystem())
            return list;
        QWindowList windows = QGuiApplication::topLevelWindows();
        std::reverse(windows.begin(), windows.end());
        // removeOne fails for a focused window that is not in the top-level list, so such a window
        // is not put in front.
        if (QWindow* focus = QGuiApplication::focusWindow(); focus && windows.removeOne(focus))
            windows.prepend(focus);
        // Visibility is asked before winId(), which makes Qt create a native window where there is
        // none yet.
        for (QWindow* w : windows)
            if (w->isVisible())
                list.push_back({w->winId(), w->title(), w->flags().testFlag(Qt::WindowStaysOnTopHint)});
        return list;
    }

    // Looks the window up by its handle on each call, so no QWindow pointer is kept that could
    // outlive its window.
    bool SetTopMost(os::WindowHandle window, bool on) override
    {
        if (!HasWindowSystem())
            return false;
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && w->winId() == window) {
                w->setFlag(Qt::WindowStaysOnTopHint, on);
                return true;
            }
        return false;
    }
};

void RegisterOwnWindows()
{
    // When several threads arrive together, one registers and the others wait until it is done.
    static std::once_flag once;
    std::call_once(once, [] { os::RegisterWindowProvider(std::make_shared<OwnWindows>()); });
}

// The offset from UTC in effect now, by which file times become local times and back.
qint64 CurrentOffsetSecs()
{
    return os::CurrentClock().Now().offsetFromUtc();
}

QDateTime LocalFromFileTime(const struct statx_timestamp& t)
{
    // Drops what is below a millisecond: 5 s and 123456789 ns give 5123. The nanoseconds count
    // upward from tv_sec before 1970 too, so the plain sum holds there.
    const qint64 ms = qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, static_cast<int>(CurrentOffsetSecs()));
}

} // namespace

int RunCommandViaBatch(const QString& program, const QString& parameters, const QString& workDir, int /*showMode*/,
                       int64_t timeoutMs, os::RunResult* result)
{
    // The quotes keep a program path with blanks in one piece; the parameters go in as they are,
    // with their own quoting.
    const QString text = QLatin1Char('"') + program + QStringLiteral("\" ") + parameters;
    os::RunOptions options;
    options.workDir = workDir;
    options.timeoutMs = timeoutMs;
    const os::RunResult r = os::RunCommandText(text, true, options);
    if (result)
        *result = r;
    // Finished gives RunStarted without a look at how the program ended; a caller who needs more
    // passes result, which is filled for every outcome.
    switch (r.outcome) {
    case os::RunResult::Outcome::Finished: return RunStarted;
    case os::RunResult::Outcome::NotFound: return RunFileNotFound;
    case os::RunResult::Outcome::TimedOut: return RunTimedOut;
    case os::RunResult::Outcome::NotStarted: break;
    }
    return RunNotStarted;
}

QString ShortFileName(const QString& path)
{
    return path;
}

bool ProcessIsWow64(QString& status)
{
    status = QStringLiteral("Process is NOT running on Wow64");
    return false;
}

bool IsFileLocked(const QString& fileName)
{
    return os::IsFileLocked(fileName);
}

bool OpenFolderSelect(const QString& folder, const QStringList& names)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const QDir dir(folder);
    QStringList files;
    for (const QString& name : names) {
        // Counts the files found, not the names tried, so missing files and subfolders do not use
        // up the limit.
        if (files.size() >= 10001)
            break;
        const QString path = dir.absoluteFilePath(name);
        if (QFileInfo(path).isFile())
            files << path;
    }
    if (files.isEmpty())
        return false;
    return os::ShowItemsInFolder(dir.absolutePath(), files);
}

os::WindowHandle FindWindowByTitle(const QString& text, int mode)
{
    if (mode != 0 && mode != 1)
        return 0;
    RegisterOwnWindows();
    for (const os::WindowInfo& w : os::TopLevelWindows()) {
        // The cut comes before the comparison, so a text longer than 255 characters cannot match.
        const QString title = w.title.left(255);
        if (mode == 0 ? title.contains(text, Qt::CaseSensitive) : title.startsWith(text, Qt::CaseSensitive))
            return w.handle;
    }
    return 0;
}

void SetWindowTopMost(os::WindowHandle window, bool on)
{
    // Registration has to come first here too, since this may be the first window call of the
    // process.
    RegisterOwnWindows();
    os::SetTopLevelWindowTopMost(window, on);
}

bool GetFileTimes(const QString& fileName, QDateTime& creation, QDateTime& lastAccess, QDateTime& lastWrite)
{
    struct statx stx {};
    if (::statx(AT_FDCWD, QFile::encodeName(fileName).constData(), 0, STATX_BTIME | STATX_ATIME | STATX_MTIME, &stx)
        != 0)
        return false;
    // The mask tells which of the requested times were really filled in. As the result is true
    // even when one is lacking, a caller should give the outputs a known value beforehand.
    if (stx.stx_mask & STATX_BTIME)
        creation = LocalFromFileTime(stx.stx_btime);
    if (stx.stx_mask & STATX_ATIME)
        lastAccess = LocalFromFileTime(stx.stx_atime);
    if (stx.stx_mask & STATX_MTIME)
        lastWrite = LocalFromFileTime(stx.stx_mtime);
    return true;
}

bool SetFileDate(const QString& fileName, const QDateTime& localTime)
{
    if (!localTime.isValid())
        return false;
    // The date and time as written, read as local time under the offset in effect now.
    const QDateTime wall(localTime.date(), localTime.time(), Qt::UTC);
    // With an offset of 7200 s, 12:00 as written becomes 10:00 UTC.
    const qint64 ms = wall.toMSecsSinceEpoch() - CurrentOffsetSecs() * 1000;
    struct timespec times[2];
    // UTIME_OMIT leaves the access time as it is; the seconds beside it are then ignored.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    // Rounds down for times before 1970 as well, because utimensat takes only 0 to 999999999 ns.
    // For ms = -1500 this gives -2 s and 500000000 ns, where plain division would give -1 s and a
    // negative rest.
    times[1].tv_sec = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    times[1].tv_nsec = static_cast<long>((ms - qint64(times[1].tv_sec) * 1000) * 1000000);
    return ::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), times, 0) == 0;
}

bool ReadRegValue(os::RegRoot root, const QString& key, const QString& name, uint32_t& type, QByteArray& data)
{
    const auto value = os::ReadRegistryValue(root, key, name);
    // Leaves type and data untouched on failure.
    if (!value || value->data.isEmpty())
        return false;
    type = value->type;
    data = value->data;
    return true;
}

QString ReadRegText(os::RegRoot root, const QString& key, const QString& name)
{
    uint32_t type = 0;
    QByteArray data;
    if (!ReadRegValue(root, key, name, type, data))
        return {};
    // All four bytes FF give "-1". A DWORD with fewer than 4 bytes falls through and is read as
    // text.
    if (type == REG_DWORD && data.size() >= 4)
        return QString::number(qFromLittleEndian<qint32>(data.constData()));
    const auto* units = reinterpret_cast<const char16_t*>(data.constData());
    // An odd last byte is dropped. The bytes 41 00 42 00 00 00 make 3 units, and the search for
    // the zero cuts them to "AB".
    qsizetype count = data.size() / 2;
    count = std::find(units, units + count, u'\0') - units; // up to the terminating zero, when there is one
    return QString::fromUtf16(units, count);
}

bool WriteRegValue(os::RegRoot root, const QString& key, const QString& name, uint32_t type, const QByteArray& data)
{
    return os::WriteRegistryValue(root, key, name, {type, data});
}

bool WriteRegText(os::RegRoot root, const QString& key, const QString& name, const QString& text)
{
    return WriteRegValue(root, key, name, REG_SZ, os::RegSzData(text));
}
