// The real link against the cadsim program in another process, on the real clock: the first
// connection, a command, a busy CAD and a CAD that dies inside a call.
#include "cadlink/tests/CadsimProcessTest.h"
#include "cadlink/CadLinkStateWrite.h"

#include "platform/automation/Dispatch.h"
#include "platform/automation/PublishedWindows.h"
#include "platform/automation/RunningObjectTable.h"

#include <QElapsedTimer>
#include <QProcess>

using namespace linktest;

namespace {

class AcrossProcesses : public CadsimProcessTest {
protected:

    void Launch(const char* family)
    {
        StartCadsim(cad, family, tree.write(QStringLiteral("script.txt"), "document C:\\dwg\\plan.dwg\n"));
    }
    static Variant Control() { return CadsimControl(); }
    void Fault(const char* line) { automation::Call(Control(), QStringLiteral("Fault"), {Variant(QLatin1String(line))}); }
};

TEST_F(AcrossProcesses, AutoCadCommandBusyAndDeath)
{
    Launch("ACAD");
    WritableCadLink().platform.CadType = cadAcad;
    ASSERT_EQ(InitCad(), 1);
    DisconnectCad();
    EXPECT_TRUE(CadLink().connection.CadConnected);
    EXPECT_EQ(Std(CadLink().facts.CommandPrefix), "");

    EXPECT_EQ(SendCadCommandEx(QStringLiteral("ZOOM\rE\r"), true), 1);
    EXPECT_TRUE(JournalText().contains(QStringLiteral("command \"ZOOM\\rE\\r\"")));

    // Busy for 2 s: retried until served.
    Fault("busy member GetVariable 2 2000");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("REGEN\r"), true), 1);
    EXPECT_GE(timer.elapsed(), 1500);

    // Dies inside the call: the operation fails at once, the next one finds no CAD, once.
    Fault("die-in SendCommand");
    timer.restart();
    EXPECT_EQ(SendCadCommand(QStringLiteral("REGEN\r")), 0);
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    EXPECT_TRUE(cad->waitForFinished(5000));
    const int before = host->noCadWindows;
    EXPECT_EQ(SendCadCommand(QStringLiteral("REGEN\r")), 0);
    EXPECT_EQ(host->noCadWindows, before + 1);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    EXPECT_FALSE(CadLink().connection.CadConnected);
}

TEST_F(AcrossProcesses, MicroStationByDde)
{
    Launch("USTN");
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane"), QStringLiteral("hpUseAutoSettings"),
                             QStringLiteral("0")));
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane\\USTN"), QStringLiteral("useaxauto"),
                             QStringLiteral("0")));
    WritableCadLink().platform.CadType = cadUstn8;
    ASSERT_EQ(InitCad(), 1);
    EXPECT_TRUE(CadLink().connection.CadConnected);
    EXPECT_FALSE(CadLink().settings.useaxauto);
    EXPECT_FLOAT_EQ(CadLink().platform.CadVersionNumber, 8.1109357f); // read through the version macro
    DisconnectCad();
    EXPECT_EQ(SendCadCommand(QStringLiteral("FIT VIEW 1")), 1);
    EXPECT_TRUE(JournalText().contains(QStringLiteral("dde Ustn|keyin \"FIT VIEW 1\"")));
}

TEST_F(AcrossProcesses, TurboCad)
{
    Launch("TCAD");
    WritableCadLink().platform.CadType = cadTurbo;
    ASSERT_EQ(InitCad(), 1);
    EXPECT_TRUE(CadLink().connection.CadConnected);
    DisconnectCad();
    EXPECT_EQ(GetCadVersion(), 21.0f);
    EXPECT_EQ(SendCadCommand(QStringLiteral("x")), crNoOperation);
    ActivateCadWindow();
    EXPECT_TRUE(JournalText().contains(QStringLiteral("window TurboCAD_MainFrame foreground")));
}

} // namespace
