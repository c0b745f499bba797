// What tells one simulated CAD variant from another: read from an INI file of cadsim/profiles.
#pragma once

#include "platform/os/Variant.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace cadsim {

// The families, by the link's settings codes.
enum class Family { MicroStationV7, MicroStation, AutoCad, IntelliCad, TurboCad, DesignCad, Corel };

// "USTN7" "USTN" "USTNXM" "ACAD" "ICAD" "TCAD" "DCAD" "CORD" (USTNXM is MicroStation too).
std::optional<Family> FamilyFromCode(const QString& code);
QStringList FamilyCodes();

struct WindowSpec {
    QString className;
    QString title;
    bool visible = true;
};

struct DdeSpec {
    QString service;
    QStringList topics;
};

struct Profile {
    enum class Vba { Present, Failing, Absent };

    QString name;       // the file's base name
    QString familyCode; // as in the file
    Family family = Family::AutoCad;
    bool isDefault = false; // the family's variant when none is named

    QString appName;        // Name
    QString installFolder;  // the folder below the install root that Path answers
    QString executable;     // FullName's file, made in the install folder
    QDate executableDate;   // its last-write date
    bool executableExists = true; // false: FullName names a file that is not there
    QString caption;
    QString version;        // the Version text
    QString programVersion; // DesignCAD's ProgramVersion

    QStringList running;    // ProgIDs published in the running-object table
    QStringList creatable;  // ProgIDs whose creation hands out the running application
    QStringList registered; // ProgIDs known but neither running nor creatable

    std::vector<WindowSpec> windows; // the first is the main window
    std::vector<DdeSpec> dde;
    QMap<QString, Variant> variables; // system variables of a new document, by upper-cased name

    QStringList missingMembers;             // "Member" or "Object.Member"
    QMap<QString, int32_t> raisingMembers;  // the same names, with the HRESULT they raise
    bool pointObjects = true;               // Library.CreatePoint and Utility.PolarPoint
    bool twoD = false;                      // DesignCAD's bounding box takes four numbers
    int modelSpaceBase = 0;                 // index of the first model-space item
    int macroLockHoldMs = 0;                // MicroStation keeps a macro's files locked this long after it ran
    Vba vba = Vba::Present;

    // The command line and AutoLISP ([CommandLine]).
    enum class LispAccess { Direct, LispCommand, LspCommand }; // "(" typed; LT's _LISP only; nanoCAD's LSP
    // SetVariable of TRUSTEDPATHS: either form, text only, none, or either form taken and left unchanged.
    enum class TrustedPathsWrite { Variant, Text, ReadOnly, Ignored };
    LispAccess lispAccess = LispAccess::Direct;
    TrustedPathsWrite trustedPathsWrite = TrustedPathsWrite::Variant;
    bool selectAllNewestFirst = false; // the order of (ssget "_X")
    bool imgLoadStat = false;          // the built-in imgloadstat function
};

// The folder of the profile files: $CADSIM_PROFILES when set, else the one built in.
QString ProfilesDir();

// Reads a profile from its file; nullopt with the reason when the file is missing or wrong.
std::optional<Profile> ReadProfile(const QString& path, QString* error = nullptr);
// Every profile of the folder, sorted by name.
std::vector<Profile> AllProfiles(const QString& dir = ProfilesDir());
// The named profile of the family, or the family's default when name is empty; nullopt with the reason
// when there is no such profile or it belongs to another family.
std::optional<Profile> FindProfile(const QString& familyCode, const QString& name, QString* error = nullptr,
                                   const QString& dir = ProfilesDir());

} // namespace cadsim
