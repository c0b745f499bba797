#include "cadexchange/CadRasterFormats.h"

#include "cadexchange/RasterExchangeFiles.h"
#include "cadexchange/RasterPortCalls.h"
#include "cadexchange/RastersServiceCall.h"
#include "cadlink/CadLink.h"
#include "calibration/WorldFile.h"
#include "core/TempEx.h"
#include "core/vtDebug.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

// Files moved out of the way of a save, put back when the save wrote nothing.
class AsideFiles {
public:
    void Move(const QString& path)
    {
        if (!QFileInfo(path).isFile())
            return;
        QString aside;
        for (int n = 0; aside.isEmpty() || QFileInfo::exists(aside); ++n)
            aside = path + QStringLiteral(".old-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(n);
        if (QFile::rename(path, aside))
            moved_.append({path, aside});
    }
    // Deletes the old files after a save, or puts them back.
    void Finish(bool saved)
    {
        for (const auto& [path, aside] : moved_) {
            if (saved) {
                QFile::remove(aside);
            } else {
                QFile::remove(path);
                QFile::rename(aside, path);
            }
        }
        moved_.clear();
    }

private:
    QList<std::pair<QString, QString>> moved_;
};

bool SameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    return fa.exists() && fb.exists() ? fa.canonicalFilePath() == fb.canonicalFilePath()
                                      : fa.absoluteFilePath() == fb.absoluteFilePath();
}

} // namespace

int CadReadableRasterFormats(QList<CadRasterFileHandler>& handlers)
{
    return CallRastersPort("CadReadableRasterFormats", [&](CadRastersPort& b) { return b.ReadableRasterFormats(handlers); });
}

QString ReadableFormatsFilter(const QList<CadRasterFileHandler>& handlers, const QString& label)
{
    const QString allFormats = QString::fromUtf8(exchange::AllFormatsLabel);
    const bool listsAll = std::any_of(handlers.begin(), handlers.end(),
                                      [&](const CadRasterFileHandler& h) { return h.Name.contains(allFormats); });
    QString entries;
    QStringList all;
    for (const CadRasterFileHandler& h : handlers) {
        entries += h.Name + u'|' + h.Pattern + u'|';
        all << h.Pattern;
    }
    if (listsAll)
        return entries.replace(allFormats, label);
    return label + u'|' + all.join(u';') + u'|' + entries;
}

QString ExportFormatsListFile()
{
    return exchange::Path(exchange::ExportFormats);
}

std::optional<QStringList> CadExportFormatsList()
{
    const QString path = ExportFormatsListFile();
    RegisterTempFile(path, 0);
    if (!QFileInfo(path).isFile()) {
        const CadLinkScope link;
        QStringList lines;
        // The project's macro leaves its own list; the object model's answer is written here.
        if (CallRastersPort("CadExportRasterFormats", [&](CadRastersPort& b) { return b.ExportRasterFormats(lines); }) == crDone &&
            !QFileInfo(path).isFile()) {
            try {
                exchange::WriteLines(path, lines);
            } catch (const std::exception& e) {
                DebugLog(QString::fromUtf8(e.what()));
            }
        }
    }
    return exchange::ReadLines(path);
}

void ForgetExportFormatsList()
{
    QFile::remove(ExportFormatsListFile());
}

bool CanSaveRasterAs(const CadRasterSaveAs& request)
{
    // The CAD cannot write over the raster it reads, and a quote or a line break would break the request.
    return !SameFile(request.Source, request.Target) && exchange::FitsOneLine(request.Source, true) &&
           exchange::FitsOneLine(request.Target, true);
}

int CadSaveRasterAs(const CadRasterSaveAs& request)
{
    if (!CanSaveRasterAs(request))
        return crNotDone;
    const CadLinkScope link;
    AsideFiles aside;
    aside.Move(request.Target);
    if (request.SaveGeoref)
        aside.Move(WorldFileName(request.Target));
    CallRastersPort("CadSaveRasterAs", [&](CadRastersPort& b) { return b.SaveRasterAs(request); });
    const bool saved = QFileInfo(request.Target).isFile();
    aside.Finish(saved);
    return saved ? crDone : crNotDone;
}

int CadAttachRasters(const QStringList& files, QStringList& failed)
{
    return CallRastersPort("CadAttachRasters", [&](CadRastersPort& b) { return b.AttachRasters(files, failed); });
}

int CadPickRaster(CadRasterPick& picked)
{
    return CallRastersPort("CadPickRaster", [&](CadRastersPort& b) { return b.PickRaster(picked); });
}
