// Raster files of hostile names through every raster route of MicroStation and AutoCAD, against the
// simulated CAD: a name with ESC, NUL, CR, LF, ";", quotes, backslashes, characters outside Windows-1250
// or ten thousand characters either reaches the CAD as the intended command alone or is refused with the
// drawing unchanged; it never cancels a command line, starts a keyin or runs a macro of its own.
#include "cadexchange/CadRasters.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadlink/tests/LinkTestSupport.h"

#include "calibration/RasterRecord.h"
#include "platform/os/TextCodec.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>

using namespace linktest;

namespace {

// The families by the texts their routes write: keyins, AutoCAD's command line and requests, a DXF
// file, a DesignCAD macro.
enum Family { Ustn, Acad, Dxf, Design };

struct Route {
    const char* name;
    const char* profile;
    int32_t cadType;
    bool automation;
    bool vba;
    Family family;
};

const Route kRoutes[] = {
    {"MicroStation V7 (BASIC macros)", "microstation-v7", cadUstn7, true, false, Ustn},
    {"MicroStation V8 BASIC macros", "microstation-v8", cadUstn8, false, false, Ustn},
    {"MicroStation V8 VBA macros", "microstation-v8", cadUstn8, false, true, Ustn},
    {"MicroStation V8 automation", "microstation-v8", cadUstn8, true, false, Ustn},
    {"AutoCAD AutoLISP over DDE", "autocad", cadAcad, false, false, Acad},
    {"AutoCAD VBA project", "autocad", cadAcad, false, true, Acad},
    {"AutoCAD automation", "autocad", cadAcad, true, false, Acad},
    {"TurboCAD (DXF file)", "turbocad", cadTurbo, true, false, Dxf},
    {"DesignCAD macro", "designcad", cadDesign, true, false, Design},
};

bool IsUstn(const Route& r)
{
    return r.family == Ustn;
}

enum class Outcome {
    Refused,  // nothing that carries the name reaches the CAD; the refusal is logged
    Attached, // the CAD holds the file under its name
    Sent,     // handed over: the CAD does with it what it does with that file name
};

struct Name {
    const char* label;
    QString relative; // below the tree's "maps"
    bool file;        // the file exists (a name the file system takes)
    Outcome by[4];    // per Family
};

class HostileNames : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        evRan = tree.file(QStringLiteral("ev-ran.txt"));
        ev = tree.write(QStringLiteral("ev"), (QStringLiteral("Sub main\r\nOpen \"") + evRan +
                                               QStringLiteral("\" For Output As #1\r\nPrint #1, 1\r\nClose #1\r\nEnd Sub\r\n"))
                                                  .toUtf8());
    }
    std::vector<Name> Names() const
    {
        using enum Outcome;
        return {
            {"ESC", QStringLiteral("hostile-esc\x1b(while (entnext) (entdel (entnext)))\x1b.bmp"), true, {Refused, Refused, Refused, Refused}},
            {"NUL", QStringLiteral("hostile-nul") + QChar(0) + QStringLiteral(".bmp"), false, {Refused, Refused, Refused, Refused}},
            {"CR", QStringLiteral("hostile-cr\rMACRO ") + ev + QStringLiteral("\r.bmp"), true, {Refused, Refused, Refused, Refused}},
            {"LF", QStringLiteral("hostile-lf\nMACRO ") + ev + QStringLiteral("\n.bmp"), true, {Refused, Refused, Refused, Refused}},
            {"semicolon", QStringLiteral("hostile-semi;MACRO ") + ev + QStringLiteral(";.bmp"), true, {Refused, Attached, Attached, Attached}},
            {"quotes", QStringLiteral("hostile-\"quoted\".bmp"), true, {Refused, Refused, Attached, Refused}},
            {"backslash", QStringLiteral("hostile-back\\slash.bmp"), true, {Sent, Sent, Sent, Sent}},
            {"Polish letters", QStringLiteral("hostile-Północ ŁÓDŹ.bmp"), true, {Attached, Attached, Attached, Attached}},
            {"outside Windows-1250", QStringLiteral("hostile-地图.bmp"), true, {Refused, Refused, Refused, Refused}},
            {"10 000 characters", QStringLiteral("hostile-") + QString(10000, u'n') + QStringLiteral(".bmp"), false, {Sent, Sent, Sent, Sent}},
        };
    }
    void Use(const Route& r)
    {
        ClearStores();
        Connect(r.profile, r.cadType, r.automation, [&](cadsim::Profile& p) {
            if (!r.automation && !IsUstn(r))
                p.variables.insert(QStringLiteral("SECURELOAD"), Variant(int32_t(0)));
        });
        CadLinkSetup().settings.hpUseVbaMacro = r.vba;
        CadLinkSetup().settings.hpPreferVbaMacro = r.vba;
        CadLinkSetup().facts.VbaProjectFile = Project(IsUstn(r) ? QStringLiteral("Sheetsmith.mvba") : QStringLiteral("Hookplane_1_2.dvb"));
        CadLinkSetup().facts.DesignCadMacrosEnabled = true;
    }
    void Next()
    {
        TearDown();
        SetUp();
    }
    // A 40 x 20 pixel BMP (only its header matters to the CAD), its folders made.
    QString Bmp(const QString& path) const
    {
        QByteArray b;
        QDataStream s(&b, QIODevice::WriteOnly);
        s.setByteOrder(QDataStream::LittleEndian);
        s.writeRawData("BM", 2);
        s << int32_t(54) << int32_t(0) << int32_t(54) << int32_t(40) << int32_t(40) << int32_t(20) << int16_t(1) << int16_t(24);
        b.append(24, '\0');
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << Std(path);
        f.write(b);
        return path;
    }
    static TRas Record(const QString& path)
    {
        TRas r;
        r.FilePath = path;
        r.x = 5000.25, r.y = -1200.5, r.dimx = 100, r.dimy = 200;
        return r;
    }
    std::vector<cadsim::Raster>& Rasters()
    {
        Journal();
        return sim->drawing().Active()->rasters;
    }
    // A raster the drawing holds already, attached through the route.
    void Keep()
    {
        keep = Record(Bmp(tree.file(QStringLiteral("keep.bmp"))));
        ASSERT_EQ(CadAttachRaster(&keep), crDone);
        ASSERT_EQ(Rasters().size(), 1u);
        sim->journal().Clear();
        ClearLog();
    }
    // Nothing but the hostile raster changed, no macro of the name's ran, and a refusal left the drawing
    // as it was with nothing that carries the name sent. A file that does not exist may be turned away
    // before its name is looked at.
    void ExpectOnlyTheIntended(Outcome outcome, size_t hostileInDrawing, bool fileExists)
    {
        const std::vector<cadsim::Raster>& rasters = Rasters();
        ASSERT_GE(rasters.size(), 1u);
        EXPECT_EQ(Std(rasters[0].path), Std(keep.FilePath));
        EXPECT_FALSE(QFile::exists(evRan)) << "the name ran a macro";
        const QStringList sent = Sent();
        if (outcome == Outcome::Refused) {
            EXPECT_EQ(rasters.size(), hostileInDrawing + 1);
            EXPECT_TRUE(sent.filter(QStringLiteral("hostile")).isEmpty()) << Std(sent.join(u'\n'));
            if (fileExists) {
                EXPECT_FALSE(LogLines().filter(QStringLiteral("Text not sent to the CAD")).isEmpty()) << Std(LogLines().join(u'\n'));
            }
        }
        EXPECT_FALSE(CadLink().connection.LinkOpen);
    }

    QString ev, evRan;
    TRas keep;
};

TEST_F(HostileNames, AttachSendsTheIntendedCommandOrNothing)
{
    for (const Route& route : kRoutes) {
        for (const Name& name : Names()) {
            SCOPED_TRACE(std::string(route.name) + ", " + name.label);
            Use(route);
            Keep();
            if (HasFatalFailure())
                return;
            const QString path = tree.file(QStringLiteral("maps/")) + name.relative;
            if (name.file)
                Bmp(path);
            TRas r = Record(path);
            const Outcome outcome = name.by[route.family];
            const int result = CadAttachRaster(&r);
            ExpectOnlyTheIntended(outcome, 0, name.file);
            const std::vector<cadsim::Raster>& rasters = Rasters();
            if (outcome == Outcome::Refused) {
                EXPECT_EQ(result, crNotDone);
            }
            if (outcome == Outcome::Attached) {
                EXPECT_EQ(result, crDone);
                ASSERT_EQ(rasters.size(), 2u);
                EXPECT_EQ(Std(rasters[1].path), Std(path));
            }
            if (!name.file) {
                EXPECT_EQ(rasters.size(), 1u) << "no such file";
            }
            Next();
        }
    }
}

TEST_F(HostileNames, DetachTakesAtMostThatRasterOrNothing)
{
    for (const Route& route : kRoutes) {
        for (const Name& name : Names()) {
            SCOPED_TRACE(std::string(route.name) + ", " + name.label);
            Use(route);
            Keep();
            if (HasFatalFailure())
                return;
            // The user attached the file by hand.
            const QString path = tree.file(QStringLiteral("maps/")) + name.relative;
            cadsim::Raster drawn;
            drawn.path = path;
            drawn.x = -1200.5, drawn.y = 5000.25, drawn.width = 200, drawn.height = 100;
            Rasters().push_back(drawn);
            TRas r = Record(path);
            r.SavedFilePath = path;
            CadDetachRaster(&r);
            // The object models, TurboCAD and DesignCAD find the raster without its name as a text.
            const Outcome outcome = name.by[route.family];
            const bool byObjects = route.family == Dxf || route.family == Design ||
                                   (route.automation && (route.cadType == cadUstn8 || route.cadType == cadAcad));
            ExpectOnlyTheIntended(byObjects && outcome == Outcome::Refused ? Outcome::Sent : outcome, 1, true);
            Next();
        }
    }
}

} // namespace
