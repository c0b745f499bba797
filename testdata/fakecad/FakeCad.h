// An in-process CAD for unit tests, installed as the backend of the CAD services: a model drawing
// (rasters with handles and placements, lines and texts with layer and identity), scripted answers
// to the user-input operations, a log of every call with counts of link openings and closings,
// injected failures, and the exchange files of the CAD-side macros that the system runs.
// It answers -100 where the platform of CadType has no such operation, as the real link does.
#pragma once

#include "cadlink/CadBackend.h"
#include "platform/os/WindowDirectory.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class FakeCad : public CadBackendWithOwnPorts {
public:
    // Resets the link state, makes a new fake the backend of the run and answers it. The CAD that
    // runs is of that platform (0: none runs); CadType stays 0 until InitCad finds it.
    static FakeCad& Install(int32_t runningCad = cadAcad);
    // Installs it and connects it as the main window does at start (InitCad, then DisconnectCad).
    static FakeCad& InstallConnected(int32_t runningCad = cadAcad);

    // --- The running CAD ---
    int32_t RunningCad = cadAcad;
    QString ProductName;            // CadName after the first connection when not empty ("Bricscad")
    bool Answers = true;            // the CAD answers connections
    float Version = 20;             // its version number
    int32_t PlatformChoice = 0;     // what the user picks in the platform window (0: cancels)
    bool AnswersUstnCheck = true;   // its VBA project answers the product check

    // --- The drawing (CAD axes: x easting, y northing) ---
    struct Raster {
        QString Handle;             // entity handle, TurboCAD id or shape; MicroStation counts positions
        QString FilePath;
        QString SavedFilePath;
        double x = 0;               // northing of the insertion corner (the raster record's axes)
        double y = 0;               // easting
        double dimx = 0;
        double dimy = 0;
        double Rotation = 0;
        double Afinity = 0;
        int Width = 0;
        int Height = 0;
        bool Visible = true;
        bool Transparent = false;
        int32_t Color = -1;
    };
    enum class ElementKind { Line, Text, Block };
    struct Element {
        ElementKind Kind = ElementKind::Line;
        QString Id;
        QString Layer;
        double x1 = 0, y1 = 0, z1 = 0;   // start, text or insertion point
        double x2 = 0, y2 = 0, z2 = 0;   // end of a line
        QString Text;                    // text, or block name
        bool Selected = false;
        int32_t Color = -3;              // the drawing parameters it was drawn with (-3, "": not set)
        int32_t Weight = -3;
        QString LineStyle;
        int32_t FilePos = 0;             // MicroStation's file position: kept when others are deleted
        // Texts: the height, justification and angle they were drawn with; blocks: their scale and the
        // file the block came from (empty: it was in the drawing).
        double TextHeight = 0;
        int32_t Justification = 0;
        double Angle = 0;
        double Scale = 1;
        QString BlockFile;
    };
    std::vector<Raster> Rasters;
    std::vector<Element> Elements;      // in drawing order, the last added last
    QStringList BlockNames;
    QString DrawingFile;                // the drawing's full name (the folder of a moved raster's file)

    QString AddRaster(Raster raster);   // answers the handle it was given
    QString AddLine(const QString& layer, double x1, double y1, double z1, double x2, double y2, double z2,
                    bool selected = false);
    QString AddText(const QString& layer, double x, double y, double z, const QString& text, bool selected = false);
    // The raster of a handle (MicroStation V8: its 1-based position), or nullptr.
    Raster* FindRaster(const QString& handle);
    const Element* FindElement(const QString& id) const;
    // The raster that the record names on the connected platform, or nullptr.
    Raster* RasterOfRecord(PRas ras);

    // --- Scripted user input, taken in order; with nothing queued the user cancels (0) ---
    enum class Input { Point, Rect, Shape, Element, RasterPick };
    struct Answer {
        int Result = 1;
        std::vector<double> Values;     // Point X Y Z; Rect X1 Y1 X2 Y2; Shape X0 Y0 X1 Y1 ...; Element X Y
        QString Id;                     // the picked element's identity or raster's handle
    };
    void Script(Input input, Answer answer);
    void ScriptPoint(double X, double Y, double Z);
    void ScriptRect(double X1, double Y1, double X2, double Y2);
    void ScriptShape(const std::vector<CadShapePoint>& points);
    void ScriptElementPick(const QString& id, double X, double Y);
    void ScriptRasterPick(const QString& handle);   // empty: the user picks nothing
    void ScriptCancel(Input input, int result = 0);

    // --- Injected failures ---
    bool AttachAddsNoRaster = false;    // the CAD takes an attach but adds no raster
    bool DetachFails = false;           // a detached raster stays in the drawing
    bool SaveRasterAsFails = false;     // the format conversion macro writes nothing
    std::optional<CadAttachAnswer> AttachRefusal; // the CAD's project answers every attach so

    // --- What happened ---
    QStringList Calls;                  // one entry per call: "Name" or "Name: arg|arg"
    int Connects = 0;                   // link openings
    int Disconnects = 0;                // link closings
    int WindowsShown = 0;               // detection, platform choice, no-CAD, settings and breaker windows
    QStringList Commands;               // commands and key-ins sent
    QStringList GridRequest;            // the parameter lines of the last grid macro run
    bool LinkIsOpen() const { return open_; }
    // The link is open and the CAD answered it.
    bool Reached() const;

    // --- CadBackend ---
    CAD_CONNECTION_PORT_OVERRIDES
    CAD_DRAWING_PORT_OVERRIDES
    CAD_INPUT_PORT_OVERRIDES
    CAD_ELEMENTS_PORT_OVERRIDES
    CAD_RASTERS_PORT_OVERRIDES
    // RunServerDllFunc is logged and answers ServerDllAnswer: true stands for a CAD with the server and
    // the routine library.
    bool ServerDllAnswer = false;
    // PickEntity gives the picked element as the real fetch gives it, in the CAD's axes (the system's Y
    // as x): a polyline, a line as a polyline of two vertices, a text or a block; the point as scripted.

    // --- Raster editing: polylines to pick and reloads (FakeCadEditing.cpp) ---
    // A closed polyline reports its first vertex again at the end, as the CADs do.
    struct Polyline {
        QString Id;
        bool Closed = false;
        bool Arcs = false; // a polyline with arc segments
        std::vector<CadShapePoint> Vertices;
    };
    std::vector<Polyline> Polylines;
    QString AddPolyline(std::vector<CadShapePoint> vertices, bool closed, bool arcs = false);
    int Reloads = 0;                    // rasters shown again after their file changed

    // --- Raster formats and save-as (MicroStation V8): the automation members and the macros
    // "ReraviVaze.GenerateExportFormatsList" and "ReraviVaze.SaveRasterAs" play the same table ---
    static QList<CadRasterFormat> DefaultExportFormats(); // TIFF (two colour modes), JPEG
    QList<CadRasterFileHandler> ReadHandlers{{QStringLiteral("TIFF"), QStringLiteral("*.tif;*.tiff")},
                                             {QStringLiteral("JPEG"), QStringLiteral("*.jpg")}};
    QList<CadRasterFormat> ExportFormats = DefaultExportFormats();
    bool WritesNoFormatList = false;            // the list macro writes no file
    QStringList RefusedFormats;                 // extensions (lower case) that an attach adds no raster for
    QStringList RasterPickRequest;              // the request lines of the last raster pick macro
    bool RasterPickSilent = false;              // the raster pick macro writes no answer and no marker
    QList<CadRasterSaveAs> SavedAs;             // the save-as requests the CAD carried out
    // Without automation they run the project's macros over the fake's own connection, as the
    // MicroStation family does over the link's; several rasters are attached in one request there,
    // and the AutoCAD family picks a raster by its project's macro.
    CadAnswer ReadableRasterFormats(QList<CadRasterFileHandler>& handlers) override;
    CadAnswer ExportRasterFormats(QStringList& list) override;
    CadAnswer SaveRasterAs(const CadRasterSaveAs& request) override;
    CadAttach CheckWorldFile(TRas& ras) override;
    CadAnswer AttachRasters(const QStringList& files, QStringList& failed) override;
    CadAnswer PickRaster(CadRasterPick& picked) override;
    bool UstnByVbaMacros() const;

    // --- Control points and the fast calibration on a grid (FakeCadPoints.cpp) ---
    // Answers the point input from its prompt while set, before any scripted point: the point in
    // system axes (X northing, Y easting), nullopt when the user cancels.
    std::function<std::optional<CadShapePoint>(const QString& prompt)> PointResponder;
    double ViewX = 0, ViewY = 0;                // the view's centre after ZoomCadCenter (system axes)
    int ViewCentres = 0;
    std::optional<QStringList> PointsFileLines; // the points export writes these lines as they stand
    QStringList FailingDeletes;                 // ids whose delete raises an error of the CAD
    QList<QStringList> Macros;                  // the lines of each MicroStation macro run
    // A top-level window of the CAD with that title, found by the window directory.
    void AddWindow(const QString& title);
    ~FakeCad() override;
    bool IcadPointObjects = true;               // AcquireCadObjects fills the IntelliCAD objects
    std::optional<int> AcquireAnswer;           // what AcquireCadObjects answers instead of 1
    // The user presses the command breaker's button right after the n-th call of that name: the
    // break file "Hookplane_brk.tmp" appears in the temporary folder.
    void BreakAfter(const QString& call, int n);
    int CallCount(const QString& name) const;

    // --- The grid generator (FakeCadGrid.cpp) ---
    // An insertion of a block that the drawing lacks takes its file from BlockFolder: the name with
    // ".dwg" or ".dxf" in any case; without one nothing is drawn (answer 0).
    // Undo groups: CadUndoMark opens one, CadUndoEnd closes it, Undo removes the last one's elements.
    int UndoGroupsClosed = 0;
    void Undo();
    QString PromptArea;                         // the text of the CAD's prompt area (ShowCadPrompt)
    // The n-th RunMacroWait is aborted in its wait window: it answers 0 and leaves the break
    // marker "vtustnc.bab", as the real link does.
    int AbortMacroWaitAt = 0;
    // The n-th call of that name raises an error of the CAD.
    void FailCall(const QString& call, int n);
    // The file that the command breaker's button creates in the temporary folder.
    QString BreakFileName = QStringLiteral("Hookplane_brk.tmp");
    // The drawing as an AutoCAD R12 DXF: layers, LINE, TEXT, INSERT with its BLOCK (CAD axes).
    QByteArray DrawingDxf() const;

private:
    void PlayGridRequest();
    QString BlockFileFor(const QString& name) const;
    std::vector<size_t> undoMarks_;
    QString failCall_;
    int failAt_ = 0;
    int macroWaits_ = 0;

    void FillIcadObjects();
    void PressBreaker();
    // The next point the user gives for the prompt (responder, else the script); false: cancelled.
    bool NextPoint(const QString& prompt, double& X, double& Y, double& Z, int& result);
    std::shared_ptr<os::WindowProvider> windows_;
    QString breakCall_;
    int breakAfter_ = 0;
    int nextFilePos_ = 1;

    void Log(const QString& name, const QStringList& args = {});
    std::optional<Answer> Next(Input input);
    QString NewHandle();
    bool RunMacroProject(const QString& macro);
    void WriteUstnCheck();
    void AttachListedRasters();
    void SaveRasterAsMacro();
    void WriteExportFormats();
    // Copies the source's file to the target as the CAD's save does; false when nothing was written.
    bool CopyRasterAs(const CadRasterSaveAs& request);
    void WriteImportFormats();
    void AnswerRasterPick();
    void TakeGridRequest();
    // The placement of the raster's world file, when it has one.
    void PlaceFromWorldFile(Raster& raster);
    // The world file of the source beside the target, when there is one.
    void CopyWorldFile(const QString& source, const QString& target);

    bool open_ = false;
    int nextHandle_ = 0x2A0;
    std::deque<Answer> inputs_[5];
};
