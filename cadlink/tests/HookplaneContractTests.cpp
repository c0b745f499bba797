// The contract suite of the CAD services on the real link over the simulated CAD in process.
#include "cadlink/tests/LinkTestSupport.h"
#include "testdata/fakecad/CadContractSuite.h"

using namespace linktest;

namespace {

// The tests that need work of later issues (input, drawing, rasters, points export); empty it as they land.
const std::vector<std::string> kNotYetBuilt = {
    "OuterConnectOpensAndClosesTheLinkOnce", "PlatformsWithoutAnOperationAnswerMinus100", "RectangleCornersComeOrdered",
    "ShapeNeedsThreeVertices", "FailedPointLeavesZeroOutputs", "PointsFileOfSelectedLines",
    "RasterListKeepsMatchedRecordsAndAppendsTheDrawingsOrder", "TextRecordsCarryPositionLayerAndTheTextLine",
    "DrawnLinesComeBackWithIdsThatDeleteTakes", "IntelliCadPointObjectsDrawALineFromAPickedPoint",
    "TextsKeepHeightJustificationAndAngle", "BlocksComeFromTheDrawingOrTheBlockFolder", "UndoRemovesTheLastUndoGroup",
    "DrawingAndSelectionExtents", "AnEmptyPromptClearsThePromptArea",
};

// Picks the simulator profile for a CAD type. A type without a case of its own gets "autocad", so
// a new type runs against that profile until it is added here.
const char* ProfileOf(int32_t cadType)
{
    switch (cadType) {
    case cadUstn7: return "microstation-v7";
    case cadUstn8: return "microstation-v8";
    case cadIcad: return "intellicad";
    case cadTurbo: return "turbocad";
    case cadDesign: return "designcad";
    case cadCorel: return "coreldraw";
    default: return "autocad";
    }
}

// Counts the link's openings and closings by the lines it logs.
class HookplaneRig : public CadRig {
public:
    // The members are already built here, so the environment guards are in force before the log
    // and the host are set. The log goes to link.log, the file Count reads.
    HookplaneRig()
    {
        SetDebugLogTarget(true, tree_.file(QStringLiteral("link.log")));
        SetHookplaneHost(host_);
    }
    // The backend goes first, while the host and the simulator still exist. The log target is
    // switched off before tree_ is destroyed with the other members.
    ~HookplaneRig() override
    {
        SetCadBackend(nullptr);
        SetHookplaneHost(nullptr);
        sim_.reset();
        SetDebugLogTarget(false, {});
    }
    // May be called again on the same rig: the old backend is dropped before its simulator, and
    // the link state is reset before anything new is built. The new simulator is started before
    // the backend that connects to it is installed.
    void Start(int32_t cadType) override
    {
        SetCadBackend(nullptr);
        sim_.reset();
        ResetCadLinkState();
        sim_ = std::make_unique<cadsim::Simulator>(ProfileNamed(QString::fromLatin1(ProfileOf(cadType))));
        sim_->RunScript(QStringLiteral("document C:\\dwg\\plan.dwg"));
        sim_->Start(tree_.file(QStringLiteral("install")));
        SetCadBackend(std::make_unique<HookplaneBackend>());
        // Set after ResetCadLinkState, so the reset cannot overwrite the requested type.
        CadLink().CadType = cadType;
        // A connection that succeeds is closed again, so the test begins with the link down.
        if (InitCad() == 1)
            DisconnectCad();
    }
    // Starts no simulator and sets no CadType; only the link state, the backend and the batch flag
    // change.
    void StartBatch() override
    {
        ResetCadLinkState();
        SetCadBackend(std::make_unique<HookplaneBackend>());
        CadLink().BatchMode = true;
    }
    // The scripting and drawing hooks up to AddText do nothing on this rig, so a contract test
    // that depends on their effect belongs in kNotYetBuilt.
    void ScriptPoint(double, double, double) override {}
    void ScriptPointFailure(int) override {}
    void ScriptRect(double, double, double, double) override {}
    void ScriptShape(const std::vector<CadShapePoint>&) override {}
    void AddLine(const QString&, double, double, double, double, bool) override {}
    QString AddRaster(const QString&, double, double, double, double, int, int) override { return {}; }
    void SetPointResponder(std::function<std::optional<CadShapePoint>(const QString&)>) override {}
    void AddText(const QString&, double, double, const QString&, bool) override {}
    // Empty whatever was drawn; the rig does not read the simulator's drawing back.
    std::vector<std::array<double, 4>> Lines() const override { return {}; }
    CadShapePoint ViewCentre() const override { return {}; }
    int LinkOpenings() const override { return Count(QStringLiteral("Podłączanie do ")); }
    int LinkClosings() const override { return Count(QStringLiteral("Zakończono połączenie z CAD")); }
    // Sums the counters of the one host that lives as long as the rig. Start does not reset them,
    // so compare values before and after a step if Start may have shown a window.
    int WindowsShown() const override
    {
        return host_->detections + host_->choices + host_->noCadWindows + host_->settingsWindows;
    }

private:
    // Counts matching lines, not matches, over the whole log since the rig was built. Lines with
    // "Początkowe" are skipped: of three lines with the text, one of them also holding that word,
    // the result is 2.
    int Count(const QString& text) const
    {
        QString log;
        os::ReadTextFile(tree_.file(QStringLiteral("link.log")), log);
        int n = 0;
        for (const QString& line : os::SplitLines(log))
            n += line.contains(text) && !line.contains(QStringLiteral("Początkowe")) ? 1 : 0;
        return n;
    }

    // Declared first because the guards below take their paths from it; it is therefore also
    // destroyed last, after they have restored the environment.
    testsupport::TempTree tree_;
    testsupport::EnvGuard noRuntime_{"XDG_RUNTIME_DIR", std::nullopt};
    testsupport::EnvGuard config_{"XDG_CONFIG_HOME", tree_.file(QStringLiteral("config")).toStdString()};
    testsupport::EnvGuard machine_{"SHEETSMITH_MACHINE_DIR", tree_.file(QStringLiteral("machine")).toStdString()};
    // Shared with the link through SetHookplaneHost, while the rig keeps its own pointer to read
    // the counters.
    std::shared_ptr<TestHost> host_ = std::make_shared<TestHost>();
    std::unique_ptr<cadsim::Simulator> sim_;
};

// The factory builds a new rig at each call, so no state passes between rigs through their
// members. The name becomes part of the test name, where GoogleTest accepts only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Hookplane, CadContract,
                         ::testing::Values(CadRigFactory{"Hookplane", [] { return std::make_unique<HookplaneRig>(); },
                                                         kNotYetBuilt}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
