// The connector, the keeper and the server module across processes, as a CAD's macros and the main
// program use them: the test plays the main program and starts (and ends, by pid) what it needs.
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/RuntimeFolder.h"
#include "platform/automation/Transport.h"
#include "server/HookplaneSvr_TLB.h"
#include "server/tests/ServerTestSupport.h"
#include "testdata/support/OwnProcess.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <signal.h>
#include <unistd.h>

using namespace automation;

namespace {

HResult CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.hr();
    }
    return S_OK;
}

// Waits until the process has gone, serving incoming calls (it is not our child: it was started detached).
bool WaitGone(const testsupport::OwnProcess& process, int ms = servertest::kHangGuardMs)
{
    QElapsedTimer t;
    t.start();
    while (process.Running() && t.elapsed() < ms)
        Transport::Instance().ServeIncomingFor(20);
    return !process.Running();
}

// Waits until the condition holds, serving incoming calls.
bool WaitUntil(const std::function<bool()>& done, int ms = servertest::kHangGuardMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        Transport::Instance().ServeIncomingFor(50);
    }
    return true;
}

// The running processes that publish records of the class in the subfolder, each held only while the
// tag of its record still names it.
std::vector<testsupport::OwnProcess> Publishers(const char* subdir, const QUuid& clsid)
{
    std::vector<testsupport::OwnProcess> held;
    for (const QString& path : ListRecords(QString::fromLatin1(subdir), ClassKey(clsid) + QLatin1Char('-')))
        if (const auto r = ReadRecord(path))
            if (auto p = testsupport::OwnProcess::Tagged(r->value("pid").toLongLong(), r->value("process")); p.Running())
                held.push_back(std::move(p));
    return held;
}

bool Publishes(const char* subdir, const QUuid& clsid, qint64 pid)
{
    const auto held = Publishers(subdir, clsid);
    return std::any_of(held.begin(), held.end(), [pid](const testsupport::OwnProcess& p) { return p.Pid() == pid; });
}

class Cad : public DispatchObject {
public:
    Cad() : DispatchObject(QStringLiteral("Test.Cad")) { Property(QStringLiteral("Name"), [] { return Variant(QStringLiteral("test cad")); }); }
};

class Hookplane : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The programs as they are installed: the connector, the keeper and the module side by side.
        const QString dir = tree.file("bin/");
        QDir().mkpath(dir);
        for (const char* file : {CONNECTOR_EXE, KEEPER_EXE, SERVER_MODULE})
            ASSERT_TRUE(QFile::copy(QString::fromLatin1(file), dir + QFileInfo(QString::fromLatin1(file)).fileName()));
        connectorExe = dir + "HookplaneSvrConnector";
        keeperExe = dir + "HookplaneSvrTray";
        QFile::setPermissions(connectorExe, QFile::permissions(CONNECTOR_EXE));
        QFile::setPermissions(keeperExe, QFile::permissions(KEEPER_EXE));
        ASSERT_EQ(QProcess::execute(connectorExe, {"/regserver"}), 0);
        // Creation waits for the started connector's factory; the limit only ends a hung start.
        SetActivationTimeoutMs(servertest::kHangGuardMs);
    }
    void TearDown() override
    {
        for (const char* subdir : {"rot", "factories"})
            for (const QUuid& c : {hookplane::kHpApplicationClass, hookplane::kHpConApplicationClass})
                for (const testsupport::OwnProcess& p : Publishers(subdir, c))
                    if (p.Signal(SIGTERM))
                        WaitGone(p);
        for (const testsupport::OwnProcess& p : detached)
            if (p.Signal(SIGTERM))
                WaitGone(p);
        for (auto& p : started)
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(10000))
                    p->kill();
            }
        Transport::Instance().Reset();
        SetActivationTimeoutMs(20000);
    }

    // A cadsim program of the family with a drawing, its "ready" awaited.
    QProcess* StartCadsim(const char* family)
    {
        const QString script = tree.write(QStringLiteral("cad%1.txt").arg(started.size()), "document C:\\cad\\plan.dwg\nvariable SECURELOAD 0\n");
        auto p = std::make_unique<QProcess>();
        p->start(CADSIM_EXE, {"--family", family, "--script", script});
        EXPECT_TRUE(p->waitForStarted(servertest::kHangGuardMs));
        QElapsedTimer t;
        t.start();
        QByteArray out;
        while (!out.contains("ready\n") && t.elapsed() < servertest::kHangGuardMs &&
               p->waitForReadyRead(int(servertest::kHangGuardMs - t.elapsed())))
            out += p->readAllStandardOutput();
        EXPECT_TRUE(out.contains("ready\n")) << p->readAllStandardError().toStdString();
        started.push_back(std::move(p));
        return started.back().get();
    }

    // Starts an installed program detached, as the CAD's side does, and waits until it publishes the class
    // in the subfolder ("rot" for the keeper's shared object, "factories" for the connector's factory).
    bool StartPublishing(const QString& program, const QStringList& args, const char* subdir, const QUuid& clsid)
    {
        qint64 pid = 0;
        const unsigned long long before = testsupport::OwnProcess::BootTicksNow();
        if (!QProcess::startDetached(program, args, QString(), &pid))
            return false;
        detached.push_back(testsupport::OwnProcess::StartedSince(pid, before));
        return WaitUntil([&] { return Publishes(subdir, clsid, pid); });
    }

    static Variant Shared() { return Variant(GetActiveObject(QString::fromLatin1(hookplane::kServerProgId))); }

    testsupport::TempTree tree;
    testsupport::EnvGuard common{"SHEETSMITH_COMMON_APPDATA_DIR", tree.file("common").toStdString()};
    QString connectorExe, keeperExe;
    std::vector<std::unique_ptr<QProcess>> started;
    std::vector<testsupport::OwnProcess> detached;
};

TEST_F(Hookplane, TheConnectorStartsTheKeeperAndEndsAtItsLastRelease)
{
    const ObjectPtr cad = std::make_shared<Cad>();
    {
        Variant connector(CreateObject(QString::fromLatin1(hookplane::kConnectorProgId)));
        const std::vector<testsupport::OwnProcess> connectors = Publishers("factories", hookplane::kHpConApplicationClass);
        ASSERT_EQ(connectors.size(), 1u);
        // The first need starts the keeper. The connector looks for the keeper's object for a few seconds
        // only, which a start on a loaded machine may outlast, so the test waits for the keeper to publish.
        Get(connector, "HpSvrObj");
        ASSERT_TRUE(WaitUntil([] { return Publishers("rot", hookplane::kHpApplicationClass).size() == 1; }));
        Call(connector, "AddCadApp", {Variant(cad), 0.0, int32_t(12)});
        ASSERT_EQ(Publishers("rot", hookplane::kHpApplicationClass).size(), 1u);
        EXPECT_EQ(Get(Shared(), "CadAppCount").toInt32(), 1);
        EXPECT_EQ(Get(connector, "HpSvrObj").type(), Variant::Type::Object);

        // The handed-out reference is the registering caller's own object, not a proxy through the keeper.
        EXPECT_EQ(Get(Shared(), "CadAppItemType", {int32_t(0)}).toInt32(), 12);
        EXPECT_EQ(Get(Shared(), "CadAppItemIUnk", {int32_t(0)}).toObject(), cad);
        EXPECT_EQ(Get(Shared(), "CadAppItemIUnk", {int32_t(0)}).toObject(), nullptr);

        // RunHpApp through the connector: the application gets the shared registry's indexes.
        const QString recorder = servertest::WriteRecorder(tree, "apps/tool");
        servertest::WriteAppIni(tree, "common/Tarnwell/Hookplane/Apps/Tool.ini", recorder, "Tool");
        Call(connector, "RunHpApp", {Variant(cad), 0.0, int32_t(12), QStringLiteral("tool")});
        Call(connector, "RunHpApp", {Variant(cad), 0.0, int32_t(12), QStringLiteral("tool")});
        QStringList calls = servertest::WaitForLines(tree.file("apps/calls.txt"), 2).split('\n', Qt::SkipEmptyParts);
        calls.sort();
        EXPECT_EQ(calls, (QStringList{"/hpsvr:1", "/hpsvr:2"}));
        EXPECT_EQ(Get(Shared(), "CadAppCount").toInt32(), 3);

        // A second keeper ends at once, leaving the first one publishing.
        QProcess second;
        second.start(keeperExe, {});
        EXPECT_TRUE(second.waitForFinished(servertest::kHangGuardMs));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(Publishers("rot", hookplane::kHpApplicationClass).size(), 1u);

        // Released: the connector ends.
        connector = Variant();
        EXPECT_TRUE(WaitGone(connectors.front()));
    }

    // After the keeper ends the table has no shared object and old proxies fail.
    const Variant old = Shared();
    const std::vector<testsupport::OwnProcess> keepers = Publishers("rot", hookplane::kHpApplicationClass);
    ASSERT_EQ(keepers.size(), 1u);
    ASSERT_TRUE(keepers.front().Signal(SIGTERM));
    ASSERT_TRUE(WaitGone(keepers.front()));
    EXPECT_EQ(CodeOf([&] { Get(old, "CadAppCount"); }), RPC_E_DISCONNECTED);
    EXPECT_EQ(CodeOf([&] { Shared(); }), MK_E_UNAVAILABLE);
}

TEST_F(Hookplane, WithoutAKeeperBesideTheConnectorTheSharedServerIsZero)
{
    ASSERT_TRUE(QFile::remove(keeperExe));
    const Variant connector(CreateObject(QString::fromLatin1(hookplane::kConnectorProgId)));
    const Variant answer = Get(connector, "HpSvrObj");
    EXPECT_EQ(answer.type(), Variant::Type::Int32);
    EXPECT_EQ(answer.toInt32(), 0);
    EXPECT_EQ(Publishers("rot", hookplane::kHpApplicationClass).size(), 0u);
}

// The object a cadsim program publishes under the ProgID (found by the program's pid).
Variant CadsimApplication(QProcess* cadsim, const QString& progId)
{
    for (const QString& path : ListRecords("rot", ClassKey(ClassIdFromProgId(progId)) + QLatin1Char('-')))
        if (const auto r = ReadRecord(path))
            if (r->value("pid").toLongLong() == cadsim->processId())
                return Variant(Transport::Instance().Connect(r->value("endpoint"), r->value("object").toULongLong()));
    return {};
}

int SharedCount()
{
    try {
        return Get(Variant(GetActiveObject(QString::fromLatin1(hookplane::kServerProgId))), "CadAppCount").toInt32();
    } catch (const Error&) {
        return -1;
    }
}

// The CAD loads an AutoLISP file from its command line (its base name: load adds ".lsp").
void LoadLisp(const Variant& app, const testsupport::TempTree& tree, const QString& name, const QByteArray& text)
{
    const QString file = tree.write(name + ".lsp", text);
    Call(Get(app, "ActiveDocument"), "SendCommand", {QStringLiteral("(load\"%1\")\r").arg(file.left(file.size() - 4))});
}

const QByteArray kRegister12 =
    "(vl-load-com) (setq hpapp (vlax-get-or-create-object \"HookplaneSvrConnector.HpConApplication\")) "
    "(vlax-invoke-method hpapp 'AddCadApp (vlax-get-Acad-Object) 0 12) (vlax-release-object hpapp)";

TEST_F(Hookplane, CadsimRegistersThroughTheConnectorAndHostsTheModule)
{
    // The keeper runs already, and each CAD finds a connector that offers its factory. The CAD then waits
    // neither for a connector to start (its activation limit) nor the connector for the keeper (a few
    // seconds), which a loaded machine could outlast; the connector's own start is the test above.
    ASSERT_TRUE(StartPublishing(keeperExe, {}, "rot", hookplane::kHpApplicationClass));
    // Two CADs run the registration text; the main program sees both and calls the newest directly.
    for (int i = 0; i < 2; ++i) {
        QProcess* cadsim = StartCadsim("ACAD");
        const Variant app = CadsimApplication(cadsim, "AutoCAD.Application");
        ASSERT_TRUE(app.isObject());
        ASSERT_TRUE(StartPublishing(connectorExe, {QString::fromLatin1(kEmbeddingSwitch)}, "factories",
                                    hookplane::kHpConApplicationClass));
        LoadLisp(app, tree, QStringLiteral("reg%1").arg(i), kRegister12);
        EXPECT_TRUE(WaitUntil([&] { return SharedCount() == i + 1; }))
            << SharedCount() << Get(CadsimApplication(cadsim, "CadSim.Control"), "Journal").toString().toStdString();
        // Released by the registration text, the connector ends.
        EXPECT_TRUE(WaitUntil([] { return Publishers("factories", hookplane::kHpConApplicationClass).empty(); }));
    }
    const Variant shared(GetActiveObject(QString::fromLatin1(hookplane::kServerProgId)));
    EXPECT_EQ(Get(shared, "CadAppItemType", {int32_t(1)}).toInt32(), 12);
    EXPECT_EQ(Get(shared, "CadAppItemVer", {int32_t(1)}).toDouble(), 0.0);
    const Variant newest = Get(shared, "CadAppItemIUnk", {int32_t(1)});
    EXPECT_EQ(Get(newest, "Version").toString(), "22.0s (LMS Tech)");

    // Hosted in the CAD: a private object of the module, whose self-test and routine run there.
    const Variant app = CadsimApplication(started.back().get(), "AutoCAD.Application");
    const QString answer = tree.file("selftest");
    const QString log = tree.file("routine.log");
    const QString base = QStringLiteral(TEST_ROUTINES_FILE).chopped(5);
    LoadLisp(app, tree, "selftest",
             "(vl-load-com) (setq hpapp (vlax-create-object \"HookplaneSvr.HpApplication\")) (vlax-invoke-method hpapp 'Test "
             "(vlax-get-Acad-Object) 120 12 \"" + answer.toUtf8() + "\") (vlax-release-object hpapp)");
    LoadLisp(app, tree, "routine",
             "(vl-load-com) (setq hpapp (vlax-create-object \"HookplaneSvr.HpApplication\")) (vlax-invoke-method hpapp 'RunHpDllFunc "
             "(vlax-get-Acad-Object) 120 12 \"" + base.toUtf8() + "\" \"hpDumpProc\" \"" + log.toUtf8() + "\") (vlax-release-object hpapp)");
    EXPECT_EQ(servertest::WaitForLines(answer, 1), "ok\r\n");
    EXPECT_EQ(servertest::WaitForLines(log, 1), QStringLiteral("1 120 12 object %1\n").arg(started.back()->processId()));
    // The shared registry is not the CAD's private one.
    EXPECT_EQ(SharedCount(), 2);
}

TEST_F(Hookplane, MicroStationCreatesAPrivateServerObjectInItsProcess)
{
    // The module registered from its installed folder, as the keeper does at its start.
    void* module = ::dlopen(QFile::encodeName(QFileInfo(keeperExe).absolutePath() + "/HookplaneSvr64.so").constData(), RTLD_NOW);
    ASSERT_NE(module, nullptr) << ::dlerror();
    ASSERT_EQ(reinterpret_cast<hookplane::TDllRegisterServer>(::dlsym(module, hookplane::kRegisterEntry))(), S_OK);
    // Stays loaded: its statics live until the end, as in a host that loaded it.

    QProcess* cadsim = StartCadsim("USTN");
    const Variant app = CadsimApplication(cadsim, "MicroStationDGN.Application");
    const Variant server = Call(app, "CreateObjectInMicroStation", {QString::fromLatin1(hookplane::kServerProgId)});
    const QString answer = tree.file("selftest");
    const QString log = tree.file("routine.log");
    Call(server, "Test", {app, 8.0, int32_t(2), answer});
    EXPECT_EQ(tree.read("selftest"), QByteArray("ok\r\n"));
    Call(server, "RunHpDllFunc", {app, 8.0, int32_t(2), QStringLiteral(TEST_ROUTINES_FILE).chopped(5), QStringLiteral("hpDumpProc"), log});
    EXPECT_EQ(tree.read("routine.log"), QStringLiteral("1 8 2 object %1\n").arg(cadsim->processId()).toUtf8());
    Call(server, "AddCadApp", {app, 8.0, int32_t(2)});
    EXPECT_EQ(Get(server, "CadAppCount").toInt32(), 1);
    EXPECT_EQ(Publishers("rot", hookplane::kHpApplicationClass).size(), 0u); // private: nothing shared started
}

// A connector started where it cannot serve (its runtime folder refused) says why and exits with 1.
TEST(ConnectorStart, WithoutAnEndpointToServeAtItSaysWhyAndExitsWithOne)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(QDir().mkpath(tree.file("elsewhere")));
    ASSERT_TRUE(QFile::link(tree.file("elsewhere"), tree.runtimePath() + "/sheetsmith"));
    QProcess connector;
    connector.start(CONNECTOR_EXE, {"-Embedding"});
    ASSERT_TRUE(connector.waitForFinished(servertest::kHangGuardMs));
    EXPECT_EQ(connector.exitStatus(), QProcess::NormalExit) << "no abort";
    EXPECT_EQ(connector.exitCode(), 1);
    EXPECT_TRUE(connector.readAllStandardError().contains("symbolic link"));
}

} // namespace
