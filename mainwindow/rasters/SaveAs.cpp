// Saving the selected raster in another format: MicroStation's own raster functions, or the image
// converter on the other platforms.
#include "mainwindow/rasters/RasterInOut.h"

#include "cadexchange/CadRasterFormats.h"
#include "cadlink/CadLink.h"
#include "core/MyUtls.h"
#include "core/vtDebug.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/rasters/ImgFrmtDlg.h"
#include "platform/ui/DialogService.h"

#include <QCheckBox>
#include <QComboBox>

// On cadUstn8 this runs a chain of format dialog, file dialog and CAD call; on other platforms the
// raster goes to ExportRasterFile and no dialog is opened here. Cancelling either dialog returns
// without a message, while a refused or failed conversion ends in failed(). The list is refreshed
// only after the CAD reports crDone.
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
    // The dialog is made at the first use and kept, so later calls show the same object again. If
    // its constructor throws, the pointer stays null and the next click tries once more.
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
    // The extension is taken from the filter that the format dialog set, so the file name agrees
    // with the chosen format whatever was typed.
    const QString target = PathNoExt(chosen) + u'.' + FilterExtension(formats.FrmtFltr, 1);
    const CadRasterSaveAs save{ras->FilePath, target, formats.CoBoFrmt->currentText(), formats.CoBoClr->currentText(),
                               formats.CoBoCmpr->currentText(), formats.ChBSaveGeoRef->isChecked()};
    if (!CanSaveRasterAs(save))
        return failed();
    // Opened only after CanSaveRasterAs has agreed, so a refusal never starts a link. The scope
    // lasts to the end of the function and so covers the list refresh too.
    const CadLinkScope link;
    if (CadSaveRasterAs(save) != crDone)
        return failed();
    host_.UpdateRasterList();
}
