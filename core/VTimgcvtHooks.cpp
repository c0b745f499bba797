#include "core/VTimgcvtHooks.h"

#include "core/AppIniFile.h"
#include "core/SmallMessage.h"
#include "core/VtLang.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace {
std::mutex handlersLock;
std::function<void(const QString&)> showPanel = ShowSmallMessage;
std::function<void()> hidePanel = HideSmallMessage;

bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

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
