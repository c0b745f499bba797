/*
 * Brings the answer of a pick in the CAD back to the calling route. With LISP, a program is sent,
 * its command started, and the file it writes is waited for, read and deleted. Both WaitForAnswer
 * forms end in one wait that runs beside a check on the CAD's process. TurboCAD needs no file: its
 * points come straight from automation calls. The shared link state supplies the connection
 * throughout.
 */
#include "cadlink/input/InputCommon.h"

#include "cadlink/CadObjects.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/CadLisp.h"
#include "cadlink/CadCommands.h"
#include "cadlink/input/InputTexts.h"
#include "cadlink/input/PickWrite.h"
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
    // Asked before the read, because a missing file and an empty one both give empty bytes; only
    // this flag tells them apart.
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

// link_ is declared before reached_, so the link is opened first and CadReached sees the outcome.
// Swapping the two members would ask too early.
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
    // Has to stay a named local: a temporary would be destroyed before the wait begins.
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

std::optional<QByteArray> LispPickAnswer(const QString& prompt, bool CadPickState::*sent, QStringList (*definitions)(),
                                         const char* command, const char* waitKey, const char* waitText)
{
    CadPickState& kept = WritablePickState();
    const CadLinkState& s = CadLink();
    if (hookplane::SendCadCommandEx(QString(), true) != 1)
        return std::nullopt;
    const QString answer = UniqueTempFileName();
    const FileRemover drop(answer);
    const bool define = !(kept.*sent);
    if (RunLisp(LispInputProgram(prompt, answer, define ? definitions() : QStringList())) != 1)
        return std::nullopt;
    // Set only after the send succeeded, so that after a failed one the next pick sends the
    // definitions again.
    if (define)
        kept.*sent = true;
    // Removed before the command starts, since some of the programs append to the file and a
    // leftover would be read as part of the answer.
    RemoveFile(answer);
    const QString name = QLatin1String(command);
    const QString start = s.platform.CadVersion == cvNanoCad ? QStringLiteral("LSP\rE\rC:") + name + QLatin1Char('\r')
                                                             : s.facts.CommandPrefix + name + QLatin1Char('\r');
    if (hookplane::SendCadCommandEx(start, false) != 1)
        return std::nullopt;
    // The result of the wait is not looked at: an answer that never came gives empty bytes, not
    // nullopt.
    WaitForAnswer(answer, prompt, 15, waitKey, waitText);
    return TakeFile(answer);
}

std::vector<AnswerPoint> TurboPickInteractive(int32_t kind, std::initializer_list<int32_t> items, bool withZ)
{
    using automation::Call;
    using automation::Get;
    const CadLinkState& s = CadLink();
    const Variant picked = Call(s.connection.CadDocument, QStringLiteral("PickInteractive"),
                                {Variant(kind), Variant(false), Variant(false), Variant(false), Variant(false), Variant(false),
                                 Variant(false)});
    const Variant vertices = Get(picked, QStringLiteral("Vertices"));
    std::vector<AnswerPoint> points;
    for (int32_t item : items) {
        const Variant v = Call(vertices, QStringLiteral("Item"), {Variant(item)});
        // Arguments 3 to 5 are passed by reference and receive the world coordinates; the first
        // three are the view's.
        automation::Args a = {Get(v, QStringLiteral("X")), Get(v, QStringLiteral("Y")), withZ ? Get(v, QStringLiteral("Z")) : Variant(0.0),
                              Variant::Ref(Variant(0.0)), Variant::Ref(Variant(0.0)), Variant::Ref(Variant(0.0))};
        Call(s.connection.CadActiveView, QStringLiteral("ViewToWorld"), a);
        // World y goes first, as the northing: world x 500 and y 200 become {200, 500}.
        points.push_back({a[4].deref().toDouble(), a[3].deref().toDouble(), withZ ? a[5].deref().toDouble() : 0});
    }
    return points;
}

} // namespace hookplane::input
