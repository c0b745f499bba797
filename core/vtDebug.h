// The debug log: time-stamped lines in a file beside the settings file, when the settings switch it on.
#pragma once

#include "platform/os/DebugLog.h"

#include <QString>

// The start of the log, once when the program starts (after the settings path is known): reads the
// switch "log" of section "DEBUG", names the log after the settings file with ".log", and when the
// switch is on writes the title line into a new log and the two start lines.
void StartDebugLog();
