// The contract suite of the CAD services on the real link over the simulated CAD in process.
#include "cadlink/tests/LinkTestSupport.h"
#include "cadlink/CadLinkStateSetup.h"
#include "testdata/fakecad/CadContractSuite.h"
#include "cadsim/objects/AcadDrawing.h"

#include <cmath>
#include <numbers>

using namespace linktest;

namespace {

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
    HookplaneRig()
    {
        SetDebugLogTarget(true, tree_.file(QStringLiteral("link.log")));
        SetCadLinkHost(host_);
    }
    ~HookplaneRig() override
    {
        SetCadBackend(nullptr);
        SetCadLinkHost(nullptr);
        sim_.reset();
        SetDebugLogTarget(false, {});
    }
    void Start(int32_t cadType) override
    {
        SetCadBackend(nullptr);
        sim_.reset();
        ResetCadLinkState();
        sim_ = std::make_unique<cadsim::Simulator>(ProfileNamed(QString::fromLatin1(ProfileOf(cadType))));
        sim_->RunScript(QStringLiteral("document C:\\dwg\\plan.dwg"));
        sim_->Start(tree_.file(QStringLiteral("install")));
        SetCadBackend(std::make_unique<CadLinkBackend>());
        CadLinkStateForSetup().platform.CadType = cadType;
        if (InitCad() == 1)
            DisconnectCad();
    }
    void StartBatch() override
    {
        ResetCadLinkState();
        SetCadBackend(std::make_unique<CadLinkBackend>());
        CadLinkStateForSetup().platform.BatchMode = true;
    }
    // The scripted user clicks in drawing coordinates: the easting first.
    void ScriptPoint(double x, double y, double z) override { Input(QStringLiteral("point %1 %2 %3").arg(Number(y), Number(x), Number(z))); }
    void ScriptPointFailure(int) override { Input(QStringLiteral("escape")); }
    void ScriptRect(double x1, double y1, double x2, double y2) override
    {
        ScriptPoint(x1, y1, 0);
        ScriptPoint(x2, y2, 0);
    }
    QString ScriptPick(double X, double Y) override
    {
        const cadsim::Document* d = sim_ ? sim_->drawing().Active() : nullptr;
        if (!d || d->elements.empty())
            return {};
        const QString handle = d->elements.back().handle;
        Input(QStringLiteral("pick %1 %2 %3 0").arg(handle, Number(Y), Number(X)));
        return handle;
    }
    // The vertices, Enter, and the pointer's motion that the polygon's last read takes.
    void ScriptShape(const std::vector<CadShapePoint>& points) override
    {
        for (const CadShapePoint& p : points)
            ScriptPoint(p.X, p.Y, 0);
        Input(QStringLiteral("enter"));
        Input(QStringLiteral("motion 0 0 0"));
    }
    // The CAD's x is the easting (Y), its y the northing (X).
    void AddLine(const QString& layer, double X1, double Y1, double X2, double Y2, bool selected) override
    {
        cadsim::Element e;
        e.type = QStringLiteral("LINE");
        e.layer = layer;
        e.points = {{Y1, X1, 0}, {Y2, X2, 0}};
        Add(std::move(e), selected);
    }
    // An IMAGE entity of the AutoCAD families' drawing: corner (easting, northing), extents, pixels.
    QString AddRaster(const QString& path, double x, double y, double dimx, double dimy, int width, int height) override
    {
        cadsim::Raster r;
        r.path = path, r.x = y, r.y = x, r.width = dimy, r.height = dimx, r.columns = width, r.rows = height;
        r.handle = sim_->state().drawing.NewHandle();
        return sim_->state().drawing.AttachRaster(std::move(r))->handle;
    }
    void SetPointResponder(std::function<std::optional<CadShapePoint>(const QString&)>) override {}
    void AddText(const QString& layer, double X, double Y, const QString& text, bool selected) override
    {
        cadsim::Element e;
        e.type = QStringLiteral("TEXT");
        e.layer = layer;
        e.points = {{Y, X, 0}};
        e.text = text;
        Add(std::move(e), selected);
    }
    std::vector<std::array<double, 4>> Lines() const override
    {
        std::vector<std::array<double, 4>> lines;
        for (const cadsim::Element& e : Elements())
            if (e.type == QLatin1String("LINE") && e.points.size() == 2)
                lines.push_back({e.points[0].y, e.points[0].x, e.points[1].y, e.points[1].x});
        return lines;
    }
    std::vector<DrawnText> Texts() const override
    {
        // The alignment as each family took it, back to the link's codes.
        static const QMap<QString, int> ustn{{"lefttop", 0},       {"centertop", 6},        {"righttop", 2},
                                             {"leftcenter", 24},   {"centercenter", 30},    {"rightcenter", 26},
                                             {"leftbottom", 8},    {"centerbottom", 14},    {"rightbottom", 10},
                                             {"leftdescender", 25}, {"centerdescender", 31}, {"rightdescender", 27}};
        static const QMap<int, int> acad{{6, 0}, {7, 6}, {8, 2}, {9, 24}, {10, 30}, {11, 26}, {12, 8}, {13, 14}, {14, 10},
                                         {-1, 25}, {1, 31}, {2, 27}};
        std::vector<DrawnText> texts;
        for (const cadsim::Element& e : Elements()) {
            if (e.type != QLatin1String("TEXT") && e.type != QLatin1String("MTEXT") && e.type != QLatin1String("TEXTNODE"))
                continue;
            const cadsim::Point3 p = e.placement.alignmentPoint.value_or(e.points.at(0));
            const int code = e.placement.justification.isEmpty() ? acad.value(e.placement.alignment, -1)
                                                                 : ustn.value(e.placement.justification, -1);
            double angle = std::fmod(360 - e.placement.rotation * 180 / std::numbers::pi, 360);
            if (angle < 0)
                angle += 360;
            texts.push_back({p.y, p.x, e.text, e.placement.height, code, angle});
        }
        return texts;
    }
    std::vector<DrawnBlock> Blocks() const override
    {
        std::vector<DrawnBlock> blocks;
        for (const cadsim::Element& e : Elements())
            if (e.type == QLatin1String("INSERT") || e.type == QLatin1String("CELL"))
                blocks.push_back({e.points.at(0).y, e.points.at(0).x, e.block, e.placement.scale, e.placement.file});
        return blocks;
    }
    void Undo() override
    {
        if (sim_ && sim_->drawing().Active())
            cadsim::UndoLastGroup(*sim_->drawing().Active());
    }
    CadShapePoint ViewCentre() const override { return {}; }
    QString PromptArea() const override { return sim_ ? sim_->state().promptArea : QString(); }
    int LinkOpenings() const override { return Count(QStringLiteral("Podłączanie do ")); }
    int LinkClosings() const override { return Count(QStringLiteral("Zakończono połączenie z CAD")); }
    int WindowsShown() const override
    {
        return host_->detections + host_->choices + host_->noCadWindows + host_->settingsWindows;
    }

private:
    static QString Number(double v) { return QString::number(v, 'g', 17); }
    void Input(const QString& line)
    {
        const QString why = sim_->RunScriptLine(line);
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    }
    void Add(cadsim::Element e, bool selected)
    {
        if (!sim_ || !sim_->drawing().Add(std::move(e)))
            return;
        if (selected)
            sim_->drawing().Active()->selection << sim_->drawing().Active()->elements.back().handle;
    }
    std::vector<cadsim::Element> Elements() const
    {
        const cadsim::Document* d = sim_ ? sim_->drawing().Active() : nullptr;
        return d ? d->elements : std::vector<cadsim::Element>{};
    }
    int Count(const QString& text) const
    {
        QString log;
        os::ReadTextFile(tree_.file(QStringLiteral("link.log")), log);
        int n = 0;
        for (const QString& line : os::SplitLines(log))
            n += line.contains(text) && !line.contains(QStringLiteral("Początkowe")) ? 1 : 0;
        return n;
    }

    testsupport::TempTree tree_;
    testsupport::EnvGuard config_{"XDG_CONFIG_HOME", tree_.file(QStringLiteral("config")).toStdString()};
    testsupport::EnvGuard machine_{"SHEETSMITH_MACHINE_DIR", tree_.file(QStringLiteral("machine")).toStdString()};
    std::shared_ptr<TestHost> host_ = std::make_shared<TestHost>();
    std::unique_ptr<cadsim::Simulator> sim_;
};

INSTANTIATE_TEST_SUITE_P(CadLinkBackend, CadContract,
                         ::testing::Values(CadRigFactory{"Hookplane", [] { return std::make_unique<HookplaneRig>(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
