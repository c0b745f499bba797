// Attaching one or several rasters: the attach dialog with the formats the CAD reads, and attaching
// files from their georeferences.
#include "mainwindow/rasters/RasterInOut.h"

#include "cadexchange/CadRasterFormats.h"
#include "cadexchange/CadRasters.h"
#include "calibration/CalibrationState.h"
#include "cadexchange/RasterExchangeFiles.h"
#include "cadlink/CadLink.h"
#include "calibration/GeoFile.h"
#include "calibration/GeoTiff.h"
#include "calibration/WorldFile.h"
#include "core/VTimgcvt.h"
#include "core/widgets/VtLang.h"
#include "platform/os/LogCaught.h"
#include "platform/ui/DialogService.h"
#include "cadlink/texts/CadTexts.h"

#include <QFileInfo>
#include <QToolButton>

namespace {

// The extensions that MicroStation attaches when its own list cannot be had.
QString FixedUstnFilter(const QString& label)
{
    static const char* extensions[] = {"bmp", "dib", "tif", "tiff", "rgb", "tga", "pcx", "rs", "ras", "p", "a",
                                       "rle", "cot", "jpg", "jpeg", "jpe", "jfif", "cit", "tg4", "cal", "cals", "ct1",
                                       "rlc", "png", "hmr", "iTIFF", "c29", "sid", "xml", "c30", "c31", "bil"};
    QString filter;
    QStringList all;
    for (const char* e : extensions) {
        const QString ext = QString::fromLatin1(e);
        filter += ext + QStringLiteral("|*.") + ext + u'|';
        all << QStringLiteral("*.") + ext;
    }
    return filter + label + u'|' + all.join(u';') + u'|';
}

} // namespace

QString TRasterInOut::AttachDialogFilter()
{
    if (!OpenDialog2Filter.isEmpty())
        return OpenDialog2Filter;
    if (host_.CadTypeValue() != cadUstn8) {
        OpenDialog2Filter = ImageOpenFilter();
        return OpenDialog2Filter;
    }
    const CadLinkScope link;
    const CadLinkState& cad = CadLink();
    const QString label = TranslateMsg(QStringLiteral("Supported formats"), QStringLiteral("Obsługiwane formaty"));
    if (cad.settings.useaxauto) {
        QList<CadRasterFileHandler> handlers;
        if (CadReadableRasterFormats(handlers) == crDone) {
            QString entries;
            QStringList all;
            for (const CadRasterFileHandler& h : handlers) {
                entries += h.Name + u'|' + h.Pattern + u'|';
                all << h.Pattern;
            }
            OpenDialog2Filter = label + u'|' + all.join(u';') + u'|' + entries;
        }
    } else if (cad.settings.hpUseVbaMacro) {
        const QString list = exchange::Path(exchange::ImportFormats);
        RunVbaMacro(QStringLiteral("ReraviVaze.GenerateImportFormatsList"));
        const QStringList lines = exchange::ReadLines(list).value_or(QStringList());
        exchange::Remove(list);
        if (!lines.isEmpty())
            OpenDialog2Filter = QString(lines.first()).replace(QStringLiteral("Wszystkie formaty"), label);
    } else {
        OpenDialog2Filter = FixedUstnFilter(label);
    }
    return OpenDialog2Filter;
}

void TRasterInOut::ToolButton3Click()
{
    ui::DialogRequest request;
    request.filter = AttachDialogFilter();
    request.caption = Find<QToolButton>("ToolButton3")->toolTip();
    const QStringList files = ui::OpenFilesDialog(request);
    if (files.size() == 1)
        LoadRasterWithPlacement(files.first());
    else if (files.size() > 1)
        AddRasters(files);
}

void TRasterInOut::AddRasters(const QStringList& filelist)
{
    const bool opened = ConnectCad() == 1;
    const CadLinkState& cad = CadLink();
    QStringList failed;
    if (cad.platform.CadType == cadUstn8 && cad.settings.hpUseVbaMacro && !cad.settings.useaxauto) {
        // A path with a line break would break the list into other paths.
        QStringList listed;
        for (const QString& file : filelist)
            (exchange::FitsOneLine(file) ? listed : failed) << file;
        if (!listed.isEmpty()) {
            const QString request = exchange::Path(exchange::SheetsmithOut);
            try {
                exchange::WriteLines(request, listed);
                RunVbaMacro(QStringLiteral("ReraviVaze.Attach_Rasters"));
                SendCadCommand(QStringLiteral("UPDATE VIEW EXTENDED"));
            } catch (const std::exception&) {
                LogCaught("Attach_Rasters"); // the drawing's rasters below tell what it took
            }
            exchange::Remove(request);
            // The macro reports nothing: what the drawing holds now tells which files it took.
            QList<PRas> drawing;
            CadReadRasterList(drawing);
            QStringList present;
            for (PRas& r : drawing) {
                present << r->FilePath;
                FreeRas(r);
            }
            for (const QString& file : listed)
                if (!present.contains(file))
                    failed << file;
        }
    } else {
        SetDrawingMode(true);
        TRas record;
        for (const QString& file : filelist) {
            record.Width = 0;
            record.Height = 0;
            record.FilePath = file;
            const QString world = WorldFileName(file);
            int answer = crNotDone;
            if (!world.isEmpty() && QFileInfo(world).isFile())
                answer = CadAttachRaster(&record, {.fromWorldFile = true});
            else if (ReadGeoTiffCorners(record) > 0 || ReadGeoFile(record) > 0)
                answer = CadAttachRaster(&record, {.writeWorldFile = CalState().AutoSaveGeoRef});
            if (answer != crDone)
                failed << file;
        }
        SetDrawingMode(false);
    }
    host_.UpdateRasterList();
    if (!failed.isEmpty()) {
        QString names;
        for (const QString& file : failed)
            names += u' ' + cadtext::FileNameOf(QString(file).replace(u'\r', u' ').replace(u'\n', u' '));
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg87"), QStringLiteral("Nie podłączono następujących rastrów:")) + names,
                       ui::MsgDlgType::Warning, ui::mbOK);
    }
    if (opened)
        DisconnectCad();
}
