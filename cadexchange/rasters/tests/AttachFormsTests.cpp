// The attach's two plain forms, CadAttachRasterEx (by the world file or by the record) and CadAttachRaster,
// on a family of each route against the simulated CAD in process: each result code where the route
// gives it, and what the drawing holds afterwards.
#include "cadexchange/CadRasters.h"
#include "cadexchange/rasters/tests/AcadRasterRig.h"
#include "testdata/fakecad/CadLinkSetup.h"

using namespace linktest;

namespace {

enum class Form { ByRecord, ByWorldFile, Plain };
enum class File { Good, GoodWithWorldFile, Junk, Missing };

struct Family {
    const char* profile; // nullptr: no CAD runs, the type is set alone
    int32_t cadType;
};

const Family kMicroStation{"microstation-v8", cadUstn8};
const Family kAutoCad{"autocad", cadAcad};
const Family kTurboCad{"turbocad", cadTurbo};
const Family kAutoCadR14{nullptr, cadAcadR14};
const Family kNoCad{nullptr, cadNone};

// The world file's placement of the 40 x 20 pixel bitmap: pixels of 2.5 units, the upper-left pixel's
// centre at easting 7001.25, northing 9048.75 (lower-left corner northing 9000, easting 7000).
constexpr double kPixel = 2.5, kEasting = 7001.25, kNorthing = 9048.75;

class AttachForms : public AcadRasterRig {
protected:
    void Use(const Family& f)
    {
        if (!f.profile) {
            ClearStores();
            CadLinkSetup().platform.CadType = f.cadType;
            CadLinkSetup().platform.BatchMode = f.cadType == cadNone;
            return;
        }
        ConnectRoute(f.profile, f.cadType, true, [] { CadLinkSetup().settings.hpUseVbaMacro = false; });
    }
    int Call(Form form, TRas& ras)
    {
        switch (form) {
        case Form::ByRecord: return CadAttachRasterEx(&ras, false);
        case Form::ByWorldFile: return CadAttachRasterEx(&ras, true);
        case Form::Plain: return CadAttachRaster(&ras);
        }
        return 0;
    }
};

TEST_F(AttachForms, EachFormAnswersEachCodeOfItsRoute)
{
    // Where the drawn raster sits: at the record's placement, where the world file places it, or where the
    // CAD put it by itself (MicroStation without a world file), which the record takes back.
    enum class At { Record, WorldFile, CadsOwn };
    struct Row {
        const char* name;
        Family family;
        Form form;
        File file;
        int result;
        size_t drawn; // rasters in the drawing afterwards
        At at = At::Record;
    };
    const Row rows[] = {
        {"MicroStation, by the record", kMicroStation, Form::ByRecord, File::Good, crDone, 1},
        {"MicroStation, by the world file: the record takes it back", kMicroStation, Form::ByWorldFile, File::GoodWithWorldFile, crDone, 1, At::WorldFile},
        {"MicroStation, by a world file that is missing: never -3", kMicroStation, Form::ByWorldFile, File::Good, crDone, 1, At::CadsOwn},
        {"MicroStation, attached but not shown", kMicroStation, Form::Plain, File::Junk, crNoRasterAdded, 1},
        {"MicroStation, nothing added", kMicroStation, Form::Plain, File::Missing, crNotDone, 0},
        {"AutoCAD, by the record", kAutoCad, Form::ByRecord, File::Good, crDone, 1},
        {"AutoCAD, by the world file", kAutoCad, Form::ByWorldFile, File::GoodWithWorldFile, crDone, 1, At::WorldFile},
        {"AutoCAD, by a world file that is missing", kAutoCad, Form::ByWorldFile, File::Good, crNoWorldFile, 0},
        {"AutoCAD, a file that is missing", kAutoCad, Form::Plain, File::Missing, crNotDone, 0},
        {"AutoCAD, plain form: the record's placement although a world file exists", kAutoCad, Form::Plain, File::GoodWithWorldFile, crDone, 1},
        {"TurboCAD, by the record", kTurboCad, Form::ByRecord, File::Good, crDone, 1},
        {"TurboCAD, by the world file", kTurboCad, Form::ByWorldFile, File::GoodWithWorldFile, crDone, 1, At::WorldFile},
        {"TurboCAD, by a world file that is missing", kTurboCad, Form::ByWorldFile, File::Good, crNoWorldFile, 0},
        {"TurboCAD, a file that is missing", kTurboCad, Form::Plain, File::Missing, crNotDone, 0},
        {"AutoCAD R14: no attach route", kAutoCadR14, Form::Plain, File::Good, crNoOperation, 0},
        {"no CAD", kNoCad, Form::ByRecord, File::Good, crNoOperation, 0},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Use(row.family);
        // A file of its own for each row.
        const QString name = QStringLiteral("plan%1.%2").arg(++n).arg(row.file == File::Junk ? "xyz" : "bmp");
        TRas ras = Record(name, 0, row.file == File::Good || row.file == File::GoodWithWorldFile);
        if (row.file == File::Junk)
            ras.FilePath = tree.write(QStringLiteral("maps/") + name, "not an image");
        if (row.file == File::GoodWithWorldFile)
            WriteWorldFile(ras.FilePath, kPixel, kEasting, kNorthing);
        EXPECT_EQ(Call(row.form, ras), row.result);
        if (row.file != File::GoodWithWorldFile) {
            EXPECT_FALSE(QFile::exists(WorldFileName(ras.FilePath))) << "no world file is written";
        }
        if (!row.family.profile) {
            Restart();
            continue;
        }
        ASSERT_EQ(Drawn().size(), row.drawn);
        if (row.drawn && row.file != File::Junk) {
            TRas placed = Record(QStringLiteral("placed.bmp"), 0, false);
            if (row.at == At::WorldFile)
                placed.x = 9000, placed.y = 7000, placed.dimx = 50, placed.dimy = 100;
            if (row.at != At::CadsOwn)
                ExpectDrawnAt(Drawn()[0], placed);
            if (row.at == At::CadsOwn || (row.at == At::WorldFile && row.family.cadType == cadUstn8))
                ExpectDrawnAt(Drawn()[0], ras);
        }
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        Restart();
    }
}

} // namespace
