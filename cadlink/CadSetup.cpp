// The first connection's set-up of each platform inside InitCad, with the VBA check of the AutoCAD family.
#include "cadlink/CadSetupWrite.h"
#include "cadlink/CadSetup.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/CadConnect.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadSettings.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/CadLinkUi.h"
#include "cadlink/texts/CadTexts.h"
#include "core/MessageText.h"
#include "core/MyUtls.h"
#include "core/VtWindowsTools.h"
#include "core/_Funkcje.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"
#include "platform/os/TempFolder.h"

#include <QFile>
#include <QFileInfo>

CadLinkFacts& WritableCadFacts()
{
    return CadLinkStateForSetup().facts;
}

namespace hookplane {

using automation::Call;
using automation::Get;

namespace {

const QChar CR = QLatin1Char('\r');
const QString kEscape = QString(QChar(27));

CadLinkFacts& F()
{
    return WritableCadFacts();
}

void VbaFlags(bool on)
{
    SetUseVbaMacros(on);
    SetPreferVbaMacros(on);
}

// Late-bound read of a property of the application object. A failed read comes out as an
// exception, so a caller that can do without the answer has to catch it.
QString AppText(const char* member)
{
    return Get(CadLink().connection.CadApplication, QLatin1String(member)).toString();
}

int SetUpUstn7()
{
    const CadLinkState& s = CadLink();
    RecordServerInCad(false);
    // Detection is tried when automatic settings are on and the server did not supply the
    // application; its argument tells whether MicroStation V8 is a candidate too. When it answers
    // false, the settings are loaded from the registry. Both happen before ConnectCad, so that the
    // connection works with the resulting values.
    if (s.settings.hpUseAutoSettings && !s.connection.ServerSuppliedApp
        && !DetectUstnV7First(s.connection.DetectionRunning && IsPlatformEnabled(cadUstn8)))
        LoadCadSettings();
    return ::ConnectCad();
}

int SetUpUstn8()
{
    const CadLinkState& s = CadLink();
    if (s.settings.hpUseAutoSettings && !s.connection.ServerSuppliedApp
        && !DetectUstnV8First(s.connection.DetectionRunning && IsPlatformEnabled(cadUstn7)))
        LoadCadSettings();
    const int r = ::ConnectCad();
    // The version can be asked once there is a connection, and it has to be asked before the
    // comparison below, which depends on CadVersionNumber.
    if (s.connection.CadConnected)
        hookplane::GetCadVersion();
    // From kUstnConnectVersion on no project is looked for. The empty path then switches the VBA
    // flags off, just as a project file that was not found does.
    F().VbaProjectFile = s.platform.CadVersionNumber < kUstnConnectVersion ? FindHookplaneFile(QStringLiteral("Hookplane_1_2.mvba")) : QString();
    if (F().VbaProjectFile.isEmpty())
        VbaFlags(false);
    return r;
}

// Step 3 of the AutoCAD set-up: the command prefix by version and the VBA project.
void AcadProject()
{
    const CadLinkState& s = CadLink();
    QString status;
    // True for a 32-bit process on 64-bit Windows. Under automation an "(x86)" in the program's
    // path clears it again, since the CAD is then a 32-bit program as well. If it stays true, the
    // general .dvb project is not used. A path that could not be read stays empty and so leaves it
    // true.
    bool wow = ProcessIsWow64(status);
    QString path;
    if (s.settings.useaxauto) {
        IgnoringFailure("AcadProject", [&] { path = AppText("Path"); });
        if (wow)
            wow = !path.contains(QStringLiteral("(x86)"));
        // Drops the "(command)\r" that SetUpAcad put there, so that function has to set its prefix
        // before calling this one.
        if (TextToFloat(AppText("version")) >= 20)
            F().CommandPrefix.clear();
    }
    QString project = wow ? QString() : FindHookplaneFile(QStringLiteral("Hookplane_1_2.dvb"));
    // Overrides the choice made above, whatever wow said: a path with V11 or V12 gets its own
    // project, any other path none. As the path is read under automation alone, Bricscad without
    // automation ends up with no project.
    if (s.platform.CadName == QLatin1String("Bricscad")) {
        if (path.contains(QStringLiteral("V11")))
            project = FindHookplaneFile(QStringLiteral("Hookplane_1_Brics11_2.dvb"));
        else if (path.contains(QStringLiteral("V12")))
            project = FindHookplaneFile(QStringLiteral("Hookplane_1_Brics12_2.dvb"));
        else
            project.clear();
    }
    if (s.platform.CadName == QLatin1String("ZwCAD+"))
        project.clear();
    // The flags are only switched off here; a project that was found leaves them as they were.
    if (project.isEmpty())
        VbaFlags(false);
    F().VbaProjectFile = project;
}

QString TempCheckFile()
{
    return os::PrivateTempDir() + QStringLiteral("Hookplane_chk.tmp");
}

// Finds out whether macros really run: it has the CAD start the VbaCheck macro and waits for the
// file of TempCheckFile to appear. Without the file it looks for the reason, tells the user where
// that helps, and switches the VBA flags off.
void VbaCheck()
{
    const CadLinkState& s = CadLink();
    // Cleared at the start, so that one request leads to one check, whatever its result.
    F().VbaCheckRequested = false;
    CadLinkHost& host = LinkHost();
    if (host.DetectWindowExists())
        host.StopDetectTimer();
    const QString check = TempCheckFile();
    // A file left by an earlier check would otherwise pass as proof that the macro has just run.
    QFile::remove(check);
    const QString project = F().VbaProjectFile;
    bool sent = false;
    // A project path that the command line cannot take leaves sent false; nothing is then tested
    // and the VBA flags keep their values.
    if (cadtext::Sendable(cadtext::Target::CommandLine, project)) {
        // The general form names project and macro in one argument,
        // "project!ThisDrawing.VbaCheck". Bricscad gets two commands, one to load the project and
        // one to run the macro, and the result of the second decides.
        if (s.platform.CadName != QLatin1String("Bricscad")) {
            sent = hookplane::SendCadCommandEx(F().CommandPrefix + QStringLiteral("_-VBARUN ")
                                    + cadtext::CommandLineString(project + QStringLiteral("!ThisDrawing.VbaCheck")) + CR, false)
                   == 1;
        } else {
            hookplane::SendCadCommandEx(F().CommandPrefix + QStringLiteral("_-VBALOAD ") + cadtext::CommandLineString(project) + CR, true);
            sent = hookplane::SendCadCommandEx(F().CommandPrefix + QStringLiteral("_-VBARUN VbaCheck") + CR, true) == 1;
        }
    }
    // A missing file says something about macros only if the command went out, so a failed send
    // must not switch them off.
    if (sent) {
        bool ok = QFileInfo::exists(check);
        if (!ok) {
            // Gives a slower macro half a second before the longer wait, which carries its own
            // messages, begins.
            SleepMs(500);
            ok = WaitForFile(check, 1,
                             FilledMessage(TranslateMsg(QStringLiteral("HookplaneconMsg"), QStringLiteral("Komunikacja z %s ...")),
                                           {s.platform.CadName}),
                             2, 5,
                             FilledMessage(TranslateMsg(QStringLiteral("HookplaneNotResponding"),
                                                        QStringLiteral("Program %s nie odpowiedział.")),
                                           {s.platform.CadName}))
                 != 0;
        }
        // The project is unloaded whether or not the check succeeded, and before a message box can
        // hold things up.
        hookplane::SendCadCommandEx(QStringLiteral("_VBAUNLOAD ") + cadtext::CommandLineString(project) + CR, false);
        if (!ok) {
            QString name;
            // The backslashes are turned round because QFileInfo splits at "/" on every system.
            // "C:\VAULT\acad.exe" thus becomes "ACAD.EXE", which has no LT, while "acadlt.exe" has
            // one. Without automation there is no FullName to ask for, so a window title has to
            // do.
            if (s.settings.useaxauto) // only the program's file name: a folder such as "VAULT" is no LT
                name = QFileInfo(AppText("FullName").replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName().toUpper();
            else if (FindWindowByTitle(QStringLiteral("AutoCAD LT"), 1) != 0)
                name = QStringLiteral("LT");
            if (name.contains(QStringLiteral("LT"))) {
                // An LT is recorded as a version without VBA and the user is not bothered with a
                // message.
                IdentifyCadVersion(cvAcadLtNoVba);
            } else if (hookplane::GetCadVersion() > kAcad2010Version && s.platform.CadName != QLatin1String("Bricscad")) {
                // Reached for versions above kAcad2010Version, Bricscad excepted. Yes opens the
                // support page, but the present session goes on without macros either way.
                const int answer = linkui::MessageDlgPos(
                    TranslateMsg(QStringLiteral("Hookplaneacad2010VBAproblem"),
                                 QStringLiteral("Wystąpił problem z uruchomieniem makr VBA potrzebnych do prawidłowego "
                                                "działania programu.\rMożliwe przyczyny:\r-obsługa VBA nie jest "
                                                "zainstalowana\r-program zabezpieczający blokuje działanie makr "
                                                "VBA\r-zbyt niskie uprawnienia.\rCzy chcesz teraz pobrać i zainstalować "
                                                "moduł Microsoft VBA?")),
                    linkui::MsgDlgType::Warning, linkui::mbYes | linkui::mbNo, 100, 100);
                if (answer == linkui::mrYes)
                    host.RunProgram(QLatin1String(kMakerWebSite) + QStringLiteral("/support/autocad2010vba"), QString(),
                                    QString(), 1);
            } else {
                // Bricscad and versions up to and including kAcad2010Version get a notice with no
                // download offered.
                linkui::MessageDlgPos(
                    TranslateMsg(QStringLiteral("HookplaneacadVBAproblem"),
                                 QStringLiteral("Wykryto prawdopodobne działanie programu zabezpieczającego, blokującego "
                                                "wykonywanie makr VBA niezbędnych do prawidłowego działania programu. "
                                                "Należy zmienić ustawienia programu zabezpieczającego tak,aby makra VBA "
                                                "mogły wykonywać operacje zapisu do pliku, lub uruchomić AutoCAD z "
                                                "uprawnieniami administratora.")),
                    linkui::MsgDlgType::Warning, linkui::mbOK, 100, 100);
            }
            VbaFlags(false);
        }
    }
    QFile::remove(check);
}

// Connects, picks the VBA project, and on failure tries once more by the other route, with or
// without automation. The version and macro checks come last, because they need the connection,
// the prefix and the project settled by the earlier steps.
int SetUpAcad()
{
    const CadLinkState& s = CadLink();
    F().CommandPrefix = QStringLiteral("(command)\r");
    F().IcadPointObjects = false;
    int r;
    // With the link already open the objects are taken from it and no new connection is made; 1 is
    // returned as the result.
    if (s.connection.LinkOpen) {
        AcquireCadObjects();
        MarkCadConnected(true);
        r = 1;
    } else {
        r = ::ConnectCad();
    }
    if (s.connection.LinkOpen)
        AcadProject();
    if (!s.connection.CadConnected && s.settings.hpUseAutoSettings && s.platform.CadName != QLatin1String("Bricscad")
        && s.platform.CadName != QLatin1String("ZwCAD+")) {
        // The link is marked closed first, so that LinkOpen afterwards speaks for the second
        // attempt. The switched useaxauto stays in the settings even if that attempt fails too.
        SetAutomation(!CadLink().settings.useaxauto);
        MarkLinkClosed();
        r = ::ConnectCad();
        // The other route's project, so that the check does not run with the first route's empty one.
        if (s.connection.LinkOpen)
            AcadProject();
    }
    // Four characters keep the text a plain number: "17.2.03" becomes "17.2", without the second
    // point. CadConnected is tested first, so that the application is not asked when there is
    // none.
    if (s.connection.CadConnected && s.platform.CadName == QLatin1String("Bricscad") && TextToFloat(AppText("version").left(4)) >= kBricscad17Version)
        IdentifyCadVersion(cvBricscad17);
    // Has to follow AcadProject, which sets the project to be checked and clears hpUseVbaMacro
    // when there is none.
    if (s.connection.CadConnected && s.settings.hpUseVbaMacro && F().VbaCheckRequested)
        VbaCheck();
    return r;
}

// The ZwCAD set-up of a version code.
void ZwCadSetup(int32_t code)
{
    F().CommandPrefix = kEscape;
    SetUseVbaMacros(false);
    SetIcadUseDxf(true);
    SetPreferVbaMacros(false);
    IdentifyCadVersion(code);
}

// The whole text must be a number: "2017" gives 2017, but "2017.1" and "ZwCAD 2017" give 0, which
// lies outside every range tested in IdentifyIcad, so that the text searches decide there.
int WholeNumberOf(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Recognises the product by its upper-cased FullName, or by Name when the first is no help, and
// then refines it by Version. The product tests form one chain in which the first match wins, so
// their order matters. What is set here, CadVersion above all, steers the rest of SetUpIcad.
void IdentifyIcad()
{
    const CadLinkState& s = CadLink();
    QString name;
    try {
        const QString fullName = AppText("FullName");
        name = fullName.toUpper();
        const QFileInfo file(fullName); // the file system of this machine tells case
        if (file.isFile()) {
            // The program file's date gives a first answer: later than 1 March 2016 means
            // SendCommand is used. Several product branches below overwrite it, so this has to
            // come before them; the Carlson branches, for one, keep it.
            F().IcadUseSendCommand = file.lastModified() > QDateTime(QDate(2016, 3, 1), QTime(0, 0));
        } else {
            try {
                name = AppText("Name").toUpper();
            } catch (...) {
                LogCaught("IdentifyIcad");
                name.clear();
            }
            if (name.startsWith(QStringLiteral("ARES")))
                SetCadName(QStringLiteral("Ares"));
        }
    } catch (...) {
        LogCaught("IdentifyIcad");
        try {
            // Second source when FullName raises. If Name fails as well, the empty text matches
            // none of the product names below.
            name = AppText("Name").toUpper();
        } catch (...) {
            LogCaught("IdentifyIcad");
            name.clear();
        }
    }
    QString ver;
    try {
        ver = AppText("Version");
    } catch (...) {
        LogCaught("IdentifyIcad");
        ver = QStringLiteral("ZwCAD 2017");
    }
    if (s.platform.CadName == QLatin1String("Ares")) {
        F().CommandPrefix.clear();
        // Asked for only while the number is still unknown, because the comparison below needs it.
        if (s.platform.CadVersionNumber == 0)
            hookplane::GetCadVersion();
        F().IcadUseSendCommand = s.platform.CadVersionNumber < kAres2017Version;
    } else if (name.contains(QStringLiteral("ZWCAD"))) {
        SetCadName(QStringLiteral("ZwCAD"));
        F().IcadUseSendCommand = false;
        if (ver.contains(QStringLiteral("2007.")))
            IdentifyCadVersion(cvZwCad2007);
        if (ver.contains(QStringLiteral("2008.")))
            IdentifyCadVersion(cvZwCad2008);
        if (ver.contains(QStringLiteral("2009."))) {
            IdentifyCadVersion(cvZwCad2009);
            F().ModelSpaceIndexBase = 0;
        }
        // These four years share one code, and through it the .zvb project that SetUpIcad loads
        // for cvZwCad2010.
        for (const char* y : {"2010.", "2011.", "2012.", "2015."})
            if (ver.contains(QLatin1String(y)))
                IdentifyCadVersion(cvZwCad2010);
        // Fills the years that the text searches below do not name: 2018 is treated as
        // cvZwCad2017, 2020 as cvZwCad2019 and 2023 as cvZwCad2022. The test for "18." and "19."
        // looks at the start of the text, since "2018.1" contains "18." as well.
        const int number = WholeNumberOf(ver);
        if (ver.startsWith(QStringLiteral("18.")) || ver.startsWith(QStringLiteral("19."))) {
            ContinueAsZwCadPlus();
            F().CommandPrefix = kEscape;
            VbaFlags(false);
        } else if (ver.contains(QStringLiteral("2017")) || (number >= 2017 && number <= 2018)) {
            ZwCadSetup(cvZwCad2017);
        } else if (ver.contains(QStringLiteral("2019")) || (number >= 2019 && number <= 2021)) {
            ZwCadSetup(cvZwCad2019);
        } else if (ver.contains(QStringLiteral("2022")) || number > 2021) {
            ZwCadSetup(cvZwCad2022);
        }
    } else if (name.contains(QStringLiteral("GSTAR"))) {
        F().IcadUseSendCommand = false;
        SetCadName(QStringLiteral("GstarCAD"));
        // For these versions the year comes from the name, not from Version. The resulting code
        // later selects the matching .vbi project.
        if (ver.startsWith(QStringLiteral("7.")) || ver.startsWith(QStringLiteral("12."))) {
            if (name.contains(QStringLiteral("2010")) || name.contains(QStringLiteral("2011")))
                IdentifyCadVersion(cvGstarCad2010);
            else if (name.contains(QStringLiteral("2012")))
                IdentifyCadVersion(cvGstarCad2012);
        } else if (name.contains(QStringLiteral("GSTARCAD2022"))) {
            IdentifyCadVersion(cvGstarCad2022);
        }
        if (name.contains(QStringLiteral("GSTARCAD8"))
            || ((name.contains(QStringLiteral("201")) || name.contains(QStringLiteral("202"))) && ver.startsWith(QStringLiteral("3.")))) {
            F().CommandPrefix = kEscape;
            // Spelled with a capital S, unlike the name set above; a QString comparison tells the
            // two apart.
            SetCadName(QStringLiteral("GStarCAD"));
        }
    } else if (name.contains(QStringLiteral("PROGECAD"))) {
        SetCadName(QStringLiteral("progeCAD"));
        if (name.contains(QStringLiteral("2010")) || name.contains(QStringLiteral("2011")))
            IdentifyCadVersion(cvProgeCad2010);
        else if (name.contains(QStringLiteral("2013")))
            IdentifyCadVersion(cvProgeCad2013);
        else if (name.contains(QStringLiteral("2017")) || name.contains(QStringLiteral("2018"))) {
            IdentifyCadVersion(cvProgeCad2017);
            F().IcadUseSendCommand = false;
        }
    } else if (name.contains(QStringLiteral("INTERSOFT"))) {
        IdentifyCadVersion(cvIntersoftIcad);
        // Version 10 uses SendCommand whatever the date of the program file said.
        if (ver.contains(QStringLiteral("10.")))
            F().IcadUseSendCommand = true;
    } else if (name.contains(QStringLiteral("CARLSON_ICAD2019"))) {
        IdentifyCadVersion(cvCarlsonIcad2019);
    } else if (name.contains(QStringLiteral("CARLSON_ICAD2021"))) {
        IdentifyCadVersion(cvCarlsonIcad2021);
    } else if (name.contains(QStringLiteral("CAD")) && name.contains(QStringLiteral("NANO"))) {
        IdentifyCadVersion(cvNanoCad);
        F().IcadUseSendCommand = false;
    }
}

// The IntelliCAD project of a version code, when the file is there.
void IcadProject(const char* file)
{
    // Switched on first and taken back if the file is missing, so the flags end up on exactly when
    // a project was found. SetUpIcad has them off before this call.
    VbaFlags(true);
    const QString project = FindHookplaneFile(QLatin1String(file));
    if (project.isEmpty())
        VbaFlags(false);
    F().VbaProjectFile = project;
}

// Connects first, because the product can be recognised only through the running application, and
// then chooses the project by the version found. A failure in recognition or in the probe is
// logged and does not change the connection's result, which is returned at the end.
int SetUpIcad()
{
    const CadLinkState& s = CadLink();
    // A starting value that IdentifyIcad replaces for some products, so it must be set before that
    // call.
    F().CommandPrefix = QStringLiteral("^C^C");
    const int r = ::ConnectCad();
    if (s.connection.LinkOpen) {
        try {
            IdentifyIcad();
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("Identifying the IntelliCAD product stopped: %1").arg(QString::fromUtf8(e.what())));
        }
        try {
            // A probe: the product counts as having point objects if it can both create one and
            // accept it in PolarPoint. An exception from either call clears the flag.
            const CadObject pt = Call(Get(s.connection.CadApplication, QStringLiteral("Library")), QStringLiteral("CreatePoint"),
                                      {Variant(0.0), Variant(0.0), Variant(0.0)});
            Call(Get(s.connection.CadDocument, QStringLiteral("Utility")), QStringLiteral("PolarPoint"), {pt, Variant(1.0), Variant(1.0)});
            F().IcadPointObjects = true;
        } catch (...) {
            LogCaught("SetUpIcad");
            F().IcadPointObjects = false;
        }
    }
    // VBA is off unless a case of the switch below turns it on, so this has to stay between the
    // identification and the switch.
    VbaFlags(false);
    if (s.platform.CadVersion == cvZwCad2007 || s.platform.CadVersion == cvZwCad2008 || FindWindowByTitle(QStringLiteral("INTERsoft IntelliCAD 5.0"), 1) != 0)
        SetIcadUseDxf(false);
    switch (s.platform.CadVersion) {
    case cvZwCad2010: {
        VbaFlags(true);
        SetIcadUseDxf(false);
        QString project = FindHookplaneFile(QStringLiteral("Hookplane_1_5.zvb"));
        // The load is a trial. If it fails, project is emptied and the flags go off below, as with
        // a missing file; if it succeeds, the project is unloaded again and its path kept.
        if (!project.isEmpty()) {
            try {
                Call(s.connection.CadApplication, QStringLiteral("LoadZvb"), {Variant(project)});
                LinkUi().ActivateMainWindow();
            } catch (...) {
                LogCaught("SetUpIcad: LoadZvb");
                project.clear();
            }
            IgnoringFailure("SetUpIcad: UnloadZvb", [&] { Call(s.connection.CadApplication, QStringLiteral("UnloadZvb"), {Variant(project)}); });
        }
        if (project.isEmpty())
            VbaFlags(false);
        F().VbaProjectFile = project;
        break;
    }
    case cvGstarCad2010: IcadProject("Hookplane_1_3.vbi"); break;
    case cvGstarCad2012: IcadProject("Hookplane_1_gstar2012_3.vbi"); break;
    case cvProgeCad2010: IcadProject("Hookplane_1_proge.vbi"); break;
    case cvProgeCad2013: IcadProject("Hookplane_1_proge2013_2.vbi"); break;
    default: break;
    }
    return r;
}

// Tries first as DesignCAD Express; if that does not connect, it forgets the version and connects
// a second time without one.
int SetUpDesignCad()
{
    const CadLinkState& s = CadLink();
    RecordServerInCad(false);
    IdentifyCadVersion(cvDesignCadExpress);
    int r = 0;
    {
        // Lives to the end of this block, so it covers the first attempt and not the second.
        const QuietNoCadWindow quiet;
        r = ::ConnectCad();
    }
    if (!s.connection.CadConnected) {
        MarkLinkClosed();
        ForgetCadVersion();
        r = ::ConnectCad();
    }
    if (s.connection.CadConnected) {
        F().DesignCad2DPoints = false;
        automation::Args box;
        // Six doubles passed by reference, for a call that hands its results back through its
        // arguments. The values are not read: what counts is whether the call works, and an
        // exception selects 2D points.
        for (int i = 0; i < 6; ++i)
            box.push_back(Variant::Ref(Variant(0.0)));
        try {
            Call(s.connection.CadDocument, QStringLiteral("DrawingBoundingBox"), box);
        } catch (...) {
            LogCaught("SetUpDesignCad: DrawingBoundingBox");
            F().DesignCad2DPoints = true;
        }
    }
    if (s.settings.hpDcadEx17DisableMacros) {
        const float version = hookplane::GetCadVersion();
        // The 17 version counts for Express alone, the 19 version whichever code was identified.
        if ((s.platform.CadVersion == cvDesignCadExpress && version == kDesignCad17Version) || version == kDesignCad19Version)
            F().DesignCadMacrosEnabled = false;
    }
    return r;
}

} // namespace

// Finds out whether Item counts from 0 or from 1 by asking for element 0: an exception or an
// element without a handle means 1. The base stays 0 for other CAD types, for the two GstarCAD
// versions excluded here, and for an empty drawing, which has no element to ask for.
void DetectModelSpaceBase()
{
    const CadLinkState& s = CadLink();
    F().ModelSpaceIndexBase = 0;
    if (s.platform.CadType != cadIcad || s.platform.CadVersion == cvGstarCad2010 || s.platform.CadVersion == cvGstarCad2012)
        return;
    int32_t n = 0;
    // A count that cannot be read leaves n at 0 and is treated like an empty drawing.
    IgnoringFailure("DetectModelSpaceBase: count", [&] { n = Get(s.connection.CadModelSpace, QStringLiteral("count")).toInt32(); });
    if (n == 0)
        return;
    try {
        const Variant first = Call(Get(Get(s.connection.CadApplication, QStringLiteral("ActiveDocument")), QStringLiteral("ModelSpace")),
                                   QStringLiteral("Item"), {Variant(int32_t(0))});
        if (Get(first, QStringLiteral("Handle")).toString().isEmpty())
            F().ModelSpaceIndexBase = 1;
    } catch (...) {
        LogCaught("DetectModelSpaceBase");
        F().ModelSpaceIndexBase = 1;
    }
}

// Returns the connection's result. A type without a case of its own is connected with no
// preparation, so a new platform works here only if it needs neither prefix nor project.
int SetUpPlatform()
{
    const CadLinkState& s = CadLink();
    switch (s.platform.CadType) {
    case cadUstn7: return SetUpUstn7();
    case cadUstn8: return SetUpUstn8();
    case cadAcadR14:
        RecordServerInCad(false);
        F().CommandPrefix = QStringLiteral("(command)\r");
        return ::ConnectCad();
    case cadAcad: return SetUpAcad();
    case cadIcad: return SetUpIcad();
    case cadTurbo:
    case cadCorel: RecordServerInCad(false); return ::ConnectCad();
    case cadDesign: return SetUpDesignCad();
    default: return ::ConnectCad();
    }
}

} // namespace hookplane

// Merely leaves a note: SetUpAcad runs the check when it ends connected with macros allowed, and
// until then the request stays pending.
void RequestVbaCheck()
{
    WritableCadFacts().VbaCheckRequested = true;
}

// SetUpPlatform sets its own prefix for the AutoCAD and IntelliCAD types, so a prefix given before
// that call is lost for them.
void SetCommandPrefix(const QString& prefix)
{
    WritableCadFacts().CommandPrefix = prefix;
}
