/*
 * Gives a BASIC program its Mbe functions, constants, records and objects, and carries them out on
 * the simulated drawing and session. MbeNames tells the compiler which names exist; at run time
 * the library answers with calls, the global objects and new objects. They all work on one Shared
 * state, where MbeGetInput leaves the last input and the located element for MbeState,
 * MbeSendLastInput and fromLocate to read. Elements are addressed by position in the design file,
 * so a set hands out positions that fromFile then loads. Ordinary failures come back as a status
 * value, while misuse throws a RuntimeError.
 */
#include "cadsim/basic/MbeLibrary.h"

#include "cadsim/model/Journal.h"

#include <QDir>
#include <cmath>

namespace cadsim::basic {

namespace {

constexpr int64_t kSuccess = 0;
// Also returned where a file position is expected, so a program has to test for it before using
// the result as one.
constexpr int64_t kFailure = -1;

// The numbers a program sees: MbeNames exports them as constants, and inputType and MbeGetInput
// return them. Changing one changes what macros compare against.
enum Input { AnyInput = 0, DataPointInput = 1, ResetInput = 2, KeyinInput = 3, CommandInput = 4 };

// The ids that link a name in kFunctions to its case in MbeLibrary::Call. A new function needs an
// entry in all three places.
enum Function {
    SendCommand, SendKeyIn, SendDataPoint, SendReset, SendLastInput, StartDefaultCommand, StartLocate, GetInput,
    WritePrompt, WriteStatus, WriteCommand, WriteMessage, SetAppVariable, CExpressionString, GetConfigVar
};

// Spelled in lower case here because MbeNames stores these as they are, unlike the element types,
// which it lowers itself.
const std::pair<const char*, int> kFunctions[] = {
    {"mbesendcommand", SendCommand}, {"mbesendkeyin", SendKeyIn}, {"mbesenddatapoint", SendDataPoint},
    {"mbesendreset", SendReset}, {"mbesendlastinput", SendLastInput}, {"mbestartdefaultcommand", StartDefaultCommand},
    {"mbestartlocate", StartLocate}, {"mbegetinput", GetInput}, {"mbewriteprompt", WritePrompt},
    {"mbewritestatus", WriteStatus}, {"mbewritecommand", WriteCommand}, {"mbewritemessage", WriteMessage},
    {"mbesetappvariable", SetAppVariable}, {"mbecexpressionstring", CExpressionString},
    {"mbegetconfigvar", GetConfigVar},
};

// Each entry becomes a constant, so {"CellHeader", 2} gives mbe_cellheader = 2.
// ElementObject::Invoke compares with the same numbers written out, such as 3 for a line or 16 for
// an arc.
const std::pair<const char*, int> kElementTypes[] = {
    {"CellLibraryHdr", 1}, {"CellHeader", 2}, {"Line", 3}, {"LineString", 4}, {"GroupData", 5}, {"Shape", 6},
    {"TextNode", 7}, {"DigSetData", 8}, {"DgnFileHeader", 9}, {"LevelSymbology", 10}, {"Curve", 11},
    {"ComplexString", 12}, {"Conic", 13}, {"ComplexShape", 14}, {"Ellipse", 15}, {"Arc", 16}, {"Text", 17},
    {"Surface", 18}, {"Solid", 19}, {"BSplinePole", 21}, {"PointString", 22}, {"Cone", 23}, {"BSplineSurface", 24},
    {"BSplineBoundary", 25}, {"BSplineKnot", 26}, {"BSplineCurve", 27}, {"BSplineWeight", 28}, {"Dimension", 33},
    {"SharedCellDefinition", 34}, {"SharedCell", 35}, {"MultiLine", 36}, {"Tag", 37}, {"DgnStoreComponent", 38},
    {"DgnStoreHeader", 39}, {"RasterHeader", 87}, {"RasterComponent", 88}, {"RasterReference", 90},
    {"TableEntry", 95}, {"TableHeader", 96}, {"ViewGroup", 97}, {"View", 98}, {"LevelMask", 99}, {"Reference", 100},
    {"MatrixHeader", 101}, {"MatrixIntData", 102}, {"MatrixDoubleData", 103}, {"MeshHeader", 105},
    {"RefOverride", 108},
};

// Fields and member ids are filled side by side, so one index serves both lists. The order of the
// names is the order of the numbers in the record's storage.
RecordType MakeRecord(const char* name, std::initializer_list<const char*> fields)
{
    RecordType t;
    t.name = QLatin1String(name);
    for (const char* f : fields) {
        t.fields.push_back(QString::fromLatin1(f).toLower());
        t.memberIds.push_back(InternMember(QLatin1String(f)));
    }
    return t;
}

// Values point at these record types and PointOf compares the address, so each type has to exist
// once and live as long as the program. The functions below fill the numbers by position, x in 0
// to z in 2.
const RecordType kPoint = MakeRecord("MbePoint", {"x", "y", "z"});
// The low corner comes first, then the high one; getRange writes its six numbers in this order.
const RecordType kRange = MakeRecord("MbeRange", {"xLow", "yLow", "zLow", "xHigh", "yHigh", "zHigh"});
// getFirst and getNext write the position into number 0 and the file number into number 1.
const RecordType kSetMember = MakeRecord("MbeSetMember", {"filePos", "fileNum"});
const RecordType kEDField = MakeRecord("MbeEDField", {"start", "length", "justification"});

// The member ids the objects answer to.
struct Ids {
// Each use declares a constant named like the member and interns that same spelling, so the two
// cannot drift apart. The member "class" is a C++ keyword and therefore gets its own line after
// the list.
#define CADSIM_MEMBER(name) const int name = InternMember(QStringLiteral(#name));
    CADSIM_MEMBER(fromFile) CADSIM_MEMBER(fromLocate) CADSIM_MEMBER(type) CADSIM_MEMBER(fileSize)
    CADSIM_MEMBER(filePos) CADSIM_MEMBER(fileNum) CADSIM_MEMBER(componentFilePos) CADSIM_MEMBER(internalSize)
    CADSIM_MEMBER(group) CADSIM_MEMBER(level) CADSIM_MEMBER(levelCode) CADSIM_MEMBER(levelName)
    CADSIM_MEMBER(color) CADSIM_MEMBER(weight) CADSIM_MEMBER(style) CADSIM_MEMBER(properties)
    CADSIM_MEMBER(isComponent) CADSIM_MEMBER(isHeader) CADSIM_MEMBER(isFromActiveModel)
    CADSIM_MEMBER(nextComponent) CADSIM_MEMBER(nextElement) CADSIM_MEMBER(cellName) CADSIM_MEMBER(charWidth)
    CADSIM_MEMBER(charHeight) CADSIM_MEMBER(font) CADSIM_MEMBER(fontName) CADSIM_MEMBER(justification)
    CADSIM_MEMBER(primaryAxis) CADSIM_MEMBER(secondaryAxis) CADSIM_MEMBER(startAngle) CADSIM_MEMBER(sweepAngle)
    CADSIM_MEMBER(topRadius) CADSIM_MEMBER(bottomRadius) CADSIM_MEMBER(getPoints) CADSIM_MEMBER(getOrigin)
    CADSIM_MEMBER(getEndPoints) CADSIM_MEMBER(getRange) CADSIM_MEMBER(getRotation) CADSIM_MEMBER(getCellBox)
    CADSIM_MEMBER(getString) CADSIM_MEMBER(getMbeTag) CADSIM_MEMBER(getTopOrigin) CADSIM_MEMBER(getCentroid)
    CADSIM_MEMBER(display) CADSIM_MEMBER(fromSelectionSet) CADSIM_MEMBER(fromFence) CADSIM_MEMBER(getFirst)
    CADSIM_MEMBER(getNext) CADSIM_MEMBER(clear) CADSIM_MEMBER(setName) CADSIM_MEMBER(name) CADSIM_MEMBER(value)
    CADSIM_MEMBER(getTextElement) CADSIM_MEMBER(inputType) CADSIM_MEMBER(messages)
    CADSIM_MEMBER(getInputDataPoint) CADSIM_MEMBER(getInputCommand) CADSIM_MEMBER(locateHeaderFilePos)
    CADSIM_MEMBER(locateComponentFilePos) CADSIM_MEMBER(locateFileNum) CADSIM_MEMBER(msVersion)
    CADSIM_MEMBER(graphGroupLock) CADSIM_MEMBER(eoln)
#undef CADSIM_MEMBER
    const int elementClass = InternMember(QStringLiteral("class"));
};

// Interned once, on the first call; after that Invoke compares plain integers instead of texts.
const Ids& Id()
{
    static const Ids ids;
    return ids;
}

// Record storage takes six numbers, enough for a range; a point uses the first three and leaves
// the rest at zero.
Value PointValue(const Point3& p)
{
    Value v = Value::Rec(&kPoint);
    v.f() = {p.x, p.y, p.z, 0, 0, 0};
    return v;
}

// Another record type is refused even if it has three numbers, because the type is matched by
// address.
Point3 PointOf(const Value& v)
{
    if (v.kind != Value::Kind::Record || v.record != &kPoint)
        throw RuntimeError(QStringLiteral("an MbePoint is needed"));
    return {v.f()[0], v.f()[1], v.f()[2]};
}

// Reads argument k as a String, converting other kinds; a missing argument gives an empty text,
// which lets callers treat it as optional.
Value Text(const Args& a, size_t k)
{
    return k < a.size() ? Value::Text(Convert(a[k].Get(), TypeSpec{VType::String, nullptr, {}, false}).s()) : Value::Text(QString());
}

} // namespace

// Built on the first call and shared from then on. All keys are in lower case, so whatever is
// added here has to be as well.
const LibraryNames& MbeNames()
{
    static const LibraryNames names = [] {
        LibraryNames n;
        n.constants[QStringLiteral("mbe_success")] = Value::Int(kSuccess);
        n.constants[QStringLiteral("mbe_anyinput")] = Value::Int(AnyInput);
        n.constants[QStringLiteral("mbe_datapointinput")] = Value::Int(DataPointInput);
        n.constants[QStringLiteral("mbe_resetinput")] = Value::Int(ResetInput);
        n.constants[QStringLiteral("mbe_keyininput")] = Value::Int(KeyinInput);
        n.constants[QStringLiteral("mbe_commandinput")] = Value::Int(CommandInput);
        n.constants[QStringLiteral("mbe_normaldraw")] = Value::Int(0);
        n.constants[QStringLiteral("mbe_erase")] = Value::Int(1);
        n.constants[QStringLiteral("mbe_hilite")] = Value::Int(2);
        for (const auto& [name, type] : kElementTypes)
            n.constants[QStringLiteral("mbe_") + QString::fromLatin1(name).toLower()] = Value::Int(type);
        for (const auto& [name, id] : kFunctions)
            n.functions[QLatin1String(name)] = id;
        // The order has to match globals_ in the MbeLibrary constructor, since Global picks an
        // object by its slot number alone.
        n.objects = {QStringLiteral("mbestate"), QStringLiteral("mbesession"), QStringLiteral("mbesettings"),
                     QStringLiteral("basic")};
        n.records[QStringLiteral("mbepoint")] = &kPoint;
        n.records[QStringLiteral("mberange")] = &kRange;
        n.records[QStringLiteral("mbesetmember")] = &kSetMember;
        n.records[QStringLiteral("mbeedfield")] = &kEDField;
        // New compares with exactly these spellings; a class added here needs a branch there.
        n.classes = QStringList{QStringLiteral("mbeelement"), QStringLiteral("mbeelementset"), QStringLiteral("mbetag")};
        return n;
    }();
    return names;
}

// Held by shared_ptr in the library and in the objects that need it, so an object a program still
// holds keeps it alive. The simulation and session are only referenced and have to outlive both.
struct MbeLibrary::Shared {
    SimState& sim;
    UstnSession& session;
    DesignFile file;
    int optionBase = 0;
    // The kind of the last input decides which fields below hold: point and view after a data
    // point, command after typed text. It starts as AnyInput, meaning nothing was read yet.
    int inputType = AnyInput;
    Point3 point;
    int view = 1;
    QString command;
    // Set when an input event picked an element that was found; the next event or MbeStartLocate
    // clears it.
    std::optional<ElementRef> located;

    Shared(SimState& s, UstnSession& u) : sim(s), session(u), file(s.drawing) {}

    // An array of points with the program's lower bound.
    Value PointArray(const std::vector<Point3>& points) const
    {
        auto a = std::make_shared<Array>();
        a->element.type = VType::Record;
        a->element.record = &kPoint;
        a->lower = {optionBase};
        // The upper bound is inclusive: four points with base 1 span 1 to 4, with base 0 they span
        // 0 to 3. No points give an upper bound one below the lower.
        a->upper = {optionBase + static_cast<int64_t>(points.size()) - 1};
        for (const Point3& p : points)
            a->items.push_back(PointValue(p));
        return Value::Arr(std::move(a));
    }
};

namespace {

using Shared = MbeLibrary::Shared;

// A plain holder for three texts. They stay empty until getMbeTag of a loaded tag element fills
// them.
class TagObject final : public Object {
public:
    QString ClassName() const override { return QStringLiteral("MbeTag"); }
    Value Invoke(int m, Args& a) override
    {
        const Ids& id = Id();
        if (m == id.setName)
            return Value::Text(setName);
        if (m == id.name)
            return Value::Text(name);
        if (m == id.value)
            return Value::Text(value);
        if (m == id.getTextElement) {
            NeedArgs(a, 1, 1, "getTextElement");
            return Value::Int(kFailure);
        }
        NoMember(m);
    }
    QString setName, name, value;
};

// A cursor on one element of the drawing, not a copy of it. fromFile or fromLocate has to succeed
// first; the other members then read through ref_, and nextComponent and nextElement move it
// inside the same top-level element. Results meant for the caller's variables are written with
// Store, and the return value tells whether that happened.
class ElementObject final : public Object {
public:
    explicit ElementObject(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    QString ClassName() const override { return QStringLiteral("MbeElement"); }

    Value Invoke(int m, Args& a) override
    {
        const Ids& id = Id();
        if (m == id.fromFile) {
            NeedArgs(a, 1, 2, "fromFile");
            const int64_t pos = a[0].Get().Whole();
            const int model = a.size() > 1 ? static_cast<int>(a[1].Get().Whole()) : 0;
            // Without a second argument the model is 0, the active one. When nothing is found the
            // object keeps the element it had, so a program has to test the result.
            const int index = s_->file.At(pos, model);
            if (index < 0)
                return Value::Int(kFailure);
            ref_ = {index, {}};
            loaded_ = true;
            // The cache is keyed by address, and an address alone does not prove that the same
            // element still sits there, so each load drops it.
            typed_ = nullptr;
            return Value::Int(s_->file.Top(index)->filePos);
        }
        if (m == id.fromLocate) {
            NeedArgs(a, 0, 0, "fromLocate");
            // The element may have left the drawing since it was picked, so the reference is
            // looked up again before it is used.
            if (!s_->located || !s_->file.Get(*s_->located))
                return Value::Int(kFailure);
            ref_ = *s_->located;
            loaded_ = true;
            typed_ = nullptr;
            return Value::Int(s_->file.PositionOf(ref_));
        }
        // From here on an element is needed; without one, E throws before any member is compared.
        const Element& e = E();
        // The type is worked out once and kept while the cursor rests on this element, as programs
        // tend to read many members in a row.
        if (typed_ != &e) {
            typed_ = &e;
            type_ = DesignFile::TypeOf(e);
        }
        const int type = type_;
        if (m == id.type)
            return Value::Int(type);
        // A component reports a fixed 4, only a top-level element its own size. internalSize is
        // half of this, so 2 for a component.
        if (m == id.fileSize)
            return Value::Int(ref_.path.empty() ? s_->file.SizeOf(ref_.top) : 4);
        if (m == id.internalSize)
            return Value::Int((ref_.path.empty() ? s_->file.SizeOf(ref_.top) : 4) / 2);
        // Stays the position of the top-level element even when the cursor is on a component;
        // componentFilePos follows the cursor.
        if (m == id.filePos)
            return Value::Int(s_->file.Top(ref_.top)->filePos);
        if (m == id.componentFilePos)
            return Value::Int(s_->file.PositionOf(ref_));
        if (m == id.fileNum)
            return Value::Int(s_->file.Top(ref_.top)->model);
        if (m == id.isFromActiveModel)
            return Value::Int(s_->file.Top(ref_.top)->model == 0 ? 1 : 0);
        if (m == id.elementClass)
            return Value::Int(e.ustn.elementClass);
        if (m == id.group)
            return Value::Int(e.ustn.group);
        if (m == id.level)
            return Value::Int(s_->file.LevelOf(e));
        // Under V7 the code is 0 and the name empty, so only level tells the level there;
        // otherwise the code equals the level.
        if (m == id.levelCode)
            return Value::Int(V7() ? 0 : s_->file.LevelOf(e));
        if (m == id.levelName)
            return Value::Text(V7() ? QString() : e.layer);
        if (m == id.color)
            return Value::Int(e.color);
        if (m == id.weight)
            return Value::Int(e.weight);
        if (m == id.style) {
            // "3" comes back as the number 3, an empty style as 0 because toInt yields 0 on
            // failure, and a name such as "dashed" as text.
            bool number = false;
            const int n = e.lineStyle.toInt(&number);
            return number || e.lineStyle.isEmpty() ? Value::Int(n) : Value::Text(e.lineStyle);
        }
        if (m == id.properties)
            return Value::Int(e.ustn.properties);
        if (m == id.isComponent)
            return Value::Int(ref_.path.empty() ? 0 : 1);
        if (m == id.isHeader)
            return Value::Int(DesignFile::IsHeader(e, type) ? 1 : 0);
        // Cleared before the move, while e still refers to the old element. If the move fails,
        // this only costs working out the type again.
        if (m == id.nextComponent || m == id.nextElement)
            typed_ = nullptr;
        if (m == id.nextComponent)
            return Value::Int(NextComponent(e) ? kSuccess : kFailure);
        if (m == id.nextElement)
            return Value::Int(NextElement() ? kSuccess : kFailure);
        if (m == id.cellName)
            return Value::Text(e.block);
        if (m == id.charWidth)
            return Value::Real(e.ustn.charWidth);
        if (m == id.charHeight)
            return Value::Real(e.ustn.charHeight);
        if (m == id.font)
            return Value::Int(e.ustn.font);
        if (m == id.fontName)
            return Value::Text(e.ustn.fontName);
        if (m == id.justification)
            return Value::Int(e.ustn.justification);
        if (m == id.primaryAxis)
            return Value::Real(e.ustn.primaryAxis);
        if (m == id.secondaryAxis)
            return Value::Real(e.ustn.secondaryAxis);
        if (m == id.startAngle)
            return Value::Real(e.ustn.startAngle);
        if (m == id.sweepAngle)
            return Value::Real(e.ustn.sweepAngle);
        if (m == id.topRadius || m == id.bottomRadius)
            return Value::Real(0);
        if (m == id.getPoints) {
            NeedArgs(a, 1, 1, "getPoints");
            if (!DesignFile::HasVertices(type) || e.points.empty())
                return Value::Int(kFailure);
            std::vector<Point3> points = e.points;
            // A line stored with a single point is handed out with that point twice, so a program
            // can rely on two ends.
            if (type == 3 && points.size() == 1)
                points.push_back(points.front());
            Store(a[0], s_->PointArray(points));
            return Value::Int(kSuccess);
        }
        if (m == id.getOrigin) {
            NeedArgs(a, 1, 1, "getOrigin");
            if (!DesignFile::HasOrigin(type))
                return Value::Int(kFailure);
            // An element that should have an origin but has no points reports 0, 0, 0 and still
            // succeeds.
            Store(a[0], PointValue(e.points.empty() ? Point3{} : e.points.front()));
            return Value::Int(kSuccess);
        }
        if (m == id.getEndPoints) {
            NeedArgs(a, 2, 2, "getEndPoints");
            Point3 first, last;
            if (DesignFile::HasVertices(type) && !e.points.empty()) {
                first = e.points.front();
                last = e.points.back();
            } else if (type == 16 && !e.points.empty()) {
                // The first point of an arc is its centre, and the primary axis serves as radius.
                // Angles are in radians, and the rotation is added to the start: centre (10, 0),
                // radius 5, start 0 and sweep pi/2 give (15, 0) and (10, 5).
                const Point3 c = e.points.front();
                const double r = e.ustn.primaryAxis, a0 = e.ustn.startAngle + e.ustn.rotation, a1 = a0 + e.ustn.sweepAngle;
                first = {c.x + r * std::cos(a0), c.y + r * std::sin(a0), c.z};
                last = {c.x + r * std::cos(a1), c.y + r * std::sin(a1), c.z};
            } else {
                return Value::Int(kFailure);
            }
            Store(a[0], PointValue(first));
            Store(a[1], PointValue(last));
            return Value::Int(kSuccess);
        }
        if (m == id.getRange) {
            NeedArgs(a, 1, 1, "getRange");
            std::vector<Point3> all;
            Gather(e, all);
            if (all.empty())
                return Value::Int(kFailure);
            // Both corners start at a real point, so no artificial extreme can remain in the
            // result; the empty case has already returned.
            Point3 lo = all.front(), hi = all.front();
            for (const Point3& p : all) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
            Value r = Value::Rec(&kRange);
            r.f() = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
            Store(a[0], r);
            return Value::Int(kSuccess);
        }
        if (m == id.getRotation) {
            NeedArgs(a, 1, 1, "getRotation");
            // The matrix is written in place, so the argument has to be a variable that already
            // holds an array. An expression has no ref and is refused.
            if (!DesignFile::HasOrigin(type) || !a[0].ref || a[0].ref->kind != Value::Kind::Array || !a[0].ref->array())
                return Value::Int(kFailure);
            Array& matrix = *a[0].ref->array();
            // Two dimensions with at least three entries each are required: bounds 1 to 3 differ
            // by 2 and pass, 0 to 1 differ by 1 and fail. Larger arrays pass, and only their first
            // three by three entries are written.
            if (matrix.lower.size() != 2 || matrix.upper[0] - matrix.lower[0] < 2 || matrix.upper[1] - matrix.lower[1] < 2)
                return Value::Int(kFailure);
            const double c = std::cos(e.ustn.rotation), sn = std::sin(e.ustn.rotation);
            // The rows are the rotated axes. A quarter turn gives (0, 1, 0), (-1, 0, 0) and (0, 0,
            // 1).
            const double rows[3][3] = {{c, sn, 0}, {-sn, c, 0}, {0, 0, 1}};
            // Counting from the array's own lower bounds makes any base work, and Convert keeps
            // each entry in the element type the program declared.
            for (int64_t r = 0; r < 3; ++r)
                for (int64_t k = 0; k < 3; ++k)
                    matrix.items[matrix.Offset({matrix.lower[0] + r, matrix.lower[1] + k})] =
                        Convert(Value::Real(rows[r][k]), matrix.element);
            return Value::Int(kSuccess);
        }
        if (m == id.getCellBox) {
            NeedArgs(a, 1, 1, "getCellBox");
            std::vector<Point3> all;
            Gather(e, all);
            // Only cell headers (2) and shared cells (35) have a box, and it needs at least one
            // point, their own or a component's.
            if ((type != 2 && type != 35) || all.empty())
                return Value::Int(kFailure);
            Point3 lo = all.front(), hi = all.front();
            // Only x and y grow; z stays that of the first point, so the box is flat. Its corners
            // start at low x, low y and run counterclockwise.
            for (const Point3& p : all) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), lo.z};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), hi.z};
            }
            Store(a[0], s_->PointArray({lo, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}}));
            return Value::Int(kSuccess);
        }
        if (m == id.getString) {
            NeedArgs(a, 1, 3, "getString");
            // 17 is a text and 7 a text node. The second argument, if given, is set to 0, and a
            // third is accepted but left as it was.
            if (type != 17 && type != 7)
                return Value::Int(kFailure);
            Store(a[0], Value::Text(e.text));
            if (a.size() > 1)
                Store(a[1], Value::Int(0));
            return Value::Int(kSuccess);
        }
        if (m == id.getMbeTag) {
            NeedArgs(a, 1, 1, "getMbeTag");
            // This local value holds on to the tag object while the raw pointer below is in use.
            // The cast gives null for an object of another class, which ends in failure.
            const Value tag = a[0].Get();
            auto* t = tag.kind == Value::Kind::Object ? dynamic_cast<TagObject*>(tag.object().get()) : nullptr;
            if (type != 37 || !t)
                return Value::Int(kFailure);
            t->setName = e.block;
            // Without such an entry value(0) yields an empty text, so the tag then has an empty
            // name.
            t->name = e.xdata.value(0);
            t->value = e.text;
            return Value::Int(kSuccess);
        }
        if (m == id.getTopOrigin) {
            NeedArgs(a, 1, 1, "getTopOrigin");
            return Value::Int(kFailure);
        }
        if (m == id.getCentroid) {
            NeedArgs(a, 1, 1, "getCentroid");
            // Shapes (6) and complex shapes (14) only. Refusing an empty point list also keeps the
            // division below from dividing by zero.
            if ((type != 6 && type != 14) || e.points.empty())
                return Value::Int(kFailure);
            Point3 c;
            // The plain mean of the stored vertices, not weighted by area: (0, 0), (4, 0), (4, 4)
            // and (0, 4) give (2, 2).
            for (const Point3& p : e.points)
                c = {c.x + p.x, c.y + p.y, c.z + p.z};
            const double n = static_cast<double>(e.points.size());
            Store(a[0], PointValue({c.x / n, c.y / n, c.z / n}));
            return Value::Int(kSuccess);
        }
        // Takes an optional draw mode and reports success; nothing in the drawing changes.
        if (m == id.display) {
            NeedArgs(a, 0, 1, "display");
            return Value::Int(kSuccess);
        }
        NoMember(m);
    }

private:
    bool V7() const { return s_->sim.profile.family == Family::MicroStationV7; }

    // Looks the reference up anew on each call, because key-ins sent by the program may change the
    // drawing in between. A pointer kept from an earlier call could dangle.
    const Element& E()
    {
        const Element* e = loaded_ ? s_->file.Get(ref_) : nullptr;
        if (!e)
            throw RuntimeError(QStringLiteral("no element is loaded"));
        return *e;
    }

    // Every point that bounds the element, its components' included.
    static void Gather(const Element& e, std::vector<Point3>& out)
    {
        const int type = DesignFile::TypeOf(e);
        // Ellipses and arcs store their centre, so a square around it with the larger axis as half
        // side stands for them, whatever the rotation or sweep. Centre (10, 10) with axes 5 and 2
        // gives (5, 5) to (15, 15), which encloses the curve but may be larger.
        if ((type == 15 || type == 16) && !e.points.empty()) {
            const Point3 c = e.points.front();
            const double r = std::max(e.ustn.primaryAxis, e.ustn.secondaryAxis);
            out.push_back({c.x - r, c.y - r, c.z});
            out.push_back({c.x + r, c.y + r, c.z});
        } else {
            out.insert(out.end(), e.points.begin(), e.points.end());
        }
        // Recursion reaches components at any depth, so a header without points of its own still
        // gets a range.
        for (const Element& c : e.ustn.components)
            Gather(c, out);
    }

    // Into the first component, else to the next one beside this component.
    bool NextComponent(const Element& e)
    {
        // In a cell whose second component has two parts, the path runs {}, {0}, {1}, {1, 0}, {1,
        // 1} and then fails. Getting out of the nested part to {2} takes nextElement.
        if (!e.ustn.components.empty()) {
            ref_.path.push_back(0);
            return true;
        }
        return NextSibling(ref_);
    }

    // Changes the reference only on success. A top-level element has an empty path and so no
    // sibling here, which keeps the walk inside one element.
    bool NextSibling(ElementRef& ref)
    {
        if (ref.path.empty())
            return false;
        ElementRef parent{ref.top, {ref.path.begin(), ref.path.end() - 1}};
        const Element* p = s_->file.Get(parent);
        if (!p || ref.path.back() + 1 >= p->ustn.components.size())
            return false;
        ++ref.path.back();
        return true;
    }

    // Out of the component's parent to the component after it, within the same top-level element.
    bool NextElement()
    {
        // A path of one entry has the top-level element as parent, and that has no sibling to go
        // to.
        if (ref_.path.size() < 2)
            return false;
        ElementRef parent{ref_.top, {ref_.path.begin(), ref_.path.end() - 1}};
        // Works on a copy, so a failed step leaves the cursor where it was.
        if (!NextSibling(parent))
            return false;
        ref_ = parent;
        return true;
    }

    std::shared_ptr<Shared> s_;
    // An index among the top-level elements and the component indices below it; an empty path
    // means the top-level element itself. It has a meaning only while loaded_ is true.
    ElementRef ref_;
    bool loaded_ = false;
    const Element* typed_ = nullptr; // the element whose type type_ holds; cleared when ref_ moves
    int type_ = 0;
};

// A list of top-level element indices taken when fromSelectionSet or fromFence runs; later changes
// to the selection or the fence do not reach it. The program walks it with getFirst and getNext
// and loads each member by the position it gets.
class ElementSetObject final : public Object {
public:
    explicit ElementSetObject(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    QString ClassName() const override { return QStringLiteral("MbeElementSet"); }

    Value Invoke(int m, Args& a) override
    {
        const Ids& id = Id();
        Document* d = s_->file.Doc();
        if (m == id.fromSelectionSet) {
            NeedArgs(a, 0, 1, "fromSelectionSet");
            // The old members go first, so a failed call leaves an empty set rather than the
            // previous one.
            members_.clear();
            next_ = 0;
            // Handles that are no longer found are skipped. For the others the top-level element
            // is added, whatever part the handle refers to.
            if (d)
                for (const QString& handle : d->selection)
                    if (const auto ref = s_->file.Find(handle))
                        members_.push_back(ref->top);
            return Value::Int(members_.empty() ? kFailure : kSuccess);
        }
        if (m == id.fromFence) {
            NeedArgs(a, 0, 0, "fromFence");
            members_.clear();
            next_ = 0;
            // Fewer than two points make no fence, and the set stays empty.
            if (d && d->fence.size() >= 2)
                for (size_t k = 0; k < d->elements.size(); ++k)
                    if (Inside(d->elements[k], d->fence))
                        members_.push_back(static_cast<int>(k));
            return Value::Int(members_.empty() ? kFailure : kSuccess);
        }
        if (m == id.getFirst || m == id.getNext) {
            NeedArgs(a, 1, 1, "getFirst");
            // getFirst only rewinds and then does the same as getNext, so on a freshly filled set
            // getNext also begins with the first member.
            if (m == id.getFirst)
                next_ = 0;
            // The end of the set and a member that can no longer be found both give a failure, and
            // next_ then stays where it is.
            const Element* e = next_ < members_.size() ? s_->file.Top(members_[next_]) : nullptr;
            if (!e)
                return Value::Int(kFailure);
            ++next_;
            Value member = Value::Rec(&kSetMember);
            member.f()[0] = static_cast<double>(e->filePos);
            member.f()[1] = e->model;
            Store(a[0], member);
            return Value::Int(kSuccess);
        }
        if (m == id.clear) {
            NeedArgs(a, 0, 0, "clear");
            members_.clear();
            next_ = 0;
            // Reaches beyond this object: the selection of the drawing itself is emptied too.
            if (d)
                d->selection.clear();
            return Value::Int(kSuccess);
        }
        NoMember(m);
    }

private:
    // Every point of the element within the fence: a box of two corners, else a polygon (even-odd).
    static bool Inside(const Element& e, const std::vector<Point3>& fence)
    {
        // An element without points of its own is never inside; its components are not consulted.
        if (e.points.empty())
            return false;
        for (const Point3& p : e.points) {
            bool in = false;
            // The two corners may come in any order, and points on the border count as inside.
            if (fence.size() == 2) {
                in = p.x >= std::min(fence[0].x, fence[1].x) && p.x <= std::max(fence[0].x, fence[1].x) &&
                     p.y >= std::min(fence[0].y, fence[1].y) && p.y <= std::max(fence[0].y, fence[1].y);
            } else {
                // Each edge crossed to the right of the point flips the result. j trails i and
                // starts at the last point, which closes the polygon. The first test skips edges
                // lying wholly on one side in y, horizontal ones included, so the division never
                // meets a zero. In the square (0, 0) to (4, 4) the point (1, 1) crosses only the
                // edge at x = 4 and is inside.
                for (size_t i = 0, j = fence.size() - 1; i < fence.size(); j = i++)
                    if ((fence[i].y > p.y) != (fence[j].y > p.y) &&
                        p.x < (fence[j].x - fence[i].x) * (p.y - fence[i].y) / (fence[j].y - fence[i].y) + fence[i].x)
                        in = !in;
            }
            if (!in)
                return false;
        }
        return true;
    }

    std::shared_ptr<Shared> s_;
    std::vector<int> members_;
    // The index of the member to hand out next; equal to the member count once the walk is done.
    size_t next_ = 0;
};

// Shows a program what the last MbeGetInput stored in Shared. It takes no input itself, so before
// the first MbeGetInput the getters fail.
class StateObject final : public Object {
public:
    explicit StateObject(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    QString ClassName() const override { return QStringLiteral("MbeState"); }

    Value Invoke(int m, Args& a) override
    {
        const Ids& id = Id();
        if (m == id.inputType)
            return Value::Int(s_->inputType);
        if (m == id.messages)
            return Value::Int(s_->session.messages);
        if (m == id.getInputDataPoint) {
            NeedArgs(a, 1, 3, "getInputDataPoint");
            // The stored point outlives later inputs of another kind, so the kind is checked
            // before it is handed out.
            if (s_->inputType != DataPointInput)
                return Value::Int(kFailure);
            Store(a[0], PointValue(s_->point));
            if (a.size() > 1)
                Store(a[1], Value::Int(s_->view));
            // The optional third argument gets the same point as the first.
            if (a.size() > 2)
                Store(a[2], PointValue(s_->point));
            return Value::Int(kSuccess);
        }
        if (m == id.getInputCommand) {
            NeedArgs(a, 1, 1, "getInputCommand");
            if (s_->inputType != CommandInput)
                return Value::Int(kFailure);
            Store(a[0], Value::Text(s_->command));
            return Value::Int(kSuccess);
        }
        if (m == id.locateHeaderFilePos || m == id.locateComponentFilePos || m == id.locateFileNum) {
            if (!s_->located || !s_->file.Get(*s_->located))
                return Value::Int(kFailure);
            if (m == id.locateFileNum)
                return Value::Int(s_->file.Top(s_->located->top)->model);
            // An empty path makes this the top-level element; the located reference itself may go
            // on down to a component.
            const ElementRef header{s_->located->top, {}};
            return Value::Int(s_->file.PositionOf(m == id.locateHeaderFilePos ? header : *s_->located));
        }
        NoMember(m);
    }

    void Put(int m, const Value& v) override
    {
        // messages is the only member a program can assign here; the others end in NoMember.
        if (m != Id().messages)
            NoMember(m);
        s_->session.messages = static_cast<int>(v.Whole());
    }

private:
    std::shared_ptr<Shared> s_;
};

class SessionObject final : public Object {
public:
    explicit SessionObject(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    QString ClassName() const override { return QStringLiteral("MbeSession"); }
    Value Invoke(int m, Args&) override
    {
        if (m == Id().msVersion)
            return Value::Text(s_->sim.profile.version);
        NoMember(m);
    }

private:
    std::shared_ptr<Shared> s_;
};

// Reads and writes the graphic group lock in the session rather than in this object, so the value
// lasts beyond the program's run.
class SettingsObject final : public Object {
public:
    explicit SettingsObject(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    QString ClassName() const override { return QStringLiteral("MbeSettings"); }
    Value Invoke(int m, Args&) override
    {
        if (m == Id().graphGroupLock)
            return Value::Int(s_->session.graphGroupLock);
        NoMember(m);
    }
    void Put(int m, const Value& v) override
    {
        if (m != Id().graphGroupLock)
            NoMember(m);
        s_->session.graphGroupLock = static_cast<int>(v.Whole());
    }

private:
    std::shared_ptr<Shared> s_;
};

class BasicObject final : public Object {
public:
    QString ClassName() const override { return QStringLiteral("Basic"); }
    Value Invoke(int m, Args&) override
    {
        // A line end is CR LF on any platform.
        if (m == Id().eoln)
            return Value::Text(QStringLiteral("\r\n"));
        NoMember(m);
    }
};

} // namespace

MbeLibrary::MbeLibrary(SimState& sim, UstnSession& session) : shared_(std::make_shared<Shared>(sim, session))
{
    // Listed in the order of names.objects in MbeNames: state, session, settings, basic.
    globals_ = {std::make_shared<StateObject>(shared_), std::make_shared<SessionObject>(shared_),
                std::make_shared<SettingsObject>(shared_), std::make_shared<BasicObject>()};
}

MbeLibrary::~MbeLibrary() = default;

std::shared_ptr<Object> MbeLibrary::Global(int slot)
{
    // at() throws for a slot outside the list instead of reading past its end.
    return globals_.at(static_cast<size_t>(slot));
}

// Each call makes a fresh object. Elements and sets share the library's state, while a tag needs
// none.
std::shared_ptr<Object> MbeLibrary::New(const QString& objectClass)
{
    if (objectClass == QLatin1String("mbeelement"))
        return std::make_shared<ElementObject>(shared_);
    if (objectClass == QLatin1String("mbeelementset"))
        return std::make_shared<ElementSetObject>(shared_);
    if (objectClass == QLatin1String("mbetag"))
        return std::make_shared<TagObject>();
    throw RuntimeError(QStringLiteral("cannot make a %1").arg(objectClass));
}

void MbeLibrary::SetOptionBase(int base)
{
    // Affects point arrays made from now on; those already handed out keep their bounds.
    shared_->optionBase = base;
}

// Checks the argument count of a function before acting on it. The session's callbacks are
// optional: if one is not set, the send functions do nothing and still report success.
Value MbeLibrary::Call(int function, Args& a)
{
    Shared& s = *shared_;
    UstnSession& u = s.session;
    // Stores the text, or an empty one without an argument, and journals it under the given name.
    // It returns an empty value, not a status.
    auto field = [&](QString& target, const char* name) {
        NeedArgs(a, 0, 1, name);
        target = Text(a, 0).s();
        s.sim.journal.Add(QStringLiteral("%1 %2").arg(QLatin1String(name), QuoteText(target)));
        return Value();
    };
    switch (function) {
    case SendCommand:
    case SendKeyIn:
        // Both do the same; they differ only in the name an argument error shows.
        NeedArgs(a, 1, 1, function == SendCommand ? "MbeSendCommand" : "MbeSendKeyIn");
        if (u.keyin)
            u.keyin(Text(a, 0).s());
        return Value::Int(kSuccess);
    case SendDataPoint: {
        NeedArgs(a, 1, 2, "MbeSendDataPoint");
        const Point3 p = PointOf(a[0].Get());
        // Without a view the point goes to view 1.
        const int view = a.size() > 1 ? static_cast<int>(a[1].Get().Whole()) : 1;
        if (u.dataPoint)
            u.dataPoint(p, view);
        return Value::Int(kSuccess);
    }
    case SendReset:
        NeedArgs(a, 0, 0, "MbeSendReset");
        if (u.reset)
            u.reset();
        return Value::Int(kSuccess);
    case SendLastInput:
        NeedArgs(a, 0, 0, "MbeSendLastInput");
        // Sends the stored input again through the callback of its kind. Before the first
        // MbeGetInput the kind is AnyInput and nothing is sent.
        if (s.inputType == DataPointInput && u.dataPoint)
            u.dataPoint(s.point, s.view);
        else if (s.inputType == ResetInput && u.reset)
            u.reset();
        else if (s.inputType == CommandInput && u.keyin)
            u.keyin(s.command);
        return Value::Int(kSuccess);
    case StartDefaultCommand:
        NeedArgs(a, 0, 0, "MbeStartDefaultCommand");
        if (u.startDefault)
            u.startDefault();
        return Value::Int(kSuccess);
    case StartLocate:
        NeedArgs(a, 0, 4, "MbeStartLocate");
        // The arguments are only counted. What matters is that an element picked earlier can no
        // longer be taken for the result of this locate.
        s.located.reset();
        return Value::Int(kSuccess);
    case GetInput: {
        // Runs until an event other than a motion arrives. Motions are journalled and used up as
        // well, and any event first drops the located element, so fromLocate only ever sees the
        // latest one.
        for (;;) {
            const InputEvent e = s.sim.input.Take();
            s.sim.journal.Add(QStringLiteral("input ") + e.Describe());
            s.located.reset();
            using K = InputEvent::Kind;
            switch (e.kind) {
            case K::Motion: continue;
            case K::Point:
            case K::Corner:
                s.inputType = DataPointInput;
                s.point = e.point;
                s.view = e.view;
                break;
            case K::Pick:
            case K::Miss: {
                // A hit and a miss both look like a data point to the program; it tells them apart
                // by whether fromLocate succeeds. After a miss the point is the origin.
                s.inputType = DataPointInput;
                s.point = {};
                s.view = 1;
                if (e.kind == K::Pick)
                    if (const auto ref = s.file.Find(e.text)) {
                        s.located = ref;
                        const Element* el = s.file.Get(*ref);
                        // The point of the event wins, then the element's first point, then the
                        // origin. An event point of exactly 0, 0, 0 counts as not given.
                        if (e.point != Point3{})
                            s.point = e.point;
                        else if (el && !el->points.empty())
                            s.point = el->points.front();
                    }
                break;
            }
            case K::Typed:
                // Typed text is reported as a command, so getInputCommand can read it and
                // MbeSendLastInput can key it in again.
                s.inputType = CommandInput;
                s.command = e.text;
                break;
            default:
                // Every other kind of event counts as a reset.
                s.inputType = ResetInput;
                break;
            }
            return Value::Int(s.inputType);
        }
    }
    case WritePrompt:
    case WriteCommand: {
        // The field has to be written before ShowUstnFields, which gets both texts and would
        // otherwise show the old one.
        const Value written = function == WritePrompt ? field(u.prompt, "prompt") : field(u.command, "command");
        s.sim.ShowUstnFields(u.command, u.prompt);
        return written;
    }
    case WriteStatus: return field(u.status, "status");
    case WriteMessage: {
        // The message is only journalled; unlike prompt, command and status it is not kept in the
        // session.
        QString message;
        return field(message, "message");
    }
    case SetAppVariable: {
        NeedArgs(a, 3, 3, "MbeSetAppVariable");
        // The variable is filed under its name alone; the first argument has to be there but is
        // not part of the key.
        const QString name = Text(a, 1).s();
        u.appVariables[name] = Text(a, 2).s();
        s.sim.journal.Add(QStringLiteral("appvariable %1 = %2").arg(name, u.appVariables[name]));
        return Value::Int(kSuccess);
    }
    case CExpressionString: {
        NeedArgs(a, 1, 1, "MbeCExpressionstring");
        const QString expression = Text(a, 0).s();
        // The whole text is looked up as one variable name. An unknown one is a runtime error
        // here, while MbeGetConfigVar answers with an empty text.
        const std::optional<Variant> v = s.sim.drawing.Variable(expression);
        if (!v)
            throw RuntimeError(QStringLiteral("cannot evaluate %1").arg(expression));
        return Value::Text(v->toString());
    }
    case GetConfigVar: {
        NeedArgs(a, 1, 1, "MbeGetConfigVar");
        const std::optional<Variant> v = s.sim.drawing.Variable(Text(a, 0).s());
        return Value::Text(v ? v->toString() : QString());
    }
    default: break;
    }
    // Reached only with an id that kFunctions does not hand out.
    throw RuntimeError(QStringLiteral("unknown function"));
}

} // namespace cadsim::basic
