// The macros of the CAD-side VBA projects as the fake plays them: each reads its request file and
// writes its answer files in the temporary folder, in the layouts that the system's callers use.
#include "testdata/fakecad/FakeCad.h"

#include "cadexchange/RasterExchangeFiles.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString Unquoted(QString text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

QStringList RequestLines(const char* name)
{
    return exchange::ReadLines(exchange::Path(name)).value_or(QStringList());
}

} // namespace

bool FakeCad::RunMacroProject(const QString& macro)
{
    const auto is = [&](const char* name) { return macro.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("ReraviVaze.UstnCheck"))
        WriteUstnCheck();
    else if (is("ReraviVaze.Attach_Rasters"))
        AttachListedRasters();
    else if (is("ReraviVaze.SaveRasterAs"))
        SaveRasterAs();
    else if (is("ReraviVaze.GenerateImportFormatsList"))
        WriteImportFormats();
    else if (is("ThisDrawing.GetRasterUser"))
        AnswerRasterPick();
    else if (is("ThisDrawing.DrawGrid"))
        TakeGridRequest();
    return true;
}

void FakeCad::WriteUstnCheck()
{
    if (AnswersUstnCheck)
        exchange::WriteLines(exchange::Path(exchange::SheetsmithOut), {QStringLiteral("Divudaz")});
}

void FakeCad::AttachListedRasters()
{
    for (const QString& path : RequestLines(exchange::SheetsmithOut)) {
        if (path.trimmed().isEmpty())
            continue;
        Raster r;
        r.FilePath = path;
        PlaceFromWorldFile(r);
        AddRaster(r);
    }
}

void FakeCad::SaveRasterAs()
{
    const QStringList lines = RequestLines(exchange::SheetsmithOut);
    if (lines.size() < 6 || SaveRasterAsFails)
        return;
    const QString source = Unquoted(lines[0]);
    const QString target = Unquoted(lines[1]);
    if (QFile::copy(source, target) && lines.size() >= 6 && lines[5].trimmed() == QLatin1String("1"))
        CopyWorldFile(source, target);
}

void FakeCad::WriteImportFormats()
{
    exchange::WriteLines(exchange::Path(exchange::ImportFormats),
                         {QStringLiteral("Wszystkie formaty|*.tif;*.tiff;*.bmp;*.jpg;*.png|TIFF|*.tif;*.tiff|"
                                         "BMP|*.bmp|JPEG|*.jpg|PNG|*.png|")});
}

void FakeCad::AnswerRasterPick()
{
    const QStringList request = RequestLines(exchange::HookplaneIn);
    if (request.size() < 2 || request[0] != QLatin1String("GetRasterUser"))
        return;
    const std::optional<Answer> pick = Next(Input::RasterPick);
    const Raster* r = pick && pick->Result >= 1 ? FindRaster(pick->Id) : nullptr;
    QStringList answer;
    if (!r)
        answer << QStringLiteral("_none");
    else
        answer << exchange::DescriptionLines({r->FilePath, r->y, r->x, r->dimx, r->dimy, r->Rotation}) << DrawingFile;
    exchange::WriteLines(request[1], answer);
    exchange::WriteLines(exchange::Path(exchange::HookplaneEnd), {});
}

void FakeCad::TakeGridRequest()
{
    const QStringList request = RequestLines(exchange::HookplaneIn);
    if (!request.isEmpty() && request[0] == QLatin1String("DrawGrid"))
        GridRequest = request.mid(1);
}
