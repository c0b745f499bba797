/*
 * Carries requests to the CAD's macros and their answers back through small text files in the
 * private temporary folder. The request builders turn a raster description into lines, WriteLines
 * puts them on disk, a macro is run, and ReadLines with the Read functions turns its answer into
 * values again. Most file names are fixed, so exchanges that share the folder have to run one
 * after another. Optional results keep "no answer" apart from an answer that is merely empty.
 */
#include "cadexchange/RasterExchangeFiles.h"

#include "cadlink/CadLink.h"
#include "cadlink/CadVba.h"
#include "cadlink/texts/CadTexts.h"
#include "calibration/RasterRecord.h"
#include "core/FileBounds.h"
#include "core/MyUtls.h"
#include "core/MessageText.h"
#include "core/FileWait.h"
#include "core/vtDebug.h"
#include "core/_Funkcje.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"
#include "platform/os/LogCaught.h"
#include "platform/os/TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace exchange {

QString Path(const char* name)
{
    return os::PrivateTempDir() + QString::fromLatin1(name);
}

void WriteLines(const QString& path, const QStringList& lines)
{
    // A name with a line break would stand as lines of its own choosing, and a character the macros
    // cannot read would name another file: nothing is written.
    QByteArray bytes;
    // All lines are checked and collected in memory first, so a refusal at the last line leaves no
    // half-written request for a macro to read.
    for (const QString& line : lines) {
        if (const QString why = cadtext::Refusal(cadtext::Target::ExchangeLine, line); !why.isEmpty())
            throw std::runtime_error(QStringLiteral("Nie można zapisać pliku %1 (%2): %3").arg(path, why, line.left(200)).toStdString());
        bytes += os::ToCp1250(line) + "\r\n";
    }
    QString error;
    if (!os::SaveFileAtomically(path, bytes, &error))
        throw std::runtime_error(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, error).toStdString());
}

std::optional<QStringList> ReadLines(const QString& path)
{
    QString text;
    // A failed bounded read gives nullopt, which callers can tell from a file that was read but
    // holds no lines.
    if (!ReadBoundedText(path, bounds::kRowFile, text))
        return std::nullopt;
    return os::SplitLines(text);
}

void Remove(const QString& path)
{
    QFile::remove(path);
}

QStringList DescriptionLines(const RasterDescription& d)
{
    // The order is a contract with ReadDescription, which takes the numbers from offsets 1 to 5: y
    // comes before x, but dimx before dimy.
    return {d.FilePath,
            FloatToTextFixed(d.y, 6),
            FloatToTextFixed(d.x, 6),
            FloatToTextFixed(d.dimx, 6),
            FloatToTextFixed(d.dimy, 6),
            FloatToTextFixed(d.Rotation, 8)};
}

bool ReadNumber(QString line, double& value)
{
    // The parameter is a copy, so stripping the quotes leaves the caller's line as it was.
    return TextToFiniteFloat(line.remove(QLatin1Char('"')), value);
}

std::optional<RasterDescription> ReadDescription(const QStringList& lines, int first)
{
    // Subtracting keeps a large first from overflowing. Of 13 lines, first = 7 leaves six and
    // passes, while first = 8 leaves five and is refused.
    if (first < 0 || lines.size() - first < 6)
        return std::nullopt;
    RasterDescription d;
    d.FilePath = lines[first];
    // Each pair joins a field of the local description to its line offset. One bad number drops
    // the whole description, so a partly filled one never gets out.
    const std::pair<double*, int> numbers[] = {{&d.y, 1}, {&d.x, 2}, {&d.dimx, 3}, {&d.dimy, 4}, {&d.Rotation, 5}};
    for (const auto& [value, at] : numbers)
        if (!ReadNumber(lines[first + at], *value))
            return std::nullopt;
    return d;
}

QList<RasterDescription> ReadRasterList(const QStringList& lines, QString* dropped)
{
    QList<RasterDescription> list;
    QStringList left;
    qsizetype i = 0;
    // The step is seven but only six lines are required, so the last raster may lack its seventh
    // line. With 13 lines both rasters at 0 and 7 are read; with 10 the loop stops at 7 and three
    // lines remain as the tail.
    for (; i + 6 <= lines.size(); i += 7) {
        if (const std::optional<RasterDescription> d = ReadDescription(lines, int(i))) {
            list << *d;
            continue;
        }
        // Takes six lines, without the skipped seventh. A bad description does not shift the ones
        // after it, since the step stays seven.
        left << lines.mid(i, 6).join(QLatin1Char('|'));
        DebugLog(QStringLiteral("Lista rastrów: pominięto opis rastra z błędną liczbą: %1").arg(left.back()));
    }
    if (i < lines.size()) {
        left << lines.mid(i).join(QLatin1Char('|'));
        DebugLog(QStringLiteral("Lista rastrów: pominięto niepełny opis rastra: %1").arg(left.back()));
    }
    // Assigned even when nothing was left out, so text from an earlier call is cleared.
    if (dropped)
        *dropped = left.join(QLatin1Char('\n'));
    return list;
}

QStringList UstnAttachRequest(const RasterDescription& d)
{
    return DescriptionLines(d);
}

QStringList UstnDetachRequest(const RasterDescription& d)
{
    QStringList lines = DescriptionLines(d);
    // The path is checked before the quotes are added; the other way round, the added quotes
    // themselves would be refused.
    lines[0] = QLatin1Char('"') + cadtext::VbaRequest(lines[0]) + QLatin1Char('"');
    return lines;
}

QStringList PlacementRequest(int position)
{
    return {QString::number(position)};
}

QStringList AcadAttachRequest(const RasterDescription& d, bool degrees)
{
    // The conversion works on a copy, so the caller's description stays in radians. A rotation of
    // 3.141592653589793 is sent as 180.
    RasterDescription request = d;
    if (degrees)
        request.Rotation = d.Rotation * 180 / 3.141592653589793;
    QStringList lines{QStringLiteral("AttachRaster")};
    lines << DescriptionLines(request) << QLatin1Char('"') + cadtext::VbaRequest(QFileInfo(d.FilePath).completeBaseName()) + QLatin1Char('"');
    return lines;
}

QStringList AcadDetachRequest(const QString& savedFilePath)
{
    return {QStringLiteral("DetachRaster"), savedFilePath};
}

QStringList GetRasterUserRequest(const QString& answerFile)
{
    return {QStringLiteral("GetRasterUser"), answerFile, QStringLiteral("Wskazywanie rastra do kalibracji"),
            QStringLiteral("Wskaż raster, który chcesz skalibrować"),
            QStringLiteral("Nie wskazano żadnego rastra. Czy chcesz spróbować ponownie?")};
}

std::optional<RasterDescription> ReadRasterPick(const QStringList& lines)
{
    if (lines.isEmpty() || lines.first() == u"_none")
        return std::nullopt;
    std::optional<RasterDescription> d = ReadDescription(lines, 0);
    if (!d || d->FilePath.isEmpty())
        return std::nullopt;
    // The seventh line is optional. It is used only when the path in the first line leads to no
    // file.
    if (lines.size() > 6 && !QFileInfo(d->FilePath).isFile()) {
        // The macros may write either separator.
        const auto lastSeparator = [](const QString& path) { return std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')); };
        d->FilePath = lines[6].left(lastSeparator(lines[6])) + QLatin1Char('/') + d->FilePath.mid(lastSeparator(d->FilePath) + 1);
    }
    return d;
}

AttachAnswer ReadAttachAnswer(const std::optional<QStringList>& marker)
{
    AttachAnswer a;
    // Without a marker the kind keeps its initial NoAnswer. A marker that exists but is empty goes
    // on and ends as Failed with an empty text.
    if (!marker)
        return a;
    const QString first = marker->isEmpty() ? QString() : marker->first();
    if (first == u"_") {
        a.kind = AttachAnswer::Attached;
        return a;
    }
    // "Any character" may be a surrogate pair.
    const QString rest = first.mid(!first.isEmpty() && first.front().isHighSurrogate() ? 2 : 1);
    // The first character is ignored and the rest decides: "_1" means already attached, while
    // "_Bad path" is a failure with the text "Bad path".
    if (!first.isEmpty() && rest == u"1")
        a.kind = AttachAnswer::AlreadyAttached;
    else
        a.kind = AttachAnswer::Failed, a.text = rest;
    return a;
}

std::optional<QStringList> RunMarkerExchange(const QStringList& request, const QString& macro, const MarkerWait& wait)
{
    const QString marker = Path(HookplaneEnd);
    const QString in = Path(HookplaneIn);
    // Must come before the macro runs, or the wait below would take a leftover marker for this
    // run's reply.
    Remove(marker);
    WriteLines(in, request);
    std::optional<QStringList> answer;
    if (hookplane::RunVbaMacro(macro) > 0) {
        const QString name = CadLink().platform.CadName;
        const QString info = FilledMessage(TranslateMsg(QString::fromLatin1(wait.infoKey), QString::fromUtf8(wait.infoDefault)), {name});
        const QString gone = FilledMessage(TranslateMsg(QString::fromLatin1(wait.noAnswerKey), QString::fromUtf8(wait.noAnswerDefault)),
                                           {name});
        if (WaitForFile(marker, 1, info, 1, wait.limitSeconds, gone) >= 1)
            answer = ReadLines(marker);
    }
    // Both files go whether the macro answered or not, so the next exchange starts without them.
    Remove(in);
    Remove(marker);
    return answer;
}

std::optional<QStringList> RunUstnExchange(const char* requestName, const QStringList& request, const QString& macro,
                                           bool readAnswer)
{
    const QString out = Path(SheetsmithOut);
    // Has to precede writing the request: requestName may be the answer file's own name, and a
    // later removal would delete the request.
    if (readAnswer)
        Remove(out);
    const QString in = requestName ? Path(requestName) : QString();
    if (requestName)
        WriteLines(in, request);
    const bool ran = hookplane::RunVbaMacro(macro) > 0;
    // An empty list stands for a run that went well with nothing to read; nullopt is kept for
    // failure.
    if (!readAnswer)
        return ran ? std::optional<QStringList>(QStringList()) : std::nullopt;
    // A request that asks for an answer goes with it; one without (attach, detach) stays for the macro,
    // and so does one whose run failed.
    std::optional<QStringList> answer = ran ? ReadLines(out) : std::nullopt;
    Remove(out);
    // When request and answer share one name, the removal above has already dealt with it.
    if (ran && requestName && in != out)
        Remove(in);
    return answer;
}

QStringList AttachRastersByMacro(CadConnectionPort& cad, CadRastersPort& drawing, const QStringList& files)
{
    // A path with a line break would break the list into other paths.
    QStringList listed, failed;
    for (const QString& file : files)
        (FitsOneLine(file) ? listed : failed) << file;
    // With nothing fit to send, the macro is not run at all.
    if (listed.isEmpty())
        return failed;
    const QString request = Path(SheetsmithOut);
    try {
        WriteLines(request, listed);
        cad.RunVbaMacro(QStringLiteral("ReraviVaze.Attach_Rasters"));
        cad.SendCadCommand(QStringLiteral("UPDATE VIEW EXTENDED"));
    } catch (...) {
        LogCaught("Attach_Rasters"); // the drawing's rasters below tell what it took
    }
    Remove(request);
    // If the listing fails before it yields a raster, present stays empty and each listed file is
    // reported as failed.
    QList<PRas> held;
    IgnoringFailure("Attach_Rasters: the drawing's rasters", [&] { drawing.ListDrawingRasters(held); });
    QStringList present;
    // The listed records are this function's to free, so the path is taken out before FreeRas.
    for (PRas& r : held) {
        present << r->FilePath;
        FreeRas(r);
    }
    // Paths are compared as exact text, so case and separators count.
    for (const QString& file : listed)
        if (!present.contains(file))
            failed << file;
    return failed;
}

QList<CadRasterFileHandler> FilterEntries(const QString& filter)
{
    QStringList fields = filter.split(QLatin1Char('|'));
    // A closing "|" yields one empty field too many: "TIFF|*.tif|" splits into three. Only that
    // one is dropped, so an empty pattern before it survives.
    if (!fields.isEmpty() && fields.back().isEmpty())
        fields.removeLast();
    QList<CadRasterFileHandler> entries;
    for (qsizetype i = 0; i < fields.size(); i += 2)
        entries.append({fields[i], i + 1 < fields.size() ? fields[i + 1] : QString()});
    return entries;
}

std::optional<QList<CadRasterFileHandler>> ImportFormatsByMacro(CadConnectionPort& cad)
{
    const QString list = Path(ImportFormats);
    // Lives until the function returns, so the list is removed on both ways out, after it has been
    // read.
    const os::FileGone removeList(list);
    cad.RunVbaMacro(QStringLiteral("ReraviVaze.GenerateImportFormatsList"));
    // A missing file and an empty one are treated alike from here on.
    const QStringList lines = ReadLines(list).value_or(QStringList());
    if (lines.isEmpty() || lines.first().isEmpty())
        return std::nullopt;
    return FilterEntries(lines.first());
}

std::optional<QStringList> ExportFormatsByMacro(CadConnectionPort& cad)
{
    cad.RunVbaMacro(QStringLiteral("ReraviVaze.GenerateExportFormatsList"));
    return ReadLines(Path(ExportFormats));
}

bool SaveRasterAsByMacro(CadConnectionPort& cad, const CadRasterSaveAs& save)
{
    const auto quoted = [](const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); };
    const QString request = Path(SheetsmithOut);
    // Stays false when writing the request or running the macro throws.
    bool ran = false;
    try {
        WriteLines(request, {quoted(save.Source), quoted(save.Target), quoted(save.Format), quoted(save.Palette),
                             quoted(save.Compression), save.SaveGeoref ? QStringLiteral("1") : QStringLiteral("0")});
        ran = cad.RunVbaMacro(QStringLiteral("ReraviVaze.SaveRasterAs")) == CadAnswer::Done;
    } catch (...) {
        LogCaught("SaveRasterAs"); // the target file tells whether it was written
    }
    Remove(request);
    return ran;
}

std::optional<CadRasterPick> PickRasterByMacro(CadConnectionPort& cad)
{
    const QString request = Path(HookplaneIn);
    const QString marker = Path(HookplaneEnd);
    const QString unique = UniqueTempFileName();
    const QString answerFile = unique + QStringLiteral(".tmp");
    QFile::remove(unique); // only the name was wanted
    try {
        // Unlike RunMarkerExchange, a request that cannot be written ends here as "nothing picked"
        // instead of an exception.
        WriteLines(request, GetRasterUserRequest(answerFile));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    Remove(marker);
    // Anything but NotDone leads on to the wait; the marker then decides whether there is an
    // answer.
    bool answered = cad.RunVbaMacro(QStringLiteral("ThisDrawing.GetRasterUser")) != CadAnswer::NotDone;
    if (answered)
        answered = WaitForFile(marker, 1, WithCadName("HookplaneconMsg", "Komunikacja z %s ..."), 1, 30,
                               WithCadName("HookplaneNotResponding", "Program %s nie odpowiedział."))
                   != 0;
    Remove(request);
    Remove(marker);
    // The answer file is read only after the marker has been seen, and before its removal below.
    const std::optional<QStringList> lines = answered ? ReadLines(answerFile) : std::nullopt;
    Remove(answerFile);
    const std::optional<RasterDescription> d = lines ? ReadRasterPick(*lines) : std::nullopt;
    if (!d)
        return std::nullopt;
    // The first field may be the path redirected by ReadRasterPick, while the second is the path
    // exactly as the macro wrote it. Here dimy precedes dimx, unlike in the file.
    return CadRasterPick{d->FilePath, lines->first(), d->y, d->x, d->dimy, d->dimx, d->Rotation};
}

} // namespace exchange
