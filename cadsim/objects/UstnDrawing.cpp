#include "cadsim/objects/UstnDrawing.h"
#include "cadsim/objects/UstnElementRead.h"
#include "cadsim/objects/UstnV8Input.h"

#include "cadsim/objects/Common.h"
#include "platform/automation/Dispatch.h"

#include <cmath>
#include <numbers>

namespace cadsim {

using namespace automation;

namespace {

struct JustName {
    const char* shortName;
    int value;
    const char* longName;
};
const JustName kJustNames[] = {{"LT", 0, "lefttop"},       {"CT", 6, "centertop"},       {"RT", 12, "righttop"},
                               {"LC", 1, "leftcenter"},    {"CC", 7, "centercenter"},    {"RC", 13, "rightcenter"},
                               {"LB", 16, "leftbottom"},   {"CB", 20, "centerbottom"},   {"RB", 24, "rightbottom"},
                               {nullptr, 2, "leftdescender"}, {nullptr, 8, "centerdescender"}, {nullptr, 14, "rightdescender"}};

double Setting(const SimState& sim, const char* key, double fallback)
{
    const auto it = sim.ustnActive.constFind(QLatin1String(key));
    return it == sim.ustnActive.constEnd() ? fallback : it->toDouble();
}

Document& DocumentOrFail(SimState& sim)
{
    return ActiveDocumentOrFail(sim);
}

Element* FindById(Document& d, int64_t id)
{
    for (Element& e : d.elements)
        if (e.id == id)
            return &e;
    return nullptr;
}

Point3 UstnPointOf(const Variant& v)
{
    return PointFrom(v);
}

class ElementObject;

Variant ElementVariant(const std::shared_ptr<SimState>& state, int64_t id);

// An element of the object model: made by a Create member and held until AddElement puts it in the
// active model, then the model's element of its id.
class ElementObject final : public UstnElementObject {
public:
    ElementObject(std::shared_ptr<SimState> state, Element pending)
        : UstnElementObject(std::move(state), QStringLiteral("Element"), QStringLiteral("Element"), &Members()),
          pending_(std::move(pending))
    {
    }
    ElementObject(std::shared_ptr<SimState> state, int64_t id)
        : UstnElementObject(std::move(state), QStringLiteral("Element"), QStringLiteral("Element[%1]").arg(id), &Members()), id_(id)
    {
    }
    // Puts a pending element into the active model; its id.
    int64_t Add()
    {
        if (id_ != 0)
            Fail(QStringLiteral("The element is already in a model"));
        Element e = *pending_;
        StampUstnElement(sim(), e);
        if (!sim().drawing.Add(e))
            Fail(QStringLiteral("No design file"));
        at_ = sim().drawing.Active()->elements.size() - 1;
        id_ = sim().drawing.Active()->elements.back().id;
        sim().journal.Add(QStringLiteral("element %1 %2 points").arg(e.type).arg(e.points.size()));
        pending_.reset();
        return id_;
    }
    int64_t id() const { return id_; }
    const Element& Current() override { return Self(); }

private:
    static const MemberTable& Members()
    {
        static const MemberTable table = [] {
            MemberTable members;
            AddUstnElementReadMembers(members);
            AddUstnTextRange(members);
            ClassMembers<ElementObject> t(members);
            t.Property("ID", [](ElementObject& o) { return Variant(int64_t(o.Self().id)); });
            t.Property("FilePosition", [](ElementObject& o) { return Variant(int32_t(o.Self().filePos)); });
            t.Property("Origin", [](ElementObject& o) { return PointArray(o.Self().points.at(0)); });
            t.Method("Move", 1, [](ElementObject& o, Args& a) {
                const Point3 d = UstnPointOf(a[0]);
                for (Point3& p : o.Self().points)
                    p = {p.x + d.x, p.y + d.y, p.z + d.z};
                return Variant();
            });
            t.Method("AddTextLine", 1, [](ElementObject& o, Args& a) {
                Element& e = o.Self();
                e.text += (e.text.isEmpty() ? QString() : QStringLiteral("\r")) + a[0].toString();
                return Variant();
            });
            t.Method("Redraw", 1, [](ElementObject& o, Args&) {
                o.Self();
                return Variant();
            });
            t.Method("ScaleAll", 2, [](ElementObject& o, Args& a) {
                o.Self().placement.scale *= a[1].toDouble();
                return Variant();
            });
            t.Property(
                "Level", [](ElementObject& o) { return UstnNamed(o.state(), QStringLiteral("Level"), o.Self().layer); },
                [](ElementObject& o, const Variant& v) {
                    const Variant& level = v.deref();
                    o.Self().layer = level.isObject() ? Get(level, QStringLiteral("Name")).toString() : level.toString();
                });
            t.Method("RotateAboutZ", 2, [](ElementObject& o, Args& a) {
                o.Self().placement.rotation += a[1].toDouble();
                return Variant();
            });
            t.Property("IsLineElement", [](ElementObject& o) {
                const QString& type = o.Self().type;
                return Variant(type == QLatin1String("LINE") || type == QLatin1String("LINESTRING"));
            });
            t.Property("IsTextElement", [](ElementObject& o) { return Variant(o.Self().type == QLatin1String("TEXT")); });
            t.Property("IsTextNodeElement", [](ElementObject& o) { return Variant(o.Self().type == QLatin1String("TEXTNODE")); });
            t.Property("IsEllipseElement", [](ElementObject& o) { return Variant(o.Self().type == QLatin1String("ELLIPSE")); });
            return members;
        }();
        return table;
    }
    Element& Self()
    {
        if (pending_)
            return *pending_;
        for (const Document& doc : sim().drawing.Documents()) {
            Document* d = sim().drawing.BySerial(doc.serial);
            if (!d)
                continue;
            if (at_ < d->elements.size() && d->elements[at_].id == id_)
                return d->elements[at_];
            if (Element* e = FindById(*d, id_)) {
                at_ = static_cast<size_t>(e - d->elements.data());
                return *e;
            }
        }
        Fail(QStringLiteral("The element was deleted"));
    }
    std::optional<Element> pending_;
    int64_t id_ = 0;
    size_t at_ = static_cast<size_t>(-1); // where the element lay when last found, a hint
};

Variant ElementVariant(const std::shared_ptr<SimState>& state, int64_t id)
{
    return Variant(ObjectPtr(std::make_shared<ElementObject>(state, id)));
}

class TextStyleObject final : public SimObject {
public:
    explicit TextStyleObject(std::shared_ptr<SimState> state)
        : SimObject(std::move(state), QStringLiteral("TextStyle"), QStringLiteral("TextStyle"))
    {
        Setting("Height", "TH");
        Setting("Width", "TW");
        Setting("Slant", "SLANT");
        Property("Justification", [this] { return Variant(int32_t(0)); }, [this](const Variant& v) {
            sim().ustnActive.insert(QStringLiteral("TXJ"), UstnJustificationName(QString::number(v.toInt32())));
        });
    }

private:
    void Setting(const char* member, const char* key)
    {
        Property(QLatin1String(member), [this, key] { return Variant(cadsim::Setting(sim(), key, 0)); },
                 [this, key](const Variant& v) { sim().ustnActive.insert(QLatin1String(key), QString::number(v.toDouble(), 'g', 17)); });
    }
};

class SettingsObject final : public SimObject {
public:
    explicit SettingsObject(std::shared_ptr<SimState> state)
        : SimObject(std::move(state), QStringLiteral("ActiveSettings"), QStringLiteral("ActiveSettings")),
          style_(std::make_shared<TextStyleObject>(this->state()))
    {
        Property("TextStyle", [this] { return Variant(ObjectPtr(style_)); });
        Property("Angle", [this] { return Variant(cadsim::Setting(sim(), "ACTIVE ANGLE", 0) * std::numbers::pi / 180); },
                 [this](const Variant& v) {
                     sim().ustnActive.insert(QStringLiteral("ACTIVE ANGLE"), QString::number(v.toDouble() * 180 / std::numbers::pi, 'g', 17));
                 });
        Variable("AngleMode", "TCB->TENTSUBMODE");
        Variable("AngleFormat", "TCB->ANGLEFMT");
        Number("Color", "CO");
        Number("LineWeight", "WT");
        Property("Level", [this] { return Variant(sim().ustnActive.value(QStringLiteral("LV"), QStringLiteral("Default"))); },
                 [this](const Variant& v) {
                     const Variant& level = v.deref();
                     sim().ustnActive.insert(QStringLiteral("LV"), level.isObject() ? Get(level, QStringLiteral("Name")).toString() : level.toString());
                 });
        Property("LineStyle", [this] { return Variant(sim().ustnActive.value(QStringLiteral("LC"), QStringLiteral("0"))); },
                 [this](const Variant& v) {
                     const Variant& style = v.deref();
                     sim().ustnActive.insert(QStringLiteral("LC"), style.isObject() ? Get(style, QStringLiteral("Name")).toString() : style.toString());
                 });
    }

private:
    void Number(const char* member, const char* key)
    {
        Property(QLatin1String(member), [this, key] { return Variant(int32_t(cadsim::Setting(sim(), key, 0))); },
                 [this, key](const Variant& v) { sim().ustnActive.insert(QLatin1String(key), QString::number(v.toInt32())); });
    }
    void Variable(const char* member, const char* name)
    {
        Property(QLatin1String(member), [this, name] {
            const std::optional<Variant> v = sim().drawing.Variable(QLatin1String(name));
            if (!v)
                Fail(QStringLiteral("Not available"));
            return Variant(int32_t(std::lround(v->toDouble())));
        });
    }
    std::shared_ptr<TextStyleObject> style_;
};

class NamedObject final : public SimObject {
public:
    NamedObject(std::shared_ptr<SimState> state, const QString& kind, const QString& name)
        : SimObject(std::move(state), kind, QStringLiteral("%1[%2]").arg(kind, name)), name_(name)
    {
        Property("Name", [this] { return Variant(name_); });
        Property("ElementColor", [] { return Variant(int32_t(0)); }, [](const Variant&) {});
        Property("ElementLineStyle", [] { return Variant(int32_t(0)); }, [](const Variant&) {});
        Property("ElementLineWeight", [] { return Variant(int32_t(0)); }, [](const Variant&) {});
        Property("Number", [] { return Variant(int32_t(0)); }, [](const Variant&) {});
    }

private:
    QString name_;
};

// Levels or LineStyles of the active design file: Item by name, Rewrite.
class ListObject final : public SimObject {
public:
    ListObject(std::shared_ptr<SimState> state, QString kind, QStringList Document::Tables::*list)
        : SimObject(std::move(state), kind, kind), list_(list)
    {
        Method("Item", 1, [this](Args& a) {
            const QString name = a[0].toString();
            if (!(DocumentOrFail(sim()).tables.*list_).contains(name, Qt::CaseInsensitive))
                Fail(QStringLiteral("Not found: ") + name, E_INVALIDARG);
            return Variant(ObjectPtr(std::make_shared<NamedObject>(this->state(), this->kind(), name)));
        });
        Method("Rewrite", 0, [this](Args&) {
            DocumentOrFail(sim());
            return Variant();
        });
    }

private:
    QStringList Document::Tables::*list_;
};

class ModelObject final : public SimObject {
public:
    explicit ModelObject(std::shared_ptr<SimState> state)
        : SimObject(std::move(state), QStringLiteral("ModelReference"), QStringLiteral("ActiveModelReference"))
    {
        Method("AddElement", 1, [this](Args& a) {
            auto* element = dynamic_cast<ElementObject*>(a[0].toObject().get());
            if (!element)
                Fail(QStringLiteral("Not an element"), E_INVALIDARG);
            element->Add();
            return Variant();
        });
        Method("GetElementByID", 1, [this](Args& a) {
            const int64_t id = a[0].toInt64();
            if (!FindById(DocumentOrFail(sim()), id))
                Fail(QStringLiteral("Element not found"), E_INVALIDARG);
            return ElementVariant(this->state(), id);
        });
        Method("RemoveElement", 1, [this](Args& a) {
            const int64_t id = Get(a[0], QStringLiteral("ID")).toInt64();
            Document& d = DocumentOrFail(sim());
            if (!FindById(d, id))
                Fail(QStringLiteral("Element not found"), E_INVALIDARG);
            std::erase_if(d.elements, [&](const Element& e) { return e.id == id; });
            return Variant();
        });
        Property("GraphicalElementCache", [this] { return Variant(ObjectPtr(std::make_shared<CacheObject>(this->state()))); });
        Property("ElementCache", [this] { return Variant(ObjectPtr(std::make_shared<CacheObject>(this->state()))); });
        AddUstnScanMembers(*this, this->state(), 0);
        Method("GetXData", 1, [this](Args&) {
            DocumentOrFail(sim());
            return Variant::Null();
        });
        // The selection and range members of the input's model reference: one active model for both.
        const ObjectPtr input = MakeUstnModelReference(this->state());
        for (const char* name : {"UnselectAllElements", "GetSelectedElements", "UnselectElement", "Range"})
            Method(QLatin1String(name), AnyCount,
                   [input, member = QString::fromLatin1(name)](Args& a) { return input->Invoke(member, automation::InvokeKind::Call, a); });
    }

private:
    class CacheObject final : public SimObject {
    public:
        explicit CacheObject(std::shared_ptr<SimState> state)
            : SimObject(std::move(state), QStringLiteral("ElementCache"), QStringLiteral("ElementCache"))
        {
            Method("GetLastValidElement", 0, [this](Args&) {
                const Document& d = DocumentOrFail(sim());
                if (d.elements.empty())
                    Fail(QStringLiteral("The cache is empty"));
                return ElementVariant(this->state(), d.elements.back().id);
            });
            Method("IndexFromFilePosition", 1, [this](Args& a) {
                const Document& d = DocumentOrFail(sim());
                for (size_t i = 0; i < d.elements.size(); ++i)
                    if (d.elements[i].filePos == a[0].toInt64())
                        return Variant(int32_t(i));
                Fail(QStringLiteral("No element at that position"), E_INVALIDARG);
            });
            Method("GetElement", 1, [this](Args& a) {
                const Document& d = DocumentOrFail(sim());
                const int64_t i = a[0].toInt64();
                if (i < 0 || i >= static_cast<int64_t>(d.elements.size()))
                    Fail(QStringLiteral("Index out of range"), E_INVALIDARG);
                return ElementVariant(this->state(), d.elements[static_cast<size_t>(i)].id);
            });
        }
    };
};

Element Pending(const QString& type, std::vector<Point3> points)
{
    Element e;
    e.type = type;
    e.points = std::move(points);
    return e;
}

} // namespace

QString UstnJustificationName(const QString& keyinOrValue)
{
    bool number = false;
    const int value = keyinOrValue.toInt(&number);
    for (const JustName& j : kJustNames) {
        if (number ? j.value == value
                   : (j.shortName && keyinOrValue.compare(QLatin1String(j.shortName), Qt::CaseInsensitive) == 0) ||
                         keyinOrValue.compare(QLatin1String(j.longName), Qt::CaseInsensitive) == 0)
            return QLatin1String(j.longName);
    }
    return {};
}

bool NoteUstnSetting(SimState& sim, const QString& key, const QString& value)
{
    if (key == QLatin1String("LV")) {
        const Document* d = sim.drawing.Active();
        QString level = value;
        if (level.size() >= 2 && level.startsWith(QLatin1Char('"')) && level.endsWith(QLatin1Char('"')))
            level = level.mid(1, level.size() - 2);
        if (!d || !d->tables.levels.contains(level, Qt::CaseInsensitive)) {
            sim.journal.Add(QStringLiteral("error ") + QuoteText(QStringLiteral("level not found: ") + level));
            return false;
        }
        sim.ustnActive.insert(key, level);
        return true;
    }
    if (key == QLatin1String("ACTIVE TXJ") || key == QLatin1String("TEXTSTYLESET SINGLELINEJUST")) {
        sim.ustnActive.insert(QStringLiteral("TXJ"), UstnJustificationName(value));
        return true;
    }
    sim.ustnActive.insert(key, value);
    return true;
}

void StampUstnElement(const SimState& sim, Element& e)
{
    e.layer = sim.ustnActive.value(QStringLiteral("LV"), QStringLiteral("Default"));
    e.color = int(Setting(sim, "CO", 0));
    e.weight = int(Setting(sim, "WT", 0));
    e.lineStyle = sim.ustnActive.value(QStringLiteral("LC"), QStringLiteral("0"));
    if (e.type == QLatin1String("TEXT") || e.type == QLatin1String("TEXTNODE")) {
        e.placement.height = Setting(sim, "TH", 1);
        e.placement.widthFactor = Setting(sim, "TW", e.placement.height) / (e.placement.height == 0 ? 1 : e.placement.height);
        e.placement.justification = sim.ustnActive.value(QStringLiteral("TXJ"), QStringLiteral("leftbottom"));
    }
    if (e.type == QLatin1String("CELL") && e.placement.scale == 1)
        e.placement.scale = Setting(sim, "AS", 1);
    if ((e.type == QLatin1String("TEXT") || e.type == QLatin1String("TEXTNODE") || e.type == QLatin1String("CELL")) &&
        e.placement.rotation == 0)
        e.placement.rotation = Setting(sim, "ACTIVE ANGLE", 0) * std::numbers::pi / 180;
}

void AddUstnApplicationMembers(SimObject& application, const std::shared_ptr<SimState>& state)
{
    SimState* sim = state.get();
    auto settings = std::make_shared<SettingsObject>(state);
    auto model = std::make_shared<ModelObject>(state);
    application.Property(QStringLiteral("ActiveSettings"), [settings] { return Variant(ObjectPtr(settings)); });
    application.Property(QStringLiteral("ActiveModelReference"), [model, sim] {
        ActiveDocumentOrFail(*sim);
        return Variant(ObjectPtr(model));
    });
    AddUstnScanApplicationMembers(application, state);
    application.Method(QStringLiteral("MdlGetModelReferenceFromModelRefP"), 1, [model](Args&) { return Variant(ObjectPtr(model)); });
    // A rotation about an axis stands for its matrix: the angle in radians.
    application.Method(QStringLiteral("Matrix3dFromAxisAndRotationAngle"), 2, [](Args& a) { return Variant(a[1].toDouble()); });
    application.Method(QStringLiteral("CreateLineElement2"), 3, [state](Args& a) {
        return Variant(ObjectPtr(std::make_shared<ElementObject>(state, Pending(QStringLiteral("LINE"), {UstnPointOf(a[1]), UstnPointOf(a[2])}))));
    });
    application.Method(QStringLiteral("CreateTextElement1"), 4, [state](Args& a) {
        Element e = Pending(QStringLiteral("TEXT"), {UstnPointOf(a[2])});
        // A template text of the model lends its size and justification.
        if (a[0].deref().isObject()) {
            const Element& t = UstnElementById(*state, Get(a[0].deref(), QStringLiteral("ID")).toInt64());
            e.ustn = t.ustn;
            e.ustn.components.clear();
            e.placement = t.placement;
        }
        e.text = a[1].toString();
        e.placement.rotation = a[3].toDouble();
        return Variant(ObjectPtr(std::make_shared<ElementObject>(state, std::move(e))));
    });
    application.Method(QStringLiteral("CreateTextNodeElement1"), 3, [state](Args& a) {
        Element e = Pending(QStringLiteral("TEXTNODE"), {UstnPointOf(a[1])});
        e.placement.rotation = a[2].toDouble();
        return Variant(ObjectPtr(std::make_shared<ElementObject>(state, std::move(e))));
    });
    application.Method(QStringLiteral("CreateCellElement2"), 3, [state, sim](Args& a) {
        const QString name = a[0].toString();
        if (!ActiveDocumentOrFail(*sim).tables.cells.contains(name, Qt::CaseInsensitive))
            throw Error(E_INVALIDARG, QStringLiteral("Cell not found: ") + name);
        Element e = Pending(QStringLiteral("CELL"), {UstnPointOf(a[1])});
        e.block = name;
        return Variant(ObjectPtr(std::make_shared<ElementObject>(state, std::move(e))));
    });
    application.Method(QStringLiteral("DLongToString"), 1, [](Args& a) { return Variant(QString::number(a[0].toInt64())); });
    application.Method(QStringLiteral("DLongFromString"), 1, [](Args& a) {
        bool ok = false;
        const qint64 v = a[0].toString().toLongLong(&ok);
        if (!ok)
            throw Error(DISP_E_TYPEMISMATCH, QStringLiteral("Not a number"));
        return Variant(int64_t(v));
    });
    application.Property(QStringLiteral("CommandState"), [state] {
        auto command = std::make_shared<SimObject>(state, QStringLiteral("CommandState"), QStringLiteral("CommandState"));
        command->Method(QStringLiteral("StartDefaultCommand"), 0, [](Args&) { return Variant(); });
        return Variant(ObjectPtr(command));
    });
    application.Property(QStringLiteral("ActiveWorkspace"), [state, sim] {
        auto workspace = std::make_shared<SimObject>(state, QStringLiteral("Workspace"), QStringLiteral("ActiveWorkspace"));
        workspace->Method(QStringLiteral("ConfigurationVariableValue"), 2, [sim](Args& a) {
            const std::optional<Variant> v = sim->drawing.Variable(a[0].toString());
            if (!v)
                throw Error(E_FAIL, QStringLiteral("No such configuration variable"));
            return *v;
        });
        return Variant(ObjectPtr(workspace));
    });
    application.Method(QStringLiteral("GetCExpressionValue"), 1, [sim](Args& a) {
        const std::optional<Variant> v = sim->drawing.Variable(a[0].toString());
        if (!v)
            throw Error(E_FAIL, QStringLiteral("Cannot evaluate"));
        return *v;
    });
}

void AddUstnDesignFileMembers(SimObject& file, const std::shared_ptr<SimState>& state, int)
{
    SimState* sim = state.get();
    auto levels = std::make_shared<ListObject>(state, QStringLiteral("Levels"), &Document::Tables::levels);
    auto styles = std::make_shared<ListObject>(state, QStringLiteral("LineStyles"), &Document::Tables::lineStyles);
    file.Property(QStringLiteral("Levels"), [levels] { return Variant(ObjectPtr(levels)); });
    file.Property(QStringLiteral("LineStyles"), [styles] { return Variant(ObjectPtr(styles)); });
    file.Method(QStringLiteral("AddNewLevel"), 1, [state, sim](Args& a) {
        Document& d = ActiveDocumentOrFail(*sim);
        d.tables.levels << a[0].toString();
        d.tables.modified = true;
        return Variant(ObjectPtr(std::make_shared<NamedObject>(state, QStringLiteral("Levels"), a[0].toString())));
    });
}

} // namespace cadsim
