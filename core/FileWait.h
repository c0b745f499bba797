// Waiting for a file that a macro in the CAD writes, with a time limit after which a small window lets the
// user abort while the wait goes on. The window belongs to the user interface (core/widgets/Wait.h), which
// installs it; until then the wait is silent, and where the window would show it gives up (logged).
#pragma once

#include <QString>
#include <functional>

// The awaited state: 1 the file exists, 2 it has content. Options: 0 the window at once; 1 silently until
// the limit, then the window; 2 silently until the limit, then give up. Answers 0 (aborted or given up),
// 1 (exists) or 2 (has content).
int WaitForFile(const QString& file, int state, const QString& info, int options, int limit, const QString& info2);

// The wait with its window, as WaitForFile is called.
using FileWaiter = int (*)(const QString& file, int state, const QString& info, int options, int limit,
                           const QString& info2);
// Installs the wait with a window for the rest of the run (nullptr: the silent one again).
void SetFileWaiter(FileWaiter waiter);

// The answer for the file now: 0 not yet, else the state reached (an error while opening counts as no
// content).
int ProbeWaitedFile(const QString& file, int state);
// The silent part of the wait on the clock: one look for options 0, else looks until the limit. Answers
// the state reached, 0 when it was not.
int WaitForFileSilently(const QString& file, int state, int options, int limit);

// While a guard lives, the waits for a file on its thread also end, answering 0, as soon as `gone`
// answers true: the program that was to write the file has gone, so it never comes. Guards nest; the
// innermost one is asked.
class FileWriterGuard {
public:
    explicit FileWriterGuard(std::function<bool()> gone);
    ~FileWriterGuard();
    FileWriterGuard(const FileWriterGuard&) = delete;
    FileWriterGuard& operator=(const FileWriterGuard&) = delete;

private:
    friend bool FileWriterGone();
    std::function<bool()> gone_;
    FileWriterGuard* previous_;
};

// Whether the innermost guard of this thread says the file's writer has gone; false without a guard.
bool FileWriterGone();
