// The calibration run's host over the main window: the window's raster list, source and destination,
// and its calibration page.
#pragma once

#include "calibration/CalibrationHost.h"

// Declarations are enough here because the class holds references; the source file includes the
// full types it calls.
class TCalibrationPage;
class TZevEdu;

class TZevEduCalibrationHost final : public TCalibrationHost {
public:
    // Stores both references without taking ownership, so the window and the page must outlive
    // this host.
    TZevEduCalibrationHost(TZevEdu& window, TCalibrationPage& page) : window_(window), page_(page) {}

    void SetSrcRas(PRas ras) override;
    void SetDstRas(PRas ras) override;
    void UpdateRasterList() override;
    bool LoadRasterForEditing(PRas ras) override;
    void UnloadRasterResources(PRas ras) override;
    void UnloadAllRasterResources() override;
    void EnableSrcButtons(bool enabled) override;
    QList<PRas>& RasLst() override;
    void ReleaseRaster(PRas& ras) override;
    void ShowNoSourceRaster() override;
    void CloseMainWindow() override;
    // The calls below let the run ask about the CAD and change what the drawing holds without
    // knowing the window.
    int CadType() const override;
    bool CadPlacesRotatedRasters() override;
    bool DetachRaster(TRas& ras) override;
    bool AttachRaster(TRas& ras) override;
    // The run works on the page's grid model itself, so what it writes there is in the table at
    // once.
    TVtGridModel& CalGrd() override;
    uint8_t GetSelectedCalMethod() override;
    bool OptimalMethodChecked() override;
    bool HausbrandtChecked() override;
    void SetHausbrandtChecked(bool checked) override;
    int ReadCpFromDesign() override;
    void CalcDevDisplay() override;
    void ShowCalibrationPage() override;

private:
    TZevEdu& window_;
    TCalibrationPage& page_;
};
