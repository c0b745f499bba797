// The main window, a shell over its jobs: its components (by their given names and class tags), the
// raster list with the source and destination, start and stop, layout and the command table. The jobs
// are controllers the window owns and hosts, each in the folder of its concern behind a host interface
// of that folder: the calibration page (calpage/), the grid generator's button (grid/), the batch runner
// (batch/), rasters in and out and the list's commands (rasters/) and the raster edits (edit/).
#pragma once

#include "calibration/CalibrationState.h"
#include "calibration/RasterRecord.h"
#include "calibration/RasterRecords.h"
#include "mainwindow/calpage/CalibrationPage.h"
#include "mainwindow/batch/BatchRunner.h"
#include "mainwindow/ZevEduCalibrationHost.h"
#include "mainwindow/edit/RasterEditor.h"
#include "mainwindow/grid/GridButton.h"
#include "mainwindow/options/MainOptions.h"
#include "mainwindow/rasters/RasterInOut.h"
#include "mainwindow/rasters/RasterListCommands.h"

#include "platform/ui/Component.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/WaitGuard.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QCheckBox;
class QIcon;
class QLabel;
class QMenu;
class QTabWidget;
class TVtGrid;
class QToolButton;
class QTreeWidget;
class QWidget;
namespace dde { class Server; }

class TZevEdu : public ui::MainForm,
                public TBatchWindow,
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
    // Loads the raster's image unless it is loaded; false (the failure shown) when it could not be.
    bool LoadRasterForEditing(PRas ras) override;
    void UnloadRasterResources(PRas ras) override;
    // Lets the record go everywhere: out of the raster list and its list view, no longer the source,
    // the destination or the last edited raster; then frees it. The reference becomes null.
    void ReleaseRaster(PRas& ras);
    // The source label shows "(brak)" and the source buttons are disabled.
    void ShowNoSourceRaster();

    int CadTypeValue() const override;
    QString CadName() const override;
    // The batch file and DDE requests, and the batch language's host.
    TBatchRunner& Batch() const { return *batch_; }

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
    void UnloadAllRasterResources();
    QList<PRas> SelectedRasters() const override;
    void UpdateRasterEditButtons() override;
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
    // --- TBatchWindow ---
    bool MainWindowVisible() const override { return isVisible(); }
    void ShowCalibrationTable() override;
    void CloseMainWindow() override;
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
    // Glyphs and hints of the window's buttons; a button without a glyph shows its caption.
    void ApplyGlyphs();

    // --- commands of the window ---
    void DetachSelectedRasters(bool DelFiles);
    void ShowOptions();
    // Hands the options to the parts that consult them, then lays the window out again.
    void ApplyOptions();

    // --- enabling (ZevEduCommands) ---
    // Enables or disables the named commands; a name no longer in the window (removed in batch mode)
    // is passed over.
    void SetCommandsEnabled(std::initializer_list<const char*> names, bool enable) override;
    // Runs the command when the button is clicked or the item chosen, unless a wait is running (the
    // command is disabled meanwhile).
    void GuardCommand(QObject* target, std::function<void()> command) override;
    // Runs one command of the person unless a wait runs (ui::CommandGuard); answers whether it ran.
    static bool RunCommand(const std::function<void()>& command);
    // --- the raster jobs the window holds: rasters in and out, the list's commands, the edits ---
    TRasterInOut& Rasters() const { return *rasters_; }
    TRasterListCommands& ListCommands() const { return *listCommands_; }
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
    std::unique_ptr<TRasterListCommands> listCommands_ = std::make_unique<TRasterListCommands>(*this, *this);
    QString DefaultMapSheet() const override { return calPage_->GetDefaultMapId(); }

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
    QAction* MenuItem(QMenu* menu, const char* name, const char* caption) override;
    void ReadStartSettings();
    void ApplyBatchModeLayout();
    void ReportCommandError(const QString& text) override;
    void BuildCommandComponents();
    void WireCommands();
    // The one selected item's record when the list and its view are in step, else null (and, out of
    // step, the list is refreshed).
    PRas SingleSelectedRaster() override;
    void PopupBelow(const char* menu, const char* control) override;

    QStringList parameters_;
    TCalibrationState& flags_ = CalState();
    TZevEduCalibrationHost calibrationHost_{*this, *calPage_};
    std::unique_ptr<TBatchRunner> batch_ = std::make_unique<TBatchRunner>(*this, *calPage_, parameters_);
    std::unique_ptr<TRasterEditor> editor_ =
        std::make_unique<TRasterEditor>(*this, *this, *this, options, *rasters_, *calPage_);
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

// Registers the object as a component of the form by its given name and class tag.
template <typename T>
T* Named(ui::ComponentOwner& form, T* object, const char* name, const char* classTag)
{
    return form.Add(object, QString::fromLatin1(name), QString::fromLatin1(classTag));
}

// The glyphs of Image3 (compact layout) and Image2 (detailed).
QPixmap LayoutGlyphPixmap(bool compact);

// The one main window while it exists.
extern TZevEdu* ZevEdu;
