#include "cadlink/input/InputCommon.h"

#include "cadlink/CadObjects.h"
#include "cadlink/drawing/Lines.h"
#include "core/FileBounds.h"
#include "core/MyUtls.h"
#include "core/MessageText.h"
#include "core/FileWait.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Transport.h"
#include "platform/dde/Dde.h"
#include "platform/os/LogCaught.h"

#include <QFile>

namespace hookplane::input {

QByteArray TakeFile(const QString& path, bool* exists)
{
    const bool there = QFile::exists(path);
    if (exists)
        *exists = there;
    QByteArray bytes;
    if (there)
        os::ReadFileBounded(path, bounds::kRowFile, bytes);
    QFile::remove(path);
    return bytes;
}

void RemoveFile(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

bool CadReached()
{
    return CadLink().connection.CadConnected;
}

OtherCadScope::OtherCadScope()
    : reached_(CadReached())
{
    if (!reached_)
        return;
    hookplane::ActivateCadWindow();
    if (!link_.opened())
        hookplane::AcquireCadObjects();
}

void PauseBeforeMacro()
{
    SleepMs(CadLink().settings.useaxauto ? 100 : 300);
}

int WaitForAnswer(const QString& file, const QString& caption, int limitSeconds, const char* key, const char* defaultText)
{
    return WaitForAnswer(file, caption, limitSeconds, TranslateMsg(QLatin1String(key), QString::fromUtf8(defaultText)));
}

bool CadProcessGone()
{
    const CadLinkState& s = CadLink();
    return automation::IsDisconnected(s.connection.CadApplication.toObject()) || (s.connection.hpDDEClientConv && s.connection.hpDDEClientConv->ServerGone());
}

int WaitForAnswer(const QString& file, const QString& caption, int limitSeconds, const QString& text)
{
    const FileWriterGuard cad(&CadProcessGone);
    return WaitForFile(file, 2, caption, 1, limitSeconds, text);
}

void StartDefaultCommandAfterwards(bool cancel)
{
    IgnoringFailure("StartDefaultCommand", [&] { hookplane::StartDefaultCommand(cancel); });
}

void CancelCadCommand()
{
    StartDefaultCommandAfterwards(true);
}

} // namespace hookplane::input
