/*
 * Connects the image converter to the user interface, the settings file and the temporary folder,
 * so that a missing handler or a failing settings read turns into a default value. The interface
 * installs its handlers in shared variables guarded by one mutex. Each use copies the handler
 * under the lock and calls it after the lock is released. The panel and the error box are reached
 * only from the main thread, while texts can be looked up from any thread.
 */
#include "core/VTimgcvtHooks.h"

#include "core/AppIniFile.h"
#include "core/MyUtls.h"
#include "core/vtDebug.h"
#include "platform/os/LogCaught.h"
#include "platform/os/TempFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <exception>
#include <mutex>

namespace {
std::mutex handlersLock;
std::function<void(const QString&)> showPanel;
std::function<void()> hidePanel;
std::function<bool(const QString&)> errorBoxHandler;
std::function<QString(const QString&, const QString&)> textHandler;

// Without an application object no thread counts as the main one, so neither panel nor error box
// appears before it exists.
bool OnMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

void SetImgCvtUiHandlers(std::function<bool(const QString&)> errorBox,
                         std::function<QString(const QString&, const QString&)> text)
{
    std::lock_guard lock(handlersLock);
    errorBoxHandler = std::move(errorBox);
    textHandler = std::move(text);
}

void SetSmallMessageHandlers(std::function<void(const QString&)> show, std::function<void()> hide)
{
    std::lock_guard lock(handlersLock);
    showPanel = std::move(show);
    hidePanel = std::move(hide);
}

ImgCvtPleaseWait::ImgCvtPleaseWait()
{
    if (!OnMainThread())
        return;
    // The inner scope must end before the handler runs: ImgCvtText below takes the same
    // non-recursive mutex and would deadlock if it were still held.
    std::function<void(const QString&)> show;
    {
        std::lock_guard lock(handlersLock);
        show = showPanel;
    }
    if (show) {
        show(ImgCvtText(QStringLiteral("VtImgCvtMsg1"), QStringLiteral("Proszę czekać, trwa konwersja obrazu...")));
        // Set only after the panel was really shown, so the destructor never hides a panel this
        // object did not open.
        shown_ = true;
    }
}

ImgCvtPleaseWait::~ImgCvtPleaseWait()
{
    if (!shown_)
        return;
    std::function<void()> hide;
    {
        std::lock_guard lock(handlersLock);
        hide = hidePanel;
    }
    if (hide)
        hide();
}

bool ImgCvtErrorBox(const QString& text)
{
    // Logged before the thread test, so that failures on worker threads leave a trace too.
    DebugLog(QStringLiteral("image converter: ") + text);
    // A worker thread shows nothing: its caller learns of the failure from the result code.
    if (!OnMainThread())
        return false;
    std::function<bool(const QString&)> box;
    {
        std::lock_guard lock(handlersLock);
        box = errorBoxHandler;
    }
    return box ? box(text) : false;
}

QString ImgCvtText(const QString& key, const QString& defaultText)
{
    std::function<QString(const QString&, const QString&)> text;
    {
        std::lock_guard lock(handlersLock);
        text = textHandler;
    }
    return text ? text(key, defaultText) : defaultText;
}

bool ImgCvtReadBool(const QString& section, const QString& key, bool defaultValue)
{
    try {
        return AppIniReadBool(section, key, defaultValue);
    } catch (...) {
        LogCaught("ImgCvtReadBool");
        return defaultValue;
    }
}

int ImgCvtReadInteger(const QString& section, const QString& key, int defaultValue)
{
    try {
        return AppIniReadInteger(section, key, defaultValue);
    } catch (...) {
        LogCaught("ImgCvtReadInteger");
        return defaultValue;
    }
}

namespace {
// Runs one settings write and turns a std::exception into a log entry and false; the key serves
// only for the log text.
template <typename Write>
bool WriteSetting(const QString& key, Write&& write)
{
    try {
        write();
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("image converter: %1 not written: %2").arg(key, QString::fromLocal8Bit(e.what())));
        return false;
    }
}
} // namespace

bool ImgCvtWriteInteger(const QString& section, const QString& key, int value)
{
    return WriteSetting(key, [&] { AppIniWriteInteger(section, key, value); });
}

bool ImgCvtWriteBool(const QString& section, const QString& key, bool value)
{
    return WriteSetting(key, [&] { AppIniWriteBool(section, key, value); });
}

ImgCvtScratchFile::ImgCvtScratchFile(const QString& extension, bool create)
{
    try {
        base_ = UniqueTempFileName();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("image converter: %1").arg(QString::fromLocal8Bit(e.what())));
        return;
    }
    const QString name = base_ + QLatin1Char('.') + extension;
    // When the exclusive creation fails, path_ stays empty, so the destructor does not delete a
    // file that this object did not make. base_ is kept and still removed.
    if (!create || os::CreateFileExclusive(name))
        path_ = name;
}

ImgCvtScratchFile::~ImgCvtScratchFile()
{
    // With create false the writer may never have made the file; the removal then simply fails and
    // its result is ignored.
    if (!path_.isEmpty())
        QFile::remove(path_);
    if (!base_.isEmpty())
        QFile::remove(base_);
}
