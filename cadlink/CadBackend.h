// The backend behind the CAD services: the real link to a running CAD, or an in-process fake for tests.
// The free functions of CadLink.h and of the drawing exchange are the interface that the rest of the
// system calls; they keep the common contract (first initialisation, the open-and-close pattern, the
// answers without a CAD, the shape of the outputs) and leave the platform's work to the backend.
// The backend is reached through a port per concern (the connection and its commands, drawing, user
// input and views, elements, rasters); each service calls the port of its own concern only.
//
// Every member runs on the user-interface thread, after EnsureCadInit, with CadType not 0 and outside
// batch mode, except the connection members, which CadLink.cpp calls as its contract says. A member
// that needs the CAD opens the link with ConnectCad() and closes it when it opened it (CadLinkScope).
// Coordinates are the system's (X northing, Y easting) unless a member says otherwise.
#pragma once

#include "cadlink/CadFamily.h"
#include "cadlink/CadLinkState.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

struct TRas;
using PRas = TRas*;

namespace elements {
class CmEntity;
}

// A point of a polygon read from the CAD, in system axes.
struct CadShapePoint {
    double X = 0;
    double Y = 0;
};

// The placement of a raster in the drawing as the CAD reports it.
struct CadRasterPlacement {
    double y = 0;        // easting of the lower-left insertion corner
    double x = 0;        // northing of that corner
    double dimy = 0;     // extent along the easting
    double dimx = 0;     // extent along the northing
    double Rotation = 0; // radians, counter-clockwise
    double Afinity = 0;
    QString FilePath;
    QString SavedFilePath;
};

// A raster file handler of the CAD that reads files: its name and its file patterns ("*.tif;*.tiff").
struct CadRasterFileHandler {
    QString Name;
    QString Pattern;
};

// A raster format that the CAD writes, with its colour modes, their compressions and their options.
struct CadRasterFormat {
    struct Compression {
        QString Name;
        int32_t Id = 0;
        QList<uint32_t> Options;
    };
    struct ColourMode {
        QString Name;
        int32_t Id = 0;
        QList<Compression> Compressions;
    };
    QString Name;
    int32_t Id = 0;
    QString Extension; // without the point
    QString Second;    // the format's second text
    QList<ColourMode> ColourModes;
};

// A raster that the user picked in the drawing: its file, its name there and its placement.
struct CadRasterPick {
    QString FilePath;
    QString Name;
    double y = 0;        // easting of the lower-left insertion corner
    double x = 0;        // northing of that corner
    double dimy = 0;
    double dimx = 0;
    double Rotation = 0; // radians
};

// What an attach did.
enum class CadAttach {
    Attached,
    NotAttached,      // failed or refused; the cause is logged
    AlreadyAttached,  // the CAD's project found the same raster in the drawing
    RefusedByCad,     // the CAD's project answered an error of its own
    CadEnded,         // the CAD's process ended during the attach
    NoRasterAdded,    // the CAD took the request but added no raster
    NoWorldFile,      // the placement was to come from a missing world file
    NoOperation,      // the platform cannot attach rasters
};
struct CadAttachAnswer {
    CadAttachAnswer(CadAttach k = CadAttach::NotAttached, QString text = {}) : kind(k), cadText(std::move(text)) {}
    CadAttach kind;
    QString cadText; // the CAD's own error text of RefusedByCad
};

// An attach by which a reload put the raster back, for the reload's caller to show: its answer, and
// whether the world file that it was to write first (writeWorldFile) could not be written.
struct CadReattach {
    CadAttachAnswer answer;
    bool worldFileFailed = false;
};

// What a reload did: the results of its file half (written, not written, aborted by the user, the
// write failed), or NoOperation where the platform cannot reload rasters.
enum class CadReload { Written, NotWritten, Aborted, WriteFailed, NoOperation };

// The CAD's own save of an attached raster under another name and format.
struct CadRasterSaveAs {
    QString Source; // the attached raster's file
    QString Target;
    QString Format;
    QString Palette;
    QString Compression;
    bool SaveGeoref = false;
};

// What an operation of a port did: the link's result codes by name. The services answer the code itself
// (CodeOf), as their callers know it.
enum class CadAnswer : int {
    Done = crDone,
    DoneAdapted = 2,             // done as the drawing allowed: a layer made for the name, or CONTINUOUS
                                 // made current for a linetype the drawing lacks
    NotDone = crNotDone,         // failed, not answered by the CAD, or cancelled by the user
    Refused = -1,                // the CAD refused the request (a block the drawing holds, not inserted)
    NoOperation = crNoOperation, // the platform has no such operation
};

// The answer that a link routine's result code gives: the answer of that code, else done above 0 and
// not done otherwise. The switch names every answer, so that a new one keeps its code (-Werror=switch).
constexpr CadAnswer AnswerOf(int code)
{
    const auto answer = static_cast<CadAnswer>(code);
    switch (answer) {
    case CadAnswer::Done:
    case CadAnswer::DoneAdapted:
    case CadAnswer::NotDone:
    case CadAnswer::Refused:
    case CadAnswer::NoOperation: return answer;
    }
    return code > 0 ? CadAnswer::Done : CadAnswer::NotDone;
}

// The answer among `answers` whose code is `code`, else `otherwise`: the mapping of a link core's result
// code to the answer of a port. The caller lists every answer of its enum.
template <typename Answer>
constexpr Answer AnswerAmong(int code, std::initializer_list<Answer> answers, Answer otherwise)
{
    for (const Answer answer : answers)
        if (static_cast<int>(answer) == code)
            return answer;
    return otherwise;
}

// What the first initialisation left behind. InitCad gives the first two as 1 and 0.
enum class CadInit : int {
    LinkLeftOpen = 1,   // the caller closes the link (DisconnectCad)
    NoLinkLeftOpen = 0, // no CAD found or chosen, or the link was open already
    Failed = -1,        // the first connection raised
};

// The initialisation that the core's result code gives: failed below 0, the link left open only on 1.
constexpr CadInit InitOf(int code)
{
    using enum CadInit;
    return AnswerAmong(code, {LinkLeftOpen, NoLinkLeftOpen, Failed}, code < 0 ? Failed : NoLinkLeftOpen);
}

// What a refresh of the CAD's automation objects found. Above 0 the objects are usable; the service
// answers the code itself (CodeOf).
enum class CadAcquired : int {
    StillAnswering = 1,      // the objects held still answer, and the active document is the one seen last
    NewApplication = 2,      // the previous application did not answer: the objects were read anew
    NewDocument = 3,         // the previous document did not answer, or another one is active: read anew
    DocumentUnreadable = -4, // the application was found, but reading its document's objects raised
    NoApplication = 0,       // no application object (the no-CAD window shown where it is enabled)
    NoAutomation = -1,       // the link does not use automation, or the platform has no objects
};

// The refresh that the core's result code gives: the answer of that code, else objects read anew above
// 0 and none otherwise.
constexpr CadAcquired AcquiredOf(int code)
{
    using enum CadAcquired;
    return AnswerAmong(code, {StillAnswering, NewApplication, NewDocument, DocumentUnreadable, NoApplication, NoAutomation},
                       code > 0 ? NewApplication : NoApplication);
}

// What a run of a MicroStation BASIC program did. Above 0 it ran; the services answer the code itself
// (CodeOf).
enum class CadMacroRun : int {
    NotDone = 0,  // not run, or a waited run aborted or out of time (its break marker written)
    Started = 1,  // started without wait, or a waited program without its "End Sub" run behind the queue
    Finished = 2, // the waited program wrote its completion marker
};

// The result code of a port's answer, as the services' callers know it.
template <typename Answer>
    requires std::is_same_v<Answer, CadAnswer> || std::is_same_v<Answer, CadAcquired> ||
             std::is_same_v<Answer, CadMacroRun>
constexpr int CodeOf(Answer answer)
{
    return static_cast<int>(answer);
}

// The run that the core's result code gives: the answer of that code, else started above 0 and not
// done otherwise.
constexpr CadMacroRun MacroRunOf(int code)
{
    using enum CadMacroRun;
    return AnswerAmong(code, {NotDone, Started, Finished}, code > 0 ? Started : NotDone);
}

// The connection and the commands and macros sent over it.
class CadConnectionPort {
public:
    virtual ~CadConnectionPort() = default;

    // --- Connection ---
    // The first initialisation with CadType 0: detection or the user's choice, then the first
    // connection, and whether it left the link open for its caller to close.
    virtual CadInit InitCad() = 0;
    // ConnectCad's work after it set LinkOpen: reach the CAD and set CadConnected (clearing LinkOpen
    // again when the automation route failed).
    virtual void OpenLink() = 0;
    // DisconnectCad's work after it cleared LinkOpen: release the CAD's objects or the conversation.
    virtual void CloseLink() = 0;
    virtual void ShutdownCadLink() = 0;
    virtual void BindCadFromCommandLine() = 0;
    virtual float GetCadVersion() = 0;
    virtual void ShowCadSettings(bool showOtherSheets) = 0;
    virtual CadAcquired AcquireCadObjects() = 0;
    virtual void ActivateCadWindow() = 0;
    // The end of the drawing mode, where the CAD caches its display (MicroStation V8 with automation).
    virtual void EndDrawingMode() = 0;

    // --- Commands and macros ---
    // Done when sent, NotDone when the CAD refused it or a call failed, NoOperation where the platform
    // has no command channel.
    virtual CadAnswer SendCadCommand(const QString& command) = 0;
    // The same, and with wait until an AutoCAD-like CAD reports no active command (Done only then).
    virtual CadAnswer SendCadCommandEx(const QString& command, bool /*wait*/) { return SendCadCommand(command); }
    // Done when the project's macro ran, NotDone when it did not, NoOperation where the platform has no
    // VBA project.
    virtual CadAnswer RunVbaMacro(const QString& name) = 0;
    virtual CadMacroRun RunUstnMacro(const QStringList& lines, bool wait, const QString& waitCaption, int waitMode,
                                     int limitSeconds, const QString& waitText) = 0;
    // The standard waited run of a MicroStation BASIC program.
    virtual CadMacroRun RunMacroWait(const QStringList& lines) = 0;
    virtual void RunHaltpane(const QString& message, const QString& buttonCaption, const QString& busyFile,
                             const QString& breakFile, bool hook) = 0;
    // A routine of the routine library called inside the CAD by the server object there; true when called.
    virtual bool RunServerDllFunc(const QString& libPath, const QString& funcName, const QString& params) = 0;
};

// Drawing into the CAD: undo groups, the drawing parameters, texts, lines, rectangles and blocks. The
// drawing, input and elements members answer what they did (CadAnswer) where the link has a result code.
class CadDrawingPort {
public:
    virtual ~CadDrawingPort() = default;

    virtual CadAnswer CadUndoMark() = 0;
    virtual CadAnswer CadUndoEnd() = 0;
    virtual CadAnswer SetCadLevel(const QString& name) = 0;
    virtual CadAnswer SetCadColor(int32_t color) = 0;
    virtual CadAnswer SetCadWeight(int32_t weight) = 0;
    virtual CadAnswer SetCadLineStyle(const QString& name) = 0;
    virtual CadAnswer SetActiveAngle(double angle) = 0;
    virtual CadAnswer SetTextJustification(int32_t code) = 0;
    virtual CadAnswer SetTextSize(double height, double width, double slant) = 0;
    virtual CadAnswer DrawCadText(double X, double Y, double Z, const QString& text) = 0;
    virtual CadAnswer DrawCadLine(double X1, double Y1, double Z1, double X2, double Y2, double Z2) = 0;
    virtual CadAnswer DrawCadRect(double X1, double Y1, double X2, double Y2) = 0;
    virtual CadAnswer InsertCadBlock(double X, double Y, double Z, double scale, const QString& name) = 0;
    virtual QString GetCadBlockNames() = 0;
};

// The user's input in the drawing and the CAD's view.
class CadInputPort {
public:
    virtual ~CadInputPort() = default;

    virtual CadAnswer ShowCadPrompt(const QString& title, const QString& prompt) = 0;
    virtual CadAnswer StartDefaultCommand(bool cancel) = 0;
    virtual CadAnswer GetCadPoint(const QString& prompt, double& X, double& Y, double& Z) = 0;
    virtual CadAnswer GetCadRect(const QString& prompt, double& X1, double& Y1, double& X2, double& Y2) = 0;
    virtual CadAnswer GetCadShape(const QString& prompt, std::vector<CadShapePoint>& points) = 0;
    virtual CadAnswer GetSelectionExtent(double& Xmin, double& Ymin, double& Xmax, double& Ymax) = 0;
    virtual CadAnswer GetDrawingExtents(double& Xmin, double& Ymin, double& Xmax, double& Ymax) = 0;
    virtual CadAnswer ZoomCadWindow(double Xmin, double Ymin, double Xmax, double Ymax) = 0;
    virtual CadAnswer ZoomCadCenter(double X, double Y, double Z, const QString& prompt) = 0;
};

// The drawing's elements: picking, identities, kinds, deletion and their export.
class CadElementsPort {
public:
    virtual ~CadElementsPort() = default;

    virtual QString PickCadElement(const QString& prompt, double& X, double& Y) = 0;
    virtual int GetElementKind(const CadObject& element) = 0;
    virtual QString ElementIdFromFilePos(int32_t filePos, int64_t model) = 0;
    virtual CadObject ElementFromId(const QString& id) = 0;
    virtual CadAnswer DeleteElement(const CadObject& element) = 0;
    // Writes the points file of the elements of that kind and scope (path set when a file was made).
    virtual CadAnswer ExportCadPointsFile(QString& path, int kind, int scope) = 0;
    // Lets the user pick one element: the element as the fetch of the drawing's elements reads it (in the
    // CAD's axes, x easting), with the picked point in X, Y and Z; null when nothing or not exactly one
    // element was read.
    virtual std::unique_ptr<elements::CmEntity> PickEntity(const QString& prompt, double& X, double& Y, double& Z) = 0;
};

// The rasters in the drawing, their editing and the CAD's raster formats.
class CadRastersPort {
public:
    virtual ~CadRastersPort() = default;

    // --- Rasters in the drawing (records owned by the caller) ---
    // Appends a new record for every raster of the drawing, in the drawing's order, marked present;
    // Done also when there is none, NoOperation where the platform has no raster list.
    virtual CadAnswer ListDrawingRasters(QList<PRas>& drawing) = 0;
    // Attaches the record's raster once the common entry rules passed (CheckWorldFile too when
    // fromWorldFile): by its world file, else by the record's placement.
    virtual CadAttachAnswer AttachRaster(PRas ras, bool fromWorldFile) = 0;
    // The family's rule for an attach by the world file, asked before the link opens: NoWorldFile when
    // the world file it needs is missing (the record may take the file's placement), else Attached.
    virtual CadAttach CheckWorldFile(TRas& /*ras*/) { return CadAttach::Attached; }
    // Attaches several files in one request where the family has one (MicroStation V8 by its VBA
    // project); `failed` gets the files the drawing does not hold afterwards. NoOperation where the
    // family attaches one raster at a time.
    virtual CadAnswer AttachRasters(const QStringList& /*files*/, QStringList& /*failed*/) { return CadAnswer::NoOperation; }
    // Lets the user pick a raster of the drawing by the CAD's own pick (the AutoCAD family's VBA
    // project); NotDone when nothing was picked or the CAD did not answer.
    virtual CadAnswer PickRaster(CadRasterPick& /*picked*/) { return CadAnswer::NoOperation; }
    // Removes the record's raster; Done only when the drawing no longer holds it.
    virtual CadAnswer DetachRaster(PRas ras) = 0;
    virtual CadAnswer ReadRasterByHandle(const QString& handle, CadRasterPlacement& placement) = 0;
    virtual CadAnswer RedrawRaster(PRas ras) = 0;
    virtual CadAnswer SetRasterColor(PRas ras) = 0;
    virtual CadAnswer SetRasterVisibility(PRas ras, bool on) = 0;
    virtual CadAnswer SetRasterTransparency(PRas ras, bool on) = 0;

    // --- Raster editing ---
    // Writes the raster's new content (the record's bitmap when newFile is empty, else that finished
    // file; ReplaceRasterFile's rules) and has the CAD show it, freeing the file first where the CAD
    // holds it; the raster is in the drawing again afterwards (its world file written first when
    // writeWorldFile, as CadAttachOptions says). Answers what the file half did, NoOperation when the
    // platform cannot reload rasters (the caller then writes the file alone); `reattached` gets each
    // attach that put the raster back, in order, whose messages the caller shows.
    virtual CadReload ReloadRaster(PRas ras, const QString& newFile, bool saveAsNew, bool allowAbort, bool writeWorldFile,
                                   QList<CadReattach>& reattached) = 0;
    // Sends the AutoLISP image library (imgdetach, imgloadstat, fixlist); NoOperation without AutoLISP.
    virtual CadAnswer LoadImgDetach() { return CadAnswer::NoOperation; }

    // --- Raster formats and save-as (MicroStation V8, by its automation object model or its VBA
    // project); a family without them answers NoOperation ---
    // The handlers that read files, in the CAD's order. The project's list may hold an entry of all
    // formats, named "Wszystkie formaty".
    virtual CadAnswer ReadableRasterFormats(QList<CadRasterFileHandler>& /*handlers*/) { return CadAnswer::NoOperation; }
    // The formats that the CAD exports, as the lines of the formats list ("&1" a format, "&2" its
    // colour modes, "&3" their compressions, "&4" their options); the project's macro leaves its list
    // file in the temporary folder.
    virtual CadAnswer ExportRasterFormats(QStringList& /*list*/) { return CadAnswer::NoOperation; }
    // Has the CAD save the attached raster of request.Source; Done when the CAD took the request (the
    // caller checks for the new file).
    virtual CadAnswer SaveRasterAs(const CadRasterSaveAs& /*request*/) { return CadAnswer::NoOperation; }
};

// A whole backend: the connection port, and the drawing, input, elements and rasters ports of the
// connected CAD's family, which the backend picks by CadType.
class CadBackend {
public:
    virtual ~CadBackend() = default;
    virtual CadConnectionPort& Connection() = 0;
    virtual CadDrawingPort& Drawing() = 0;
    virtual CadInputPort& Input() = 0;
    virtual CadElementsPort& Elements() = 0;
    virtual CadRastersPort& Rasters() = 0;
    // The rasters port of a family; SetCadBackend keeps each, so that a service reaches the connected
    // family's port by a look-up (ConnectedCadRasters).
    virtual CadRastersPort& RastersOf(CadFamily family) = 0;
};

// A backend that answers the family ports itself for every platform (the test fakes).
class CadBackendWithOwnPorts : public CadBackend,
                               public CadConnectionPort,
                               public CadDrawingPort,
                               public CadInputPort,
                               public CadElementsPort,
                               public CadRastersPort {
public:
    CadConnectionPort& Connection() override { return *this; }
    CadDrawingPort& Drawing() override { return *this; }
    CadInputPort& Input() override { return *this; }
    CadElementsPort& Elements() override { return *this; }
    CadRastersPort& Rasters() override { return *this; }
    CadRastersPort& RastersOf(CadFamily) override { return *this; }
};

// The declarations of a backend that implements every member that a port leaves to it (the members with
// a default answer are declared one by one where they are implemented).
#define CAD_CONNECTION_PORT_OVERRIDES                                                                   \
    CadInit InitCad() override;                                                                         \
    void OpenLink() override;                                                                           \
    void CloseLink() override;                                                                          \
    void ShutdownCadLink() override;                                                                    \
    void BindCadFromCommandLine() override;                                                             \
    float GetCadVersion() override;                                                                     \
    void ShowCadSettings(bool showOtherSheets) override;                                                \
    CadAcquired AcquireCadObjects() override;                                                           \
    void ActivateCadWindow() override;                                                                  \
    void EndDrawingMode() override;                                                                     \
    CadAnswer SendCadCommand(const QString& command) override;                                          \
    CadAnswer RunVbaMacro(const QString& name) override;                                                \
    CadMacroRun RunUstnMacro(const QStringList& lines, bool wait, const QString& waitCaption, int waitMode, \
                             int limitSeconds, const QString& waitText) override;                       \
    CadMacroRun RunMacroWait(const QStringList& lines) override;                                        \
    void RunHaltpane(const QString& message, const QString& buttonCaption, const QString& busyFile,     \
                     const QString& breakFile, bool hook) override;                                     \
    bool RunServerDllFunc(const QString& libPath, const QString& funcName, const QString& params) override;

#define CAD_DRAWING_PORT_OVERRIDES                                                                      \
    CadAnswer CadUndoMark() override;                                                                   \
    CadAnswer CadUndoEnd() override;                                                                    \
    CadAnswer SetCadLevel(const QString& name) override;                                                \
    CadAnswer SetCadColor(int32_t color) override;                                                      \
    CadAnswer SetCadWeight(int32_t weight) override;                                                    \
    CadAnswer SetCadLineStyle(const QString& name) override;                                            \
    CadAnswer SetActiveAngle(double angle) override;                                                    \
    CadAnswer SetTextJustification(int32_t code) override;                                              \
    CadAnswer SetTextSize(double height, double width, double slant) override;                          \
    CadAnswer DrawCadText(double X, double Y, double Z, const QString& text) override;                  \
    CadAnswer DrawCadLine(double X1, double Y1, double Z1, double X2, double Y2, double Z2) override;   \
    CadAnswer DrawCadRect(double X1, double Y1, double X2, double Y2) override;                         \
    CadAnswer InsertCadBlock(double X, double Y, double Z, double scale, const QString& name) override; \
    QString GetCadBlockNames() override;

#define CAD_INPUT_PORT_OVERRIDES                                                                        \
    CadAnswer ShowCadPrompt(const QString& title, const QString& prompt) override;                      \
    CadAnswer StartDefaultCommand(bool cancel) override;                                                \
    CadAnswer GetCadPoint(const QString& prompt, double& X, double& Y, double& Z) override;             \
    CadAnswer GetCadRect(const QString& prompt, double& X1, double& Y1, double& X2, double& Y2) override; \
    CadAnswer GetCadShape(const QString& prompt, std::vector<CadShapePoint>& points) override;          \
    CadAnswer GetSelectionExtent(double& Xmin, double& Ymin, double& Xmax, double& Ymax) override;      \
    CadAnswer GetDrawingExtents(double& Xmin, double& Ymin, double& Xmax, double& Ymax) override;       \
    CadAnswer ZoomCadWindow(double Xmin, double Ymin, double Xmax, double Ymax) override;               \
    CadAnswer ZoomCadCenter(double X, double Y, double Z, const QString& prompt) override;

#define CAD_ELEMENTS_PORT_OVERRIDES                                                                     \
    QString PickCadElement(const QString& prompt, double& X, double& Y) override;                       \
    int GetElementKind(const CadObject& element) override;                                              \
    QString ElementIdFromFilePos(int32_t filePos, int64_t model) override;                              \
    CadObject ElementFromId(const QString& id) override;                                                \
    CadAnswer DeleteElement(const CadObject& element) override;                                         \
    CadAnswer ExportCadPointsFile(QString& path, int kind, int scope) override;                         \
    std::unique_ptr<elements::CmEntity> PickEntity(const QString& prompt, double& X, double& Y, double& Z) override;

// The raster members that each family's route answers (the reload is the families' shared flow).
#define CAD_RASTER_ROUTES_OVERRIDES                                                                     \
    CadAnswer ListDrawingRasters(QList<PRas>& drawing) override;                                        \
    CadAttachAnswer AttachRaster(PRas ras, bool fromWorldFile) override;                                \
    CadAnswer DetachRaster(PRas ras) override;                                                          \
    CadAnswer ReadRasterByHandle(const QString& handle, CadRasterPlacement& placement) override;        \
    CadAnswer RedrawRaster(PRas ras) override;                                                          \
    CadAnswer SetRasterColor(PRas ras) override;                                                        \
    CadAnswer SetRasterVisibility(PRas ras, bool on) override;                                          \
    CadAnswer SetRasterTransparency(PRas ras, bool on) override;

#define CAD_RASTERS_PORT_OVERRIDES                                                                      \
    CAD_RASTER_ROUTES_OVERRIDES                                                                         \
    CadReload ReloadRaster(PRas ras, const QString& newFile, bool saveAsNew, bool allowAbort, bool writeWorldFile, \
                           QList<CadReattach>& reattached) override;

// The backend of the run, set once at start (the real link) or by a test (the fake). Without one the
// system behaves as when no CAD program runs.
void SetCadBackend(std::unique_ptr<CadBackend> backend);
CadBackend* ActiveCadBackend();
// The backend when an operation may reach a CAD: none in batch mode, without a backend, or while no
// platform is known (CadType 0).
CadBackend* ConnectedCadBackend();
// The connected family's rasters port, under the same rule: the one that the backend gave for the
// family when it was set.
CadRastersPort* ConnectedCadRasters();

// The exception boundary of the CAD services: every call into the backend goes through it. An error
// that the CAD, the automation layer or the backend raises inside the operation ends the operation as
// its failure: it is logged with the operation's name, the link is closed when it was opened during the
// call, and `failed` is answered. Nothing reaches the caller as an exception.
void CadOperationFailed(const char* operation, bool linkWasOpen) noexcept; // inside a catch handler only

template <typename R, typename Work>
R GuardedCadCall(const char* operation, R failed, Work&& work) noexcept
{
    const bool linkWasOpen = CadLink().connection.LinkOpen;
    try {
        return work();
    } catch (...) {
        CadOperationFailed(operation, linkWasOpen);
    }
    return failed;
}

// The same for an operation that answers nothing.
template <typename Work>
void GuardedCadCall(const char* operation, Work&& work) noexcept
{
    GuardedCadCall(operation, 0, [&] {
        work();
        return 0;
    });
}
