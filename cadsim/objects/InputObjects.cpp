#include "cadsim/objects/InputObjects.h"
#include "cadsim/objects/OtherElements.h"

#include "cadsim/model/Views.h"
#include "cadsim/objects/UserInput.h"
#include "platform/automation/HResult.h"

namespace cadsim {

using namespace automation;

namespace {

// View coordinates are the drawing's measured from a fixed origin of the view's sheet.
constexpr Point3 kSheetOrigin{1000, 2000, 0};

Point3 ViewOrigin(const Document&)
{
    return kSheetOrigin;
}

void Out(Args& a, size_t from, std::initializer_list<double> values)
{
    if (a.size() < from + values.size())
        throw Error(DISP_E_BADPARAMCOUNT, QStringLiteral("Invalid number of parameters"));
    size_t i = from;
    for (double v : values)
        a[i++].assign(Variant(v));
}

class VertexObject final : public SimObject {
public:
    VertexObject(std::shared_ptr<SimState> state, Point3 p) : SimObject(std::move(state), QStringLiteral("Vertex"), QStringLiteral("Vertex"))
    {
        Property("X", [p] { return Variant(p.x); });
        Property("Y", [p] { return Variant(p.y); });
        Property("Z", [p] { return Variant(p.z); });
    }
};

class VerticesObject final : public SimObject {
public:
    VerticesObject(std::shared_ptr<SimState> state, std::vector<Point3> points)
        : SimObject(std::move(state), QStringLiteral("Vertices"), QStringLiteral("Vertices")), points_(std::move(points))
    {
        Property("Count", [this] { return Variant(static_cast<int32_t>(points_.size())); });
        Method("Item", 1, [this](Args& a) {
            const int64_t i = a[0].toInt64();
            if (i < 0 || i >= static_cast<int64_t>(points_.size()))
                Fail(QStringLiteral("Index out of range"), E_INVALIDARG);
            return Variant(ObjectPtr(std::make_shared<VertexObject>(this->state(), points_[static_cast<size_t>(i)])));
        });
    }

private:
    std::vector<Point3> points_;
};

class GraphicObject final : public SimObject {
public:
    GraphicObject(std::shared_ptr<SimState> state, std::vector<Point3> points)
        : SimObject(state, QStringLiteral("Graphic"), QStringLiteral("Graphic"))
    {
        auto vertices = std::make_shared<VerticesObject>(std::move(state), std::move(points));
        Property("Vertices", [vertices] { return Variant(ObjectPtr(vertices)); });
    }
};

class TurboViewObject final : public DocumentObject {
public:
    TurboViewObject(std::shared_ptr<SimState> state, int serial) : DocumentObject(std::move(state), QStringLiteral("View"), serial)
    {
        Property("Name", [this] {
            Doc();
            return Variant(QStringLiteral("Top"));
        });
        Method("ViewToWorld", 6, [this](Args& a) {
            const Point3 o = ViewOrigin(Doc());
            Out(a, 3, {a[0].toDouble() + o.x, a[1].toDouble() + o.y, a[2].toDouble()});
            return Variant();
        });
        Method("WorldToView", 6, [this](Args& a) {
            const Point3 o = ViewOrigin(Doc());
            Out(a, 3, {a[0].toDouble() - o.x, a[1].toDouble() - o.y, a[2].toDouble()});
            return Variant();
        });
        Property("ViewWidth", [this] { return Variant(Doc().view.width); });
        Property("ViewHeight", [this] { return Variant(Doc().view.height); });
        Property(
            "ViewLeft", [this] { return Variant(Doc().view.center.x - Doc().view.width / 2 - kSheetOrigin.x); },
            [this](const Variant& v) {
                Document& d = Doc();
                ZoomToCenter(d, sim().journal, {v.toDouble() + kSheetOrigin.x + d.view.width / 2, d.view.center.y, 0});
            });
        Property(
            "ViewTop", [this] { return Variant(Doc().view.center.y + Doc().view.height / 2 - kSheetOrigin.y); },
            [this](const Variant& v) {
                Document& d = Doc();
                ZoomToCenter(d, sim().journal, {d.view.center.x, v.toDouble() + kSheetOrigin.y - d.view.height / 2, 0});
            });
    }
};

class CmdPointsObject final : public DocumentObject {
public:
    CmdPointsObject(std::shared_ptr<SimState> state, int serial)
        : DocumentObject(std::move(state), QStringLiteral("CmdPoints"), serial)
    {
        Method("Prompt", 1, [this](Args& a) {
            Doc();
            sim().journal.Add(QStringLiteral("prompt ") + a[0].toString());
            sim().asking = a[0].toString().trimmed();
            return Variant();
        });
        // x, y (and z unless the CAD is the 2D flavour) by reference; false when the user cancelled.
        Method("GetUserPoint", AnyCount, [this](Args& a) {
            Doc();
            CheckCount(a.size());
            const std::optional<Point3> p = TakeClick(sim(), "GetUserPoint");
            if (!p)
                return Variant(false);
            if (sim().profile.twoD)
                Out(a, 0, {p->x, p->y});
            else
                Out(a, 0, {p->x, p->y, p->z});
            return Variant(true);
        });
        Method("SetCommandPoint", AnyCount, [this](Args& a) {
            Doc();
            CheckCount(a.size());
            point_ = {a[0].toDouble(), a[1].toDouble(), a.size() > 2 ? a[2].toDouble() : 0};
            return Variant();
        });
    }
    Point3 point_;

private:
    void CheckCount(size_t n)
    {
        if (n != (sim().profile.twoD ? 2u : 3u))
            Fail(QStringLiteral("Invalid number of parameters"), DISP_E_BADPARAMCOUNT);
    }
};

class DesignSelectionObject final : public DocumentObject {
public:
    DesignSelectionObject(std::shared_ptr<SimState> state, int serial)
        : DocumentObject(std::move(state), QStringLiteral("Selection"), serial)
    {
        AddDesignCadSelectionItems(*this, this->state(), serial);
        Method("GetBoundingBox", AnyCount, [this](Args& a) {
            const Document& d = Doc();
            const bool flat = sim().profile.twoD;
            if (a.size() != (flat ? 4u : 6u))
                Fail(QStringLiteral("Invalid number of parameters: GetBoundingBox"), DISP_E_BADPARAMCOUNT);
            bool any = false;
            Point3 lo, hi;
            for (const Element& e : d.elements)
                if (d.selection.contains(e.handle, Qt::CaseInsensitive))
                    for (const Point3& p : e.points) {
                        lo = any ? Point3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)} : p;
                        hi = any ? Point3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)} : p;
                        any = true;
                    }
            if (flat)
                Out(a, 0, {lo.x, lo.y, hi.x, hi.y});
            else
                Out(a, 0, {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z});
            return Variant(any);
        });
    }
};

class DesignViewObject final : public DocumentObject {
public:
    DesignViewObject(std::shared_ptr<SimState> state, int serial, std::shared_ptr<CmdPointsObject> points)
        : DocumentObject(std::move(state), QStringLiteral("View"), serial), points_(std::move(points))
    {
        // Zoom(1): the view centred on the command point.
        Method("Zoom", 1, [this](Args&) {
            ZoomToCenter(Doc(), sim().journal, points_->point_);
            return Variant();
        });
    }

private:
    std::shared_ptr<CmdPointsObject> points_;
};

// One command-point object per document, shared by CmdPoints and the view.
std::shared_ptr<CmdPointsObject> CmdPointsOf(const std::shared_ptr<SimState>& state, int serial)
{
    static std::map<std::pair<const SimState*, int>, std::weak_ptr<CmdPointsObject>> objects;
    auto& slot = objects[{state.get(), serial}];
    std::shared_ptr<CmdPointsObject> p = slot.lock();
    if (!p) {
        p = std::make_shared<CmdPointsObject>(state, serial);
        slot = p;
    }
    return p;
}

class CorelPageObject final : public DocumentObject {
public:
    CorelPageObject(std::shared_ptr<SimState> state, int serial) : DocumentObject(std::move(state), QStringLiteral("Page"), serial)
    {
        Property("SizeWidth", [this] { return Doc().variables.value(QStringLiteral("PAGEWIDTH"), Variant(210.0)); });
        Property("SizeHeight", [this] { return Doc().variables.value(QStringLiteral("PAGEHEIGHT"), Variant(297.0)); });
        AddCorelPageLayers(*this, this->state(), serial);
    }
};

// CorelScript's click in its units: 250000 to the page's unit, from the page's centre.
class CorelScriptObject final : public SimObject {
public:
    explicit CorelScriptObject(std::shared_ptr<SimState> state)
        : SimObject(std::move(state), QStringLiteral("CorelScript"), QStringLiteral("CorelScript"))
    {
        Method("GetUserClick", 4, [this](Args& a) {
            Document& d = ActiveDocumentOrFail(sim());
            const std::optional<Point3> p = TakeClick(sim(), "GetUserClick");
            if (!p)
                return Variant(false);
            const double w = d.variables.value(QStringLiteral("PAGEWIDTH"), Variant(210.0)).toDouble();
            const double h = d.variables.value(QStringLiteral("PAGEHEIGHT"), Variant(297.0)).toDouble();
            a[0].assign(Variant(static_cast<int32_t>(std::lround((p->x - w / 2) * 250000))));
            a[1].assign(Variant(static_cast<int32_t>(std::lround((p->y - h / 2) * 250000))));
            return Variant(true);
        });
    }
};

class CorelViewObject final : public SimObject {
public:
    explicit CorelViewObject(std::shared_ptr<SimState> state)
        : SimObject(std::move(state), QStringLiteral("ActiveView"), QStringLiteral("ActiveView"))
    {
        Method("SetViewPoint", 2, [this](Args& a) {
            ZoomToCenter(ActiveDocumentOrFail(sim()), sim().journal, {a[0].toDouble(), a[1].toDouble(), 0});
            return Variant();
        });
    }
};

class CorelWindowObject final : public SimObject {
public:
    explicit CorelWindowObject(std::shared_ptr<SimState> state)
        : SimObject(state, QStringLiteral("Window"), QStringLiteral("ActiveWindow")), view_(std::make_shared<CorelViewObject>(state))
    {
        Property("ActiveView", [this] { return Variant(ObjectPtr(view_)); });
    }

private:
    std::shared_ptr<CorelViewObject> view_;
};

} // namespace

Variant TurboCadPickInteractive(const std::shared_ptr<SimState>& state, int serial, Args& a)
{
    if (a.size() != 7)
        throw Error(DISP_E_BADPARAMCOUNT, QStringLiteral("Invalid number of parameters: PickInteractive"));
    Document* d = state->drawing.BySerial(serial);
    if (!d)
        throw Error(kCadFailure, QStringLiteral("The drawing was closed"));
    const Point3 o = ViewOrigin(*d);
    auto view = [&](const Point3& p) { return Point3{p.x - o.x, p.y - o.y, p.z}; };
    std::vector<Point3> points;
    const int kind = a[0].toInt32();
    const InputEvent* next = state->input.Peek();
    if (next && next->kind == InputEvent::Kind::Pick) {
        const std::optional<PickedElement> picked = TakeElementPick(*state, "PickInteractive");
        if (!picked)
            throw Error(kCadFailure, QStringLiteral("Nothing picked"));
        for (const Point3& p : picked->element->points)
            points.push_back(view(p));
    } else {
        const std::optional<Point3> first = TakeClick(*state, "PickInteractive");
        if (!first)
            throw Error(kCadFailure, QStringLiteral("Cancelled"));
        points.push_back(view(*first));
        if (kind == 1) {
            const std::optional<Point3> second = TakeClick(*state, "PickInteractive");
            if (!second)
                throw Error(kCadFailure, QStringLiteral("Cancelled"));
            const Point3 b = view(*second), f = points[0];
            points = {f, {b.x, f.y, 0}, b, {f.x, b.y, 0}};
        }
    }
    return Variant(ObjectPtr(std::make_shared<GraphicObject>(state, std::move(points))));
}

ObjectPtr MakeTurboCadView(const std::shared_ptr<SimState>& state, int serial)
{
    return std::make_shared<TurboViewObject>(state, serial);
}

ObjectPtr MakeDesignCadCmdPoints(const std::shared_ptr<SimState>& state, int serial)
{
    return CmdPointsOf(state, serial);
}

void NoteDesignCadCommandPoint(const std::shared_ptr<SimState>& state, int serial, const Point3& p)
{
    CmdPointsOf(state, serial)->point_ = p;
}

ObjectPtr MakeDesignCadSelection(const std::shared_ptr<SimState>& state, int serial)
{
    return std::make_shared<DesignSelectionObject>(state, serial);
}

ObjectPtr MakeDesignCadView(const std::shared_ptr<SimState>& state, int serial)
{
    return std::make_shared<DesignViewObject>(state, serial, CmdPointsOf(state, serial));
}

Variant CorelGetUserClick(SimState& sim, Args& a)
{
    if (a.size() != 6)
        throw Error(DISP_E_BADPARAMCOUNT, QStringLiteral("Invalid number of parameters: GetUserClick"));
    ActiveDocumentOrFail(sim);
    if (!sim.input.Peek())
        return Variant(int32_t(2)); // timed out
    const std::optional<Point3> p = TakeClick(sim, "GetUserClick");
    if (!p)
        return Variant(int32_t(1));
    a[0].assign(Variant(p->x));
    a[1].assign(Variant(p->y));
    a[2].assign(Variant(int32_t(0)));
    return Variant(int32_t(0));
}

Variant CorelGetUserArea(SimState& sim, Args& a)
{
    if (a.size() != 8)
        throw Error(DISP_E_BADPARAMCOUNT, QStringLiteral("Invalid number of parameters: GetUserArea"));
    ActiveDocumentOrFail(sim);
    const std::optional<Point3> p = TakeClick(sim, "GetUserArea");
    const std::optional<Point3> q = p ? TakeClick(sim, "GetUserArea") : std::nullopt;
    if (!q)
        return Variant(int32_t(1));
    Out(a, 0, {p->x, p->y, q->x, q->y});
    a[4].assign(Variant(int32_t(0)));
    return Variant(int32_t(0));
}

ObjectPtr MakeCorelPage(const std::shared_ptr<SimState>& state, int serial)
{
    return std::make_shared<CorelPageObject>(state, serial);
}

ObjectPtr MakeCorelScript(const std::shared_ptr<SimState>& state)
{
    return std::make_shared<CorelScriptObject>(state);
}

ObjectPtr MakeCorelWindow(const std::shared_ptr<SimState>& state)
{
    return std::make_shared<CorelWindowObject>(state);
}

} // namespace cadsim
