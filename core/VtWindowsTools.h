// Small tools over the platform: running outside programs, file locks and times, the system's own
// top-level windows, showing files in the file manager, and registry values.
#pragma once

#include "platform/os/ProcessRunner.h"
#include "platform/os/Registry.h"
#include "platform/os/WindowDirectory.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

inline constexpr os::RegRoot HKEY_LOCAL_MACHINE = os::RegRoot::LocalMachine;
inline constexpr os::RegRoot HKEY_CURRENT_USER = os::RegRoot::CurrentUser;
inline constexpr uint32_t REG_SZ = os::RegSz;
inline constexpr uint32_t REG_BINARY = os::RegBinary;
inline constexpr uint32_t REG_DWORD = os::RegDword;

// Result codes of RunCommandViaBatch, in the manner of the shell: above 32 is success.
inline constexpr int RunStarted = 42;       // the program ran and finished
inline constexpr int RunFileNotFound = 2;   // no such program
inline constexpr int RunNotStarted = 5;     // it could not be started (rights, format, output file)
inline constexpr int RunTimedOut = 31;      // it was still running at the time limit and was ended

inline constexpr int64_t RunCommandTimeoutMs = 10 * 60 * 1000;

// Runs the program with the parameters (a command text as it would stand in a batch file: Windows
// quoting, "%%" for "%", an optional "> file") from the working folder and waits for its end, at
// most timeoutMs. No batch file and no shell are involved. The show mode has no effect here.
int RunCommandViaBatch(const QString& program, const QString& parameters, const QString& workDir, int showMode,
                       int64_t timeoutMs = RunCommandTimeoutMs, os::RunResult* result = nullptr);

// Paths have no short form here: the path itself.
QString ShortFileName(const QString& path);
// Always false with "Process is NOT running on Wow64".
bool ProcessIsWow64(QString& status);

// True when the file exists and somebody holds a lock on it (see os::IsFileLocked); touches nothing.
bool IsFileLocked(const QString& fileName);

// Shows the folder in the file manager with the existing files of the list (names inside the
// folder; at most 10 001 are taken). False for a missing folder, when none of the files exists, or
// when the file manager refused.
bool OpenFolderSelect(const QString& folder, const QStringList& names);

// The first top-level window in z-order whose title (its first 255 characters) contains the text
// (mode 0) or begins with it (mode 1), compared case-sensitively; 0 when none.
os::WindowHandle FindWindowByTitle(const QString& text, int mode);
void SetWindowTopMost(os::WindowHandle window, bool on);

// The file's times as local date-times. Local time is UTC plus the offset in effect now, the same rule
// by which SetFileDate takes a local time back, so that the two round-trip in summer and in winter.
// A time the file system does not keep (creation on some file systems) leaves its output unchanged.
bool GetFileTimes(const QString& fileName, QDateTime& creation, QDateTime& lastAccess, QDateTime& lastWrite);
// Sets the last-write time from a local date-time (its date and time read by the rule above).
bool SetFileDate(const QString& fileName, const QDateTime& localTime);

// Registry values. ReadRegValue is false for a missing value or one without data.
bool ReadRegValue(os::RegRoot root, const QString& key, const QString& name, uint32_t& type, QByteArray& data);
// A DWORD as signed decimal text; any other value as UTF-16 text up to its terminating zero, if any.
QString ReadRegText(os::RegRoot root, const QString& key, const QString& name);
bool WriteRegValue(os::RegRoot root, const QString& key, const QString& name, uint32_t type, const QByteArray& data);
// A REG_SZ value with its terminating zero.
bool WriteRegText(os::RegRoot root, const QString& key, const QString& name, const QString& text);
