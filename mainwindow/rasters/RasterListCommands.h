// The commands of the raster list: selection by the list and in the drawing, zoom, information and
// preview, making a raster the source, further calibration, folders, the rasters' colour, visibility
// and transparency in the drawing and the path to the clipboard.
#pragma once

#include "calibration/RasterRecord.h"
#include "mainwindow/rasters/RasterInOutHost.h"

class QTreeWidget;
class QWidget;

class TRasterListCommands {
public:
    // The window is the parent of the preview windows.
    TRasterListCommands(TRasterInOutHost& host, QWidget& window);

    void SelectAllRasters();
    void InvertRasterSelection();
    void SelectRastersByClick();
    void SelectRastersByRect();
    void ZoomToSelectedRasters();
    void InfoOfSelectedRaster();
    void PreviewSelectedRaster();
    void CopySelectedPathToClipboard();
    void MakeSelectedRasterSource();
    void FurtherCalibration();
    // The colour (kind 0), visibility (1) or transparency (2) of the selected rasters in the drawing.
    void SetSelectedRastersDisplay(int kind, bool on);
    void ShowRastersInExplorer(bool OnlySelected, bool WithGeoref);
    void ShowRasterInfo(PRas Ras);
    void ShowRasterPreview(PRas Ras);

private:
    QTreeWidget* ListView() const;

    TRasterInOutHost& host_;
    QWidget& window_;
};
