/*
 * Passes the requests of a calibration run on to the main window, to its calibration page or to
 * the CAD functions, and keeps no state of its own. Raster loading, unloading and selection go to
 * the window, while the point table, the method choice and the deviations go to the page.
 * Attaching is the one call that adds a decision: it picks the world file option and reduces the
 * CAD result to success or failure.
 */
#include "mainwindow/ZevEduCalibrationHost.h"

#include "cadexchange/CadRasters.h"
#include "cadlink/CadLinkState.h"
#include "calibration/CalibrationState.h"
#include "mainwindow/ZevEdu.h"

void TZevEduCalibrationHost::SetSrcRas(PRas ras) { window_.SetSrcRas(ras); }
void TZevEduCalibrationHost::SetDstRas(PRas ras) { window_.SetDstRas(ras); }
void TZevEduCalibrationHost::UpdateRasterList() { window_.UpdateRasterList(); }
bool TZevEduCalibrationHost::LoadRasterForEditing(PRas ras) { return window_.LoadRasterForEditing(ras); }
void TZevEduCalibrationHost::UnloadRasterResources(PRas ras) { window_.UnloadRasterResources(ras); }
void TZevEduCalibrationHost::UnloadAllRasterResources() { window_.UnloadAllRasterResources(); }
void TZevEduCalibrationHost::EnableSrcButtons(bool enabled) { window_.EnableSrcButtons(enabled); }
// Hands out a reference, so the run works on the list it gets from the window and not on a copy.
QList<PRas>& TZevEduCalibrationHost::RasLst() { return window_.RasLst(); }
void TZevEduCalibrationHost::ReleaseRaster(PRas& ras) { window_.ReleaseRaster(ras); }
void TZevEduCalibrationHost::ShowNoSourceRaster() { window_.ShowNoSourceRaster(); }
void TZevEduCalibrationHost::CloseMainWindow() { window_.CloseMainWindow(); }
int TZevEduCalibrationHost::CadType() const { return window_.CadTypeValue(); }
bool TZevEduCalibrationHost::CadPlacesRotatedRasters() { return CadSupportsRasterRotation(); }
bool TZevEduCalibrationHost::DetachRaster(TRas& ras) { return DetachRasterFromDrawing(ras); }
// The world file option is read from the calibration state at the moment of the call, and any
// result other than crDone counts as failure.
bool TZevEduCalibrationHost::AttachRaster(TRas& ras)
{
    return CadAttachRaster(&ras, {.writeWorldFile = CalState().AutoSaveGeoRef}) == crDone;
}
TVtGridModel& TZevEduCalibrationHost::CalGrd() { return page_.CpGrid(); }
uint8_t TZevEduCalibrationHost::GetSelectedCalMethod() { return page_.SelectedCalMethod(); }
bool TZevEduCalibrationHost::OptimalMethodChecked() { return page_.OptimalMethodChecked(); }
bool TZevEduCalibrationHost::HausbrandtChecked() { return page_.HausbrandtChecked(); }
void TZevEduCalibrationHost::SetHausbrandtChecked(bool checked) { page_.SetHausbrandt(checked); }
int TZevEduCalibrationHost::ReadCpFromDesign() { return page_.ReadCpFromDesign(); }
void TZevEduCalibrationHost::CalcDevDisplay() { page_.CalcDevDisplay(); }
void TZevEduCalibrationHost::ShowCalibrationPage() { window_.ShowCalibrationTable(); }
