/*
 * Lists scanners, reads their modes and scans a page by running the scanimage program as a child
 * process and judging what it leaves behind. The two queries go through RunScanimage, which
 * captures the tool's output in a temporary file. A scan lets scanimage write the TIFF itself, and
 * TiffReadsWhole must decode that file before the result counts as done. Callers reach a source
 * through CurrentImageSource, which falls back to the real one when none is installed.
 */
#include "platform/os/ImageSource.h"

#include "platform/os/ProcessRunner.h"
#include "platform/os/TempFolder.h"

#include <tiffio.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <atomic>
#include <cstdarg>
#include <vector>

namespace os {

namespace {

constexpr const char* kScanimage = "scanimage";
constexpr int64_t kListTimeoutMs = 60 * 1000;
constexpr int64_t kScanTimeoutMs = 10 * 60 * 1000;

// The nonzero return tells libtiff that the message is dealt with, so its global handlers stay out
// of it.
int IgnoreTiffMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Runs scanimage with its output into a private file; false with the reason when it did not end well.
bool RunScanimage(const QStringList& args, QByteArray& output, QString& error, int64_t timeoutMs)
{
    // Opening creates the file, and RunProcess then opens it by name and fills it. This handle
    // stays at offset 0, so readAll below gets everything, and the destructor deletes the file on
    // every return.
    QTemporaryFile file(PrivateTempDir() + QStringLiteral("scanimage-XXXXXX.txt"));
    if (!file.open()) {
        error = file.errorString();
        return false;
    }
    RunOptions options;
    options.stdoutFile = file.fileName();
    options.stderrFile = QStringLiteral("/dev/null");
    options.timeoutMs = timeoutMs;
    const RunResult r = RunProcess(QString::fromLatin1(kScanimage), args, options);
    if (r.outcome == RunResult::Outcome::NotFound) {
        error = ScanToolMissingText();
        return false;
    }
    if (!r.Finished() || r.exitCode != 0) {
        error = r.Finished() ? QStringLiteral("scanimage: exit %1").arg(r.exitCode) : r.error;
        return false;
    }
    output = file.readAll();
    return true;
}

} // namespace

bool SaneImageSource::ListDevices(QStringList& devices, QString& error)
{
    QByteArray out;
    if (!RunScanimage({QStringLiteral("--formatted-device-list=%d%n")}, out, error, kListTimeoutMs))
        return false;
    // Cleared only after a good run, so a failure leaves the caller's list as it was. The format
    // ends each name with a newline: "a\nb\n" splits into "a", "b" and an empty piece, which is
    // skipped.
    devices.clear();
    for (const QByteArray& line : out.split('\n'))
        if (!line.trimmed().isEmpty())
            devices << QString::fromLocal8Bit(line.trimmed());
    return true;
}

QStringList SaneImageSource::Modes(const QString& device)
{
    QByteArray out;
    QString error;
    if (!RunScanimage({QStringLiteral("--device-name=") + device, QStringLiteral("--help")}, out, error, kListTimeoutMs))
        return {};
    // "    --mode Gray|Color [Gray]": the modes, then the current one after a blank. Modes may hold blanks
    // ("24bit Color") and brackets of their own ("Gray[Error Diffusion]").
    static const QRegularExpression mode(QStringLiteral(R"(^[ \t]*--mode[ \t]+(.*?)(?:[ \t]+\[[^\]\n]*\])?[ \t]*$)"),
                                         QRegularExpression::MultilineOption);
    // From "--mode 24bit Color|Gray[Error Diffusion] [Gray]" the group takes "24bit
    // Color|Gray[Error Diffusion]": only a bracket with a blank before it, at the end of the line,
    // is left out as the current mode.
    const QRegularExpressionMatch m = mode.match(QString::fromLocal8Bit(out));
    QStringList modes;
    if (m.hasMatch())
        for (const QString& name : m.captured(1).split(u'|', Qt::SkipEmptyParts))
            modes << name.trimmed();
    return modes;
}

ScanResult SaneImageSource::Scan(const ScanRequest& request, const std::function<bool()>& cancelled)
{
    ScanResult result;
    // A file left from before must not pass for the result of this scan.
    QFile::remove(request.outputFile);
    RunOptions options;
    options.stdoutFile = QStringLiteral("/dev/null");
    options.stderrFile = QStringLiteral("/dev/null");
    options.timeoutMs = kScanTimeoutMs;
    options.cancelled = cancelled;
    const RunResult r = RunProcess(QString::fromLatin1(kScanimage),
                                   {QStringLiteral("--device-name=") + request.device, QStringLiteral("--format=tiff"),
                                    QStringLiteral("--mode"), request.mode, QStringLiteral("--resolution"),
                                    QString::number(request.dpi), QStringLiteral("--output-file=") + request.outputFile},
                                   options);
    // An exit code of 0 is not enough: the file must also decode to its end.
    if (r.Finished() && r.exitCode == 0 && TiffReadsWhole(request.outputFile)) {
        result.outcome = ScanResult::Outcome::Done;
        return result;
    }
    QFile::remove(request.outputFile);
    // Tested first, because a cancelled run carries the outcome TimedOut and would otherwise end
    // in the last branch as a failure. The other branches keep the default outcome, Failed.
    if (r.cancelled) {
        result.outcome = ScanResult::Outcome::Cancelled;
    } else if (r.outcome == RunResult::Outcome::NotFound) {
        result.error = ScanToolMissingText();
    } else if (r.Finished()) {
        result.error = r.exitCode == 0 ? QStringLiteral("scanimage: the scanned file is incomplete")
                                       : QStringLiteral("scanimage: exit %1").arg(r.exitCode);
    } else {
        result.error = r.error;
    }
    return result;
}

bool TiffReadsWhole(const QString& fileName)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, IgnoreTiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffMessage, nullptr);
    TIFF* tif = TIFFOpenExt(QFile::encodeName(fileName).constData(), "r", options);
    // The options are needed only while opening, so they are freed before the result is looked at.
    TIFFOpenOptionsFree(options);
    if (!tif)
        return false;
    bool whole = true;
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const tmsize_t size = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    // With no pieces the loop would not run and an empty image would pass as whole.
    if (pieces == 0 || size <= 0) {
        whole = false;
    } else {
        std::vector<uint8_t> buffer(static_cast<size_t>(size));
        // The last strip may be short: 250 rows in strips of 100 give three reads, the last of 50
        // rows. So only a negative count is a failure, and the first one ends the loop.
        for (uint32_t i = 0; whole && i < pieces; ++i)
            whole = (tiled ? TIFFReadEncodedTile(tif, i, buffer.data(), size)
                           : TIFFReadEncodedStrip(tif, i, buffer.data(), size)) >= 0;
    }
    TIFFClose(tif);
    return whole;
}

QString NoScannerFoundText() { return QStringLiteral("Nie znaleziono żadnego skanera."); }

QString ScanToolMissingText()
{
    return QStringLiteral("Nie znaleziono programu scanimage: zainstaluj pakiet sane-utils.");
}

namespace {
SaneImageSource realSource;
// Null stands for realSource. The pointer is not owned: whoever installs a source keeps it alive
// while it can be in use.
std::atomic<ImageSource*> installedSource{nullptr};
} // namespace

ImageSource& CurrentImageSource()
{
    ImageSource* s = installedSource.load();
    return s ? *s : realSource;
}

ImageSource* SetImageSource(ImageSource* source) { return installedSource.exchange(source); }

} // namespace os
