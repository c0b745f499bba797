// What the calibration run needs of the main window: its raster operations and the calibration page
// (control-point table, method menu, Hausbrandt box). The main window installs itself; tests install
// a double.
#pragma once

#include "calibration/RasCadLink.h"
#include "calibration/RasterRecord.h"
#include "core/VtGridModel.h"

#include <QList>
#include <QString>

#include <cstdint>

// Columns of the control-point table `CalGrd`; row 0 is the header, data rows follow. A row is used
// while it carries no selection mark.
enum TCpColumn : int {
    cpcUsed = 0,
    cpcName = 1,
    cpcRasterX = 2,
    cpcRasterY = 3,
    cpcProjectX = 4,
    cpcProjectY = 5,
    cpcDevX = 6,
    cpcDevY = 7,
    cpcDevXY = 8,
};

// The drawing (TDrawingRasters) is the main window's: an attach follows its options.
class TCalibrationHost : public TDrawingRasters {
public:
    ~TCalibrationHost() override = default;

    // Main window
    virtual void SetSrcRas(PRas Ras) = 0;
    virtual void SetDstRas(PRas Ras) = 0;
    virtual void UpdateRasterList() = 0;
    // Loads the raster's image; false when it could not be loaded.
    virtual bool LoadRasterForEditing(PRas Ras) = 0;
    virtual void UnloadRasterResources(PRas Ras) = 0;
    virtual void UnloadAllRasterResources() = 0;
    virtual void EnableSrcButtons(bool enabled) = 0;
    // The raster list (RasLst).
    virtual QList<PRas>& RasLst() = 0;
    // Lets the record go everywhere: out of the raster list and its list view, no longer the source,
    // the destination or the last edited raster; then frees it. The reference becomes null.
    virtual void ReleaseRaster(PRas& Ras) = 0;
    // The source label shows "(brak)" and the source buttons are disabled.
    virtual void ShowNoSourceRaster() = 0;
    virtual void CloseMainWindow() = 0;

    // CAD
    virtual int CadType() const = 0;
    // Whether the connected CAD can place rotated rasters.
    virtual bool CadPlacesRotatedRasters() = 0;

    // Calibration page
    virtual TVtGridModel& CalGrd() = 0;
    virtual uint8_t GetSelectedCalMethod() = 0;
    // Whether the method menu's "optymalna" item is checked (the automatic choice).
    virtual bool OptimalMethodChecked() = 0;
    virtual bool HausbrandtChecked() = 0;
    virtual void SetHausbrandtChecked(bool checked) = 0;
    // Reads control points from the drawing into the table; answers how many.
    virtual int ReadCpFromDesign() = 0;
    virtual void CalcDevDisplay() = 0;
    // Switches a compact main window to its detailed layout and makes the calibration page active.
    virtual void ShowCalibrationPage() = 0;
};

// The installed host, or nullptr.
TCalibrationHost* CalibrationHost();
// Installs the host (nullptr removes it); the caller keeps it alive. Answers the previous one.
TCalibrationHost* SetCalibrationHost(TCalibrationHost* host);
