// The CAD-side projects: the shipped set, each found in the three places in their order, and every
// macro the system calls by name played by cadsim or, where cadsim does not know it, reported.
#include "cadlink/CadVba.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/tests/LinkTestSupport.h"

#include "platform/os/TempFolder.h"

#include <QDir>
#include <QProcess>

using namespace linktest;

namespace {

const QStringList kProjects{"Hookplane_1_2.mvba",          "Hookplane_1_2.dvb",         "Hookplane_1_Brics11_2.dvb",
                            "Hookplane_1_Brics12_2.dvb",   "Hookplane_1_5.zvb",         "Hookplane_1_3.vbi",
                            "Hookplane_1_gstar2012_3.vbi", "Hookplane_1_proge.vbi",     "Hookplane_1_proge2013_2.vbi",
                            "Hookplane_Loader_proge_1.vbi", "Hookplane_Loader_1.zvb"};

QString Shipped(const QString& name)
{
    return QStringLiteral(SHIPPED_PROJECTS_DIR "/") + name;
}

class Projects : public LinkTest {};

TEST_F(Projects, EachIsShippedAndFoundInTheThreePlacesInOrder)
{
    QStringList shipped = QDir(QStringLiteral(SHIPPED_PROJECTS_DIR)).entryList(QDir::Files);
    QStringList expected = kProjects;
    shipped.sort();
    expected.sort();
    EXPECT_EQ(shipped, expected);

    const QString program = tree.file(QStringLiteral("app/bin"));
    const QStringList places{program + u'/', tree.file(QStringLiteral("app/Hookplane/")),
                             tree.file(QStringLiteral("common/Tarnwell Shared/Hookplane/"))};
    for (const QString& place : places)
        ASSERT_TRUE(QDir().mkpath(place));
    for (const QString& name : kProjects) {
        SCOPED_TRACE(Std(name));
        for (const QString& place : places)
            ASSERT_TRUE(QFile::copy(Shipped(name), place + name));
        // Each place in turn, the earlier ones emptied.
        for (const QString& place : places) {
            EXPECT_EQ(FindHookplaneFileBeside(program, name), place + name);
            ASSERT_TRUE(QFile::remove(place + name));
        }
        EXPECT_EQ(FindHookplaneFileBeside(program, name), QString());
    }
}

// `cmake --install` puts every project in the shared folder below the prefix; the link of a program
// installed there finds each in that folder, the last of the three places, by the usual data folders.
TEST_F(Projects, AnInstalledTreeHoldsThemInTheSharedFolder)
{
    const QString prefix = tree.file(QStringLiteral("usr"));
    QProcess install;
    install.start(QStringLiteral(CMAKE_EXE), {QStringLiteral("--install"), QStringLiteral(SHEETSMITH_BINARY_DIR), QStringLiteral("--prefix"),
                                              prefix, QStringLiteral("--component"), QStringLiteral("HookplaneProjects")});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const QString shared = prefix + QStringLiteral("/share/Tarnwell Shared/Hookplane/");
    QStringList installed = QDir(shared).entryList(QDir::Files);
    QStringList expected = kProjects;
    installed.sort();
    expected.sort();
    EXPECT_EQ(installed, expected);

    const testsupport::EnvGuard noCommon{"SHEETSMITH_COMMON_FILES_DIR", std::nullopt};
    const testsupport::EnvGuard dataDirs{"XDG_DATA_DIRS", (prefix + QStringLiteral("/share/:/usr/share/")).toStdString()};
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    };
    const QString program = prefix + QStringLiteral("/bin");
    for (const QString& name : kProjects) {
        SCOPED_TRACE(Std(name));
        EXPECT_EQ(FindHookplaneFileBeside(program, name), shared + name);
        EXPECT_EQ(bytes(shared + name), bytes(Shipped(name)));
    }
}

// Every macro of the projects, run through the link with the shipped project in use: cadsim plays it
// (and writes what its callers rely on), or it is unknown and the run writes nothing.
TEST_F(Projects, EveryMacroIsPlayedOrReportedUnanswered)
{
    struct Row {
        const char* profile;
        int32_t type;
        const char* project;
        const char* macro;
        QStringList answers; // of the exchange files below; empty: its files answer a request, the play counts
        bool known = true;
    };
    const Row rows[] = {
        {"autocad", cadAcad, "Hookplane_1_2.dvb", "ThisDrawing.VbaCheck", {"Hookplane_chk.tmp"}},
        {"bricscad", cadAcad, "Hookplane_1_Brics12_2.dvb", "VbaCheck", {"Hookplane_chk.tmp"}},
        {"autocad", cadAcad, "Hookplane_1_2.dvb", "ThisDrawing.GetDrawingBoundingBox", {"Hookplane_out.tmp", "Hookplane_end.tmp"}},
        {"intellicad", cadIcad, "Hookplane_1_3.vbi", "ThisDrawing.GetDrawingBoundingBox", {"Hookplane_out.tmp", "Hookplane_end.tmp"}},
        {"microstation-v8", cadUstn8, "Hookplane_1_2.mvba", "ReraviVaze.UstnCheck", {"Sheetsmith_out.tmp"}},
        {"microstation-v8", cadUstn8, "Hookplane_1_2.mvba", "ReraviVaze.GenerateRasterList3", {}},
        {"microstation-v8", cadUstn8, "Hookplane_1_2.mvba", "ReraviVaze.attach_raster", {}},
        {"microstation-v8", cadUstn8, "Hookplane_1_2.mvba", "ReraviVaze.del_raster", {}},
        {"microstation-v8", cadUstn8, "Hookplane_1_2.mvba", "ReraviVaze.GetRaster", {}},
        {"microstation-v8", cadUstn8, "Hookplane_1_2.mvba", "ReraviVaze.SetRedrRas", {}},
        {"autocad", cadAcad, "Hookplane_1_2.dvb", "ThisDrawing.AttachRaster", {}},
        {"intellicad", cadIcad, "Hookplane_1_3.vbi", "ThisDrawing.DetachRaster", {}},
        {"autocad", cadAcad, "Hookplane_1_2.dvb", "ThisDrawing.DrawGrid", {}},
        {"autocad", cadAcad, "Hookplane_1_2.dvb", "ThisDrawing.GetRasterUser", {}},
        // Named for the main window, not yet called by it: cadsim does not know them.
        {"microstation-v8", cadUstn8, "Hookplane_1_2.mvba", "ReraviVaze.Attach_Rasters", {}, false},
        {"microstation-v8", cadUstn8, "Hookplane_1_2.mvba", "ReraviVaze.SaveRasterAs", {}, false},
        {"microstation-v8", cadUstn8, "Hookplane_1_2.mvba", "ReraviVaze.GenerateExportFormatsList", {}, false},
        {"autocad", cadAcad, "Hookplane_1_2.dvb", "ThisDrawing.GenerateImportFormatsList", {}, false},
    };
    const QStringList exchange{"Hookplane_chk.tmp", "Hookplane_out.tmp", "Hookplane_end.tmp", "Sheetsmith_out.tmp"};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.profile) + " " + r.macro);
        Connect(r.profile, r.type);
        CadLinkStateForSetup().facts.VbaProjectFile = Shipped(QLatin1String(r.project));
        CadLinkStateForSetup().settings.hpUseVbaMacro = true;
        for (const QString& file : exchange)
            QFile::remove(os::PrivateTempDir() + file);
        ClearLog();
        const QString macro = QLatin1String(r.macro);
        const int ran = RunVbaMacro(macro);
        const QStringList journal = Journal();
        // IntelliCAD gets the procedure without its module.
        const QString received = r.type == cadIcad ? hookplane::IcadMacroName(macro) : macro;
        const bool played = journal.contains(QStringLiteral("macro ") + received);
        EXPECT_EQ(played, r.known) << Std(journal.join('\n'));
        if (!r.answers.isEmpty() || !r.known) {
            for (const QString& file : exchange)
                EXPECT_EQ(QFileInfo::exists(os::PrivateTempDir() + file), r.answers.contains(file)) << Std(file);
        }
        if (!r.known) {
            // An automation route hears the CAD's refusal and reports it; a keyin gets no answer, and
            // nothing is written for its caller's wait.
            if (r.type == cadUstn8)
                EXPECT_EQ(ran, 1);
            else
                EXPECT_FALSE(LogLines().filter(QStringLiteral("VBA macro ") + macro + QStringLiteral(" failed")).isEmpty())
                    << Std(LogLines().join('\n'));
        } else {
            EXPECT_EQ(ran, 1);
        }
        sim.reset();
        ResetCadLinkState();
    }
}

} // namespace
