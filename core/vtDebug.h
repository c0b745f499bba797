// The debug log: time-stamped lines in a file beside the settings file, when the settings switch it on.
#pragma once

#include <QString>

// Appends one line when the log is on; never raises. Thread safe.
void DebugLog(const QString& text);

// Fixes the log switch and file for the run (done once at start).
void SetDebugLogTarget(bool on, const QString& logFile);
bool DebugLogOn();
QString DebugLogFileName();
