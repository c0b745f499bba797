// The real link's PickElement against the simulated CAD in process: a closed polyline picked gives its
// vertices in the system's axes on every family with both the pick and the fetch by identity; a
// cancelled pick gives nothing; a reading error is the operation's failure; nothing left behind.
#include "cadexchange/PickCadEntity.h"
#include "cadlink/tests/LinkTestSupport.h"
#include "core/MyUtls.h"
#include "platform/os/TempFolder.h"

#include <QDir>

using namespace linktest;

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
            CadLink().CadVersionNumber = f.version;
        QString why;
        ASSERT_TRUE(sim->RunScript(script, &why)) << Std(why);
        before = QDir(os::PrivateTempDir()).entryList(QDir::Files);
    }
    void Restart()
    {
        TearDown();
        SetUp();
    }
    // The pick of the drawing's element at the index, at (x, y) in the CAD's axes.
    void PickNext(const Family& f, size_t index, double x, double y)
    {
        const cadsim::Element& e = sim->drawing().Active()->elements.at(index);
        QString why;
        ASSERT_TRUE(sim->RunScript(QStringLiteral("pick %1 %2 %3 0").arg(f.ustn ? QString::number(e.id) : e.handle).arg(x).arg(y), &why))
            << Std(why);
    }
    void NothingLeft()
    {
        EXPECT_EQ(QDir(os::PrivateTempDir()).entryList(QDir::Files), before);
        EXPECT_FALSE(CadLink().LinkOpen);
        EXPECT_TRUE(LogLines().filter(QStringLiteral("not built")).isEmpty()) << Std(LogLines().join(u'\n'));
    }
    QStringList before;
};

QString Shapes(const Family& f)
{
    // A closed polyline (MicroStation's shape repeats its first vertex), then a line and a text.
    return f.ustn ? QStringLiteral("element SHAPE points=0,0;4,0;4,3;0,3;0,0 level=1 filepos=100\n"
                                   "element LINE points=0,0;9,9 level=1 filepos=200\n"
                                   "element TEXT points=5,5 text=P1 level=1 filepos=300\n")
                  : QStringLiteral("element LWPOLYLINE points=0,0;4,0;4,3;0,3 layer=A handle=1A dxf=70:1\n"
                                   "element LINE points=0,0;9,9 layer=A handle=1B\n"
                                   "element TEXT points=5,5 text=P1 layer=A handle=1C\n");
}

} // namespace

TEST_F(PickElement, AClosedPolylineGivesItsVerticesOnEveryFamily)
{
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.profile);
        Start(f, Shapes(f));
        CadBackend* backend = ConnectedCadBackend();
        ASSERT_TRUE(backend);
        PickNext(f, 0, 4, 1.5);
        CadPickedElement picked;
        ASSERT_TRUE(backend->PickElement(QStringLiteral("Wskaż obszar"), picked));
        EXPECT_EQ(picked.Kind, QStringLiteral("polyline"));
        EXPECT_TRUE(picked.Closed);
        EXPECT_EQ(picked.Id, f.ustn ? QString::number(sim->drawing().Active()->elements[0].id) : QStringLiteral("1A"));
        // The system's axes: X the northing (the CAD's y).
        std::vector<std::pair<double, double>> vertices;
        for (const CadShapePoint& p : picked.Vertices)
            vertices.emplace_back(p.X, p.Y);
        EXPECT_EQ(vertices, (std::vector<std::pair<double, double>>{{0, 0}, {0, 4}, {3, 4}, {3, 0}}));
        EXPECT_DOUBLE_EQ(picked.X, 1.5);
        EXPECT_DOUBLE_EQ(picked.Y, 4);

        // The main window's polygon from it: four vertices, closed.
        PickNext(f, 0, 4, 1.5);
        double X = 0, Y = 0;
        QString handle;
        const elements::CmEntityPtr entity = PickCadEntity(QStringLiteral("Wskaż obszar"), X, Y, handle);
        ASSERT_TRUE(entity);
        ASSERT_EQ(entity->Kind(), elements::CmKind::Polyline);
        EXPECT_EQ(static_cast<const elements::CmPolylineEntity&>(*entity).Vertices.Count(), 4);
        EXPECT_EQ(handle, picked.Id);

        // Other kinds are named, without vertices.
        for (const auto& [index, kind] : {std::pair<size_t, const char*>{1, "polyline"}, {2, "text"}}) {
            PickNext(f, index, 1, 1);
            CadPickedElement other;
            ASSERT_TRUE(backend->PickElement(QStringLiteral("Wskaż"), other));
            EXPECT_EQ(other.Kind, QLatin1String(kind));
            EXPECT_FALSE(other.Closed);
            EXPECT_EQ(other.Vertices.size(), index == 1 ? 2u : 0u);
        }
        NothingLeft();
        Restart();
    }
}

TEST_F(PickElement, ACancelledPickGivesFalseAndNothing)
{
    for (const Family& f : kFamilies)
        for (const char* cancel : {"reset", "escape"}) {
            SCOPED_TRACE(std::string(f.profile) + " " + cancel);
            Start(f, Shapes(f) + QLatin1String(cancel) + u'\n' + QLatin1String(cancel) + u'\n');
            CadPickedElement picked;
            picked.Id = QStringLiteral("untouched");
            EXPECT_FALSE(ConnectedCadBackend()->PickElement(QStringLiteral("Wskaż obszar"), picked));
            EXPECT_EQ(picked.Id, QStringLiteral("untouched"));
            EXPECT_TRUE(picked.Vertices.empty());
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
    double X = -1, Y = -1;
    QString handle = QStringLiteral("untouched");
    EXPECT_FALSE(PickCadEntity(QStringLiteral("Wskaż obszar"), X, Y, handle));
    EXPECT_EQ(handle, QStringLiteral("untouched"));
    EXPECT_EQ(X, -1);
    NothingLeft();
    Restart();
    // MicroStation 10: the object model fails on the element: nothing is read.
    Start(kFamilies[1], QStringLiteral("element SHAPE points=0,0;4,0;4,3;0,3;0,0 level=1 filepos=100 fails=GetVertices\n"));
    PickNext(kFamilies[1], 0, 1, 1);
    EXPECT_FALSE(PickCadEntity(QStringLiteral("Wskaż obszar"), X, Y, handle));
    EXPECT_EQ(handle, QStringLiteral("untouched"));
    NothingLeft();
}
