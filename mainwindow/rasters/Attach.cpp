// Attaching one or several rasters: the attach dialog with the formats the CAD reads, and attaching
// files from their georeferences.
#include "mainwindow/rasters/RasterInOut.h"

#include "cadexchange/CadRasterFormats.h"
#include "cadexchange/CadRasters.h"
#include "calibration/CalibrationState.h"
#include "cadlink/CadLink.h"
#include "calibration/GeoFile.h"
#include "calibration/GeoTiff.h"
#include "calibration/WorldFile.h"
#include "core/VTimgcvt.h"
#include "core/widgets/VtLang.h"
#include "platform/ui/DialogService.h"
#include "cadlink/texts/CadTexts.h"

#include <QFileInfo>
#include <QToolButton>

namespace {

// The extensions that MicroStation attaches when its own list cannot be had.
QString FixedUstnFilter(const QString& label)
{
    // Each extension becomes a name and pattern pair, as in "bmp|*.bmp|", and the last entry joins
    // all patterns with semicolons under the given label.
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

// Builds the filter on first use and keeps it in OpenDialog2Filter. Only cadUstn8 needs the CAD
// link; other types take the general image filter.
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
    if (cad.settings.useaxauto || cad.settings.hpUseVbaMacro) {
        QList<CadRasterFileHandler> handlers;
        // When the query fails the filter stays empty, so the next call asks again.
        if (CadReadableRasterFormats(handlers) == crDone)
            OpenDialog2Filter = ReadableFormatsFilter(handlers, label);
    } else {
        OpenDialog2Filter = FixedUstnFilter(label);
    }
    return OpenDialog2Filter;
}

// A single file goes through placement, while several are attached from their georeferences. An
// empty selection does nothing.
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

// Tries to attach the whole list in one call first and goes file by file only when that answers
// crNoOperation. On crNotDone the whole list counts as failed; after other answers the names
// collected by the call are reported.
void TRasterInOut::AddRasters(const QStringList& filelist)
{
    const bool opened = ConnectCad() == 1;
    QStringList failed;
    const int together = CadAttachRasters(filelist, failed);
    if (together == crNotDone)
        failed = filelist;
    if (together == crNoOperation) {
        SetDrawingMode(true);
        TRas record;
        for (const QString& file : filelist) {
            // One record serves all files, so the size is cleared to keep the previous file's from
            // carrying over.
            record.Width = 0;
            record.Height = 0;
            record.FilePath = file;
            // A world file comes first and is used directly. Without one, the corners are sought
            // in the GeoTIFF tags and then in the geo file, which is read only if the tags gave
            // nothing. A file with none of these keeps crNotDone and is reported.
            const QString world = WorldFileName(file);
            int answer = crNotDone;
            if (!world.isEmpty() && QFileInfo(world).isFile())
                answer = CadAttachRaster(&record, {.fromWorldFile = true});
            else if (ReadGeoTiffCorners(record) > 0 || ReadGeoFile(record) > 0)
                answer = CadAttachRaster(&record, {.writeWorldFile = CalState().AutoSaveGeoRef});
            if (answer != crDone)
                failed << file;
        }
        // Ends the drawing mode set before the loop; a new early exit from the loop must still
        // reach this.
        SetDrawingMode(false);
    }
    host_.UpdateRasterList();
    if (!failed.isEmpty()) {
        QString names;
        // Works on a copy, since replace changes the string itself. Line breaks in a name become
        // spaces so that they can't split the message, and only the file name is shown, without
        // its folder.
        for (const QString& file : failed)
            names += u' ' + cadtext::FileNameOf(QString(file).replace(u'\r', u' ').replace(u'\n', u' '));
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg87"), QStringLiteral("Nie podłączono następujących rastrów:")) + names,
                       ui::MsgDlgType::Warning, ui::mbOK);
    }
    // Disconnects only if ConnectCad returned 1 above, so with any other answer the link is left
    // as it was found.
    if (opened)
        DisconnectCad();
}
