#include "cadlink/input/InputCommon.h"

#include "cadlink/CadLink.h"
#include "core/MyUtls.h"
#include "core/MessageText.h"
#include "core/FileWait.h"
#include "platform/automation/Dispatch.h"

#include <QFile>

namespace hookplane::input {

QByteArray TakeFile(const QString& path, bool* exists)
{
    QFile f(path);
    const bool there = f.exists();
    if (exists)
        *exists = there;
    QByteArray bytes;
    if (there && f.open(QIODevice::ReadOnly)) {
        bytes = f.readAll();
        f.close();
    }
    QFile::remove(path);
    return bytes;
}

void RemoveFile(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

OtherCadScope::OtherCadScope()
{
    ::ActivateCadWindow();
    if (!link_.opened())
        ::AcquireCadObjects();
}

void PauseBeforeMacro()
{
    SleepMs(CadLink().useaxauto ? 100 : 300);
}

int WaitForAnswer(const QString& file, const QString& caption, int limitSeconds, const char* key, const char* defaultText)
{
    return WaitForAnswer(file, caption, limitSeconds, TranslateMsg(QLatin1String(key), QString::fromUtf8(defaultText)));
}

int WaitForAnswer(const QString& file, const QString& caption, int limitSeconds, const QString& text)
{
    return WaitForFile(file, 2, caption, 1, limitSeconds, text);
}

void CancelCadCommand()
{
    ::StartDefaultCommand(true);
}

} // namespace hookplane::input
