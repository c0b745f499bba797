#include "cadsim/objects/SimState.h"

#include "platform/os/Clock.h"
#include "platform/os/TextCodec.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace cadsim {

void SimState::SendCommand(const QString& text)
{
    const QByteArray bytes = os::ToCp1250(text);
    EndCommand();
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

void SimState::WriteCommandLine(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]"));
    const QStringList lines = text.split(lineBreak);
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (!lines[i].trimmed().isEmpty()) {
            asking = lines[i].trimmed();
            return;
        }
    if (lines.size() > 1)
        asking.clear();
}

void SimState::ShowUstnFields(const QString& command, const QString& prompt)
{
    const QString c = command.trimmed(), p = prompt.trimmed();
    asking = c.isEmpty() || p.isEmpty() ? c + p : c + QStringLiteral(" > ") + p;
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

void SimState::Later(int64_t ms, std::function<void()> action)
{
    later_.emplace_back(os::CurrentClock().TickMs() + ms, std::move(action));
}

void SimState::RunDue()
{
    const int64_t now = os::CurrentClock().TickMs();
    std::vector<std::function<void()>> due;
    for (auto it = later_.begin(); it != later_.end();) {
        if (it->first <= now) {
            due.push_back(std::move(it->second));
            it = later_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& action : due)
        action();
}

bool SimState::EndCommand()
{
    if (commandEnd_.empty())
        return false;
    std::vector<std::function<void()>> due;
    due.swap(commandEnd_);
    for (const auto& action : due)
        action();
    return true;
}

} // namespace cadsim
