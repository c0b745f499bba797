// The CAD link's global state: which CAD platform is driven, the link settings, whether a link is open,
// the CAD's objects, the facts found at the first connection and the current drawing parameters.
// Read and written directly by every CAD operation, on the user-interface thread only.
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

struct CadLinkState {
    CadLinkState();

    // Platform and version
    int32_t CadType = cadNone;
    int32_t CadVersion = 0;
    float CadVersionNumber = 0;
    QString CadName;
    std::array<int32_t, 8> PreferredPlatforms{2, 1, 12, 11, 21, 41, 31, 60};
    QString EnabledPlatforms;

    // Set by the main window when it runs a batch file: no CAD is looked for and no window of the link
    // is ever opened; every CAD operation answers as for a missing CAD.
    bool BatchMode = false;

    // Settings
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

    // Connection
    bool LinkOpen = false;
    bool CadConnected = false;
    bool NoCadDialogEnabled = true;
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

    // Found at the first connection
    QString VbaProjectFile;
    bool VbaCheckRequested = false;
    QString CommandPrefix = QStringLiteral("(command)\r");
    bool IcadUseSendCommand = false;
    bool IcadPointObjects = true;
    int32_t ModelSpaceIndexBase = 1;
    bool DesignCadMacrosEnabled = true;
    bool DesignCad2DPoints = false;
    QString XDataAppName = QStringLiteral("VELT");  // never changes

    // Drawing parameters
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

    // Pick state
    double LastPickX = 0;
    double LastPickY = 0;
    double LastPickZ = 0;
    QString LastPickElementId;
    QString LastPickModelRef;
    int32_t LastPickFilePos = 0;
    bool ElemPickLispSent = false;
    bool LispPointDefined = false;
    bool RectPickLispSent = false;

    // Other
    int32_t TrustedPathsMode = 0;
    bool ConvertLineweights = true;  // never changes
};

// The one state of the run.
CadLinkState& CadLink();
// Puts every member back to its value at program start (tests, and a new run of the link).
void ResetCadLinkState();
// The translated text of key (defaultText when it has none) with the CAD's name for %s.
QString WithCadName(const char* key, const char* defaultText);

// Settings code, short name and long name of a platform code; "" / "CAD" / "CAD" for unknown codes.
QString PlatformSettingsCode(int32_t code, int32_t version);
QString PlatformName(int32_t code);
QString PlatformLongName(int32_t code);

// EnabledPlatforms := CR, then each code in decimal followed by CR.
void BuildEnabledPlatforms(std::span<const int32_t> codes);
void BuildEnabledPlatforms(std::initializer_list<int32_t> codes);
bool IsPlatformEnabled(int32_t code);

// Forgets the cached drawing parameters (colour, weight, line style, level, text size, justification).
void ResetDrawParams();

// Whether the connected platform rotates rasters in the drawing (MicroStation V8, AutoCAD, IntelliCAD).
bool CadSupportsRasterRotation();

// A support file shipped with the system (VBA projects, the command breaker): beside the program, in
// the sibling folder "Hookplane", or under "Tarnwell Shared/Hookplane" in the common files folder
// (skipped when that folder is unknown); empty when none exists.
QString FindHookplaneFile(const QString& name);
// The same for a program in that folder.
QString FindHookplaneFileBeside(const QString& programFolder, const QString& name);
