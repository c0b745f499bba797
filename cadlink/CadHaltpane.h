// The command breaker: RunHaltpane starts the Haltpane program for a long operation, and the guard
// does the operation's side of the two signal files in the temporary folder (the result file deleted
// before the start, the busy file written, both deleted when the operation ends in any way).
#pragma once

#include <QString>
#include <QStringList>

namespace hookplane {

// The program's arguments: message, button caption, busy file, result file, and "X" in hook mode.
QStringList HaltpaneArguments(const QString& message, const QString& buttonCaption, const QString& busyFile,
                              const QString& breakFile, bool hook);
// Starts "Haltpane" detached when FindHookplaneFile finds it; without it the operation runs unbreakable.
void RunHaltpane(const QString& message, const QString& buttonCaption, const QString& busyFile, const QString& breakFile,
                 bool hook);

class HaltpaneGuard {
public:
    // File names relative to the temporary folder. Starts the breaker unless `start` is false.
    HaltpaneGuard(const QString& message, const QString& buttonCaption, const QString& busyFile,
                  const QString& breakFile, bool hook = false, bool start = true);
    ~HaltpaneGuard();
    HaltpaneGuard(const HaltpaneGuard&) = delete;
    HaltpaneGuard& operator=(const HaltpaneGuard&) = delete;

    // Whether the result file exists: the user (or another party) broke the operation.
    bool Broken() const;

private:
    QString busy_;
    QString break_;
};

} // namespace hookplane
