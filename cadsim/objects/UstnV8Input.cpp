/*
 * Plays the user's side of input for macros: UstnGetInput takes the next event from the input
 * queue, turns it into a message object with type, point and view, and keeps a record of it for
 * that state. UstnSendLastInput acts on this record, so it belongs after a UstnGetInput; data
 * points and resets sent directly go out as keyins. The other objects mostly read or change the
 * active document, whose selection is a list of element handles shared by picks and the model
 * reference.
 */
#include "cadsim/objects/UstnV8Input.h"

#include "cadsim/objects/UserInput.h"
#include "cadsim/objects/UstnElementRead.h"
#include "platform/automation/HResult.h"

namespace cadsim {

using namespace automation;

namespace {

constexpr int32_t kCommand = 1, kReset = 2, kDataPoint = 3;

// The last input that GetInput handed out, for SendLastInput; the element a pick located.
struct LastInput {
    // Reset is the start value, so UstnSendLastInput without an earlier UstnGetInput sends a
    // reset.
    int32_t type = kReset;
    Point3 point;
    QString located;
};

LastInput& Last(const SimState& sim)
{
    // Records are kept by the state's address and made on first use. References into a std::map
    // stay valid when entries are added, so a caller may hold its record while other code runs.
    static std::map<const SimState*, LastInput> last;
    return last[&sim];
}

QString Coordinates(const Point3& p)
{
    // Seventeen significant digits carry a double through text without loss. The decimal separator
    // is a dot whatever the locale, so it cannot be confused with the commas: (1, 2.5, 0) gives
    // "1,2.5,0".
    return QStringLiteral("%1,%2,%3").arg(p.x, 0, 'g', 17).arg(p.y, 0, 'g', 17).arg(p.z, 0, 'g', 17);
}

// The top-level element that an element or one of its components of that name belongs to.
const Element* TopElementNamed(const Document& d, const QString& name)
{
    // A std::function, because the lambda must call itself to go down through nested components.
    // The name may be a handle in any letter case or an id in decimal digits.
    std::function<bool(const Element&)> names = [&](const Element& e) {
        if (e.handle.compare(name, Qt::CaseInsensitive) == 0 || QString::number(e.id) == name)
            return true;
        for (const Element& c : e.ustn.components)
            if (names(c))
                return true;
        return false;
    };
    // Returns the outer element even when a component deep inside matched, because
    // GetSelectedElements compares just these outer elements with the selection.
    for (const Element& e : d.elements)
        if (names(e))
            return &e;
    return nullptr;
}

class PointObject final : public SimObject {
public:
    // The getters capture copies, so a point is a snapshot: it does not follow the raster or
    // element it was read from, and it has no setters.
    PointObject(std::shared_ptr<SimState> state, Point3 p) : SimObject(std::move(state), QStringLiteral("Point3d"), QStringLiteral("Point3d"))
    {
        Property("X", [p] { return Variant(p.x); });
        Property("Y", [p] { return Variant(p.y); });
        Property("Z", [p] { return Variant(p.z); });
    }
};

class ViewObject final : public SimObject {
public:
    ViewObject(std::shared_ptr<SimState> state, int index) : SimObject(std::move(state), QStringLiteral("View"), QStringLiteral("View"))
    {
        Property("Index", [index] { return Variant(int32_t(index)); });
    }
};

class MessageObject final : public SimObject {
public:
    // state is copied to the base, not moved, because the point and the view built below need it
    // too.
    MessageObject(std::shared_ptr<SimState> state, int32_t type, Point3 p, int view)
        : SimObject(state, QStringLiteral("CadInputMessage"), QStringLiteral("CadInputMessage"))
    {
        auto point = std::make_shared<PointObject>(state, p);
        auto v = std::make_shared<ViewObject>(state, view);
        Property("InputType", [type] { return Variant(type); });
        Property("Point", [point] { return Variant(ObjectPtr(point)); });
        Property("View", [v] { return Variant(ObjectPtr(v)); });
    }
};

class ModelObject final : public SimObject {
public:
    ModelObject(std::shared_ptr<SimState> state, int model) : SimObject(std::move(state), QStringLiteral("ModelReference"), QStringLiteral("ModelReference"))
    {
        Property("IsActive", [model] { return Variant(model == 0); });
        // Differs for each model and is written as text: 0x7f0000 is 8323072, so model 2 gives
        // "8323074".
        Property("MdlModelRefP", [model] { return Variant(QString::number(int64_t(0x7f0000) + model)); });
    }
};

// Keeps the id and handle instead of a reference into the document's element list; Current() finds
// the element again by id at each call.
class ElementObject final : public UstnElementObject {
public:
    ElementObject(std::shared_ptr<SimState> state, const Element& e)
        : UstnElementObject(state, QStringLiteral("Element"), QStringLiteral("Element[%1]").arg(e.id), &Members()), id_(e.id),
          handle_(e.handle), model_(std::make_shared<ModelObject>(state, e.model))
    {
    }
    const QString& handle() const { return handle_; }
    const Element& Current() override { return UstnElementById(sim(), id_); }

private:
    static const MemberTable& Members()
    {
        // Built once on first use and shared by the objects of this class, which is why the
        // getters take the object as a parameter instead of capturing it.
        static const MemberTable table = [] {
            MemberTable members;
            ClassMembers<ElementObject> t(members);
            t.Property("ID", [](ElementObject& o) { return Variant(o.id_); });
            t.Property("ModelReference", [](ElementObject& o) { return Variant(ObjectPtr(o.model_)); });
            AddUstnElementReadMembers(members);
            return members;
        }();
        return table;
    }
    int64_t id_;
    QString handle_;
    std::shared_ptr<ModelObject> model_;
};

class EnumeratorObject final : public SimObject {
public:
    EnumeratorObject(std::shared_ptr<SimState> state, std::vector<ObjectPtr> items)
        : SimObject(std::move(state), QStringLiteral("ElementEnumerator"), QStringLiteral("ElementEnumerator")), items_(std::move(items))
    {
        // The position starts at -1, so MoveNext must come before the first Current. With two
        // items it returns true, true, false, and after that Current fails.
        Method("MoveNext", 0, [this](Args&) { return Variant(++at_ < static_cast<int>(items_.size())); });
        Property("Current", [this] {
            if (at_ < 0 || at_ >= static_cast<int>(items_.size()))
                Fail(QStringLiteral("No current element"));
            return Variant(items_[static_cast<size_t>(at_)]);
        });
    }

private:
    std::vector<ObjectPtr> items_;
    int at_ = -1;
};

class RangeObject final : public SimObject {
public:
    RangeObject(std::shared_ptr<SimState> state, Point3 lo, Point3 hi) : SimObject(state, QStringLiteral("Range3d"), QStringLiteral("Range3d"))
    {
        auto low = std::make_shared<PointObject>(state, lo), high = std::make_shared<PointObject>(state, hi);
        Property("Low", [low] { return Variant(ObjectPtr(low)); });
        Property("High", [high] { return Variant(ObjectPtr(high)); });
    }
};

class ModelReferenceObject final : public SimObject {
public:
    explicit ModelReferenceObject(std::shared_ptr<SimState> state)
        : SimObject(std::move(state), QStringLiteral("ModelReference"), QStringLiteral("ActiveModelReference"))
    {
        Method("UnselectAllElements", 0, [this](Args&) {
            ActiveDocumentOrFail(sim()).selection.clear();
            return Variant();
        });
        Method("GetSelectedElements", 0, [this](Args&) {
            Document& d = ActiveDocumentOrFail(sim());
            // Collected in document order, not in the order of selection, and fixed from here on:
            // unselecting elements while walking the enumerator does not disturb it. A selected
            // handle without an element is left out.
            std::vector<ObjectPtr> items;
            for (const Element& e : d.elements)
                if (d.selection.contains(e.handle, Qt::CaseInsensitive))
                    items.push_back(std::make_shared<ElementObject>(this->state(), e));
            return Variant(ObjectPtr(std::make_shared<EnumeratorObject>(this->state(), std::move(items))));
        });
        Method("UnselectElement", 1, [this](Args& a) {
            Document& d = ActiveDocumentOrFail(sim());
            // An argument that is not an ElementObject gives null from the dynamic_cast and is
            // ignored without an error.
            if (const auto* e = dynamic_cast<const ElementObject*>(a[0].deref().toObject().get()))
                d.selection.removeAll(e->handle());
            return Variant();
        });
        Method("Range", 1, [this](Args&) {
            // Called for its error alone, so a missing document is not reported as an empty model.
            ActiveDocumentOrFail(sim());
            const auto box = sim().drawing.Extents();
            if (!box)
                Fail(QStringLiteral("The model is empty"));
            return Variant(ObjectPtr(std::make_shared<RangeObject>(this->state(), box->first, box->second)));
        });
    }
};

class CommandStateObject final : public SimObject {
public:
    explicit CommandStateObject(std::shared_ptr<SimState> state)
        : SimObject(std::move(state), QStringLiteral("CommandState"), QStringLiteral("CommandState"))
    {
        Method("StartDefaultCommand", 0, [this](Args&) {
            sim().SendKeyin(QStringLiteral("null"));
            return Variant();
        });
        // The view of the last input: view 1 unless the active settings name another ("VIEW").
        Property("LastView", [this] {
            // Comes from the settings and not from the record of UstnGetInput; a setting that is
            // no number gives view 0.
            const int view = sim().ustnActive.value(QStringLiteral("VIEW"), QStringLiteral("1")).toInt();
            return Variant(ObjectPtr(std::make_shared<ViewObject>(this->state(), view)));
        });
    }
};

class FenceObject final : public SimObject {
public:
    explicit FenceObject(std::shared_ptr<SimState> state) : SimObject(std::move(state), QStringLiteral("Fence"), QStringLiteral("Fence"))
    {
        Property("IsDefined", [this] { return Variant(!ActiveDocumentOrFail(sim()).fence.empty()); });
    }
};

} // namespace

Variant UstnGetInput(const std::shared_ptr<SimState>& state, Args&)
{
    SimState& sim = *state;
    Document& d = ActiveDocumentOrFail(sim);
    LastInput& last = Last(sim);
    // Clears what the previous call left, so an element located by an older pick cannot be
    // selected by the next UstnSendLastInput.
    last = {};
    const InputEvent* next = sim.input.Peek();
    int view = 1;
    if (next && next->kind == InputEvent::Kind::Pick) {
        // Copied before TakeClick, since next points at a queued event that may be gone once the
        // click is taken.
        const QString name = next->text;
        const std::optional<Point3> p = TakeClick(sim, "GetInput");
        // A pick counts as a data point even if TakeClick yields no point; the message then
        // carries a default one.
        last.type = kDataPoint;
        last.point = p.value_or(Point3{});
        if (const Element* e = TopElementNamed(d, name))
            last.located = e->handle;
    } else if (next && next->kind == InputEvent::Kind::Typed) {
        // The event is removed but its text is not passed on: the message tells just that a
        // command was typed, with a default point and view 1.
        sim.input.Take();
        last.type = kCommand;
    } else {
        // The view, too, must be read before the click is taken. An empty queue still goes to
        // TakeClick, and no point in return means a reset.
        view = next ? next->view : 1;
        const std::optional<Point3> p = TakeClick(sim, "GetInput");
        last.type = p ? kDataPoint : kReset;
        last.point = p.value_or(Point3{});
    }
    return Variant(ObjectPtr(std::make_shared<MessageObject>(state, last.type, last.point, view)));
}

void UstnSendDataPoint(SimState& sim, Args& a)
{
    // Tested first because a[0] must not be read from an empty list. Further arguments are
    // ignored.
    if (a.empty())
        throw Error(DISP_E_BADPARAMCOUNT, QStringLiteral("Invalid number of parameters: SendDataPoint"));
    sim.SendKeyin(QStringLiteral("xy=") + Coordinates(PointFrom(a[0])));
}

void UstnSendReset(SimState& sim)
{
    sim.SendKeyin(QStringLiteral("reset"));
}

void UstnSendLastInput(SimState& sim)
{
    const LastInput& last = Last(sim);
    if (last.type == kReset) {
        UstnSendReset(sim);
        return;
    }
    // A typed command is not sent again.
    if (last.type != kDataPoint)
        return;
    // The selection tool selects the element under the point.
    if (!last.located.isEmpty())
        if (Document* d = sim.drawing.Active()) {
            // Replaces the selection instead of adding to it. A point that located nothing leaves
            // the selection as it was. The record is kept, so a second call repeats the action.
            d->selection = QStringList{last.located};
            sim.journal.Add(QStringLiteral("selected ") + last.located);
        }
}

ObjectPtr MakeUstnCommandState(const std::shared_ptr<SimState>& state)
{
    return std::make_shared<CommandStateObject>(state);
}

ObjectPtr MakeUstnModelReference(const std::shared_ptr<SimState>& state)
{
    return std::make_shared<ModelReferenceObject>(state);
}

ObjectPtr MakeUstnFence(const std::shared_ptr<SimState>& state)
{
    return std::make_shared<FenceObject>(state);
}

ObjectPtr MakeUstnElementEnumerator(const std::shared_ptr<SimState>& state, std::vector<ObjectPtr> items)
{
    return std::make_shared<EnumeratorObject>(state, std::move(items));
}

// The raster objects use this too, for origins, extents and pixel counts.
Variant UstnPoint3d(const std::shared_ptr<SimState>& state, double x, double y, double z)
{
    return Variant(ObjectPtr(std::make_shared<PointObject>(state, Point3{x, y, z})));
}

void UstnSetExpression(SimState& sim, const QString& name, const Variant& value)
{
    // Journalled even when no setter is installed. The setter receives the value as text, whatever
    // type it had.
    sim.journal.Add(QStringLiteral("expression %1 = %2").arg(name, value.toString()));
    if (sim.setAppVariable)
        sim.setAppVariable(name, value.toString());
}

} // namespace cadsim
