// The command breaker: RunHaltpane starts the Haltpane program for a long operation, and the guard
// does the operation's side of the two signal files in the temporary folder (the result file deleted
// before the start, the busy file written, both deleted when the operation ends in any way).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace hookplane {

// The program's arguments: message, button caption, busy file, result file, and "X" in hook mode.
QStringList HaltpaneArguments(const QString& message, const QString& buttonCaption, const QString& busyFile,
                              const QString& breakFile, bool hook);
// Starts "Haltpane" detached when FindHookplaneFile finds it; without it the operation runs unbreakable.
void RunHaltpane(const QString& message, const QString& buttonCaption, const QString& busyFile, const QString& breakFile,
                 bool hook);

// Starts the breaker: RunHaltpane, or the CAD services' entry that reaches it through the backend.
using HaltpaneLauncher = std::function<void(const QString& message, const QString& buttonCaption,
                                            const QString& busyFile, const QString& breakFile, bool hook)>;

class HaltpaneGuard {
public:
    // File names relative to the temporary folder. Once the busy file is written the launcher starts
    // the breaker; an empty launcher starts none (the operation still polls the result file).
    HaltpaneGuard(const QString& message, const QString& buttonCaption, const QString& busyFile,
                  const QString& breakFile, bool hook = false, HaltpaneLauncher launch = RunHaltpane);
    ~HaltpaneGuard();
    HaltpaneGuard(const HaltpaneGuard&) = delete;
    HaltpaneGuard& operator=(const HaltpaneGuard&) = delete;

    // Whether the busy file was written; without it no breaker was started and `Error` says why.
    bool Ready() const { return error_.isEmpty(); }
    const QString& Error() const { return error_; }
    const QString& BusyFile() const { return busy_; }
    // Whether the result file exists: the user (or another party) broke the operation.
    bool Broken() const;

private:
    QString busy_;
    QString break_;
    QString error_;
};

} // namespace hookplane
