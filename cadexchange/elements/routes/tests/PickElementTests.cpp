// The real link's element pick against the simulated CAD in process: the picked element is the one
// that the fetch by identity reads, with its properties and in the CAD's axes, on every family with a
// fetch; the picked point comes back; a cancelled pick gives nothing; a reading error is the
// operation's failure; nothing is left behind.
#include "cadexchange/PickCadEntity.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadexchange/elements/routes/Fetch.h"
#include "cadlink/tests/LinkTestSupport.h"
#include "core/MyUtls.h"
#include "platform/os/TempFolder.h"

#include <QDir>

using namespace linktest;
using namespace elements;

namespace {

struct Family {
    const char* profile;
    int32_t type;
    float version;
    bool ustn;
};

const Family kFamilies[] = {
    {"microstation-v8", cadUstn8, 8.11f, true},
    {"microstation-v10", cadUstn8, 10.0f, true},
    {"autocad", cadAcad, 0, false},
    {"intellicad", cadIcad, 0, false},
};

class PickElement : public LinkTest {
protected:
    void Start(const Family& f, const QString& script)
    {
        Connect(f.profile, f.type);
        if (f.version > 0)
            CadLinkSetup().platform.CadVersionNumber = f.version;
        QString why;
        ASSERT_TRUE(sim->RunScript(script, &why)) << Std(why);
        before = QDir(os::PrivateTempDir()).entryList(QDir::Files);
    }
    void Restart()
    {
        TearDown();
        SetUp();
    }
    // The identity of the drawing's element at the index, as the fetch by identity takes it.
    QString Identity(const Family& f, size_t index) const
    {
        const cadsim::Element& e = sim->drawing().Active()->elements.at(index);
        return f.ustn ? QString::number(e.id) : e.handle;
    }
    // The pick of the drawing's element at the index, at (x, y) in the CAD's axes.
    void PickNext(const Family& f, size_t index, double x, double y, double z = 0)
    {
        QString why;
        ASSERT_TRUE(sim->RunScript(QStringLiteral("pick %1 %2 %3 %4").arg(Identity(f, index)).arg(x).arg(y).arg(z), &why))
            << Std(why);
    }
    void NothingLeft()
    {
        EXPECT_EQ(QDir(os::PrivateTempDir()).entryList(QDir::Files), before);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        EXPECT_TRUE(LogLines().filter(QStringLiteral("not built")).isEmpty()) << Std(LogLines().join(u'\n'));
    }
    QStringList before;
};

QString Number(double v)
{
    return QString::number(v, 'g', 12);
}

// What the element model holds of an entity, as one text.
QString Described(const CmEntity& e)
{
    QStringList out{QString::number(int(e.Kind())), e.Handle, e.fLayer, QString::number(e.fColor)};
    switch (e.Kind()) {
    case CmKind::Polyline:
    case CmKind::Polyarc: {
        const auto& p = static_cast<const CmPolylineEntity&>(e);
        out << (p.Closed ? QStringLiteral("closed") : QStringLiteral("open"));
        for (int i = 0; i < p.Vertices.Count(); ++i)
            out << QStringLiteral("(%1 %2 %3)").arg(Number(p.Vertices.GetX(i)), Number(p.Vertices.GetY(i)), Number(p.Vertices.Get_Item(i).Z));
        break;
    }
    case CmKind::Text: {
        const auto& t = static_cast<const CmTextEntity&>(e);
        out << t.Text << QStringLiteral("(%1 %2 %3)").arg(Number(t.x), Number(t.y), Number(t.z)) << QString::number(t.alignment);
        break;
    }
    case CmKind::Symbol: {
        const auto& s = static_cast<const CmSymbolEntity&>(e);
        out << s.SymbolName << QStringLiteral("(%1 %2 %3)").arg(Number(s.x), Number(s.y), Number(s.z));
        break;
    }
    default: break;
    }
    return out.join(u' ');
}

QString Drawing(const Family& f)
{
    // An open polyline on layer (level) P in colour 6, a text, a block or cell.
    return f.ustn ? QStringLiteral("element LINESTRING points=100,200,0;300,200,0;300,400,0 level=5 color=6 filepos=100\n"
                                   "element TEXT points=5,6 text=Opis level=5 filepos=200\n"
                                   "element CELL points=7,8 cell=KRZ level=5 filepos=300\n"
                                   "component LINE points=6,8;8,8 level=5\n")
                  : QStringLiteral("element LWPOLYLINE points=100,200;300,200;300,400 layer=P color=6 handle=1A\n"
                                   "element TEXT points=5,6 text=Opis layer=P handle=1B\n"
                                   "element INSERT points=7,8 block=KRZ layer=P handle=1C\n");
}

} // namespace

TEST_F(PickElement, ThePickedElementIsTheFetchedOne)
{
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.profile);
        Start(f, Drawing(f));
        const QString level = f.ustn ? QStringLiteral("5") : QStringLiteral("P");
        for (const size_t index : std::initializer_list<size_t>{0, 1, 2}) {
            SCOPED_TRACE(index);
            double x = 0, y = 0, z = 0;
            const std::unique_ptr<CmEntities> fetched = routes::FetchCadEntities(4, Identity(f, index), x, y, z, {});
            ASSERT_TRUE(fetched);
            ASSERT_EQ(fetched->Count(), 1);
            PickNext(f, index, 300, 250, 1.5);
            double X = -1, Y = -1, Z = -1;
            const CmEntityPtr picked = PickCadEntity(QStringLiteral("Wskaż obszar"), X, Y, Z);
            ASSERT_TRUE(picked);
            EXPECT_EQ(Described(*picked), Described(*fetched->EntList[0]));
            // The picked point: X the northing (the CAD's y).
            EXPECT_DOUBLE_EQ(X, 250);
            EXPECT_DOUBLE_EQ(Y, 300);
            if (!f.ustn) {
                EXPECT_DOUBLE_EQ(Z, 1.5);
            }
            EXPECT_FALSE(picked->Handle.isEmpty());
        }
        // What the fetch reads, spelled out.
        const auto kind = [](CmKind k) { return QString::number(int(k)); };
        const QString polyline = kind(CmKind::Polyline) + u' ' + Identity(f, 0) + u' ' + level +
                                 QStringLiteral(" 6 open (100 200 0) (300 200 0) (300 400 0)");
        PickNext(f, 0, 1, 1);
        double X = 0, Y = 0, Z = 0;
        CmEntityPtr picked = PickCadEntity(QStringLiteral("Wskaż obszar"), X, Y, Z);
        ASSERT_TRUE(picked);
        EXPECT_EQ(Described(*picked), polyline);
        PickNext(f, 2, 1, 1);
        picked = PickCadEntity(QStringLiteral("Wskaż obszar"), X, Y, Z);
        ASSERT_TRUE(picked);
        ASSERT_EQ(picked->Kind(), CmKind::Symbol);
        EXPECT_EQ(static_cast<const CmSymbolEntity&>(*picked).SymbolName, QStringLiteral("KRZ"));
        if (!f.ustn) {
            PickNext(f, 1, 1, 1);
            picked = PickCadEntity(QStringLiteral("Wskaż obszar"), X, Y, Z);
            ASSERT_TRUE(picked);
            EXPECT_EQ(Described(*picked), kind(CmKind::Text) + QStringLiteral(" 1B P 0 Opis (5 6 0) 25"));
        }
        NothingLeft();
        Restart();
    }
}

TEST_F(PickElement, ACancelledPickGivesNothingAndLeavesThePoint)
{
    for (const Family& f : kFamilies)
        for (const char* cancel : {"reset", "escape"}) {
            SCOPED_TRACE(std::string(f.profile) + " " + cancel);
            Start(f, Drawing(f) + QLatin1String(cancel) + u'\n' + QLatin1String(cancel) + u'\n');
            double X = -1, Y = -1, Z = -1;
            EXPECT_FALSE(PickCadEntity(QStringLiteral("Wskaż obszar"), X, Y, Z));
            EXPECT_EQ(X, -1);
            EXPECT_EQ(Y, -1);
            EXPECT_EQ(Z, -1);
            NothingLeft();
            Restart();
        }
}

TEST_F(PickElement, AnElementThatCannotBeReadIsTheOperationsFailure)
{
    // AutoCAD: the text's line break leaves the dump unreadable; the error ends the operation.
    Start(kFamilies[2], QStringLiteral("element TEXT points=1,1 layer=A handle=1A\n"));
    sim->drawing().Active()->elements[0].text = QStringLiteral("a\nb");
    PickNext(kFamilies[2], 0, 1, 1);
    double X = -1, Y = -1, Z = -1;
    EXPECT_FALSE(PickCadEntity(QStringLiteral("Wskaż obszar"), X, Y, Z));
    EXPECT_EQ(X, -1);
    NothingLeft();
    Restart();
    // MicroStation 10: the object model fails on the element: nothing is read.
    Start(kFamilies[1], QStringLiteral("element SHAPE points=0,0;4,0;4,3;0,3;0,0 level=1 filepos=100 fails=GetVertices\n"));
    PickNext(kFamilies[1], 0, 1, 1);
    EXPECT_FALSE(PickCadEntity(QStringLiteral("Wskaż obszar"), X, Y, Z));
    EXPECT_EQ(X, -1);
    NothingLeft();
}
