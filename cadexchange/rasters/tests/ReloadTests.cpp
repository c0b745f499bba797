// Reloading a raster whose file the simulated CAD holds open: every answer to the questions keeps the
// old file and brings the raster back, and the CAD gets the undo mark and its way back.
#include "cadexchange/CadReloadRaster.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadexchange/CadRasters.h"
#include "cadexchange/rasters/Reload.h"
#include "cadexchange/rasters/tests/AcadRasterRig.h"
#include "cadlink/tests/LinkTestSupport.h"

#include "calibration/WorldFile.h"
#include "platform/os/FileLock.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <sys/stat.h>

using namespace linktest;

namespace {

TEST(ImageReloadLisp, ByTheCadsNameAndVersion)
{
    struct Row {
        const char* cad;
        int version;
        float number;
        QStringList lisp;
    };
    const Row rows[] = {
        {"AutoCAD", 0, 24, {"(command \"_-image\" \"_r\" \"plan \\\"a\\\"\")\r"}},
        {"ZwCAD", 0, 0, {"(command \"_-image\" \"_r\" \"plan \\\"a\\\"\")\r"}},
        {"GstarCAD", 222, 0, {"(command \"_-image\" \"_u\" \"plan \\\"a\\\"\")\r", "(command \"_-image\" \"_r\" \"plan \\\"a\\\"\")\r"}},
        {"GstarCAD", 224, 0, {}},
        {"Bricscad", 0, 21.5f, {"(imgloadstat (strcase \"plan \\\"a\\\"\") 0)\r", "(imgloadstat (strcase \"plan \\\"a\\\"\") 1)\r"}},
        {"Bricscad", 0, 22, {}},
        {"progeCAD", 0, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.cad) + " " + std::to_string(r.version) + " " + std::to_string(r.number));
        EXPECT_EQ(family::ImageReloadLisp(QString::fromLatin1(r.cad), r.version, r.number, QStringLiteral("plan \"a\"")), r.lisp);
    }
}

class ReloadLocked : public LinkTest {
protected:
    // The raster attached in the CAD, and its file held by another program as well, so that the file
    // stays locked while the reload has the raster away.
    void Attach()
    {
        old = tree.write(QStringLiteral("maps/plan.tif"), "old tiff");
        cadsim::Raster r;
        r.path = old;
        r.width = 100, r.height = 50;
        r.handle = QStringLiteral("1");
        ASSERT_TRUE(sim->drawing().AttachRaster(r));
        ASSERT_TRUE(otherProgram.Lock(old, os::FileLock::Kind::Shared));
        ASSERT_TRUE(os::IsFileLocked(old));
        ras.FilePath = old;
        ras.SavedFilePath = old;
        ras.AcHandle = QStringLiteral("1");
    }
    bool DrawingHolds(const QString& path)
    {
        const cadsim::Document* d = sim->drawing().Active();
        if (!d)
            return false;
        for (const cadsim::Raster& r : d->rasters)
            if (QFileInfo(r.path) == QFileInfo(path))
                return true;
        return false;
    }

    QString old;
    TRas ras;
    os::FileLock otherProgram;
};

struct Answers {
    const char* name;
    std::vector<std::pair<int, QString>> answers;
    int result;
    const char* writtenAs; // the file that took the new content; null: none
    bool readOnlyFolder = false;
};

const Answers kAnswers[] = {
    {"No", {{ui::mrNo, {}}}, reload::NotWritten, nullptr},
    {"Abort", {{ui::mrAbort, {}}}, reload::Aborted, nullptr},
    {"Yes, then the name cancelled", {{ui::mrYes, {}}, {ui::mrCancel, {}}}, reload::NotWritten, nullptr},
    {"Yes, an existing name, then No", {{ui::mrYes, {}}, {ui::mrOk, QStringLiteral("taken")}, {ui::mrNo, {}}}, reload::NotWritten, nullptr},
    {"Yes and a new name", {{ui::mrYes, {}}, {ui::mrOk, QStringLiteral("plan_")}}, reload::Written, "plan_.tif"},
    {"a read-only folder: Yes, a name, then No", {{ui::mrYes, {}}, {ui::mrOk, QStringLiteral("plan_")}, {ui::mrNo, {}}},
     reload::NotWritten, nullptr, true},
};

struct Family {
    const char* profile;
    int32_t type;
    QStringList mark;
};

TEST_F(ReloadLocked, EveryAnswerKeepsTheOldFileAndTheRaster)
{
    const Family families[] = {
        {"microstation-v8", cadUstn8, {"Mark", "Undo Mark"}},
        {"autocad", cadAcad, {"_Undo _Mark", "_Undo _Back"}},
    };
    for (const Family& f : families) {
        for (const Answers& a : kAnswers) {
            SCOPED_TRACE(std::string(f.profile) + ": " + a.name);
            Connect(f.profile, f.type, true);
            Attach();
            const QString taken = tree.write(QStringLiteral("maps/taken.tif"), "someone's tiff");
            const QString made = tree.write(QStringLiteral("edit/20261216.tif"), "new tiff");
            for (const auto& [result, value] : a.answers)
                dialogs.Queue(result, value);
            const QString folder = tree.file(QStringLiteral("maps"));
            if (a.readOnlyFolder) {
                ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
            }

            EXPECT_EQ(CadReloadRaster(&ras, made, false, true), a.result);

            ::chmod(QFile::encodeName(folder).constData(), 0755);
            EXPECT_EQ(dialogs.Pending(), 0);
            EXPECT_EQ(tree.read(QStringLiteral("maps/plan.tif")), "old tiff");
            EXPECT_EQ(tree.read(QStringLiteral("maps/taken.tif")), "someone's tiff");
            EXPECT_FALSE(QFileInfo::exists(made)) << "used or deleted, never left behind";
            if (a.writtenAs) {
                EXPECT_EQ(QFileInfo(ras.FilePath).fileName(), QString::fromLatin1(a.writtenAs));
                EXPECT_EQ(tree.read(QStringLiteral("maps/") + QString::fromLatin1(a.writtenAs)), "new tiff");
            } else {
                EXPECT_EQ(ras.FilePath, old);
                EXPECT_TRUE(DrawingHolds(old)) << "the raster is back";
            }
            // The undo back only when the raster keeps its file; a new file is attached instead.
            EXPECT_EQ(MissingInOrder(Sent(), f.mark.mid(0, a.writtenAs ? 1 : 2), false), QString());
            if (a.writtenAs) {
                EXPECT_EQ(MissingInOrder(Sent(), {f.mark[1]}, false), f.mark[1]);
            }
            EXPECT_FALSE(CadLink().connection.LinkOpen);
            QFile::remove(taken);
            QFile::remove(tree.file(QStringLiteral("maps/plan_.tif")));
            TearDown();
            SetUp();
        }
    }
}

// The reload's flow shows nothing: the attach that puts the raster back under its new name comes back
// with its answer, and the service shows its messages, here the warning that its world file could not
// be written (a folder stands in its place).
TEST_F(ReloadLocked, TheServiceShowsTheMessagesOfTheAttachThatPutTheRasterBack)
{
    for (const bool service : {true, false}) {
        SCOPED_TRACE(service ? "the service" : "the family's port");
        Connect("microstation-v8", cadUstn8, true);
        Attach();
        const QString made = tree.write(QStringLiteral("edit/20261216.tif"), "new tiff");
        ASSERT_TRUE(QDir().mkpath(WorldFileName(tree.file(QStringLiteral("maps/plan_.tif")))));
        const qsizetype shownBefore = dialogs.ShownDialogs().size();
        dialogs.Queue(ui::mrYes);
        dialogs.Queue(ui::mrOk, QStringLiteral("plan_"));
        if (service) {
            dialogs.Queue(ui::mrOk);
            EXPECT_EQ(CadReloadRaster(&ras, made, false, true, true), reload::Written);
        } else {
            CadRastersPort* port = ConnectedCadRasters();
            ASSERT_NE(port, nullptr);
            QList<CadReattach> reattached;
            EXPECT_EQ(port->ReloadRaster(&ras, made, false, true, true, reattached), CadReload::Written);
            ASSERT_EQ(reattached.size(), 1);
            EXPECT_TRUE(reattached[0].worldFileFailed);
            // The bytes are no image: the CAD attached a raster that it cannot show.
            EXPECT_EQ(reattached[0].answer.kind, CadAttach::NoRasterAdded);
        }
        EXPECT_EQ(dialogs.Pending(), 0);
        qsizetype warnings = 0;
        for (const auto& shown : dialogs.ShownDialogs().mid(shownBefore))
            warnings += shown.text == QStringLiteral("Nie mogę nadpisać georeferencji") ? 1 : 0;
        EXPECT_EQ(warnings, service ? 1 : 0);
        EXPECT_EQ(QFileInfo(ras.FilePath).fileName(), QStringLiteral("plan_.tif"));
        EXPECT_TRUE(DrawingHolds(ras.FilePath)) << "the raster is back under its new name";
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        QFile::remove(ras.FilePath);
        TearDown();
        SetUp();
    }
}

// A file the CAD does not hold is written in place, and the CAD keeps its image and reads the file
// again by the AutoLISP of its kind (or detaches and attaches it): afterwards the CAD's image shows the
// new file's pixels where it was.
class ReloadInPlace : public AcadRasterRig {};

TEST_F(ReloadInPlace, TheCadReadsTheNewContentAgain)
{
    const struct {
        const char* name;
        const char* profile;
        int32_t type;
        std::function<void()> settings;
        QStringList journal; // in this order
        bool sameImage = true;
    } rows[] = {
        {"AutoCAD", "autocad", cadAcad, {}, {"image reload"}},
        {"GstarCAD 222: unloaded first", "gstarcad", cadIcad,
         [] {
             CadLinkSetup().platform.CadName = QStringLiteral("GstarCAD");
             CadLinkSetup().platform.CadVersion = 222;
             CadLinkSetup().settings.hpUseVbaMacro = false;
         },
         {"image unload \"plan\"", "image reload"}},
        {"BricsCAD below 22: the image library's load state", "bricscad", cadAcad, [] { CadLinkSetup().platform.CadVersionNumber = 21; },
         {"lisp imgloadstat plan 0", "lisp imgloadstat plan 1"}},
        {"progeCAD: detached and attached again", "progecad", cadIcad, [] { CadLinkSetup().settings.hpUseVbaMacro = CadLinkSetup().settings.icadUseDXF = false; },
         {"image delete", "image attach"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConnectRoute(row.profile, row.type, true, row.settings);
        TRas ras = Record(QStringLiteral("plan.bmp"), 0);
        ASSERT_EQ(CadAttachRaster(&ras), crDone) << Std(Journal().join(u'\n'));
        ASSERT_EQ(Drawn().size(), 1u);
        Drawn()[0].lock.reset(); // this CAD read the file and let it go
        const QString handle = Drawn()[0].handle;
        const QString made = tree.file(QStringLiteral("edit/20261216.bmp"));
        QDir().mkpath(QFileInfo(made).path());
        QImage bigger(80, 40, QImage::Format_RGB32);
        bigger.fill(Qt::gray);
        ASSERT_TRUE(bigger.save(made, "BMP"));
        const QByteArray content = tree.read(QStringLiteral("edit/20261216.bmp"));
        sim->journal().Clear();

        EXPECT_EQ(CadReloadRaster(&ras, made, false, true), reload::Written) << Std(LogLines().join(u'\n'));

        const QStringList journal = Journal();
        EXPECT_EQ(MissingInOrder(journal, row.journal, false), QString()) << Std(journal.join(u'\n'));
        EXPECT_FALSE(Contains(journal, "undo")) << "nothing to undo: the image stayed";
        ASSERT_EQ(Drawn().size(), 1u);
        EXPECT_EQ(Std(Drawn()[0].path), Std(ras.FilePath));
        EXPECT_EQ(Drawn()[0].handle == handle, row.sameImage);
        EXPECT_EQ(Drawn()[0].columns, 80);
        EXPECT_EQ(Drawn()[0].rows, 40);
        ExpectDrawnAt(Drawn()[0], ras);
        EXPECT_EQ(tree.read(QStringLiteral("maps/plan.bmp")), content);
        EXPECT_FALSE(QFileInfo::exists(made));
        EXPECT_EQ(dialogs.Pending(), 0);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        Restart();
    }
}

} // namespace
