// The macros of the CAD-side VBA projects as the fake plays them: each reads its request file and
// writes its answer files in the temporary folder, in the layouts that the system's callers use.
#include "testdata/fakecad/FakeCad.h"

#include "cadexchange/RasterExchangeFiles.h"

#include "cadlink/CadLink.h"

#include <QFile>
#include <algorithm>
#include <QFileInfo>

namespace {

// Takes off one pair of quotes. The length test matters for a single quote character, which both
// starts and ends the text and must stay as it is.
QString Unquoted(QString text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

// A request that can't be read counts as an empty one, so the macros need only check the number of
// lines.
QStringList RequestLines(const char* name)
{
    return exchange::ReadLines(exchange::Path(name)).value_or(QStringList());
}

} // namespace

// Picks the macro by name without regard to case. The result is true even for an unknown name or a
// macro that did nothing; what a macro achieved shows only in its answer files or in the fake's
// state.
bool FakeCad::RunMacroProject(const QString& macro)
{
    const auto is = [&](const char* name) { return macro.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("ReraviVaze.UstnCheck"))
        WriteUstnCheck();
    else if (is("ReraviVaze.Attach_Rasters"))
        AttachListedRasters();
    else if (is("ReraviVaze.SaveRasterAs"))
        SaveRasterAsMacro();
    else if (is("ReraviVaze.GenerateExportFormatsList"))
        WriteExportFormats();
    else if (is("ReraviVaze.GenerateImportFormatsList"))
        WriteImportFormats();
    else if (is("ThisDrawing.GetRasterUser"))
        AnswerRasterPick();
    else if (is("ThisDrawing.DrawGrid"))
        TakeGridRequest();
    return true;
}

// With the switch off no answer is written, which is how a CAD that doesn't respond is played.
void FakeCad::WriteUstnCheck()
{
    if (AnswersUstnCheck)
        exchange::WriteLines(exchange::Path(exchange::SheetsmithOut), {QStringLiteral("Divudaz")});
}

void FakeCad::AttachListedRasters()
{
    for (const QString& path : RequestLines(exchange::SheetsmithOut)) {
        // Trimming serves only to detect blank lines; the path itself is stored as it was read.
        if (path.trimmed().isEmpty())
            continue;
        Raster r;
        r.FilePath = path;
        // The placement is filled in before the raster is handed to AddRaster.
        PlaceFromWorldFile(r);
        AddRaster(r);
    }
}

void FakeCad::SaveRasterAsMacro()
{
    const QStringList lines = RequestLines(exchange::SheetsmithOut);
    // Five texts, quoted or not, and the georeference flag are needed; a shorter request is
    // dropped. Only "1" switches the flag on.
    if (lines.size() < 6)
        return;
    CopyRasterAs({Unquoted(lines[0]), Unquoted(lines[1]), Unquoted(lines[2]), Unquoted(lines[3]), Unquoted(lines[4]),
                  lines[5].trimmed() == QLatin1String("1")});
}

// Common to the macro and the automation route. SavedAs gets just the requests whose file was
// copied.
bool FakeCad::CopyRasterAs(const CadRasterSaveAs& request)
{
    // QFile::copy doesn't overwrite, so an existing target makes the request fail just as
    // SaveRasterAsFails does.
    if (SaveRasterAsFails || !QFile::copy(request.Source, request.Target))
        return false;
    if (request.SaveGeoref)
        CopyWorldFile(request.Source, request.Target);
    SavedAs.append(request);
    return true;
}

void FakeCad::WriteExportFormats()
{
    if (!WritesNoFormatList)
        exchange::WriteLines(exchange::Path(exchange::ExportFormats), exchange::ExportFormatsLines(ExportFormats));
}

void FakeCad::WriteImportFormats()
{
    // A single line of name and pattern pairs separated by bars; the first pair gathers the
    // patterns of the others.
    exchange::WriteLines(exchange::Path(exchange::ImportFormats),
                         {QStringLiteral("Wszystkie formaty|*.tif;*.tiff;*.bmp;*.jpg;*.png|TIFF|*.tif;*.tiff|"
                                         "BMP|*.bmp|JPEG|*.jpg|PNG|*.png|")});
}

// The second line of the request names the file that takes the answer. A silent pick writes
// neither that file nor the end file.
void FakeCad::AnswerRasterPick()
{
    const QStringList request = RequestLines(exchange::HookplaneIn);
    // Kept before the checks, so that a request that gets no answer can be looked at too.
    RasterPickRequest = request;
    if (request.size() < 2 || request[0] != QLatin1String("GetRasterUser") || RasterPickSilent)
        return;
    const std::optional<Answer> pick = Next(Input::RasterPick);
    // A refused pick and a handle without a raster both end as "_none".
    const Raster* r = pick && pick->Result >= 1 ? FindRaster(pick->Id) : nullptr;
    QStringList answer;
    if (!r)
        answer << QStringLiteral("_none");
    else
        answer << exchange::DescriptionLines({r->FilePath, r->y, r->x, r->dimx, r->dimy, r->Rotation}) << DrawingFile;
    exchange::WriteLines(request[1], answer);
    // Written after the answer, so whoever waits for this file finds the answer complete.
    exchange::WriteLines(exchange::Path(exchange::HookplaneEnd), {});
}

void FakeCad::TakeGridRequest()
{
    const QStringList request = RequestLines(exchange::HookplaneIn);
    if (!request.isEmpty() && request[0] == QLatin1String("DrawGrid")) {
        // Dropping the command name puts the kind at index 0, where PlayGridRequest expects it.
        // Any other command leaves the former GridRequest in place.
        GridRequest = request.mid(1);
        PlayGridRequest();
    }
}

namespace {

bool MicroStationAutomation()
{
    return CadLink().platform.CadType == cadUstn8 && CadLink().settings.useaxauto;
}

// MicroStation V8 without automation: its project's macros list the formats and save.
bool MicroStationMacros()
{
    return CadLink().platform.CadType == cadUstn8 && !CadLink().settings.useaxauto;
}

} // namespace

// Adds the hpUseVbaMacro setting to the test. Only reading the import formats depends on it here;
// export formats and saving go by macro without asking for it.
bool FakeCad::UstnByVbaMacros() const
{
    return MicroStationMacros() && CadLink().settings.hpUseVbaMacro;
}

// Takes the macro route, then the automation route, and otherwise answers NoOperation, as for
// MicroStation V8 with both settings off. The handlers change only when the answer is Done.
CadAnswer FakeCad::ReadableRasterFormats(QList<CadRasterFileHandler>& handlers)
{
    Log(QStringLiteral("ReadableRasterFormats"));
    if (UstnByVbaMacros()) {
        const std::optional<QList<CadRasterFileHandler>> listed = exchange::ImportFormatsByMacro(*this);
        if (!listed)
            return CadAnswer::NotDone;
        handlers = *listed;
        return CadAnswer::Done;
    }
    if (!MicroStationAutomation())
        return CadAnswer::NoOperation;
    CadLinkScope link;
    if (!Reached())
        return CadAnswer::NotDone;
    handlers = ReadHandlers;
    return CadAnswer::Done;
}

CadAnswer FakeCad::ExportRasterFormats(QStringList& list)
{
    Log(QStringLiteral("ExportRasterFormats"));
    if (MicroStationMacros()) {
        const std::optional<QStringList> lines = exchange::ExportFormatsByMacro(*this);
        if (!lines)
            return CadAnswer::NotDone;
        list = *lines;
        return CadAnswer::Done;
    }
    if (!MicroStationAutomation())
        return CadAnswer::NoOperation;
    CadLinkScope link;
    if (!Reached())
        return CadAnswer::NotDone;
    // Built by the same function as the macro's answer file, so both routes give the list in one
    // layout.
    list = exchange::ExportFormatsLines(ExportFormats);
    return CadAnswer::Done;
}

CadAnswer FakeCad::SaveRasterAs(const CadRasterSaveAs& request)
{
    Log(QStringLiteral("SaveRasterAs"), {request.Source, request.Target, request.Format, request.Palette,
                                         request.Compression, QString::number(request.SaveGeoref)});
    if (MicroStationMacros())
        return exchange::SaveRasterAsByMacro(*this, request) ? CadAnswer::Done : CadAnswer::NotDone;
    if (!MicroStationAutomation())
        return CadAnswer::NoOperation;
    CadLinkScope link;
    if (!Reached())
        return CadAnswer::NotDone;
    // The automation route saves only a raster that is attached under exactly this path, compared
    // with regard to case.
    const bool attached = std::any_of(Rasters.begin(), Rasters.end(),
                                      [&](const Raster& r) { return r.FilePath == request.Source; });
    if (!attached)
        return CadAnswer::NotDone;
    CopyRasterAs(request);
    return CadAnswer::Done;
}

// Nests compressions in colour modes and colour modes in formats. The innermost lists differ in
// length on purpose of the data: "None" has no value, "CCITT4" one and "LZW" two.
QList<CadRasterFormat> FakeCad::DefaultExportFormats()
{
    using F = CadRasterFormat;
    F tiff{QStringLiteral("TIFF"), 1, QStringLiteral("tif"), QStringLiteral("Tagged Image"),
           {F::ColourMode{QStringLiteral("Monochrome"), 1,
                          {F::Compression{QStringLiteral("CCITT4"), 4, {0}}, F::Compression{QStringLiteral("None"), 0, {}}}},
            F::ColourMode{QStringLiteral("RGB"), 3, {F::Compression{QStringLiteral("LZW"), 5, {1, 2}}}}}};
    F jpeg{QStringLiteral("JPEG"), 2, QStringLiteral("jpg"), QStringLiteral("JFIF"),
           {F::ColourMode{QStringLiteral("Greyscale"), 2, {F::Compression{QStringLiteral("JPEG"), 7, {40}}}}}};
    return {tiff, jpeg};
}
