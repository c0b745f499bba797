// Whole-file conversions of the selected rasters: colour depth by FreeImage, compressions, 16 colours and
// PNG by the outside conversion tool, and file formats by the image converter. The new file is written
// beside the raster, in a file or a folder this program made, and takes its place only when it is complete.
#include "mainwindow/edit/RasterEditor.h"

#include "cadexchange/CadReloadRaster.h"
#include "calibration/CalibrationState.h"
#include "core/MessageText.h"
#include "core/ImageMagick.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/options/MainOptions.h"
#include "mainwindow/raster/FileConversion.h"
#include "mainwindow/raster/RegionEffect.h"
#include "platform/os/ProcessRunner.h"
#include "platform/os/SafeSave.h"
#include "platform/ui/DialogService.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

QString Suffix(const QString& path)
{
    const QString s = QFileInfo(path).suffix();
    return s.isEmpty() ? QString() : u'.' + s;
}

bool IsJpeg(const QString& ext)
{
    const QString e = ext.toUpper();
    return e == u".JPG" || e == u".JPEG";
}

// Whether the file reads as a whole image.
bool ReadsWhole(const QString& file)
{
    TIMG_FILE_INFO info;
    Bitmap check;
    return LoadImageFile(check, file, info) == 0 && !check.IsNull();
}

QString Msg(const char* key, const char* text) { return TranslateMsg(QString::fromLatin1(key), QString::fromUtf8(text)); }

} // namespace

int TRasterEditor::ConvertWholeRaster(TRas& ras)
{
    const int eff = EditParams.effect;
    const QString ext = EditParams.convertExtension.isEmpty() ? Suffix(ras.FilePath) : EditParams.convertExtension;
    // The raster's folder may be shared: the new file is made by this program before anything writes it,
    // by FreeImage in a file made exclusively, by the outside tool in a private folder of ours.
    std::optional<os::FolderBeside> folder;
    QString newFile;
    bool made = false;
    if (eff == effect::OutsideConversion) {
        folder.emplace(ras.FilePath);
        const QString name = QStringLiteral("converted") + ext; // no name of the user's: the tool reads "[..]" in one
        if (folder->IsMade()) {
            QStringList args{ras.FilePath};
            args += os::SplitCommandLine(EditParams.convertOptions, false).args;
            args << (ext.toUpper() == u".BMP" ? QStringLiteral("BMP3:") : QString()) + os::FolderBeside::ChildPath(name);
            const ImageMagickToolResult run = RunImageMagickTool(QStringLiteral("convert"), args, folder->fd());
            newFile = folder->FilePath(name);
            made = run.started && run.exitCode == 0 && folder->HoldsOwnFile(name) && ReadsWhole(newFile);
            if (!made && !run.lines.isEmpty())
                ui::MessageDlg(run.lines.join(u'\r'), ui::MsgDlgType::Error, ui::mbOK);
        }
    } else {
        newFile = os::CreateSiblingTempFile(ras.FilePath, ext);
        made = !newFile.isEmpty() && ConvertFileByFreeImage(ras.FilePath, newFile, eff, thresholdValue, IsJpeg(ext)) &&
               ReadsWhole(newFile);
    }
    if (!made) {
        if (!newFile.isEmpty() && !folder)
            QFile::remove(newFile);
        return edit::NotDone;
    }
    const int written = CadReloadRaster(&ras, newFile, !options_.EditReplaceOriginalFile, false, CalState().AutoSaveGeoRef);
    return written == reload::Written ? edit::Done : written == reload::WriteFailed ? edit::Error : edit::NotDone;
}

void TRasterEditor::ConvertRastersFileFormat(const QString& NewFormatExt)
{
    QString ext = NewFormatExt;
    host_.ProcessRasters(
        [this](PRas& ras, bool& Continue, QString& format, void*) {
            const bool wasLoaded = ras->Image0 && !ras->Image0->IsNull();
            if (host_.LoadRasterForEditing(ras)) {
                const QString newFile = os::CreateSiblingTempFile(ras->FilePath, u'.' + format);
                if (!newFile.isEmpty() && SaveImageFile(*ras->Image0, newFile, ras->fileinfo) == 0) {
                    TUndoCopy copy = EditUndoSave(*ras);
                    const int written = CadReloadRaster(ras, newFile, false, true, CalState().AutoSaveGeoRef);
                    if (written == reload::Written)
                        TakeUndoCopy(*ras, copy);
                    else
                        DropUndoCopy(copy);
                    if (written == reload::Aborted)
                        Continue = false;
                    if (written == reload::WriteFailed)
                        ui::MessageDlg(FilledMessage(Msg("msg89", "Nie udało się zastosować edycji dla %s z powodu nieznanego błędu."),
                                                     {ras->FilePath}),
                                       ui::MsgDlgType::Information, ui::mbOK);
                    host_.UpdateRasterEditButtons();
                    SetLVItem(*ras);
                } else {
                    if (!newFile.isEmpty())
                        QFile::remove(newFile);
                    ui::MessageDlg(FilledMessage(Msg("msg89", "Nie udało się zastosować edycji dla %s z powodu nieznanego błędu."),
                                                 {ras->FilePath}),
                                   ui::MsgDlgType::Information, ui::mbOK);
                }
            }
            if (!wasLoaded)
                host_.UnloadRasterResources(ras);
        },
        true, ext, nullptr);
    host_.UpdateRasterEditButtons();
}
