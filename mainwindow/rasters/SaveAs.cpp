// Saving the selected raster in another format: MicroStation's own raster functions, or the image
// converter on the other platforms.
#include "mainwindow/rasters/RasterInOut.h"

#include "cadexchange/CadRasterFormats.h"
#include "cadexchange/RasterExchangeFiles.h"
#include "cadlink/CadLink.h"
#include "calibration/WorldFile.h"
#include "core/MyUtls.h"
#include "core/vtDebug.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/rasters/ImgFrmtDlg.h"
#include "platform/os/LogCaught.h"
#include "platform/ui/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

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

QString Quoted(const QString& text)
{
    return u'"' + text + u'"';
}

} // namespace

void TRasterInOut::ToolButton4Click()
{
    PRas ras = host_.SingleSelectedRaster();
    if (host_.CadTypeValue() != cadUstn8) {
        if (ras)
            ExportRasterFile(ras);
        else
            host_.UpdateRasterList();
        return;
    }
    if (!ras)
        return;
    const auto failed = [] {
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg63"), QStringLiteral("Nie udało się dokonać konwersji pliku")),
                       ui::MsgDlgType::Warning, ui::mbOK);
    };
    if (!ImageFrmtDlg) {
        try {
            ImageFrmtDlg.reset(new TImageFrmtDlg);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("The image format dialog was not made: %1").arg(QString::fromUtf8(e.what())));
            return failed();
        }
    }
    TImageFrmtDlg& formats = *ImageFrmtDlg;
    if (ui::ShowModal(formats) != ui::mrOk)
        return;
    ui::DialogRequest request;
    request.filter = formats.FrmtFltr;
    request.caption = TranslateMsg(QStringLiteral("msg22"), QStringLiteral("Zapisywanie rastra jako..."));
    request.overwritePrompt = true;
    const QString chosen = ui::SaveFileDialog(request);
    if (chosen.isEmpty())
        return;
    const QString source = ras->FilePath;
    const QString target = PathNoExt(chosen) + u'.' + FilterExtension(formats.FrmtFltr, 1);
    const bool georef = formats.ChBSaveGeoRef->isChecked();
    // The CAD cannot write over the raster it reads, and a quote or a line break would break the request.
    if (SameFile(source, target) || !exchange::FitsOneLine(source, true) || !exchange::FitsOneLine(target, true))
        return failed();

    const CadLinkScope link;
    AsideFiles aside;
    aside.Move(target);
    if (georef)
        aside.Move(WorldFileName(target));
    const CadRasterSaveAs save{source, target, formats.CoBoFrmt->currentText(), formats.CoBoClr->currentText(),
                               formats.CoBoCmpr->currentText(), georef};
    if (CadLink().settings.useaxauto) {
        CadSaveRasterAs(save);
    } else {
        const QString requestFile = exchange::Path(exchange::SheetsmithOut);
        try {
            exchange::WriteLines(requestFile, {Quoted(save.Source), Quoted(save.Target), Quoted(save.Format),
                                               Quoted(save.Palette), Quoted(save.Compression),
                                               georef ? QStringLiteral("1") : QStringLiteral("0")});
            RunVbaMacro(QStringLiteral("ReraviVaze.SaveRasterAs"));
        } catch (const std::exception&) {
            LogCaught("SaveRasterAs"); // the target file below tells whether it was written
        }
        exchange::Remove(requestFile);
    }
    const bool saved = QFileInfo(target).isFile();
    aside.Finish(saved);
    if (!saved)
        return failed();
    host_.UpdateRasterList();
}
