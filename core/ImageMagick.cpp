/*
 * Finds an ImageMagick tool and runs it as a child process with its output caught in scratch
 * files. RunImageMagick takes a whole command line and splits it; RunImageMagickTool takes ready
 * arguments, first puts the shipped policy in place, and reports the exit code and the printed
 * lines. Both resolve the tool the same way, use the bundled folder as working folder only for a
 * bundled tool, and read the scratch files back up to a bound.
 */
#include "core/ImageMagick.h"

#include "core/AppIniFile.h"
#include "core/FileBounds.h"
#include "core/MyUtls.h"
#include "core/VTimgcvtHooks.h"
#include "core/vtDebug.h"
#include "platform/os/ProcessRunner.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"
#include "platform/os/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString BundledFolder() { return QFileInfo(AppProgramPath()).absoluteDir().filePath(QStringLiteral("ImageMagick")); }

// The tool's executable: the bundled copy, else the system's ImageMagick 6 binary (a plain "convert" on
// PATH may be another program's wrapper). Empty when there is none.
QString ResolveTool(QString name, bool& bundled)
{
    bundled = false;
    // A name with a slash is a path already, so neither the bundled folder nor the -im6.q16 ending
    // applies.
    if (name.contains(QLatin1Char('/')))
        return os::FindTool(name);
    // Command lines may carry the Windows name: "convert.exe" becomes "convert", and then
    // "convert-im6.q16" for the system's copy.
    if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    const QFileInfo own(QDir(BundledFolder()).filePath(name));
    if (own.isFile() && own.isExecutable()) {
        bundled = true;
        return own.absoluteFilePath();
    }
    return os::FindTool(name + QStringLiteral("-im6.q16"));
}

void LogErrorOutput(const QString& file)
{
    QString text;
    if (ReadBoundedText(file, bounds::kToolListing, text) && !text.trimmed().isEmpty())
        DebugLog(QStringLiteral("ImageMagick: ") + text.trimmed().left(2000));
}

// The folder that holds the shipped policy file, written into the private temporary folder.
QString PolicyFolder()
{
    const QString folder = QDir(os::PrivateTempDir()).filePath(QStringLiteral("magick"));
    QFile shipped(QStringLiteral(":/core/ImageMagickPolicy.xml"));
    if (!QDir().mkpath(folder) || !shipped.open(QIODevice::ReadOnly))
        return {};
    const QByteArray policy = shipped.readAll();
    const QString file = QDir(folder).filePath(QStringLiteral("policy.xml"));
    QFile current(file);
    // An identical file is left alone, so repeated runs do not rewrite it. A missing or different
    // one is replaced as a whole; if that fails, the empty answer tells the caller to do without
    // the policy.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == policy)
        return folder;
    current.close();
    return os::SaveFileAtomically(file, policy) ? folder : QString();
}

} // namespace

// Stands outside the unnamed namespace because Qt's Q_INIT_RESOURCE cannot be used inside a
// namespace.
static void InitPolicyResource() { Q_INIT_RESOURCE(ImageMagickPolicy); }

ImageMagickToolResult RunImageMagickTool(const QString& tool, const QStringList& args, int folderFd)
{
    ImageMagickToolResult result;
    bool bundled = false;
    const QString program = ResolveTool(tool, bundled);
    if (program.isEmpty()) {
        DebugLog(QStringLiteral("ImageMagick: no tool %1").arg(tool));
        return result;
    }
    InitPolicyResource();
    const QString policy = PolicyFolder();
    // The variable is set in this process's own environment, so it stays set after the call.
    // Without a policy folder it is left as it was.
    if (!policy.isEmpty())
        qputenv("MAGICK_CONFIGURE_PATH", QFile::encodeName(policy + QStringLiteral(":/etc/ImageMagick-6")));
    ImgCvtScratchFile out(QStringLiteral("out"), false);
    ImgCvtScratchFile err(QStringLiteral("err"), false);
    os::RunOptions options;
    if (bundled)
        options.workDir = BundledFolder();
    options.stdoutFile = out.path();
    options.stderrFile = err.path();
    options.folderFd = folderFd;
    const os::RunResult run = os::RunProcess(program, args, options);
    // Read before the run is judged, so the lines of a tool stopped at the time limit still reach
    // the caller, with started left false.
    for (const QString& file : {out.path(), err.path()}) {
        QString text;
        if (ReadBoundedText(file, bounds::kToolListing, text))
            for (const QString& line : os::SplitLines(text))
                if (!line.trimmed().isEmpty())
                    result.lines << line;
    }
    if (!run.Finished()) {
        DebugLog(QStringLiteral("ImageMagick: %1").arg(run.error));
        return result;
    }
    result.started = true;
    result.exitCode = run.exitCode;
    if (run.exitCode != 0)
        DebugLog(QStringLiteral("ImageMagick: %1 ended with %2: %3").arg(program).arg(run.exitCode).arg(result.lines.join(u' ').left(2000)));
    return result;
}

bool RunImageMagick(const QString& commandLine, QStringList* output)
{
    if (output)
        output->clear();
    const os::CommandLine command = os::SplitCommandLine(commandLine, true);
    bool bundled = false;
    // An empty command line gives an empty tool name and ends in the same failure as an unknown
    // tool.
    const QString tool = command.args.isEmpty() ? QString() : ResolveTool(command.args.first(), bundled);
    if (tool.isEmpty()) {
        DebugLog(QStringLiteral("ImageMagick: no tool for %1").arg(commandLine));
        return false;
    }
    ImgCvtScratchFile out(QStringLiteral("out"), false);
    ImgCvtScratchFile err(QStringLiteral("err"), false);
    os::RunOptions options;
    if (bundled)
        options.workDir = BundledFolder();
    // A redirection in the command line wins over the caller's list, which then stays empty. With
    // neither, no file is named for the standard output.
    options.stdoutFile = !command.stdoutFile.isEmpty() ? command.stdoutFile : output ? out.path() : QString();
    options.stderrFile = err.path();
    const os::RunResult run = os::RunProcess(tool, command.args.mid(1), options);
    LogErrorOutput(err.path());
    if (!run.Finished()) {
        DebugLog(QStringLiteral("ImageMagick: %1").arg(run.error));
        return false;
    }
    // A non-zero exit code is only logged. The answer is still true, so a caller that needs
    // success must look at the output.
    if (run.exitCode != 0)
        DebugLog(QStringLiteral("ImageMagick: %1 ended with %2").arg(tool).arg(run.exitCode));
    QString text;
    if (output && command.stdoutFile.isEmpty() && ReadBoundedText(out.path(), bounds::kToolListing, text))
        *output = os::SplitLines(text);
    return true;
}
