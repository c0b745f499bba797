// The real CAD link: the backend that reaches a running CAD of one of the seven families over
// automation or DDE. Its work lives in a file per concern (CadSettings, CadConnect and CadSetup,
// CadObjects, CadCommands); this class wires them into the CAD services.
#pragma once

#include "cadlink/CadBackend.h"
#include "platform/automation/MessageFilter.h"

#include <memory>

// Offers the CAD services of the CadBackend interface for a running CAD, so that callers holding
// the base class need not know which CAD answers. The methods range from opening and closing the
// link through commands and macro runs to drawing, prompts with picked points, elements and
// rasters. Many of them hand coordinates and lists back through reference parameters. The one
// state held here is the message filter, registered at construction and revoked at destruction.
class HookplaneBackend final : public CadBackend {
public:
    // Registers the link's message filter for the thread; the destructor revokes it.
    HookplaneBackend();
    // `override` compiles only because the base destructor is virtual, so deleting the backend
    // through a CadBackend pointer also revokes the filter.
    ~HookplaneBackend() override;

    int InitCad() override;
    void OpenLink() override;
    void CloseLink() override;
    void ShutdownCadLink() override;
    void BindCadFromCommandLine() override;
    float GetCadVersion() override;
    void ShowCadSettings(bool showOtherSheets) override;
    int AcquireCadObjects() override;
    void ActivateCadWindow() override;
    void EndDrawingMode() override;

    int SendCadCommand(const QString& command) override;
    // The macro and VBA runs call the free function of this name in namespace hookplane; where
    // they test its answer, only 1 counts as taken.
    int SendCadCommandEx(const QString& command, bool wait) override;
    int RunVbaMacro(const QString& name) override;
    // The list is const here, while the free hookplane::RunUstnMacro appends completion lines to
    // the list it is given; passing one on to the other therefore takes a copy.
    int RunUstnMacro(const QStringList& lines, bool wait, const QString& waitCaption, int waitMode, int limitSeconds,
                     const QString& waitText) override;
    int RunMacroBufferWait() override;
    void RunHaltpane(const QString& message, const QString& buttonCaption, const QString& busyFile,
                     const QString& breakFile, bool hook) override;
    bool RunServerDllFunc(const QString& libPath, const QString& funcName, const QString& params) override;

    int CadUndoMark() override;
    int CadUndoEnd() override;
    int SetCadLevel(const QString& name) override;
    int SetCadColor(int32_t color) override;
    int SetCadWeight(int32_t weight) override;
    int SetCadLineStyle(const QString& name) override;
    int SetActiveAngle(double angle) override;
    int SetTextJustification(int32_t code) override;
    int SetTextSize(double height, double width, double slant) override;
    int DrawCadText(double X, double Y, double Z, const QString& text) override;
    int DrawCadLine(double X1, double Y1, double Z1, double X2, double Y2, double Z2) override;
    int DrawCadRect(double X1, double Y1, double X2, double Y2) override;
    int InsertCadBlock(double X, double Y, double Z, double scale, const QString& name) override;
    QString GetCadBlockNames() override;

    int ShowCadPrompt(const QString& title, const QString& prompt) override;
    int StartDefaultCommand(bool cancel) override;
    int GetCadPoint(const QString& prompt, double& X, double& Y, double& Z) override;
    int GetCadRect(const QString& prompt, double& X1, double& Y1, double& X2, double& Y2) override;
    int GetCadShape(const QString& prompt, std::vector<CadShapePoint>& points) override;
    bool GetSelectionExtent(double& Xmin, double& Ymin, double& Xmax, double& Ymax) override;
    int GetDrawingExtents(double& Xmin, double& Ymin, double& Xmax, double& Ymax) override;
    int ZoomCadWindow(double Xmin, double Ymin, double Xmax, double Ymax) override;
    int ZoomCadCenter(double X, double Y, double Z, const QString& prompt) override;

    QString PickCadElement(const QString& prompt, double& X, double& Y) override;
    int GetElementKind(const CadObject& element) override;
    QString ElementIdFromFilePos(int32_t filePos, int64_t model) override;
    CadObject ElementFromId(const QString& id) override;
    int DeleteElement(const CadObject& element) override;

    int ListDrawingRasters(QList<PRas>& drawing) override;
    int AttachRaster(PRas ras, bool fromWorldFile) override;
    bool DetachRaster(PRas ras) override;
    int ReadRasterByHandle(const QString& handle, CadRasterPlacement& placement) override;
    int RedrawRaster(PRas ras) override;
    int SetRasterColor(PRas ras) override;
    int SetRasterVisibility(PRas ras, bool on) override;
    int SetRasterTransparency(PRas ras, bool on) override;
    // `path` is a non-const reference, so the call can replace the caller's text; pass a variable
    // whose old value is not needed afterwards.
    int ExportCadPointsFile(QString& path, int kind, int scope) override;

    // The caller owns the returned entity. The pointer can be empty by its type, so test it before
    // use.
    std::unique_ptr<elements::CmEntity> PickEntity(const QString& prompt, double& X, double& Y, double& Z) override;
    int ReloadRaster(PRas ras, const QString& newFile, bool saveAsNew, bool allowAbort) override;
    int LoadImgDetach() override;

private:
    // Members are destroyed after the destructor's body, so the filter object still exists while
    // it is being revoked. Shared ownership lets another holder keep the object alive beyond the
    // backend.
    std::shared_ptr<automation::MessageFilter> filter_; // the one this backend registered
};
