/*
 * Finds a program, starts it with posix_spawn in a process group of its own and polls until it
 * ends, is cancelled or runs out of time. RunCommandText splits a command line into arguments and
 * an output file and passes them to RunProcess, while StartDetached starts a program through
 * QProcess and does not wait for it. Names are resolved by FindTool, which also looks in the
 * folder given to SetToolFolder. That folder is shared by all threads under a mutex and must be
 * set before the runs that need it.
 */
#include "platform/os/ProcessRunner.h"

#include "platform/os/ProcessIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace os {

namespace {

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// One argument by the rules after the program name; stops at a blank or an unquoted ">".
QString TakeArgument(const QString& t, qsizetype& i, bool& any)
{
    QString arg;
    bool quoted = false;
    // Tells an empty quoted argument from none at all: "" gives an empty text with any set, so the
    // caller keeps it.
    any = false;
    const qsizetype n = t.size();
    while (i < n) {
        const QChar c = t[i];
        if (!quoted && (IsBlank(c) || c == QLatin1Char('>')))
            break;
        any = true;
        // A run of backslashes is special only before a quote. Three and a quote give one
        // backslash and a literal quote; two and a quote give one backslash, and the quote is left
        // for the next turn to open or close quoting. In C:\maps the backslash stays as it is.
        if (c == QLatin1Char('\\')) {
            qsizetype b = 0;
            while (i < n && t[i] == QLatin1Char('\\')) {
                ++b;
                ++i;
            }
            if (i < n && t[i] == QLatin1Char('"')) {
                arg += QString(b / 2, QLatin1Char('\\'));
                if (b % 2) {
                    arg += QLatin1Char('"');
                    ++i;
                }
            } else {
                arg += QString(b, QLatin1Char('\\'));
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            // Inside quotes a doubled quote is one literal quote and quoting goes on: "a""b" gives
            // a"b.
            if (quoted && i + 1 < n && t[i + 1] == QLatin1Char('"')) {
                arg += QLatin1Char('"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        arg += c;
        ++i;
    }
    return arg;
}

void SkipBlanks(const QString& t, qsizetype& i)
{
    while (i < t.size() && IsBlank(t[i]))
        ++i;
}

// The mutex and the folder are function statics, so each is built at first use, even when that
// comes from another file's static initializer.
std::mutex& ToolMutex()
{
    static std::mutex m;
    return m;
}

QString& ToolFolderRef()
{
    static QString folder;
    return folder;
}

bool IsExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Output files named relative to the working folder lie in it, as they would for a batch file there.
int OpenOutput(const QString& path, const QString& workDir)
{
    const QString full = workDir.isEmpty() ? path : QDir(workDir).absoluteFilePath(path);
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. O_CLOEXEC
    // closes this descriptor in the started program, which keeps only the copies made onto 1 and
    // 2.
    return ::open(QFile::encodeName(full).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

} // namespace

CommandLine SplitCommandLine(const QString& text, bool batchText)
{
    QString t = text;
    // Done before splitting, so it applies inside quotes too: "50%%" becomes "50%". A single % is
    // left alone.
    if (batchText)
        t.replace(QStringLiteral("%%"), QStringLiteral("%"));
    CommandLine cl;
    qsizetype i = 0;
    SkipBlanks(t, i);

    // The program name: up to the closing quote, or up to a blank; no backslash rules.
    if (i < t.size()) {
        QString program;
        // Without a closing quote the rest of the text is the name. A text that starts with ">"
        // gets an empty name, which RunCommandText turns down as an empty command.
        if (t[i] == QLatin1Char('"')) {
            const qsizetype close = t.indexOf(QLatin1Char('"'), i + 1);
            program = t.mid(i + 1, close < 0 ? -1 : close - i - 1);
            i = close < 0 ? t.size() : close + 1;
        } else {
            while (i < t.size() && !IsBlank(t[i]) && t[i] != QLatin1Char('>'))
                program += t[i++];
        }
        cl.args << program;
    }

    while (true) {
        SkipBlanks(t, i);
        if (i >= t.size())
            break;
        // A redirection may stand between arguments: "tool a > x.txt b" gives the arguments tool,
        // a, b and the output x.txt. The last one wins.
        if (t[i] == QLatin1Char('>')) {
            ++i;
            SkipBlanks(t, i);
            bool any = false;
            cl.stdoutFile = TakeArgument(t, i, any);
            continue;
        }
        bool any = false;
        const QString arg = TakeArgument(t, i, any);
        if (any)
            cl.args << arg;
    }
    return cl;
}

void SetToolFolder(const QString& folder)
{
    std::lock_guard lock(ToolMutex());
    ToolFolderRef() = folder;
}

QString ToolFolder()
{
    std::lock_guard lock(ToolMutex());
    return ToolFolderRef();
}

QString FindTool(const QString& name)
{
    if (name.isEmpty())
        return {};
    // A name with a slash is taken as a path and is not searched for.
    if (name.contains(QLatin1Char('/')))
        return IsExecutableFile(name) ? QFileInfo(name).absoluteFilePath() : QString();
    QStringList names{name};
    if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        names << name.chopped(4);
    // The order is the running program's own folder, the configured one, then PATH. Both forms of
    // a name are tried in one folder before the next, so listgeo in an earlier folder wins over
    // listgeo.exe in a later one.
    QStringList folders{QFileInfo(ExecutablePath()).absolutePath()};
    if (const QString configured = ToolFolder(); !configured.isEmpty())
        folders << configured;
    folders << qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders)
        for (const QString& n : names) {
            const QString candidate = QDir(folder).absoluteFilePath(n);
            if (IsExecutableFile(candidate))
                return candidate;
        }
    return {};
}

RunResult RunProcess(const QString& program, const QStringList& args, const RunOptions& options)
{
    RunResult result;
    const QString path = FindTool(program);
    if (path.isEmpty()) {
        result.outcome = RunResult::Outcome::NotFound;
        result.error = QStringLiteral("program not found: %1").arg(program);
        return result;
    }

    // Checked ahead, because a failed change of folder in the child could come back as ENOENT,
    // which is reported below as a missing program.
    if (!options.workDir.isEmpty() && !QFileInfo(options.workDir).isDir()) {
        result.error = QStringLiteral("no working folder %1").arg(options.workDir);
        return result;
    }

    int outFd = -1, errFd = -1;
    auto closeFiles = [&] {
        if (outFd >= 0)
            ::close(outFd);
        if (errFd >= 0)
            ::close(errFd);
    };
    if (!options.stdoutFile.isEmpty() && (outFd = OpenOutput(options.stdoutFile, options.workDir)) < 0) {
        // The error text is built before closeFiles, since a close may change errno.
        result.error = QStringLiteral("cannot write %1: %2").arg(options.stdoutFile, QString::fromLocal8Bit(std::strerror(errno)));
        closeFiles();
        return result;
    }
    if (!options.stderrFile.isEmpty()) {
        // For one common file the descriptor is duplicated, so both streams share a write
        // position. Two separate opens would each start at 0 and overwrite one another.
        errFd = options.stderrFile == options.stdoutFile ? ::dup(outFd) : OpenOutput(options.stderrFile, options.workDir);
        if (errFd < 0) {
            result.error = QStringLiteral("cannot write %1: %2").arg(options.stderrFile, QString::fromLocal8Bit(std::strerror(errno)));
            closeFiles();
            return result;
        }
    }

    std::vector<QByteArray> argBytes;
    argBytes.push_back(QFile::encodeName(path));
    for (const QString& a : args)
        argBytes.push_back(QFile::encodeName(a));
    // argv only points into argBytes, so it is filled once argBytes is complete, and argBytes must
    // live until the spawn. The null entry marks the end.
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that reads its input gets end of file at once instead of waiting on this process's
    // input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    // The change of folder does not affect the outputs, which are already open, nor the program,
    // whose path from FindTool is absolute.
    const QByteArray workDir = QFile::encodeName(options.workDir);
    if (!options.workDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, workDir.constData());
    // Last, so that it is not the descriptor of an output; a copy above 3, since a dup2 onto itself keeps close-on-exec.
    const int folderFd = options.folderFd >= 0 ? ::fcntl(options.folderFd, F_DUPFD_CLOEXEC, 10) : -1;
    if (folderFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, folderFd, 3);
    } else if (options.folderFd >= 0) {
        result.error = QStringLiteral("cannot pass the output folder: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        posix_spawn_file_actions_destroy(&actions);
        closeFiles();
        return result;
    }

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Ignored and blocked signals would pass on to the new program. It starts instead with the
    // default action for every signal and none blocked.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // Group 0 makes the child the leader of a new group whose id is its pid; the kill of -pid
    // below relies on that to reach the processes it starts.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argBytes[0].constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child has its own copies by now, so these are closed whether or not the start worked.
    closeFiles();
    if (folderFd >= 0)
        ::close(folderFd);
    if (rc != 0) {
        // posix_spawn returns the error number itself, so rc is used here and not errno.
        result.outcome = rc == ENOENT ? RunResult::Outcome::NotFound : RunResult::Outcome::NotStarted;
        result.error = QStringLiteral("cannot start %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(rc)));
        return result;
    }

    // A real process runs in real time, whatever clock the rest of the program uses.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    // The wait grows as 1, 2, 4, 8, 16 and then 20 ms: a short run is noticed quickly, and a long
    // one costs little. It also sets how often cancelled is asked.
    auto pause = std::chrono::milliseconds(1);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            result.error = QString::fromLocal8Bit(std::strerror(errno));
            return result;
        }
        const bool cancelled = options.cancelled && options.cancelled();
        // Cancelling comes before leaving the program running, so a cancelled run is killed even
        // with that option.
        if (!cancelled && options.leaveRunningAtTimeOut && std::chrono::steady_clock::now() >= deadline) {
            // Someone must still collect the exit status, or the child would stay a zombie once it
            // ends. The thread holds only a copy of the pid, so it can outlive this call.
            std::thread([pid] {
                int ended = 0;
                while (::waitpid(pid, &ended, 0) < 0 && errno == EINTR) {
                }
            }).detach();
            result.outcome = RunResult::Outcome::TimedOut;
            result.error = QStringLiteral("%1 still runs after %2 ms").arg(path).arg(options.timeoutMs);
            return result;
        }
        // The child is killed before it is reaped, while its pid cannot have gone to another
        // process. The wait that follows then collects it. With a timeout of 0, a child still
        // running at the first check ends here.
        if (cancelled || std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            // A cancelled run has this outcome too; only the cancelled flag tells the two apart.
            result.outcome = RunResult::Outcome::TimedOut;
            result.cancelled = cancelled;
            result.error = cancelled ? QStringLiteral("%1 was stopped").arg(path)
                                     : QStringLiteral("%1 did not finish within %2 ms").arg(path).arg(options.timeoutMs);
            return result;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    result.outcome = RunResult::Outcome::Finished;
    // A program ended by a signal gets 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

RunResult RunCommandText(const QString& text, bool batchText, const RunOptions& options)
{
    const CommandLine cl = SplitCommandLine(text, batchText);
    if (cl.args.isEmpty() || cl.args[0].isEmpty()) {
        RunResult result;
        result.outcome = RunResult::Outcome::NotFound;
        result.error = QStringLiteral("empty command");
        return result;
    }
    QString program = cl.args[0];
    // A program named beside a Windows build ("<folder>/listgeo.exe") is looked up by its name.
    if (program.contains(QLatin1Char('/')) && !IsExecutableFile(program)
        && program.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        program = QFileInfo(program).fileName();
    RunOptions o = options;
    // A redirection in the text takes precedence over the caller's file, which stays in use when
    // the text names none.
    if (!cl.stdoutFile.isEmpty())
        o.stdoutFile = cl.stdoutFile;
    return RunProcess(program, cl.args.mid(1), o);
}

bool StartDetached(const QString& program, const QStringList& args, const QString& workDir, bool quiet)
{
    const QString path = FindTool(program);
    if (path.isEmpty())
        return false;
    QProcess process;
    process.setProgram(path);
    process.setArguments(args);
    process.setWorkingDirectory(workDir);
    process.setStandardInputFile(QProcess::nullDevice());
    // When not quiet, the program writes to this process's own output and error streams.
    if (quiet) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    // True means only that the program was started; how it ends is not reported.
    return process.startDetached();
}

} // namespace os
