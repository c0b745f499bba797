// The debug log sink: time-stamped lines appended to one file while the log is switched on.
#pragma once

#include <QString>

// Appends one line when the log is on; never raises. Thread safe.
void DebugLog(const QString& text);

// Fixes the log switch and file for the run (done once at start).
void SetDebugLogTarget(bool on, const QString& logFile);
bool DebugLogOn();
QString DebugLogFileName();
