// The one runner of outside programs: argument vectors, never a shell or a script file, output to
// files when asked, and a bounded wait. Command texts that the system builds in the Windows manner
// are split here.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace os {

// A command text taken apart: the program and its arguments, and the target of a ">" redirection.
struct CommandLine {
    QStringList args; // args[0] is the program
    QString stdoutFile;
};

// Splits by the Windows rules: blanks and tabs separate outside double quotes; "" inside quotes is
// one quote; 2n backslashes before a quote give n backslashes and the quote toggles, 2n+1 give n
// and a literal quote; other backslashes are literal. The program name ends at its closing quote.
// An unquoted ">" redirects standard output into the next word. With batchText (a line meant for a
// batch file) every "%%" becomes "%" first. Nothing else is interpreted.
CommandLine SplitCommandLine(const QString& text, bool batchText);

// The folder searched after the program's own folder and before PATH; empty for none.
void SetToolFolder(const QString& folder);
QString ToolFolder();

// The full path of an executable: a path with "/" is taken as it is; a bare name is looked up beside
// the program, then in the tool folder, then on PATH; a name ending in ".exe" is also looked up
// without it. Empty when none is found.
QString FindTool(const QString& name);

struct RunOptions {
    QString workDir;    // empty: the current folder
    QString stdoutFile; // empty: inherited
    QString stderrFile; // empty: inherited
    int64_t timeoutMs = 10 * 60 * 1000;
    // A folder the program gets as its descriptor 3, to write in by "/proc/self/fd/3/<name>"
    // (os::FolderBeside); -1: none.
    int folderFd = -1;
    // Polled while the program runs (from the waiting thread); true stops it as the time-out does.
    std::function<bool()> cancelled;
    // At the time-out the program goes on (TimedOut is answered, and it is reaped when it ends) instead
    // of being killed: an opener that has handed its document to a viewer and waits for it.
    bool leaveRunningAtTimeOut = false;
};

struct RunResult {
    enum class Outcome { Finished, NotFound, NotStarted, TimedOut };
    Outcome outcome = Outcome::NotStarted;
    int exitCode = -1; // of a finished program; 128 + signal when a signal ended it
    QString error;
    bool cancelled = false; // TimedOut because the cancel hook asked for it
    bool Finished() const { return outcome == Outcome::Finished; }
};

// Runs the program (found by FindTool) with the arguments and waits at most the time-out; a program
// still running then is killed with its process group. Standard input is /dev/null.
RunResult RunProcess(const QString& program, const QStringList& args, const RunOptions& options = {});

// Splits the text (see SplitCommandLine) and runs it; a ">" in the text sets the output file.
RunResult RunCommandText(const QString& text, bool batchText, const RunOptions& options = {});

// Starts a program (found by FindTool) without waiting for it: a file manager, a viewer, a server.
// Standard input is /dev/null; with quiet its output goes there as well. True when it started.
bool StartDetached(const QString& program, const QStringList& args, const QString& workDir = QString(),
                   bool quiet = false);

} // namespace os
