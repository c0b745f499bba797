// The calibration page: the control-point table and its context menu, the method menu, the
// control-point data menu and files, control points from the drawing and the fast calibration on a
// grid. The window builds the page's components; the page finds them by their given names once it is
// wired and runs their handlers.
#pragma once

#include "calibration/KalProgress.h"
#include "calibration/RasterRecord.h"
#include "mainwindow/calpage/CalibrationInputs.h"
#include "mainwindow/calpage/CalibrationPageHost.h"
#include "mainwindow/calpage/pointfiles/CpFiles.h"

#include <QList>
#include <QRect>
#include <QStringList>
#include <QStyle>

class QAction;
class QCheckBox;
class QPainter;
class QToolButton;
class QWidget;
class TVtGrid;
class TVtGridModel;
struct TMainOptions;

class TCalibrationPage : public TCalibrationInputs {
public:
    // The window is the parent of the page's dialogs; the options are the program's, read as they are
    // at each command.
    TCalibrationPage(TCalibrationPageHost& host, QWidget& window, TMainOptions& options);
    ~TCalibrationPage() override;
    TCalibrationPage(const TCalibrationPage&) = delete;
    TCalibrationPage& operator=(const TCalibrationPage&) = delete;

    // Finds the page's components and connects the handlers of the page and its menus.
    void Wire();

    // --- the control-point table ---
    TVtGridModel& CpGrid() const override;
    int NextFreeCpRow(bool append);
    // Writes a point given in pixels of the source raster into the current row and moves down.
    void PutCpRowPixels(double column, double row, double designNorth, double designEast);
    // Writes a point given in drawing units on the source raster; false without a source.
    bool PutCpRow(double rasterNorth, double rasterEast, double designNorth, double designEast) override;
    void ClearCpTable() override;
    void CalcDevDisplay();
    // Paints the used mark of column 0 and tints column 8 by the deviation.
    void CalGrdDrawCell(QPainter* painter, int col, int row, const QRect& rect, QStyle::State state);
    bool RowUsed(int row) const;
    void InvertRowUsed(int row);
    int CurrentCpRow() const;
    void SetCurrentCpRow(int row);
    // The table's point columns for a control-point file, and back.
    QList<TCpFileRow> CpRowsForFile() const;
    void PutCpFileRows(const QList<TCpFileRow>& rows);
    // A file past the bound of a file of rows is refused: refusal, when given, gets its message.
    bool LoadCpFromFile(const QString& path, QString* refusal = nullptr);
    bool SaveCpToFile(const QString& path);
    // The smallest and largest deviation of column 8 and the row of the largest (CalcDevDisplay).
    double dmin = 0;
    double dmax = 0;
    int dmaxrow = 1;
    // The ids of the lines read from the drawing, which ClearCpLinesFromDrawing deletes.
    QStringList CpElementsLst;
    TDeviations Deviations() const override { return {dmin, dmax, dmaxrow}; }
    void SetDeviations(const TDeviations& d) override { dmin = d.dmin, dmax = d.dmax, dmaxrow = d.dmaxrow; }
    QStringList CpElements() const override { return CpElementsLst; }
    void SetCpElements(const QStringList& ids) override { CpElementsLst = ids; }

    // --- the method menu ---
    // A rotated or sheared raster is refused (with msg54) unless the CAD places rotated rasters.
    static bool CheckZeroRotation(double rotation, double afinity);
    void UncheckCalMethods();
    TCalMethod SelectedCalMethod() const override;
    void SetSelectedCalMethod(int newMethod) override;
    void MenuItemHelmertClick(QAction* item);
    // The checked method's caption on its button, cut to the button's width.
    void ShowCalMethodCaption();
    bool OptimalMethodChecked() const;
    bool HausbrandtChecked() const override;
    void SetHausbrandt(bool on) override;
    // The current caption of the method's item in the method menu.
    QString CalMethodCaption(TCalMethod method) const;

    // --- the calibrate buttons and the control-point data menu ---
    // The calibrate buttons: the calibration run in mode 1 with rotation 0.
    void Button4Click();
    // Opens the control-point data menu below the button.
    void ButtonWarpDataClick(QWidget* button);
    void Punktykalibracji1Popup();
    void Oblicz1Click();
    void Raport1Click();
    void Wczytajpunktykalibracji1Click();
    void Zapiszpunktykalibracji1Click();
    // The report file exists while there is no source raster and a destination raster exists.
    bool ExistingReportOfDestination() const;
    // The report of an earlier calibration: deleted when it lies in the temporary folder, and its path
    // forgotten once no file of that name is left.
    static void ForgetTempReport();

    // --- the table's context menu ---
    void MenuItemZoomCpClick(bool raster);
    void MenuItemFindCpClick(bool raster);
    void Iddonajwikszejodchyki1Click();
    void MenuItemRenumberPointNoClick();

    // --- control points from the drawing and the fast calibration on a grid ---
    // The points of the lines and texts read from the drawing into the table; their count.
    int ReadCpFromDesign();
    // Deletes from the drawing the lines of CpElementsLst (MicroStation V8, AutoCAD, IntelliCAD with automation).
    void ClearCpLinesFromDrawing();
    void MenuAddPointsByClickingAtDrawingClick();
    void SBtnFastGridCalClick();
    // The map sheet name that the source raster's file name gives, or empty.
    QString GetDefaultMapId() const;

private:
    void WireCpDesignCommands();
    void WireCpTableMenu();
    // The source raster's image height and its world-to-pixel conversion; false without a source.
    bool SourceImageGeometry(int& imageHeight, WorldToPixelFn& worldToPixel) const;
    // The source raster refreshed from the drawing; false when it cannot be calibrated (the refusal shown).
    bool SourceAcceptable(PRas source) const;
    QAction* Item(const char* name) const;

    TCalibrationPageHost& host_;
    QWidget& window_;
    TMainOptions& options_;
    TVtGrid* grid_ = nullptr;
    QToolButton* methodButton_ = nullptr;
    QCheckBox* hausbrandt_ = nullptr;
};

// The green and blue of column 8's tint: 255 for the smallest deviation, 0 for the largest, growing with
// the square of the deviation.
int DeviationTint(double value, double dmin, double dmax);
