// The CAD services above the link core: what the rest of the system calls to reach the CAD (the
// connection contract itself is the core's, CadLinkConnection.h). Each
// operation runs EnsureCadInit first and answers without touching any CAD (and without opening any
// window) when no CAD is connected (CadType 0, batch mode, or no backend): -100 where the platform
// table gives "no such operation", 0 or false or empty otherwise. Coordinates are the system's: X is
// the northing, Y the easting. User-interface thread only.
#pragma once

#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

// --- Connection ---

void ShutdownCadLink();
void BindCadFromCommandLine();

float GetCadVersion();
void ShowCadSettings(bool showOtherSheets);
int AcquireCadObjects();
void ActivateCadWindow();

// --- Commands and macros ---

int SendCadCommand(const QString& command);
// With wait, an AutoCAD-like CAD is waited for until it reports no active command.
int SendCadCommandEx(const QString& command, bool wait);
int RunVbaMacro(const QString& name);
int RunUstnMacro(const QStringList& lines, bool wait, const QString& waitCaption, int waitMode, int limitSeconds,
                 const QString& waitText);
// A MicroStation BASIC program run and waited for with the standard caption and limit.
int RunMacroWait(const QStringList& lines);
void RunHaltpane(const QString& message, const QString& buttonCaption, const QString& busyFile,
                 const QString& breakFile, bool hook);
// A routine of the routine library run inside the CAD (empty libPath: the library named after the program).
bool RunServerDllFunc(const QString& libPath, const QString& funcName, const QString& params);

// --- Drawing ---

// Drawing mode on: drawing parameters are cached and views are not updated after each element; off:
// MicroStation V8 with automation shows what it cached (hookplane::SwitchDrawingMode over the backend's
// connection).
void SetDrawingMode(bool on);

int CadUndoMark();
int CadUndoEnd();
int SetCadLevel(const QString& name);
int SetCadColor(int32_t color);
int SetCadWeight(int32_t weight);
int SetCadLineStyle(const QString& name);
int SetActiveAngle(double angle);
int SetTextJustification(int32_t code);
// A negative value leaves that parameter unchanged.
int SetTextSize(double height, double width, double slant);
int DrawCadText(double X, double Y, double Z, const QString& text);
int DrawCadLine(double X1, double Y1, double Z1, double X2, double Y2, double Z2);
int DrawCadRect(double X1, double Y1, double X2, double Y2);
int InsertCadBlock(double X, double Y, double Z, double scale, const QString& name);
// The drawing's block names, one a line.
QString GetCadBlockNames();

// --- User input and views ---

int ShowCadPrompt(const QString& title, const QString& prompt);
int StartDefaultCommand(bool cancel);
// 1 with the clicked point; below 1 (cancelled, no answer) with the outputs 0.
int GetCadPoint(const QString& prompt, double& X, double& Y, double& Z);
// Above 0 with both corners, ordered so that X1 <= X2 and Y1 <= Y2; 0 or less when cancelled.
int GetCadRect(const QString& prompt, double& X1, double& Y1, double& X2, double& Y2);
// 1 when at least three vertices were given: count and the first count slots of X and Y hold them
// (vertices beyond the arrays' room are dropped); otherwise 0 or less.
int GetCadShape(const QString& prompt, std::span<double> X, std::span<double> Y, int& count);
bool GetSelectionExtent(double& Xmin, double& Ymin, double& Xmax, double& Ymax);
bool GetDrawingExtents(double& Xmin, double& Ymin, double& Xmax, double& Ymax);
int ZoomCadWindow(double Xmin, double Ymin, double Xmax, double Ymax);
int ZoomCadCenter(double X, double Y, double Z, const QString& prompt);

// --- Elements ---

// The identity text of the picked element, empty when nothing was picked.
QString PickCadElement(const QString& prompt, double& X, double& Y);
// The kind code of an element; 18 for a raster image, -1 when unknown.
int GetElementKind(const CadObject& element);
QString ElementIdFromFilePos(int32_t filePos, int64_t model);
CadObject ElementFromId(const QString& id);
int DeleteElement(const CadObject& element);
