// A backend whose every member raises an automation error, as a CAD that dies or refuses every call
// would. The operation members open the link first (as real members do), so tests see whether the
// services close what the failed call opened; with ConnectionThrows the connection members raise too.
#pragma once

#include "cadlink/CadBackend.h"

#include <QStringList>

class ThrowingCad : public CadBackend {
public:
    // Resets the link state and makes a new one the backend of the run, with CadType already known
    // (the first initialisation done), the link closed.
    static ThrowingCad& Install(int32_t cadType = cadAcad);

    bool ConnectionThrows = false; // InitCad, OpenLink, CloseLink and the other connection members raise
    QStringList Calls;             // every member reached, in order
    int Opens = 0;
    int Closes = 0;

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
    int RunVbaMacro(const QString& name) override;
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
    int ExportCadPointsFile(QString& path, int kind, int scope) override;
    std::unique_ptr<elements::CmEntity> PickEntity(const QString& prompt, double& X, double& Y, double& Z) override;
    int ReloadRaster(PRas ras, const QString& newFile, bool saveAsNew, bool allowAbort) override;

private:
    // Records the call, opens the link as an operation does, and raises.
    [[noreturn]] void Fail(const char* member);
    // Records the call and raises when the connection members do.
    void Connection(const char* member);
};
