/*
 * Lets automation clients scan the active document's elements and read their properties. A scan
 * filters the elements by model number and level, sorts them by file position and wraps each in an
 * object that holds only an id and a component path. Each member call then looks the element up
 * again in the document, so a read shows the current state and raises once the element is gone.
 * Compound results such as matrices, text styles and extended data are built from copied values
 * and do not follow later changes. A caller that filters by level has to exclude all levels before
 * it includes single ones.
 */
#include "cadsim/objects/UstnElementRead.h"

#include "cadsim/model/UstnTypes.h"
#include "cadsim/objects/Common.h"
#include "cadsim/objects/UstnV8Input.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace cadsim {

using namespace automation;

namespace {

[[noreturn]] void Raise(const QString& text)
{
    throw Error(kCadFailure, text);
}

// The element, or the failure it was told to show for the member.
const Element& Checked(UstnElementObject& object, const char* member)
{
    // The lookup comes first, so a deleted element raises its own error before the simulated
    // failure is considered. The failure text is compared as a whole, ignoring case, so an element
    // can be told to fail for one member name only.
    const Element& e = object.Current();
    if (!e.ustn.fails.isEmpty() && e.ustn.fails.compare(QLatin1String(member), Qt::CaseInsensitive) == 0)
        Raise(QStringLiteral("%1 failed on this element").arg(QLatin1String(member)));
    return e;
}

// Ends and GetVertices both rely on this list of types. Arcs (16) and complex elements (12, 14)
// are absent because their points are not their ends, and Ends handles them separately.
bool HasVertexList(int type)
{
    return type == 3 || type == 4 || type == 6 || type == 11 || type == 22 || type == 27 || type == 36;
}

// The element's first and last point: its vertex list's ends, an arc's ends from its angles, a
// complex chain's from its components.
std::optional<std::pair<Point3, Point3>> Ends(const Element& e)
{
    // Returns no value rather than raising, so that the recursion over components can give up
    // quietly; StartPoint and EndPoint turn the empty result into an error.
    const int type = UstnTypeOf(e);
    if (HasVertexList(type) && !e.points.empty())
        return std::pair(e.points.front(), e.points.back());
    if (type == 16 && !e.points.empty()) {
        const Point3 c = e.points.front();
        // The angles are in radians, and the start angle is measured from the rotated primary
        // axis, so the rotation is added before the sweep. With centre (0, 0), radius 2, start 0,
        // rotation pi/2 and sweep pi/2, a0 is pi/2 and a1 is pi, which gives the ends (0, 2) and
        // (-2, 0).
        const double r = e.ustn.primaryAxis, a0 = e.ustn.startAngle + e.ustn.rotation, a1 = a0 + e.ustn.sweepAngle;
        return std::pair(Point3{c.x + r * std::cos(a0), c.y + r * std::sin(a0), c.z}, Point3{c.x + r * std::cos(a1), c.y + r * std::sin(a1), c.z});
    }
    // Takes the start of the first component and the end of the last, so the components have to be
    // stored in drawing order. Nested chains resolve through the recursion. If either outer
    // component has no ends, the whole chain has none; the components between them are not looked
    // at.
    if ((type == 12 || type == 14) && !e.ustn.components.empty()) {
        const auto first = Ends(e.ustn.components.front()), last = Ends(e.ustn.components.back());
        if (first && last)
            return std::pair(first->first, last->second);
    }
    return std::nullopt;
}

// A bare result object: it starts without members of its own, and the function that creates it
// adds the properties to that one instance. The kind serves for both names that the base class
// takes.
class ValueObject final : public SimObject {
public:
    ValueObject(std::shared_ptr<SimState> state, const QString& kind) : SimObject(std::move(state), kind, kind) {}
};

std::shared_ptr<ValueObject> NewValue(const std::shared_ptr<SimState>& state, const QString& kind)
{
    return std::make_shared<ValueObject>(state, kind);
}

Variant Point(const std::shared_ptr<SimState>& state, const Point3& p)
{
    return UstnPoint3d(state, p.x, p.y, p.z);
}

// The rotation about z as MicroStation's matrix: rows (c, s, 0), (-s, c, 0), (0, 0, 1).
Variant Matrix(const std::shared_ptr<SimState>& state, double angle)
{
    // The angle is in radians. For pi/2, c is 0 and s is 1, so RowX is (0, 1, 0) and RowY is (-1,
    // 0, 0).
    const double c = std::cos(angle), s = std::sin(angle);
    auto m = NewValue(state, QStringLiteral("Matrix3d"));
    // The rows are computed once and copied into the getters, so the matrix keeps its values when
    // the element is rotated or deleted later.
    const Variant rows[] = {UstnPoint3d(state, c, s, 0), UstnPoint3d(state, -s, c, 0), UstnPoint3d(state, 0, 0, 1)};
    m->Property(QStringLiteral("RowX"), [r = rows[0]] { return r; });
    m->Property(QStringLiteral("RowY"), [r = rows[1]] { return r; });
    m->Property(QStringLiteral("RowZ"), [r = rows[2]] { return r; });
    return Variant(ObjectPtr(m));
}

Variant TextStyle(const std::shared_ptr<SimState>& state, const Element& e)
{
    auto style = NewValue(state, QStringLiteral("TextStyle"));
    auto font = NewValue(state, QStringLiteral("Font"));
    // The element stores its text sizes in master units while clients expect units of resolution:
    // a height of 0.25 is reported as 2500. The getters below capture plain copies, so they never
    // refer back to the element.
    const double width = e.ustn.charWidth * kUstnUorsPerMasterUnit, height = e.ustn.charHeight * kUstnUorsPerMasterUnit;
    const int32_t number = e.ustn.font, justification = e.ustn.justification;
    const QString name = e.ustn.fontName;
    font->Property(QStringLiteral("Number"), [number] { return Variant(number); });
    font->Property(QStringLiteral("Name"), [name] { return Variant(name); });
    style->Property(QStringLiteral("Width"), [width] { return Variant(width); });
    style->Property(QStringLiteral("Height"), [height] { return Variant(height); });
    style->Property(QStringLiteral("Font"), [font] { return Variant(ObjectPtr(font)); });
    style->Property(QStringLiteral("Justification"), [justification] { return Variant(justification); });
    return Variant(ObjectPtr(style));
}

// The element's extended data: its first line names the application, each further "code:value" is
// one XDatum (reals for 1040 to 1042, integers for 1070 and 1071, texts otherwise).
Variant XData(const std::shared_ptr<SimState>& state, const Element& e, const QString& app)
{
    // No data, or data of another application, gives an empty variant. An element that has the
    // application's line but no further ones gives an empty array instead, so callers can tell the
    // two apart.
    if (e.xdata.isEmpty() || e.xdata.front().compare(app, Qt::CaseInsensitive) != 0)
        return Variant();
    std::vector<Variant> items;
    for (qsizetype i = 1; i < e.xdata.size(); ++i) {
        const QString& line = e.xdata[i];
        // Only the first colon separates code and value, so "1000:a:b" yields the text "a:b".
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        bool ok = false;
        // "1040:2.5" gives code 1040 and text "2.5". A line without a colon, or with one at its
        // very start, is taken whole as type 1000. For "note:abc" the conversion fails and leaves
        // ok false, so the full line is kept as the text.
        const int32_t code = colon > 0 ? line.left(colon).toInt(&ok) : 1000;
        const QString text = colon > 0 && ok ? line.mid(colon + 1) : line;
        Variant value(text);
        // A text that does not parse as a number becomes 0 here, without an error.
        if (code >= 1040 && code <= 1042)
            value = Variant(text.toDouble());
        else if (code == 1070 || code == 1071)
            value = Variant(int32_t(text.toInt()));
        auto datum = NewValue(state, QStringLiteral("XDatum"));
        // The type depends on ok and not on code alone, because a failed conversion sets code to
        // 0.
        datum->Property(QStringLiteral("Type"), [type = ok ? code : 1000] { return Variant(type); });
        datum->Property(QStringLiteral("Value"), [value] { return value; });
        items.emplace_back(ObjectPtr(datum));
    }
    return Variant(VariantArray::FromList(std::move(items)));
}

// Holds an id and a path instead of a pointer, because a pointer into the document's element list
// could dangle once elements are added or removed. The cost is a search of the document for each
// member call.
class ElementView final : public UstnElementObject {
public:
    ElementView(std::shared_ptr<SimState> state, int64_t id, std::vector<size_t> path)
        : UstnElementObject(state, QStringLiteral("Element"), QStringLiteral("Element[%1]").arg(id), &Members()), id_(id),
          path_(std::move(path))
    {
    }
    const cadsim::Element& Current() override { return UstnElementById(sim(), id_, path_); }

private:
    static const MemberTable& Members()
    {
        // Built on first use and then shared by all views. The constructor hands its address to
        // the base class, so the table must outlive the objects, which a function-local static
        // does.
        static const MemberTable table = [] {
            MemberTable members;
            ClassMembers<ElementView> t(members);
            // Reads the id field of the element that the path leads to. For a component this is
            // the component's own field, not the id_ of the top-level element it is found through.
            t.Property(QStringLiteral("ID"), [](ElementView& o) { return Variant(int64_t(o.Current().id)); });
            t.Property(QStringLiteral("FilePosition"), [](ElementView& o) { return Variant(int32_t(o.Current().filePos)); });
            AddUstnElementReadMembers(members);
            return members;
        }();
        return table;
    }
    int64_t id_;
    std::vector<size_t> path_;
};

// The level filter has two states: without a list all levels pass, with a list only the named ones
// do. A list that is still empty therefore lets nothing through.
class ScanCriteria final : public SimObject {
public:
    explicit ScanCriteria(std::shared_ptr<SimState> state)
        : SimObject(std::move(state), QStringLiteral("ElementScanCriteria"), QStringLiteral("ElementScanCriteria"))
    {
        Method(QStringLiteral("ExcludeNonGraphical"), 0, [](Args&) { return Variant(); });
        Method(QStringLiteral("ExcludeAllLevels"), 0, [this](Args&) {
            // Switches from "all levels" to an empty list. Calling it again also drops the levels
            // included so far.
            levels_ = QStringList();
            return Variant();
        });
        // Valid only after ExcludeAllLevels, since there is no list to add to before that. The
        // level may be given as an object, read through its Name, or directly as text. A repeated
        // name does no harm, as Takes only asks whether the list contains it.
        Method(QStringLiteral("IncludeLevel"), 1, [this](Args& a) {
            const Variant& level = a[0].deref();
            if (!levels_)
                Fail(QStringLiteral("Every level is included"), E_INVALIDARG);
            *levels_ << (level.isObject() ? Get(level, QStringLiteral("Name")).toString() : level.toString());
            return Variant();
        });
    }
    // Level names match regardless of case, and they are compared with the element's own layer, so
    // the levels of its components play no part.
    bool Takes(const Element& e) const { return !levels_ || levels_->contains(e.layer, Qt::CaseInsensitive); }

private:
    std::optional<QStringList> levels_;
};

// The model's top-level elements in file order that the criteria take.
Variant Scan(const std::shared_ptr<SimState>& state, int modelNumber, const Variant& criteria)
{
    // A missing argument or an object of another class leaves c null, and the scan then takes all
    // elements of the model.
    const auto* c = criteria.isObject() ? dynamic_cast<const ScanCriteria*>(criteria.toObject().get()) : nullptr;
    const Document& d = ActiveDocumentOrFail(*state);
    // These pointers are good only while the document's list stays unchanged; they are turned into
    // ids before the function returns.
    std::vector<const Element*> found;
    for (const Element& e : d.elements)
        if (e.model == modelNumber && (!c || c->Takes(e)))
            found.push_back(&e);
    // The sort is stable, so elements with equal file positions keep their order in the document.
    std::stable_sort(found.begin(), found.end(), [](const Element* a, const Element* b) { return a->filePos < b->filePos; });
    std::vector<ObjectPtr> items;
    // The set of results is fixed at this moment. Elements added later do not appear, while one
    // that is deleted in the meantime still has its object, which raises when it is read.
    for (const Element* e : found)
        items.push_back(MakeUstnElement(state, e->id));
    return Variant(MakeUstnElementEnumerator(state, std::move(items)));
}

} // namespace

// The returned reference points into the document and must not be kept across a change to it.
const Element& UstnElementById(SimState& sim, int64_t id, const std::vector<size_t>& path)
{
    const Document& d = ActiveDocumentOrFail(sim);
    // Only top-level elements are searched by id; components are reached through the path.
    const auto top = std::find_if(d.elements.begin(), d.elements.end(), [id](const Element& e) { return e.id == id; });
    if (top == d.elements.end())
        Raise(QStringLiteral("The element was deleted"));
    const Element* e = &*top;
    // Each entry is a zero-based index one level deeper: {1, 0} is the first component of the
    // second component. The path goes by position, so after components are removed or reordered it
    // can lead to a different one, and it raises only when the index is out of range.
    for (size_t k : path) {
        if (k >= e->ustn.components.size())
            Raise(QStringLiteral("The component was deleted"));
        e = &e->ustn.components[k];
    }
    return *e;
}

// Nothing is looked up here; a wrong id or path shows itself at the first member that reads the
// element.
ObjectPtr MakeUstnElement(const std::shared_ptr<SimState>& state, int64_t id, std::vector<size_t> path)
{
    return std::make_shared<ElementView>(state, id, std::move(path));
}

Variant UstnNamed(const std::shared_ptr<SimState>& state, const QString& kind, const QString& name)
{
    auto named = NewValue(state, kind);
    named->Property(QStringLiteral("Name"), [name] { return Variant(name); });
    return Variant(ObjectPtr(named));
}

// The name passed to Checked has to equal the registered one, because the element's simulated
// failure is compared with it. The getters reach the element through the virtual Current, so the
// table serves any class derived from UstnElementObject.
void AddUstnElementReadMembers(MemberTable& table)
{
    ClassMembers<UstnElementObject> object(table);
    object.Property(QStringLiteral("Type"), [](UstnElementObject& o) { return Variant(int32_t(UstnTypeOf(Checked(o, "Type")))); });
    object.Property(QStringLiteral("Color"), [](UstnElementObject& o) { return Variant(int32_t(Checked(o, "Color").color)); });
    object.Property(QStringLiteral("LineWeight"), [](UstnElementObject& o) { return Variant(int32_t(Checked(o, "LineWeight").weight)); });
    // An element without a line style reports the style named "0", so clients always receive an
    // object with a non-empty name.
    object.Property(QStringLiteral("LineStyle"), [](UstnElementObject& o) {
        const QString& style = Checked(o, "LineStyle").lineStyle;
        return UstnNamed(o.state(), QStringLiteral("LineStyle"), style.isEmpty() ? QStringLiteral("0") : style);
    });
    object.Property(QStringLiteral("IsComplexElement"), [](UstnElementObject& o) {
        const Element& e = Checked(o, "IsComplexElement");
        return Variant(UstnIsHeader(e, UstnTypeOf(e)));
    });
    // The components in order; the element is found again through its owner's path.
    object.Method(QStringLiteral("GetSubElements"), 0, [](UstnElementObject& o, Args&) {
        // The base class offers neither id nor path, so both are recovered by searching the
        // document for the element's address. This works only if Current returns a reference into
        // the active document; a copy would never be found.
        const Element& e = Checked(o, "GetSubElements");
        const std::shared_ptr<SimState>& s = o.state();
        const Document& d = ActiveDocumentOrFail(*s);
        std::vector<size_t> path;
        const Element* top = nullptr;
        // A depth-first search that records the index of each step. A failed branch removes its
        // index again, and a hit leaves the path in place for use below.
        std::function<bool(const Element&)> find = [&](const Element& at) {
            if (&at == &e)
                return true;
            for (size_t k = 0; k < at.ustn.components.size(); ++k) {
                path.push_back(k);
                if (find(at.ustn.components[k]))
                    return true;
                path.pop_back();
            }
            return false;
        };
        // The path is cleared for each candidate so that it starts at that top-level element. It
        // stays empty when the candidate itself is the one sought.
        for (const Element& candidate : d.elements)
            if (path.clear(), find(candidate)) {
                top = &candidate;
                break;
            }
        if (!top)
            Raise(QStringLiteral("The element is not in the model"));
        // Each component's path is the owner's path plus its index: an owner at {2} with two
        // components yields {2, 0} and {2, 1}. An element without components gives an empty
        // enumerator, not an error.
        std::vector<ObjectPtr> items;
        for (size_t k = 0; k < e.ustn.components.size(); ++k) {
            std::vector<size_t> at = path;
            at.push_back(k);
            items.push_back(MakeUstnElement(s, top->id, std::move(at)));
        }
        return Variant(MakeUstnElementEnumerator(s, std::move(items)));
    });
    // Captured by value in the getters below, because they run long after this function has
    // returned.
    auto first = [](const Element& e, const char* member) {
        if (e.points.empty())
            Raise(QStringLiteral("%1: the element has no points").arg(QLatin1String(member)));
        return e.points.front();
    };
    // The type is checked before the points, since other elements also have a first point that
    // would pass for a centre.
    object.Property(QStringLiteral("CenterPoint"), [first](UstnElementObject& o) {
        const Element& e = Checked(o, "CenterPoint");
        const int type = UstnTypeOf(e);
        if (type != 15 && type != 16)
            Raise(QStringLiteral("Not an arc or ellipse"));
        return Point(o.state(), first(e, "CenterPoint"));
    });
    // Capturing the bare pointer is enough, as both names are string literals that live as long as
    // the program. The first letter decides which end is returned.
    for (const char* member : {"StartPoint", "EndPoint"})
        object.Property(QLatin1String(member), [member](UstnElementObject& o) {
            const auto ends = Ends(Checked(o, member));
            if (!ends)
                Raise(QStringLiteral("The element has no ends"));
            return Point(o.state(), member[0] == 'S' ? ends->first : ends->second);
        });
    object.Method(QStringLiteral("GetVertices"), 0, [](UstnElementObject& o, Args&) {
        const Element& e = Checked(o, "GetVertices");
        if (!HasVertexList(UstnTypeOf(e)) || e.points.empty())
            Raise(QStringLiteral("The element has no vertex list"));
        std::vector<Point3> points = e.points;
        // A single vertex is doubled, so clients always get at least two points: (3, 4) alone is
        // returned as (3, 4), (3, 4). The change is made to a copy, and the element keeps its one
        // point.
        if (points.size() == 1)
            points.push_back(points.front());
        std::vector<Variant> items;
        for (const Point3& p : points)
            items.push_back(Point(o.state(), p));
        return Variant(VariantArray::FromList(std::move(items)));
    });
    // From here on the getters do not check the element's type; they return whatever the field
    // holds, even where it has no meaning for that kind of element.
    object.Property(QStringLiteral("Text"), [](UstnElementObject& o) { return Variant(Checked(o, "Text").text); });
    object.Property(QStringLiteral("TextStyle"), [](UstnElementObject& o) { return TextStyle(o.state(), Checked(o, "TextStyle")); });
    object.Property(QStringLiteral("Rotation"), [](UstnElementObject& o) { return Matrix(o.state(), Checked(o, "Rotation").ustn.rotation); });
    object.Property(QStringLiteral("Name"), [](UstnElementObject& o) { return Variant(Checked(o, "Name").block); });
    // The axes are passed on as stored, without the conversion to units of resolution that
    // TextStyle applies to its sizes.
    object.Property(QStringLiteral("PrimaryRadius"), [](UstnElementObject& o) { return Variant(Checked(o, "PrimaryRadius").ustn.primaryAxis); });
    object.Property(QStringLiteral("SecondaryRadius"), [](UstnElementObject& o) { return Variant(Checked(o, "SecondaryRadius").ustn.secondaryAxis); });
    // This is the stored angle relative to the primary axis. The rotation is not included, whereas
    // StartPoint adds it.
    object.Property(QStringLiteral("StartAngle"), [](UstnElementObject& o) { return Variant(Checked(o, "StartAngle").ustn.startAngle); });
    object.Property(QStringLiteral("SweepAngle"), [](UstnElementObject& o) { return Variant(Checked(o, "SweepAngle").ustn.sweepAngle); });
    object.Method(QStringLiteral("GetXData"), 1, [](UstnElementObject& o, Args& a) { return XData(o.state(), Checked(o, "GetXData"), a[0].toString()); });
    object.Property(QStringLiteral("Level"), [](UstnElementObject& o) { return UstnNamed(o.state(), QStringLiteral("Level"), Checked(o, "Level").layer); });
    // The origin is the first stored point, and an element without points raises.
    object.Property(QStringLiteral("Origin"), [first](UstnElementObject& o) { return Point(o.state(), first(Checked(o, "Origin"), "Origin")); });
}

void AddUstnTextRange(MemberTable& table)
{
    ClassMembers<UstnElementObject>(table).Property(QStringLiteral("Range"), [](UstnElementObject& object) {
        const std::shared_ptr<SimState>& s = object.state();
        const Element& e = object.Current();
        const Point3 o = e.points.empty() ? Point3{} : e.points.front();
        // The width is an estimate of one cell per character. A character width that is not
        // positive is replaced by the height: with height 2, width 0 and the text "ABC", w is 6.
        const double h = e.ustn.charHeight, w = (e.ustn.charWidth > 0 ? e.ustn.charWidth : h) * e.text.size();
        const QString& j = e.placement.justification;
        // The justification name gives the horizontal part first and the vertical part last, hence
        // the tests at its start and end. With w 6, h 2 and the origin (10, 10), "centercenter"
        // gives x 7 and y 9, so the range runs from (7, 9) to (13, 11). Other names fall back to
        // the left or lower edge.
        const double x = j.startsWith(QLatin1String("center")) ? o.x - w / 2 : j.startsWith(QLatin1String("right")) ? o.x - w : o.x;
        const double y = j.endsWith(QLatin1String("top")) ? o.y - h : j.endsWith(QLatin1String("center")) ? o.y - h / 2 : o.y;
        auto range = NewValue(s, QStringLiteral("Range3d"));
        range->Property(QStringLiteral("Low"), [p = PointArray({x, y, o.z})] { return p; });
        range->Property(QStringLiteral("High"), [p = PointArray({x + w, y + h, o.z})] { return p; });
        return Variant(ObjectPtr(range));
    });
}

void AddUstnScanMembers(SimObject& model, const std::shared_ptr<SimState>& state, int modelNumber)
{
    // The members stored on the model hold only a weak reference, so they do not keep the state
    // alive. Each call locks it and raises if it is gone.
    const std::weak_ptr<SimState> weak = state;
    // The criteria are optional, and a call without arguments scans the whole model.
    model.Method(QStringLiteral("Scan"), DispatchObject::AnyCount, [weak, modelNumber](Args& a) {
        const std::shared_ptr<SimState> s = weak.lock();
        if (!s)
            Raise(QStringLiteral("The CAD has gone"));
        return Scan(s, modelNumber, a.empty() ? Variant() : a[0].deref());
    });
    model.Property(QStringLiteral("UORsPerMasterUnit"), [] { return Variant(kUstnUorsPerMasterUnit); });
    // Only the active model lists attachments. This also ends the recursion, because Item calls
    // this function with numbers from 1 upwards.
    if (modelNumber != 0)
        return;
    // Attachment n holds the elements of model n.
    model.Property(QStringLiteral("Attachments"), [weak] {
        const std::shared_ptr<SimState> s = weak.lock();
        if (!s)
            Raise(QStringLiteral("The CAD has gone"));
        auto list = NewValue(s, QStringLiteral("Attachments"));
        // The count is the highest model number in use, not the number of distinct models. With
        // elements in models 0, 1 and 3 it is 3, and attachment 2 exists but scans as empty.
        int count = 0;
        for (const Element& e : ActiveDocumentOrFail(*s).elements)
            count = std::max(count, e.model);
        list->Property(QStringLiteral("Count"), [count] { return Variant(int32_t(count)); });
        // Indexes start at 1. The upper limit is the count taken when Attachments was read, so a
        // list that is kept does not notice models added later.
        list->Method(QStringLiteral("Item"), 1, [weak, count](Args& a) {
            const int n = a[0].toInt32();
            const std::shared_ptr<SimState> s = weak.lock();
            if (!s || n < 1 || n > count)
                Raise(QStringLiteral("No such attachment"));
            auto attachment = NewValue(s, QStringLiteral("Attachment"));
            AddUstnScanMembers(*attachment, s, n);
            return Variant(ObjectPtr(attachment));
        });
        return Variant(ObjectPtr(list));
    });
}

void AddUstnScanApplicationMembers(SimObject& application, const std::shared_ptr<SimState>& state)
{
    const std::weak_ptr<SimState> weak = state;
    application.Method(QStringLiteral("CreateObjectInMicroStation"), 1, [weak](Args& a) {
        const std::shared_ptr<SimState> s = weak.lock();
        // The class name is matched without regard to case. If the state has gone, this name too
        // is passed on to the general class registry below.
        if (s && a[0].toString().compare(QLatin1String("MicroStationDGN.ElementScanCriteria"), Qt::CaseInsensitive) == 0)
            return Variant(ObjectPtr(std::make_shared<ScanCriteria>(s)));
        // Any other class registered with the CAD's process (the server's object).
        return Variant(automation::CreateObject(a[0].toString()));
    });
    application.Method(QStringLiteral("Point3dZero"), 0, [](Args&) { return PointArray({}); });
    // Zero is the angle of no rotation, which makes it the identity in this representation.
    application.Method(QStringLiteral("Matrix3dIdentity"), 0, [](Args&) { return Variant(0.0); });
}

} // namespace cadsim
