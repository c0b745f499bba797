#include "cadlink/CadCommands.h"

#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/texts/CadTexts.h"
#include "cadlink/CadLinkUi.h"
#include "core/MessageText.h"
#include "core/MyUtls.h"
#include "core/TempEx.h"
#include "core/VtWindowsTools.h"
#include "platform/automation/Dispatch.h"
#include "platform/dde/Dde.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"
#include "platform/os/ProcessPriority.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <functional>
#include <optional>

namespace hookplane {

using automation::Call;
using automation::Get;
using automation::InvokeThrough;
using automation::PathStep;

namespace {

bool Busy(int32_t activity)
{
    return (activity & 0x0B) != 0; // bits 0, 1 and 3 of the low byte
}

// CMDACTIVE, or nothing when the read raised.
std::optional<int32_t> ReadCmdActive()
{
    try {
        return Call(CadLink().connection.CadDocument, QStringLiteral("GetVariable"), {Variant(QStringLiteral("CMDACTIVE"))}).toInt32();
    } catch (...) {
        LogCaught("ReadCmdActive: GetVariable");
        return std::nullopt;
    }
}

// The wait after the quiet time: the wait window reads CMDACTIVE every 700 ms; false when the user aborted
// or, with nobody to abort, the CAD stayed in its command for the quiet time once more.
bool WaitInWindow(const std::function<bool()>& busy)
{
    const CadLinkState& s = CadLink();
    return LinkUi().WaitWhileBusy(FilledMessage(TranslateMsg(QStringLiteral("HookplaneconMsg"), QStringLiteral("Komunikacja z %s ...")),
                                                {s.platform.CadName}),
                                  s.connection.CadNotRespondingText, kRecheckMs, busy);
}

// Waits until the CAD reports no active command; false when the user gave up.
bool WaitUntilIdle(bool readBefore)
{
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadIcad)
        SleepMs(kIcadSettleMs);
    auto busy = [readBefore] {
        const std::optional<int32_t> v = ReadCmdActive();
        return v ? Busy(*v) : readBefore;
    };
    if (WaitWhileBusySilently(busy, kRecheckMs, kQuietWaitMs))
        return true;
    DebugLog(QStringLiteral("The CAD is still in a command: waiting in the wait window"));
    return WaitInWindow(busy);
}

// A call on the CAD that answers whether it went through.
bool Through(const std::function<void()>& call)
{
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("CAD command call failed: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

// The command line of the AutoCAD and IntelliCAD families: RunCommand or the document's SendCommand.
bool TypeIn(const QString& text)
{
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadIcad && !s.facts.IcadUseSendCommand
        && Through([&] { Call(s.connection.CadApplication, QStringLiteral("RunCommand"), {Variant(text)}); }))
        return true;
    return Through([&] {
        InvokeThrough(s.connection.CadApplication, QStringLiteral("ActiveDocument"), PathStep::Call(QStringLiteral("SendCommand"), {Variant(text)}));
    });
}

int AcadCommandByAutomation(const QString& command, bool wait)
{
    int result = 0;
    int32_t activity = 0;
    bool read = false;
    if (wait) {
        os::SetProcessPriorityClass(os::PriorityClass::Idle);
        if (const std::optional<int32_t> v = ReadCmdActive()) {
            activity = *v;
            read = true;
            if (Busy(activity)) {
                SleepMs(kFirstRecheckMs);
                if (const std::optional<int32_t> again = ReadCmdActive())
                    activity = *again;
            }
        }
    }
    result = 1;
    if (activity & 1)
        result = TypeIn(CadLink().facts.CommandPrefix) ? 1 : 0;
    bool sent = false;
    if (!command.isEmpty()) {
        sent = TypeIn(command);
        result = sent ? 1 : 0;
    }
    if (wait && result == 1 && sent && !WaitUntilIdle(read))
        result = 0;
    if (wait)
        os::SetProcessPriorityClass(os::PriorityClass::Normal);
    return result;
}

int SendUstnKeyin(const QString& keyin, bool wait);
int DdeSend(const QString& command, bool wait);

// The second wall behind the texts' rules: a command or keyin carries no control character its builder
// did not put there on purpose.
bool SendableToCad(const QString& command)
{
    const int32_t type = CadLink().platform.CadType;
    return cadtext::SendableCommand(command, type == cadUstn7 || type == cadUstn8);
}

// A keyin too long for one line: the rest goes into a file that MicroStation's "@" keyin runs.
int SendSplitKeyin(const QByteArray& bytes, bool wait)
{
    const QString temp = UniqueTempFileName();
    const int limit = 254 - int(temp.size());
    int at = -1;
    for (int i = std::min(limit, int(bytes.size())) - 1; i >= 0; --i)
        if (bytes[i] == ';') {
            at = i;
            break;
        }
    if (at < 0) {
        DebugLog(QStringLiteral("Keyin of %1 bytes without a \";\" in its first %2: not sent").arg(bytes.size()).arg(limit));
        QFile::remove(temp);
        return 0;
    }
    QString error;
    if (!os::WriteFileChecked(temp, bytes.mid(at + 1), &error)) {
        DebugLog(QStringLiteral("Keyin file %1 not written (%2): not sent").arg(temp, error));
        QFile::remove(temp);
        return 0;
    }
    const int result = SendUstnKeyin(os::FromCp1250(bytes.left(at)) + QStringLiteral(";@") + ShortFileName(temp), wait);
    if (wait)
        QFile::remove(temp);
    else
        RegisterTempFile(temp, 0);
    return result;
}

int SendUstnKeyin(const QString& keyin, bool wait)
{
    const CadLinkState& s = CadLink();
    const QByteArray bytes = os::ToCp1250(keyin);
    if (bytes.size() > kMaxKeyin)
        return SendSplitKeyin(bytes, wait);
    const CadLinkScope link;
    if (!s.settings.useaxauto) {
        ::ReconnectCad();
        return DdeSend(keyin, wait);
    }
    const bool ok = Through([&] {
        if (s.platform.CadType == cadUstn8) {
            InvokeThrough(s.connection.CadApplication, QStringLiteral("CadInputQueue"),
                          wait ? PathStep::Call(QStringLiteral("SendKeyin"), {Variant(keyin)})
                               : PathStep::Call(QStringLiteral("SendCommand"), {Variant(keyin), Variant(false)}));
        } else {
            Call(s.connection.CadApplication, QStringLiteral("MbeSendCommand"), {Variant(keyin)});
        }
    });
    return ok ? 1 : 0;
}

int DdeSend(const QString& command, bool wait)
{
    const CadLinkState& s = CadLink();
    const QByteArray bytes = os::ToCp1250(command);
    if (bytes.size() >= kDdeBuffer) {
        DebugLog(QStringLiteral("DDE command of %1 bytes does not fit the buffer: not sent").arg(bytes.size()));
        return 0;
    }
    if (!s.connection.hpDDEClientConv || !s.connection.hpDDEClientConv->isOpen())
        return 0;
    try {
        return s.connection.hpDDEClientConv->Execute(command, wait) ? 1 : 0;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("DDE command failed: %1").arg(QString::fromUtf8(e.what())));
        return 0;
    }
}

} // namespace

int SendCadCommandEx(const QString& command, bool wait)
{
    const CadLinkState& s = CadLink();
    switch (s.platform.CadType) {
    case cadUstn7:
    case cadUstn8: return SendableToCad(command) ? SendUstnKeyin(command, wait) : 0;
    case cadAcadR14: {
        if (s.settings.useaxauto)
            return crNoOperation;
        if (!SendableToCad(command))
            return 0;
        const CadLinkScope link;
        return DdeSend(command, wait);
    }
    case cadAcad:
    case cadIcad: {
        if (command.isEmpty())
            return 1;
        if (!SendableToCad(command))
            return 0;
        QString text = command;
        if (s.platform.CadVersion == cvNanoCad) {
            const QString lsp = QStringLiteral("LSP\rE\r");
            if (text.startsWith(QLatin1Char('(')))
                text = lsp + text;
            else if (!s.facts.CommandPrefix.isEmpty() && text.startsWith(s.facts.CommandPrefix + QLatin1Char('(')))
                text = s.facts.CommandPrefix + lsp + text.mid(s.facts.CommandPrefix.size());
        }
        const CadLinkScope link;
        if (!s.settings.useaxauto) {
            ::ReconnectCad();
            return DdeSend(text, wait);
        }
        return AcadCommandByAutomation(text, wait);
    }
    default: return crNoOperation;
    }
}

bool WaitCadCommandEnd()
{
    const CadLinkState& s = CadLink();
    if ((s.platform.CadType != cadAcad && s.platform.CadType != cadIcad) || !s.settings.useaxauto)
        return true;
    const CadLinkScope link;
    return WaitUntilIdle(false);
}

int DdeExecute(const QString& command, bool wait)
{
    return SendableToCad(command) ? DdeSend(command, wait) : 0;
}

bool FitsOneLine(const QString& text, bool quoted)
{
    return cadtext::Refusal(quoted ? cadtext::Target::VbaRequest : cadtext::Target::ExchangeLine, text).isEmpty();
}

bool QuotablePath(const QString& path)
{
    return cadtext::Sendable(cadtext::Target::CommandLine, path);
}

int ShowCadPrompt(const QString& command, const QString& prompt)
{
    const CadLinkState& s = CadLink();
    const CadLinkScope link;
    if (s.platform.CadType == cadUstn7)
        return 0;
    if (s.platform.CadType == cadUstn8) {
        if (!s.settings.useaxauto)
            return 0;
        // A failing call here ends the operation through the caller's error boundary.
        if (command != QLatin1String("@"))
            Call(s.connection.CadApplication, QStringLiteral("ShowCommand"), {Variant(command)});
        if (prompt != QLatin1String("@"))
            Call(s.connection.CadApplication, QStringLiteral("ShowPrompt"), {Variant(prompt)});
        return 1;
    }
    if (s.platform.CadType == cadAcad || s.platform.CadType == cadIcad) {
        QString text = command;
        if (!command.isEmpty() && !prompt.isEmpty())
            text += QStringLiteral(": ");
        text += prompt;
        if (s.platform.CadName == QLatin1String("ZwCAD+"))
            text += QString(59, QLatin1Char(' ')) + QLatin1Char('\r');
        else if (s.platform.CadName == QLatin1String("Bricscad") && text.isEmpty())
            text = QStringLiteral(" ");
        if (!s.settings.useaxauto)
            return 0;
        try {
            Call(Get(Get(s.connection.CadApplication, QStringLiteral("ActiveDocument")), QStringLiteral("Utility")),
                 QStringLiteral("Prompt"), {Variant(QStringLiteral("\r") + text)});
            return 1;
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("CAD prompt failed: %1").arg(QString::fromUtf8(e.what())));
            return 0;
        }
    }
    return crNoOperation;
}

} // namespace hookplane
