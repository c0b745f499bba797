// The grid generator through the real link into the cadsim program in another process, on the real
// clock: a 3 x 3 grid of crosses and numbers, the drawing saved by cadsim as a DXF file, and ezdxf
// finding every element where the grid rule puts it.
#include "cadlink/tests/CadsimProcess.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadlink/tests/LinkTestSupport.h"
#include "core/widgets/VeltValEdit.h"
#include "mainwindow/grid/GSiatki.h"
#include "mainwindow/grid/nodes/GridPrograms.h"
#include "mainwindow/grid/tests/GridDxfCheck.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/PublishedWindows.h"

#include <QLineEdit>

using namespace linktest;

namespace {

class GridEndToEnd : public ::testing::Test, public LinkFolders {
protected:
    void SetUp() override
    {
        automation::RegisterPublishedWindowsProvider();
        ResetCadLinkState();
        SetCadLinkHost(host);
        SetCadBackend(std::make_unique<CadLinkBackend>());
    }
    void TearDown() override
    {
        f.reset();
        TakeDownLink();
        EndProcess(cad.get(), true);
        automation::Transport::Instance().Reset();
    }
    // The cadsim program of the family with one drawing, connected by automation; the link closed again.
    void Connect(const char* family, int32_t cadType)
    {
        StartCadsim(cad, family, tree.write(QStringLiteral("script.txt"), "document C:\\dwg\\plan.dwg\n"));
        ASSERT_FALSE(HasFatalFailure());
        CadLinkSetup().platform.CadType = cadType;
        ASSERT_EQ(InitCad(), 1);
        DisconnectCad();
        f = std::make_unique<TGenSiatkiF>(mapScale);
        f->FormShow();
        f->SetStepItem(1);
        f->estep->SetValue(kStep);
        f->exmin->SetValue(kXmin);
        f->eymin->SetValue(kYmin);
        f->exmax->SetValue(kXmin + 2 * kStep);
        f->eymax->SetValue(kYmin + 2 * kStep);
        f->Edtprzedr->setText(QStringLiteral("G"));
    }
    void Draw(int kind)
    {
        f->SetOutKind(kind);
        f->BtnDrawClick();
    }
    // cadsim's drawing as ezdxf reads it, checked against the 3 x 3 grid.
    void ExpectTheGridInTheDxf()
    {
        const QString dxf = tree.file(QStringLiteral("grid.dxf"));
        automation::Call(CadsimControl(), QStringLiteral("Script"), {Variant(QStringLiteral("save-dxf ") + dxf)});
        ASSERT_TRUE(QFileInfo::exists(dxf));
        const QJsonObject params{{"s", kStep},          {"xmin", kXmin}, {"ymin", kYmin}, {"xmax", kXmin + 2 * kStep},
                                 {"ymax", kYmin + 2 * kStep}, {"prefix", "G"}, {"sheets", QJsonArray()}};
        const QJsonObject o = CheckGridDxf(dxf, params);
        ASSERT_FALSE(o.isEmpty());
        EXPECT_EQ(o["errors"].toInt(), 0);
        EXPECT_TRUE(o["lines"].toBool()) << o["nlines"].toInt();
        EXPECT_TRUE(o["texts"].toBool()) << o["ntexts"].toInt();
        EXPECT_EQ(o["nlines"].toInt(), 36);
        EXPECT_EQ(o["ntexts"].toInt(), 9);
    }

    static constexpr double kXmin = 5612300, kYmin = 6500000, kStep = 100;
    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    std::unique_ptr<QProcess> cad;
    int mapScale = 1000;
    std::unique_ptr<TGenSiatkiF> f;
};

TEST_F(GridEndToEnd, MicroStationV8DrawsTheGridWhereTheRulePutsIt)
{
    if (!PythonHas("ezdxf"))
        GTEST_SKIP() << "cross-check tool 'python3-ezdxf' is not installed";
    Connect("USTN", cadUstn8);
    ASSERT_FALSE(HasFatalFailure());
    Draw(gkCrosses);
    Draw(gkNumbers);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    ExpectTheGridInTheDxf();
}

TEST_F(GridEndToEnd, AutoCadDrawsTheGridWhereTheRulePutsIt)
{
    if (!PythonHas("ezdxf"))
        GTEST_SKIP() << "cross-check tool 'python3-ezdxf' is not installed";
    Connect("ACAD", cadAcad);
    ASSERT_FALSE(HasFatalFailure());
    // The crosses by single calls, the numbers by the CAD's macro.
    CadLinkSetup().settings.hpUseVbaMacro = false;
    Draw(gkCrosses);
    CadLinkSetup().facts.VbaProjectFile = tree.write(QStringLiteral("common/Tarnwell Shared/Hookplane/Hookplane_1_2.dvb"), "project");
    CadLinkSetup().settings.hpUseVbaMacro = true;
    CadLinkSetup().settings.hpPreferVbaMacro = true;
    Draw(gkNumbers);
    EXPECT_TRUE(os::SplitLines(automation::Get(CadsimControl(), QStringLiteral("Journal")).toString())
                    .contains(QStringLiteral("grid kind 2 3 x 3")));
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    ExpectTheGridInTheDxf();
}

} // namespace
