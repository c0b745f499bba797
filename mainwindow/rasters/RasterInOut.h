// Rasters in and out: loading with placement, attaching, picking a raster of the drawing, save-as,
// georeferences and exports, finding and attaching by pointing. The window builds the components; the
// jobs find them by their given names once wired and run their handlers.
#pragma once

#include "calibration/RasterRecord.h"
#include "mainwindow/rasters/RasterInOutHost.h"
#include "mainwindow/rasters/ScanPlacement.h"

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class TImageFrmtDlg;
class TFindAndAttachFrm;

class TRasterInOut : public TScanPlacement {
public:
    // The window is the parent of the jobs' dialogs; the scale is the program's, which the placement
    // dialog updates.
    TRasterInOut(TRasterInOutHost& host, QWidget& window, int& mapScale);
    ~TRasterInOut() override;
    TRasterInOut(const TRasterInOut&) = delete;
    TRasterInOut& operator=(const TRasterInOut&) = delete;

    // The raster-source menu, attach and save-as, the georeference and export submenus.
    void WireLoadCommands();
    void WireFindAndAttachCommand();

    // Fills (or, when ras is null, creates) a record of a raster file; false leaves ras as it was. The
    // record takes cadHandle as the raster's handle in the drawing (none for a raster not picked there).
    bool FillRasterRecord(double x, double y, double width, double height, double rotation, double affinity,
                          const QString& path, const QString& savedPath, double pixelSize, bool useGeoref,
                          bool squarePixels, PRas& ras, const QString& cadHandle = {});
    // 1 when the placement dialog was confirmed and the raster loaded (it is then the source, and
    // attached when the CAD takes it); 0 otherwise.
    int LoadRasterWithPlacement(const QString& path);
    int PlaceScan(const QString& path, std::unique_ptr<Bitmap> scan, const TIMG_FILE_INFO& info) override;
    // Attaches the record in the drawing (offering a BMP copy when the CAD adds no raster) and lists it
    // when the CAD took it.
    bool AttachNewRaster(PRas& ras);
    bool ExecuteOpenRasterDialog(QString& path);
    // Attaches every file from its georeference; names those not attached.
    void AddRasters(const QStringList& filelist);
    void MenuLoadRasterFromFileClick();
    void ToolButton3Click();
    void MenuLoadExistingRasterClick();
    void ToolButton4Click();
    // Files dropped on the window, in the order given.
    void WMDropFiles(const QStringList& paths);
    // The georeferences of the selected rasters (mode 0 all, 1 world file, 2 DXF, 3 GeoTIFF, 4 TAF).
    void SaveGeorefs(uint8_t mode);
    void ExportRasterFile(PRas Ras);
    bool ExportDXF(PRas Ras, bool AskForFilePath);
    // "Zapisz georeferencje" of the source or destination menu.
    void SaveGeorefOf(PRas Ras);
    void MenuItemFindAndAttachClick();

    // The filter of the attach dialog, built at its first use.
    QString OpenDialog2Filter;
    std::unique_ptr<TImageFrmtDlg> ImageFrmtDlg;
    // Made at the first use, kept with its choices until the window goes.
    std::unique_ptr<TFindAndAttachFrm> FindAndAttachFrm;
    // A scanned bitmap in its placement, which takes it over with its file options.
    std::unique_ptr<Bitmap> PendingScan;
    TIMG_FILE_INFO PendingScanInfo;

private:
    QString AttachDialogFilter();
    // The raster picked in the drawing through automation or the VBA macro; false when none came.
    bool PickDrawingRaster(QString& path, QString& name, double& y, double& x, double& dimy, double& dimx,
                           double& rotation, QString& handle);
    template <typename T>
    T* Find(const char* name) const
    {
        return qobject_cast<T*>(host_.Component(QLatin1String(name)));
    }

    TRasterInOutHost& host_;
    QWidget& window_;
    int& mapScale_;
};
