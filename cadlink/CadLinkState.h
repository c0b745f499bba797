// The CAD link's global state, in parts: which CAD platform is driven, the link settings, the connection
// and the CAD's objects, the facts found at the first connection, the drawing parameters and the pick.
// Read by everyone and written by the link alone, on the user-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/os/Variant.h"
#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace dde {
class Conversation;
}

// An automation object of the CAD (application, document, element ...), or the identity that stands
// for one; empty when none.
using CadObject = Variant;

// Platform codes (`CadType`).
enum CadPlatform : int32_t {
    cadNone = 0,       // no CAD; batch mode
    cadUstn7 = 1,      // MicroStation 95, SE, J and V7
    cadUstn8 = 2,      // MicroStation V8, XM and later
    cadAcadR14 = 11,   // AutoCAD R14: a code only, no connection route serves it
    cadAcad = 12,      // AutoCAD, AutoCAD LT, BricsCAD, ZwCAD+
    cadIcad = 21,      // the IntelliCAD family
    cadTurbo = 31,     // TurboCAD
    cadDesign = 41,    // DesignCAD
    cadOwn = 50,       // the maker's own CAD: a settings subkey only
    cadCorel = 60,     // CorelDRAW and Corel DESIGNER
};

// Result codes of CAD operations.
enum CadResult : int {
    crDone = 1,
    crNotDone = 0,            // failed, refused by the CAD or cancelled by the user
    crNoRasterAdded = -2,     // attach: the CAD took the request but added no raster
    crNoWorldFile = -3,       // attach: the placement was to come from a missing world file
    crNoOperation = -100,     // the platform has no such operation
};

// Which platform is driven, and under which name.
struct CadLinkPlatform {
    int32_t CadType = cadNone;
    int32_t CadVersion = 0;
    float CadVersionNumber = 0;
    QString CadName;
    // Set by the main window when it runs a batch file: no CAD is looked for and no window of the link
    // is ever opened; every CAD operation answers as for a missing CAD.
    bool BatchMode = false;
};

// The link settings: read from the settings store and the user's settings pages.
struct CadLinkSettings {
    CadLinkSettings();

    std::array<int32_t, 8> PreferredPlatforms{2, 1, 12, 11, 21, 41, 31, 60};
    QString EnabledPlatforms;
    bool hpAutoDetectPlatform = true;
    bool hpUseAutoSettings = true;
    bool useaxauto = true;
    int32_t hpGetComObjMode = 1;
    bool hpUseVbaMacro = true;
    bool hpPreferVbaMacro = true;
    bool hplock = false;
    bool icadUseDXF = false;
    bool icadTestRasterObjBug = true;
    bool icadOnlyTFW = false;
    QString hpIcadClassString = QStringLiteral("ICAD.Application");
    bool hpDcadEx17DisableMacros = true;
    int32_t TrustedPathsMode = 0;
    bool ConvertLineweights = true;  // never changes
};

// The connection and the CAD's objects it holds.
struct CadLinkConnection {
    bool LinkOpen = false;
    bool CadConnected = false;
    bool NoCadDialogEnabled = true;
    // The person's commands running (CadCommandScope), and whether the running one has shown the no-CAD
    // window.
    int32_t CommandScopes = 0;
    bool NoCadToldInCommand = false;
    bool DetectionRunning = false;
    bool ServerSuppliedApp = false;
    // The platform came from a CAD code and the start-up left InitCad out (a batch file waits): the
    // first connection or operation runs it for that platform.
    bool InitPending = false;
    int32_t DdeServiceIndex = 0;
    CadObject CadApplication;
    CadObject CadDocument;
    CadObject CadUtility;
    CadObject CadModelSpace;
    CadObject CadActiveView;
    CadObject CadAppInterface;
    CadObject ServerCadApplication;
    QString LastDocumentName;
    QString CadNotRespondingText;
    int32_t ServerTestState = -1;
    // The DDE conversation of the DDE route (MicroStation, AutoCAD); none before the first one.
    std::shared_ptr<dde::Conversation> hpDDEClientConv;
};

// What the first connection found out about the CAD.
struct CadLinkFacts {
    QString VbaProjectFile;
    bool VbaCheckRequested = false;
    QString CommandPrefix = QStringLiteral("(command)\r");
    bool IcadUseSendCommand = false;
    bool IcadPointObjects = true;
    int32_t ModelSpaceIndexBase = 1;
    bool DesignCadMacrosEnabled = true;
    bool DesignCad2DPoints = false;
    QString XDataAppName = QStringLiteral("VELT");  // never changes
};

// The drawing parameters last sent to the CAD, and the drawing mode that caches them: written by the
// drawing parameters (cadlink/drawing/DrawingCacheWrite.h); the services record what they are asked
// through CadLinkStateWrite.h.
struct CadDrawingCache {
    bool DrawingMode = false;
    int32_t CurrentColor = -3;     // -3: not set
    int32_t CurrentWeight = -3;
    QString CurrentLineStyle;      // empty: not set
    QString CurrentLevel;
    double TextHeight = 0;
    double TextWidth = 0;
    int16_t TextJustification = 25;
    double TextStyleHeight = -1;
    double ActiveAngle = 0;
    int32_t UstnAngleMode = -1;
    int32_t UstnAngleFormat = -1;
    int32_t IcadEntityPropsFix = -1;
    QString BlockFolder;
};

// The last pick in the drawing and the input routines already loaded into the CAD.
struct CadPickState {
    double LastPickX = 0;
    double LastPickY = 0;
    double LastPickZ = 0;
    QString LastPickElementId;
    QString LastPickModelRef;
    int32_t LastPickFilePos = 0;
    bool ElemPickLispSent = false;
    bool LispPointDefined = false;
    bool RectPickLispSent = false;
};

// Each part is written by one module of the link (listed in CadLinkStateWrite.h); everyone else reads
// it here and changes it through that module's named functions.
struct CadLinkState {
    CadLinkPlatform platform;
    CadLinkSettings settings;
    CadLinkConnection connection;
    CadLinkFacts facts;
    CadDrawingCache drawing;
    CadPickState pick;
};

// The one state of the run, to read.
const CadLinkState& CadLink();
// Puts every member back to its value at program start (tests, and a new run of the link).
void ResetCadLinkState();

// The AutoLISP programs of the pick routes are unknown to a new drawing or connection: each is sent
// again before its next pick (a reset of the pick state, which the input routes write).
void ForgetPickPrograms();

// A value of the state given back through its setter when the scope ends.
template <typename T>
class KeptLinkValue {
public:
    KeptLinkValue(const T& current, void (*set)(const T&)) : kept_(current), set_(set) {}
    ~KeptLinkValue() { set_(kept_); }
    KeptLinkValue(const KeptLinkValue&) = delete;
    KeptLinkValue& operator=(const KeptLinkValue&) = delete;

private:
    T kept_;
    void (*set_)(const T&);
};
// The translated text of key (defaultText when it has none) with the CAD's name for %s.
QString WithCadName(const char* key, const char* defaultText);

// Settings code, short name and long name of a platform code; "" / "CAD" / "CAD" for unknown codes.
QString PlatformSettingsCode(int32_t code, int32_t version);
QString PlatformName(int32_t code);
QString PlatformLongName(int32_t code);

bool IsPlatformEnabled(int32_t code);

// Whether the connected platform rotates rasters in the drawing (MicroStation V8, AutoCAD, IntelliCAD).
bool CadSupportsRasterRotation();

// A support file shipped with the system (VBA projects, the command breaker): beside the program, in
// the sibling folder "Hookplane", or under "Tarnwell Shared/Hookplane" in the common files folder
// (skipped when that folder is unknown); empty when none exists.
QString FindHookplaneFile(const QString& name);
// The same for a program in that folder.
QString FindHookplaneFileBeside(const QString& programFolder, const QString& name);
