// The main window: its components (by their given names and class tags), its own fields and the
// handlers of start and stop. The handlers live in one file per job: the shell's beside this header,
// the raster jobs' in the folder of their concern (rasters/, edit/); the calibration page (calpage/),
// the grid generator's button (grid/) and the batch runner (batch/) are controllers the window owns
// and hosts.
#pragma once

#include "calibration/CalibrationHost.h"
#include "calibration/CalibrationState.h"
#include "calibration/KalProgress.h"
#include "calibration/RasterRecord.h"
#include "calibration/RasterRecords.h"
#include "mainwindow/calpage/CalibrationPage.h"
#include "mainwindow/calpage/pointfiles/CpFiles.h"
#include "mainwindow/batch/BatchRunner.h"
#include "mainwindow/grid/GridButton.h"
#include "mainwindow/edit/RasterEditor.h"
#include "mainwindow/options/MainOptions.h"
#include "mainwindow/rasters/RasterInOut.h"
#include "platform/automation/Object.h"

#include "platform/ui/Component.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/WaitGuard.h"

#include <QMainWindow>
#include <QPointer>
#include <QStyle>
#include <QQueue>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QPainter;
class QCheckBox;
class QIcon;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class TVtGrid;
class TVtGridModel;
class QToolButton;
class QTreeWidget;
class QWidget;
namespace dde { class Server; }

class TZevEdu : public ui::MainForm,
                public TBatchWindow,
                public TCalibrationHost,
                public TCalibrationPageHost,
                public TGridButtonHost,
                public TRasterEditorHost {
    Q_OBJECT
public:
    explicit TZevEdu(QStringList parameters, QWidget* parent = nullptr);
    ~TZevEdu() override;

    // Looks a component up by its given name, without regard to case.
    QObject* Component(const QString& name) const override { return FindComponent(name); }
    template <typename T>
    T* Find(const QString& name) const { return qobject_cast<T*>(Component(name)); }

    // --- start and stop ---
    void FormShow();
    void FormActivate();
    void FormCloseSteps();
    bool QuitOnActivate() const { return quitOnActivate_; }
    // --- TCalibrationHost ---
    bool LoadRasterForEditing(PRas ras) override { return ras && LoadRasterForEditing(*ras); }
    void UnloadRasterResources(PRas ras) override
    {
        if (ras)
            UnloadRasterResources(*ras);
    }
    TVtGridModel& CalGrd() override { return calPage_->CpGrid(); }
    uint8_t GetSelectedCalMethod() override { return calPage_->SelectedCalMethod(); }
    bool OptimalMethodChecked() override { return calPage_->OptimalMethodChecked(); }
    bool HausbrandtChecked() override { return calPage_->HausbrandtChecked(); }
    void SetHausbrandtChecked(bool checked) override { calPage_->SetHausbrandt(checked); }
    int ReadCpFromDesign() override { return calPage_->ReadCpFromDesign(); }
    void ShowCalibrationPage() override { ShowCalibrationTable(); }
    void ReleaseRaster(PRas& ras) override;
    void ShowNoSourceRaster() override;
    bool CadPlacesRotatedRasters() override;
    int CadType() const override { return CadTypeValue(); }

    int CadTypeValue() const override;
    QString CadName() const override;
    // The batch file and DDE requests, and the batch language's host.
    TBatchRunner& Batch() const { return *batch_; }
    // What the raster jobs take of the batch runner through the window.
    int FailedCommands() const { return batch_->FailedCommands(); }
    bool commandExecuteMacro(const QString& macro) { return batch_->commandExecuteMacro(macro); }
    // The raster jobs run batch lines on the window.
    operator TBatchHost&() { return *batch_; }
    // The DDE service that serves the topic "command" (the program's name).
    QString DdeServiceName() const;

    // --- raster list, source and destination: references to the records, which records_ owns ---
    PRas SourceRaster() const override { return source_; }
    PRas DestinationRaster() const override { return destination_; }
    QList<PRas>& RasLst() override { return rasLst_; }
    bool InRasLst(const TRas* ras) const;
    // A record may be listed, the source and the destination at once; it is freed only when it is
    // none of them any more. The pointer becomes null either way.
    void ReleaseRas(PRas& ras) override;
    // Whether any of them refers to the record.
    bool HoldsRaster(const TRas* ras) const { return records_.Held(ras); }
    void FreeRasterRecords();
    void SetSrcRas(PRas ras) override;
    void SetDstRas(PRas ras) override;
    void UpdateRasterList() override;
    void UpdateRasterListSrcInfo() override;
    PRas GetRasterFromRasLstByFilePath(const QString& filePath) const override;
    bool ProcessRasters(const TProcessRastersCallback& callback, bool onlySelected, QString& strparam,
                        void* otherparam) override;
    bool LoadRasterForEditing(TRas& ras);
    static void UnloadRasterResources(TRas& ras);
    void UnloadAllRasterResources() override;
    QList<PRas> SelectedRasters() const override;
    void UpdateRasterEditButtons() override;
    void SelectAllRasters();
    void InvertRasterSelection();
    void SelectRastersByClick();
    void SelectRastersByRect();
    void ZoomToSelectedRasters();
    // Before an edit writes over the raster's file: 0 cancelled, 1 the file may be replaced at its
    // path, 2 FilePath names a new file.
    int EnsureRasterWritable(TRas& ras) override;
    void SendMainWindowBack() override;
    void BringMainWindowFront() override;
    void EnableSrcButtons(bool enable) override;
    void EnableDstButtons(bool enable) override;
    bool FillRasterRecord(double x, double y, double width, double height, double rotation, double affinity,
                          const QString& path, const QString& savedPath, double pixelSize, bool useGeoref,
                          bool squarePixels, PRas& ras) override
    {
        return rasters_->FillRasterRecord(x, y, width, height, rotation, affinity, path, savedPath, pixelSize,
                                          useGeoref, squarePixels, ras);
    }

    // --- the calibration page and the grid generator's button, the jobs of the page ---
    TCalibrationPage& CalPage() const { return *calPage_; }
    TGridButton& GridButton() const { return *gridButton_; }
    void CalcDevDisplay() override { calPage_->CalcDevDisplay(); }
    // What the raster jobs take of the page through the window.
    TVtGridModel& CpGrid() const { return calPage_->CpGrid(); }
    TCalMethod SelectedCalMethod() const { return calPage_->SelectedCalMethod(); }
    void SetSelectedCalMethod(int method) { calPage_->SetSelectedCalMethod(method); }
    QString CalMethodCaption(TCalMethod method) const { return calPage_->CalMethodCaption(method); }
    void InvertRowUsed(int row) { calPage_->InvertRowUsed(row); }
    static bool CheckZeroRotation(double rotation, double afinity)
    {
        return TCalibrationPage::CheckZeroRotation(rotation, afinity);
    }
    static void ForgetTempReport() { TCalibrationPage::ForgetTempReport(); }

    // --- TBatchWindow ---
    bool MainWindowVisible() const override { return isVisible(); }
    bool HasSourceRaster() const override;
    bool SourceBitmapLoaded() const override;
    bool HasDestinationRaster() const override;
    bool DestinationBitmapLoaded() const override;
    void ShowCalibrationTable() override;
    void CloseMainWindow() override;
    // What the raster jobs take of the page and the batch host through the window.
    bool LoadSourceRaster(const QString& path, double x, double y, double dimx, double dimy, bool onePixelUnit)
    {
        return batch_->LoadSourceRaster(path, x, y, dimx, dimy, onePixelUnit);
    }
    bool PutCpRow(double rasterNorth, double rasterEast, double designNorth, double designEast)
    {
        return calPage_->PutCpRow(rasterNorth, rasterEast, designNorth, designEast);
    }
    void ClearCpTable() { calPage_->ClearCpTable(); }
    void SetHausbrandt(bool on) { calPage_->SetHausbrandt(on); }

    // --- layout (compact or detailed) and pages ---
    void UpdateUsrIntf();
    // The layout button: compact to detailed and back.
    void ToolButton1Click();
    void PageControl1Change();
    bool BorderSizeable() const;
    // The client size grown by what the controls need beyond it at the font in use: the tab captions,
    // the page's tool bar and the big buttons, and with wholePage the page's controls too.
    QSize FitClientSize(int width, int height, bool wholePage);
    void SetSingleBorder(int width, int height, bool wholePage);
    void SetSizeableBorder(int width, int height);
    QIcon LayoutGlyph() const;
    // The glyphs of Image3 (compact layout) and Image2 (detailed).
    static QPixmap LayoutGlyphPixmap(bool compact);
    // Glyphs and hints of the window's buttons; a button without a glyph shows its caption.
    void ApplyGlyphs();

    // --- commands of the window ---
    void DetachSelectedRasters(bool DelFiles);
    void ShowRastersInExplorer(bool OnlySelected, bool WithGeoref);
    void ShowRasterInfo(PRas Ras);
    void ShowRasterPreview(PRas Ras);
    // The colour (kind 0), visibility (1) or transparency (2) of the selected rasters in the drawing.
    void SetSelectedRastersDisplay(int kind, bool on);
    void MakeSelectedRasterSource();
    void FurtherCalibration();
    void CopySelectedPathToClipboard();
    void PreviewSelectedRaster();
    void InfoOfSelectedRaster();
    void ShowHelp();
    void ShowOptions();
    void ShowAbout();
    // Hands the options to the parts that consult them, then lays the window out again.
    void ApplyOptions();

    // --- enabling (ZevEduCommands) ---
    // Enables or disables the named commands; a name no longer in the window (removed in batch mode)
    // is passed over.
    void SetCommandsEnabled(std::initializer_list<const char*> names, bool enable) override;
    // Runs the command when the button is clicked or the item chosen, unless a wait is running (the
    // command is disabled meanwhile).
    void GuardCommand(QObject* target, std::function<void()> command) override;
    // --- raster edits, the job the window holds ---
    TRasterEditor& Editor() const { return *editor_; }
    bool CompactLayout() const override { return formcompact; }

    TMainOptions options;
    int frmHeight1 = 273;
    int frmWidth1 = 484;
    bool formcompact = true;

private:
    std::unique_ptr<TCalibrationPage> calPage_ = std::make_unique<TCalibrationPage>(*this, *this, options);
    std::unique_ptr<TGridButton> gridButton_ =
        std::make_unique<TGridButton>(*this, *this, options.MapScaleDenominator);
    std::unique_ptr<TRasterInOut> rasters_ =
        std::make_unique<TRasterInOut>(*this, *this, options.MapScaleDenominator);
    QString DefaultMapSheet() const override { return calPage_->GetDefaultMapId(); }

public:
    // The page's deviations and the lines read from the drawing, as the raster jobs reach them.
    double& dmin = calPage_->dmin;
    double& dmax = calPage_->dmax;
    int& dmaxrow = calPage_->dmaxrow;
    QStringList& CpElementsLst = calPage_->CpElementsLst;

    // --- rasters in and out, the job the window holds ---
    TRasterInOut& Rasters() const { return *rasters_; }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildComponents();
    QWidget* BuildCalibrationPage();
    QWidget* BuildManagerPage();
    QWidget* BuildCalibratedPage();
    void BuildMenus();
    void WireRasterListCommands();
    template <typename T>
    T* Named(T* object, const char* name, const char* classTag)
    {
        return Add(object, QString::fromLatin1(name), QString::fromLatin1(classTag));
    }
    QAction* MenuItem(QMenu* menu, const char* name, const char* caption) override;
    void ReadStartSettings();
    // MicroStation from 8.01: whether its VBA project answers the product check (else the warning and
    // the raster list page stays hidden).
    bool CheckUstnMacros();
    void ApplyBatchModeLayout();
    void ReportCommandError(const QString& text) override;
    void BuildCommandComponents();
    void WireCommands();
    void ShowFirstRunHelp();
    // The one selected item's record when the list and its view are in step, else null (and, out of
    // step, the list is refreshed).
    PRas SingleSelectedRaster() override;
    void PopupBelow(const char* menu, const char* control) override;
    void SetToolVisible(const char* name, bool visible);

    QStringList parameters_;
    TCalibrationState& flags_ = CalState();
    std::unique_ptr<TBatchRunner> batch_ = std::make_unique<TBatchRunner>(*this, *calPage_, parameters_);
    std::unique_ptr<TRasterEditor> editor_ =
        std::make_unique<TRasterEditor>(*this, *this, *this, options, *rasters_, *calPage_, *batch_);
    bool quitOnActivate_ = false;
    bool closed_ = false;
    std::unique_ptr<dde::Server> ddeServer_;
    PRas& source_ = CalState().SourceRaster;
    PRas& destination_ = CalState().DestinationRaster;
    QList<PRas> rasLst_;
    TRasterRecords records_; // after the holders it owns records for

    TVtGrid* CalGrdView = nullptr;
    QToolButton* ButtonCalType = nullptr;
    QCheckBox* ChBHausbrandt = nullptr;
    QMenu* PopupMenuCalType = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* PanelTop = nullptr;
    QTreeWidget* ListViewRas = nullptr;
    QLabel* LabelSrc = nullptr;
    QLabel* LabelDst = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Image3 = nullptr;
    ui::CommandGuard* commandGuard_ = nullptr;
    QWidget* pageShown_ = nullptr;
    bool laidOutShown_ = false;
};

// The one main window while it exists.
extern TZevEdu* ZevEdu;
