#include "cadsim/objects/SimState.h"

#include "platform/os/TextCodec.h"

#include <QFileInfo>

namespace cadsim {

void SimState::SendCommand(const QString& text)
{
    const QByteArray bytes = os::ToCp1250(text);
    journal.Add(QStringLiteral("command ") + QuoteBytes(bytes));
    faults.NoteCommand();
    if (defer) {
        ++pendingCommands;
        defer([this, bytes] {
            --pendingCommands;
            if (runCommand)
                runCommand(bytes);
        });
    } else if (runCommand) {
        runCommand(bytes);
    }
}

void SimState::SendKeyin(const QString& text)
{
    const QByteArray bytes = os::ToCp1250(text);
    journal.Add(QStringLiteral("keyin ") + QuoteBytes(bytes));
    if (runKeyin)
        runKeyin(bytes);
}

void SimState::QueueKeyin(const QString& text)
{
    const QByteArray bytes = os::ToCp1250(text);
    journal.Add(QStringLiteral("keyin ") + QuoteBytes(bytes));
    if (defer) {
        ++pendingCommands;
        defer([this, bytes] {
            --pendingCommands;
            if (runKeyin)
                runKeyin(bytes);
        });
    } else if (runKeyin) {
        runKeyin(bytes);
    }
}

void SimState::NoteFileWritten(const QString& path)
{
    journal.Add(QStringLiteral("file ") + QFileInfo(path).fileName());
}

} // namespace cadsim
