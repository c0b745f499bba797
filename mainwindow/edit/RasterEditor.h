// Raster edits: the edit run of the list with its undo step, the single edits of the source and
// destination, conversions, crop, straightening, merge, the outside editor and scanning. The window
// builds the edit components here and wires them; the editor finds them by their given names.
#pragma once

#include "calibration/RasterRecord.h"
#include "mainwindow/edit/RasterEditorHost.h"
#include "platform/automation/Object.h"

#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QString>

#include <span>
#include <vector>

class QTreeWidget;
class QWidget;
class TCalibrationInputs;
class TScanPlacement;
struct TMainOptions;
namespace ui { class ComponentOwner; }

class TRasterEditor {
public:
    // The window owns the edit components and parents the dialogs; the options are the program's. The
    // straightening borrows the calibration's inputs for its run; a saved scan goes to its placement.
    TRasterEditor(TRasterEditorHost& host, QWidget& window, ui::ComponentOwner& components,
                  const TMainOptions& options, TScanPlacement& scanPlacement, TCalibrationInputs& calibration);
    TRasterEditor(const TRasterEditor&) = delete;
    TRasterEditor& operator=(const TRasterEditor&) = delete;

    // The edit-area and conversion menus.
    void BuildEditComponents();
    void WireEditCommands();
    void WireMergeAndScanCommands();

    // --- the edit run with undo (EditRun, Undo, SingleEdits, Conversions) ---
    // The edit parameters: what the commands that start an edit set and the run reads.
    struct TEditParams {
        int effect = 0;
        bool repeat = true;
        QRgb fillColor = qRgb(255, 255, 255);
        int speck = 3;
        QString convertOptions;   // the outside conversion tool's options
        QString convertExtension; // with its point; empty: the raster's own
    } EditParams;
    // An undo copy made before an edit; it replaces the raster's undo step only once the edit wrote the
    // file (TakeUndoCopy), else it is dropped and the earlier step stays.
    struct TUndoCopy {
        QString file;
        double x = 0, y = 0, dimx = 0, dimy = 0, Rotation = 0;
        TIMG_FILE_INFO fileinfo;
    };
    void StartEditEffect(int effect, QWidget* Sender);
    void RunEffectEdit();
    bool imgefConfirm(int mode, int effect);
    TUndoCopy EditUndoSave(TRas& ras);
    static void TakeUndoCopy(TRas& ras, TUndoCopy& copy);
    static void DropUndoCopy(TUndoCopy& copy);
    void EditUndo(PRas& Ras);
    void UndoSelectedRasters(bool lastOnly);
    // The undo button: one undo copy is undone at once, several open the undo menu with their counts.
    void ToolButtonUndoClick();
    // Before the edit-area menu opens: the separator follows "Ustawienia...", the whole-file item's
    // caption the layout.
    void PopupMenuEditRasterPopup();
    void Inversion(PRas& Ras);
    void Despeckle(PRas& Ras, bool hole, int size);
    void DrawRect(PRas& Ras, QRgb RectColor);
    void DrawShape(PRas& Ras, QRgb RectColor);
    void ConvertRastersFileFormat(const QString& NewFormatExt);
    void StartConversion(int effect, const QString& options = {}, const QString& extension = {});
    void DespeckleSettings();
    bool ThresholdQuery();
    // The undo state of the selection (its undo copies and the last edited of them), then the edit
    // commands that follow it.
    void UpdateUndoState();
    // The edit, conversion and undo commands, enabled by the selection and the source and destination.
    void UpdateEditCommands();
    // Before an edit touches the raster: a file with the read-only attribute is refused with msg38.
    static bool RefusedAsReadOnly(const TRas& ras);

    // --- straightening and cropping (Resample, Crop) ---
    // The raster resampled to the rotation (radians, counter-clockwise) by the calibration run, as a new
    // record that the caller owns, its file written to newPath (no file when it is empty); null when the
    // run delivered none, its reason in `message`. What the run borrows (source, destination, table,
    // method, paths, flags, labels) is back as it was on every path.
    PRas ResampleRaster(PRas Ras, const QString& newPath, double newRotation, QString* message = nullptr);
    // In place: the record takes the resampled bitmap, placement and file options; false leaves it as it was.
    bool ResampleRaster(TRas& ras, double newRotation, QString* message = nullptr);
    // "Wyprostuj obrócone rastry": every selected rotated raster north up, each as one edit with undo.
    void MenuItemResampleRotatedClick();
    // The crop of the source and destination menus: a picked rectangle; -1 when it stops before Crop2.
    int Crop(PRas& Ras, bool useRect);
    // Crops to the rectangle (xBL, yBL)-(xTR, yTR) or to the polygon of the points; 0 cropped, -2 not done,
    // -6 no hull or rectangle, -1 the cropped raster could not be saved. Anything but 0 leaves the raster's
    // file, bitmap and placement as they were.
    int Crop2(PRas& Ras, bool useRect, double xBL, double yBL, double xTR, double yTR, std::span<const double> xa,
              std::span<const double> ya);

    // --- merging rasters and scanning (Merge, Scan) ---
    void MergeRasters();
    void MenuSelectScannerClick();
    void MenuScanClick();
    // The save dialog, then the bitmap written to the chosen file; a write that fails is reported and
    // the dialog offered again. False when the person cancelled; else the path and options saved.
    bool SaveBitmapAsDialog(const Bitmap& bitmap, QString& path, TIMG_FILE_INFO& info);

    int imgefMode = 2;
    int despeckleSize = 3;
    int thresholdValue = 50;
    // The selected rasters with an undo copy, and the one of them whose file was written last.
    int RasUndoCount = 0;
    PRas LastEditedRas = nullptr;
    automation::ObjectPtr CommonDlg;
    bool ScannerChosen = false;

private:
    int EditOneRaster(TRas& ras, int regionKind, const QRect& region, const std::vector<QPoint>& polygon,
                      bool& stop);
    int ConvertWholeRaster(TRas& ras);
    // After an edit that did not reach the file: the bitmap back as the file holds it (or unloaded).
    void ForgetEdit(TRas& ras, bool wasLoaded);
    // The single operations' common end: write, reattach, keep or drop the undo copy.
    void FinishSingleEdit(TRas& ras, TUndoCopy& copy, int writable, bool wasLoaded, const QString& formerPath);
    // Fills the polygon through the drawing points on the raster, as one edit with its undo step.
    void FillPickedArea(PRas& Ras, const std::vector<std::pair<double, double>>& corners, QRgb color);
    void SetLVItem(const TRas& ras);
    void WireCropCommands();
    QTreeWidget* RasterListView() const;
    template <typename T>
    T* Find(const char* name) const
    {
        return qobject_cast<T*>(host_.Component(QLatin1String(name)));
    }

    TRasterEditorHost& host_;
    QWidget& window_;
    ui::ComponentOwner& components_;
    const TMainOptions& options_;
    TScanPlacement& scanPlacement_;
    TCalibrationInputs& calibration_;
    bool editBusy_ = false;
    // The area picked for a crop in the edit run, in drawing coordinates (a rectangle in mode 2).
    struct TCropArea {
        std::vector<double> x, y;
        bool rect = false;
    } cropArea_;
};
