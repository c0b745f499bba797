#include "core/VTimgcvtHooks.h"

#include "core/AppIniFile.h"
#include "core/MyUtls.h"
#include "core/SmallMessage.h"
#include "core/VtLang.h"
#include "platform/ui/Dispatcher.h"
#include "core/vtDebug.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/DialogService.h"

#include <QFile>

#include <exception>
#include <mutex>

namespace {
std::mutex handlersLock;
std::function<void(const QString&)> showPanel = ShowSmallMessage;
std::function<void()> hidePanel = HideSmallMessage;
} // namespace

void SetSmallMessageHandlers(std::function<void(const QString&)> show, std::function<void()> hide)
{
    std::lock_guard lock(handlersLock);
    showPanel = std::move(show);
    hidePanel = std::move(hide);
}

ImgCvtPleaseWait::ImgCvtPleaseWait()
{
    if (!ui::IsUiThread())
        return;
    std::function<void(const QString&)> show;
    {
        std::lock_guard lock(handlersLock);
        show = showPanel;
    }
    if (show) {
        show(ImgCvtText(QStringLiteral("VtImgCvtMsg1"), QStringLiteral("Proszę czekać, trwa konwersja obrazu...")));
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
    DebugLog(QStringLiteral("image converter: ") + text);
    // A worker thread shows nothing: its caller learns of the failure from the result code.
    if (!ui::IsUiThread())
        return false;
    ui::MessageDlg(text, ui::MsgDlgType::Error, ui::mbOK);
    return true;
}

QString ImgCvtText(const QString& key, const QString& defaultText)
{
    return TranslateMsg(key, defaultText);
}

bool ImgCvtReadBool(const QString& section, const QString& key, bool defaultValue)
{
    try {
        return AppIniReadBool(section, key, defaultValue);
    } catch (...) {
        return defaultValue;
    }
}

int ImgCvtReadInteger(const QString& section, const QString& key, int defaultValue)
{
    try {
        return AppIniReadInteger(section, key, defaultValue);
    } catch (...) {
        return defaultValue;
    }
}

namespace {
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
    if (!create || os::CreateFileExclusive(name))
        path_ = name;
}

ImgCvtScratchFile::~ImgCvtScratchFile()
{
    if (!path_.isEmpty())
        QFile::remove(path_);
    if (!base_.isEmpty())
        QFile::remove(base_);
}
