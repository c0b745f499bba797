// The debug log: time-stamped lines in a file beside the settings file, when the settings switch it on.
#pragma once

#include <QString>

// Appends one line when the log is on; never raises. Thread safe.
void DebugLog(const QString& text);

// Fixes the log switch and file for the run (done once at start).
void SetDebugLogTarget(bool on, const QString& logFile);
bool DebugLogOn();
// The start of the log, once when the program starts (after the settings path is known): reads the
// switch "log" of section "DEBUG", names the log after the settings file with ".log", and when the
// switch is on writes the title line into a new log and the two start lines.
void StartDebugLog();
QString DebugLogFileName();
