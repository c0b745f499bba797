// Members of TZevEdu: the source and destination rasters.
// The source and destination rasters and who holds which record.
#include "mainwindow/ZevEdu.h"

#include "core/widgets/VtLang.h"

#include <QLabel>
#include <QTreeWidget>
#include <QWidget>

bool TZevEdu::InRasLst(const TRas* ras) const
{
    return ras && std::find(rasLst_.begin(), rasLst_.end(), ras) != rasLst_.end();
}

void TZevEdu::ReleaseRas(PRas& ras)
{
    records_.Drop(ras);
}

void TZevEdu::ReleaseRaster(PRas& ras)
{
    if (const int index = int(rasLst_.indexOf(ras)); index >= 0)
        delete ListViewRas->takeTopLevelItem(index);
    records_.Release(ras);
}

void TZevEdu::EnableSrcButtons(bool enable)
{
    SetCommandsEnabled({"O1", "W1", "ButtonInfoSrc", "ButtonPreviewSrc", "BitBtnSrc"}, enable);
}

void TZevEdu::EnableDstButtons(bool enable)
{
    SetCommandsEnabled({"ButtonFurtherCal", "O2", "W2", "ButtonInfoDst", "ButtonPreviewDst", "BitBtnDest"}, enable);
}

namespace {

// The raster's path with its hint, or "(none)" in the given word without a hint.
void ShowRasterLabel(QLabel* label, const TRas* ras, const QString& none)
{
    label->setText(ras ? ras->FilePath : u'(' + none + u')');
    label->setToolTip(ras ? ras->FilePath : QString());
}

} // namespace

void TZevEdu::SetSrcRas(PRas ras)
{
    ShowRasterLabel(LabelSrc, ras, TranslateMsg(QStringLiteral("none"), QStringLiteral("brak")));
    SetCommandsEnabled({"ButtonWarpData", "BitBtnDaneKal", "ButtonWarp", "BitBtnKalibr"}, ras != nullptr);
    EnableSrcButtons(ras != nullptr);
    calPage_->ClearCpTable();
    calPage_->dmin = 0;
    calPage_->dmax = 0;
    calPage_->dmaxrow = 1;
    SetCommandsEnabled({"ToolButtonZoomCPraster", "ToolButtonZoomCPdesign", "MenuItemZoomCPraster", "MenuItemZoomCPdesign"},
                       ras != nullptr);
    // A previous source that stays listed only gives its bitmap up; one that is still the
    // destination stays whole; any other is freed.
    PRas previous = source_;
    source_ = ras;
    if (previous && previous != ras) {
        if (InRasLst(previous))
            previous->Image0.reset();
        else
            ReleaseRas(previous);
    }
}

void TZevEdu::ShowNoSourceRaster()
{
    ShowRasterLabel(LabelSrc, nullptr, TranslateMsg(QStringLiteral("none"), QStringLiteral("brak")));
    SetCommandsEnabled({"ButtonWarpData", "BitBtnDaneKal", "ButtonWarp", "BitBtnKalibr"}, false);
    EnableSrcButtons(false);
}

void TZevEdu::SetDstRas(PRas ras)
{
    ShowRasterLabel(LabelDst, ras, TranslateMsg(QStringLiteral("None"), QStringLiteral("Brak")));
    EnableDstButtons(ras != nullptr);
    // The previous destination is not touched: the calibration frees it before it sets a new one.
    destination_ = ras;
}
