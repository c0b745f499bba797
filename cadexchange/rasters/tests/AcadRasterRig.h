// The AutoCAD and IntelliCAD raster tests' rig: the real link on a simulated CAD in process, a small
// bitmap to attach, the record that places it, and the checks of where the CAD holds it.
#pragma once

#include "cadlink/tests/LinkTestSupport.h"
#include "testdata/fakecad/CadLinkSetup.h"

#include "calibration/RasterRecord.h"
#include "calibration/WorldFile.h"
#include "platform/os/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <cmath>

namespace linktest {

class AcadRasterRig : public LinkTest {
public:
    // InitCad on the profile (optionally edited), the VBA project in place, then the row's link settings.
    void ConnectRoute(const char* profile, int32_t cadType, bool automation, const std::function<void()>& settings,
                      const std::function<void(cadsim::Profile&)>& edit = {})
    {
        ClearStores();
        // Without automation the link cannot trust its folder for a load: the user's CAD does.
        Connect(profile, cadType, automation, [&](cadsim::Profile& p) {
            if (!automation)
                p.variables.insert(QStringLiteral("SECURELOAD"), Variant(int32_t(0)));
            if (edit)
                edit(p);
        });
        CadLinkSetup().facts.VbaProjectFile = Project(QStringLiteral("Hookplane_1_2.dvb"));
        if (settings)
            settings();
        sim->journal().Clear();
        tempBefore_ = TempEntries();
    }
    // The next row on a fresh simulated CAD and a fresh link.
    void Restart()
    {
        TearDown();
        dialogs = ui::ScriptedPolicy{};
        SetUp();
    }

    // A 40 x 20 pixel BMP at the tree's path (the CADs read its size from the header).
    QString Bitmap(const QString& relative)
    {
        QByteArray b(54, '\0');
        b[0] = 'B', b[1] = 'M';
        auto put = [&b](int at, uint32_t v) {
            for (int k = 0; k < 4; ++k)
                b[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
        };
        put(10, 54), put(14, 40), put(18, 40), put(22, 20);
        b[26] = 1, b[28] = 24;
        b.append(QByteArray(40 * 3 * 20, '\x7F'));
        return tree.write(relative, b);
    }
    // The record of "maps/<name>" at easting 3000.5, northing 5000.25, 400 wide, 200 high.
    TRas Record(const QString& name, double rotation, bool makeFile = true)
    {
        TRas ras;
        ras.FilePath = makeFile ? Bitmap(QStringLiteral("maps/") + name) : tree.file(QStringLiteral("maps/") + name);
        ras.y = 3000.5, ras.x = 5000.25, ras.dimy = 400, ras.dimx = 200, ras.Rotation = rotation;
        ras.Width = 40, ras.Height = 20;
        return ras;
    }
    // The world file of the raster: pixels of `pixel` units, the upper-left pixel's centre at (easting, northing).
    void WriteWorldFile(const QString& raster, double pixel, double easting, double northing)
    {
        const QString text = QStringLiteral("%1\r\n0\r\n0\r\n%2\r\n%3\r\n%4\r\n")
                                 .arg(pixel, 0, 'f', 6)
                                 .arg(-pixel, 0, 'f', 6)
                                 .arg(easting, 0, 'f', 6)
                                 .arg(northing, 0, 'f', 6);
        QFile f(WorldFileName(raster));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toLatin1());
    }

    // The drawing's rasters once the CAD has run what it was sent.
    std::vector<cadsim::Raster>& Drawn()
    {
        QCoreApplication::processEvents();
        return sim->state().drawing.Active()->rasters;
    }

    // The CAD's image where the record places it: corner (easting, northing), extents, rotation.
    static void ExpectDrawnAt(const cadsim::Raster& r, const TRas& ras)
    {
        EXPECT_NEAR(r.x, ras.y, 1e-6);
        EXPECT_NEAR(r.y, ras.x, 1e-6);
        EXPECT_NEAR(r.width, ras.dimy, 1e-6);
        EXPECT_NEAR(r.height, ras.dimx, 1e-6);
        EXPECT_NEAR(r.rotation, ras.Rotation, 1e-6);
    }
    static void ExpectSamePlacement(const TRas& a, const TRas& b)
    {
        EXPECT_NEAR(a.x, b.x, 1e-6);
        EXPECT_NEAR(a.y, b.y, 1e-6);
        EXPECT_NEAR(a.dimx, b.dimx, 1e-6);
        EXPECT_NEAR(a.dimy, b.dimy, 1e-6);
        EXPECT_NEAR(a.Rotation, b.Rotation, 1e-6);
    }
    static bool Contains(const QStringList& lines, const char* text)
    {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(QString::fromUtf8(text)); });
    }
    // Files of the temporary folder made since the row's connection. RunLisp's load leaves the empty
    // name file of its program behind (the link's core, not these routes): those are not counted.
    QStringList TempLeftovers() const
    {
        const QStringList journal = sim->journal().Lines();
        QStringList left;
        for (const QString& f : TempEntries())
            if (!tempBefore_.contains(f) && !journal.contains(QStringLiteral("lisp load ") + f + QStringLiteral(".lsp")))
                left << f;
        return left;
    }

private:
    static QSet<QString> TempEntries()
    {
        const QStringList names = QDir(os::PrivateTempDir()).entryList(QDir::Files);
        return QSet<QString>(names.begin(), names.end());
    }
    QSet<QString> tempBefore_;
};

} // namespace linktest
