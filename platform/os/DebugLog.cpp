#include "platform/os/DebugLog.h"

#include "platform/os/Clock.h"
#include "platform/os/LogCaught.h"

#include <QFile>
#include <QLocale>
#include <cstdio>
#include <exception>
#include <mutex>

namespace {

std::mutex& LogMutex()
{
    static std::mutex m;
    return m;
}

bool g_on = false;
QString g_file;

} // namespace

void SetDebugLogTarget(bool on, const QString& logFile)
{
    std::lock_guard lock(LogMutex());
    g_on = on;
    g_file = logFile;
}

bool DebugLogOn()
{
    std::lock_guard lock(LogMutex());
    return g_on;
}

QString DebugLogFileName()
{
    std::lock_guard lock(LogMutex());
    return g_file;
}

void DebugLog(const QString& text)
{
    try {
        std::lock_guard lock(LogMutex());
        if (!g_on || g_file.isEmpty())
            return;
        QFile f(g_file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QLocale locale;
        const QDateTime now = os::CurrentClock().Now();
        const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                              + locale.toString(now.time(), QLocale::LongFormat);
        f.write((stamp + QLatin1Char(' ') + text + QStringLiteral("\r\n")).toUtf8());
    } catch (...) {
        // The line is lost; the program goes on, and the standard error stream tells it.
        std::fputs("debug log: a line could not be written\n", stderr);
    }
}

QString CaughtErrorText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void LogCaught(const QString& where) noexcept
{
    try {
        if (!DebugLogOn())
            return;
        DebugLog(QStringLiteral("%1 failed: %2").arg(where, CaughtErrorText()));
    } catch (const std::exception&) {
        // Only memory can run out here; the standard error stream tells the lost line.
        std::fputs("debug log: a failure could not be written\n", stderr);
    }
}

void LogCaught(const char* where) noexcept
{
    try {
        if (!DebugLogOn())
            return;
        LogCaught(QString::fromUtf8(where));
    } catch (const std::exception&) {
        std::fputs("debug log: a failure could not be written\n", stderr);
    }
}
