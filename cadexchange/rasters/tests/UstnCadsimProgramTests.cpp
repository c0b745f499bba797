// MicroStation's raster routes against the cadsim program in another process, on the real clock: the
// rasters attached come back through the list at their records' placement, the keyins queued after
// each call ran, and the detach leaves the files free. Every wait is bounded.
#include "cadexchange/CadRasters.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadexchange/rasters/tests/ProcessRig.h"

#include "platform/automation/Dispatch.h"
#include "platform/automation/PublishedWindows.h"
#include "platform/os/FileLock.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

using namespace linktest;

namespace {

// Runs MicroStation's raster calls against a cadsim program in its own process. Start launches the
// program and chooses the route by registry switches and settings. AttachListDetach then takes two
// records through attach, list, placement and detach, while the V7 test checks the two data points
// of its keyin. The program goes on working after a call returns, so JournalGets polls its journal
// before a test looks at a later effect such as a released file lock. The tests end by checking
// that the link is closed.
class UstnAcrossProcesses : public ProcessRig {
protected:
    // The cadsim program of the family, connected as the main window does at start.
    void Start(const char* family, int32_t cadType, bool automation, bool vba)
    {
        StartCadsim(cad, family, tree.write(QStringLiteral("script.txt"), "document C:\\dwg\\plan.dgn\n"));
        // Automation is the case that needs no registry entry. To turn it off, both switches are
        // written as "0" before InitCad runs.
        if (!automation) {
            ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane"), QStringLiteral("hpUseAutoSettings"),
                                     QStringLiteral("0")));
            ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane\\USTN"), QStringLiteral("useaxauto"),
                                     QStringLiteral("0")));
        }
        CadLinkSetup().platform.CadType = cadType;
        ASSERT_EQ(InitCad(), 1);
        DisconnectCad();
        // Set after InitCad, so that the test's choice is the last one written.
        CadLinkSetup().settings.hpUseVbaMacro = vba;
        if (vba)
            CadLinkSetup().facts.VbaProjectFile = tree.write(QStringLiteral("common/Sheetsmith.mvba"), "project");
    }
    QString Journal() const { return JournalText(); }
    // Waits (bounded) until the journal holds the text: keyins queued by a call run after it.
    bool JournalGets(const QString& text)
    {
        // Polls every 20 ms for up to 20 seconds. On a timeout the answer is false, so the
        // caller's expectation fails and the test does not hang.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            if (Journal().contains(text))
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    QString Bmp(const QString& name) const
    {
        QByteArray b;
        QDataStream s(&b, QIODevice::WriteOnly);
        // QDataStream writes big-endian by default, while a BMP header is little-endian. The
        // fields give a picture of 64 by 32 pixels at 24 bits.
        s.setByteOrder(QDataStream::LittleEndian);
        s.writeRawData("BM", 2);
        s << int32_t(54) << int32_t(0) << int32_t(54) << int32_t(40) << int32_t(64) << int32_t(32) << int16_t(1) << int16_t(24);
        return tree.write(name, b);
    }
    static TRas Record(const QString& path, double x, double y, double dimx, double dimy, double rotation)
    {
        TRas r;
        r.FilePath = path;
        r.x = x, r.y = y, r.dimx = dimx, r.dimy = dimy, r.Rotation = rotation;
        return r;
    }
    // Both arguments are records, so the fields compare one to one, without the swap of axes
    // between a record and the drawing.
    static void SamePlace(const TRas& listed, const TRas& r)
    {
        EXPECT_EQ(listed.FilePath.toStdString(), r.FilePath.toStdString());
        EXPECT_NEAR(listed.x, r.x, 1e-6);
        EXPECT_NEAR(listed.y, r.y, 1e-6);
        EXPECT_NEAR(listed.dimx, r.dimx, 1e-6);
        EXPECT_NEAR(listed.dimy, r.dimy, 1e-6);
        EXPECT_NEAR(listed.Rotation, r.Rotation, 1e-8);
    }

    // Attaches a rotated and an upright raster, lists them, reads the second one's placement, detaches
    // the first.
    void AttachListDetach()
    {
        TRas a = Record(Bmp(QStringLiteral("maps/a.bmp")), 5750123.25, 6543210.5, 320, 640, 0.4);
        TRas b = Record(Bmp(QStringLiteral("maps/b.bmp")), -10.5, 20.25, 32, 64, 0);
        ASSERT_EQ(CadAttachRaster(&a), crDone);
        ASSERT_EQ(CadAttachRaster(&b), crDone);
        EXPECT_TRUE(JournalGets(QStringLiteral("UPDATE VIEW EXTENDED")));
        QList<PRas> list;
        ASSERT_EQ(CadReadRasterList(list), crDone);
        ASSERT_EQ(list.size(), 2);
        // The list is expected in the order of attaching: a, then b.
        SamePlace(*list[0], a);
        SamePlace(*list[1], b);
        // Starts with zeros and a rotation of 1, none of which is b's value, so a match with b
        // shows that the call filled in each field of the placement.
        TRas placed = Record(b.FilePath, 0, 0, 0, 0, 1);
        placed.AcHandle = list[1]->AcHandle;
        ASSERT_EQ(CadGetRaster(&placed), crDone);
        SamePlace(placed, b);
        for (PRas& r : list)
            FreeRas(r);
        // The list holds plain pointers that were just freed, so it must be emptied before the
        // next reading gets it.
        list.clear();

        EXPECT_TRUE(os::IsFileLocked(a.FilePath));
        CadDetachRaster(&a);
        // The detach is finished only when the program has logged it. Asking for the file lock
        // before that could still find the file held.
        EXPECT_TRUE(JournalGets(QStringLiteral("raster detached")));
        EXPECT_FALSE(os::IsFileLocked(a.FilePath));
        ASSERT_EQ(CadReadRasterList(list), crDone);
        ASSERT_EQ(list.size(), 1);
        SamePlace(*list[0], b);
        for (PRas& r : list)
            FreeRas(r);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
    }
};

TEST_F(UstnAcrossProcesses, V8ObjectModel)
{
    Start("USTN", cadUstn8, true, false);
    AttachListDetach();
}

TEST_F(UstnAcrossProcesses, V8ProjectMacros)
{
    Start("USTN", cadUstn8, false, true);
    AttachListDetach();
}

TEST_F(UstnAcrossProcesses, V7KeyinAttachByTwoPoints)
{
    Start("USTN7", cadUstn7, true, false);
    TRas a = Record(Bmp(QStringLiteral("maps/a b.bmp")), 100, 200, 30, 60, 0);
    ASSERT_EQ(CadAttachRaster(&a), crDone);
    const QString journal = Journal();
    // A data point takes the record's y first and its x second: the corner is (200, 100), and the
    // opposite one is 200 + 60 = 260 and 100 + 30 = 130.
    EXPECT_TRUE(journal.contains(QStringLiteral("datapoint 200.0 100.0 0.0"))) << journal.toStdString();
    EXPECT_TRUE(journal.contains(QStringLiteral("datapoint 260.0 130.0 0.0"))) << journal.toStdString();
    EXPECT_TRUE(os::IsFileLocked(a.FilePath));
    CadDetachRaster(&a);
    EXPECT_TRUE(JournalGets(QStringLiteral("raster detached")));
    EXPECT_FALSE(os::IsFileLocked(a.FilePath));
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

} // namespace
