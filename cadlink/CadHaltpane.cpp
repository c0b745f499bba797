/*
 * Lets a long operation be broken off from a separate program, the two sides talking only through
 * files in the private temporary folder. The guard prepares the files and starts the breaker, the
 * operation polls Broken, and the destructor clears both files.
 */
#include "cadlink/CadHaltpane.h"

#include "cadlink/CadLinkState.h"
#include "core/MyUtls.h"
#include "platform/os/DebugLog.h"
#include "platform/os/ProcessRunner.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TempFolder.h"

#include <QFile>
#include <QFileInfo>

namespace hookplane {

// The arguments are positional; the fifth is present only in hook mode.
QStringList HaltpaneArguments(const QString& message, const QString& buttonCaption, const QString& busyFile,
                              const QString& breakFile, bool hook)
{
    QStringList args{message, buttonCaption, busyFile, breakFile};
    if (hook)
        args << QStringLiteral("X");
    return args;
}

void RunHaltpane(const QString& message, const QString& buttonCaption, const QString& busyFile, const QString& breakFile,
                 bool hook)
{
    const QString program = FindHookplaneFile(QStringLiteral("Haltpane"));
    if (program.isEmpty()) {
        DebugLog(QStringLiteral("Haltpane not found: the operation cannot be broken off"));
        return;
    }
    // An argument vector: a message with blanks or a double quote arrives as it is.
    if (!os::StartDetached(program, HaltpaneArguments(message, buttonCaption, busyFile, breakFile, hook), QString(), true))
        DebugLog(QStringLiteral("Haltpane could not be started"));
}

HaltpaneGuard::HaltpaneGuard(const QString& message, const QString& buttonCaption, const QString& busyFile,
                             const QString& breakFile, bool hook, HaltpaneLauncher launch)
    : busy_(os::PrivateTempDir() + busyFile), break_(os::PrivateTempDir() + breakFile)
{
    // A result file left by an earlier run would make Broken answer true at once.
    QFile::remove(break_);
    if (!os::WriteFileChecked(busy_, QByteArrayLiteral(".\r\n"), &error_)) {
        // Ready judges by an empty error text, so a failure must leave some text.
        if (error_.isEmpty())
            error_ = QStringLiteral("not written");
        DebugLog(QStringLiteral("Busy file %1 not written: %2").arg(busy_, error_));
        return; // a breaker without its busy file would close at its first check
    }
    // The launcher gets the bare file names, not the full paths kept here.
    if (launch)
        launch(message, buttonCaption, busyFile, breakFile, hook);
}

HaltpaneGuard::~HaltpaneGuard()
{
    QFile::remove(busy_);
    QFile::remove(break_);
}

bool HaltpaneGuard::Broken() const
{
    return QFileInfo::exists(break_);
}

} // namespace hookplane
