#include "cadsim/objects/OtherElements.h"

#include "cadsim/objects/OtherDrawing.h"

namespace cadsim {

using namespace automation;

namespace {

using ObjectRef = std::shared_ptr<SimObject>;

const Element& Find(SimState& sim, int serial, int64_t id)
{
    for (const Element& e : OtherDocument(sim, serial).elements)
        if (e.id == id)
            return e;
    throw Error(E_FAIL, QStringLiteral("The object was deleted"));
}

ObjectRef Make(const std::shared_ptr<SimState>& state, const QString& kind, const QString& path)
{
    return std::make_shared<SimObject>(state, kind, path);
}

QString LayerOf(const Element& e)
{
    return e.layer.isEmpty() ? QStringLiteral("0") : e.layer;
}

const Point3& PointAt(const Element& e, int64_t i)
{
    if (i < 0 || i >= static_cast<int64_t>(e.points.size()))
        throw Error(E_INVALIDARG, QStringLiteral("Index out of range"));
    return e.points[static_cast<size_t>(i)];
}

ObjectRef Named(const std::shared_ptr<SimState>& state, const QString& kind, const QString& name)
{
    auto o = Make(state, kind, QStringLiteral("%1[%2]").arg(kind, name));
    o->Property(QStringLiteral("Name"), [name] { return Variant(name); });
    return o;
}

// The ids of the document's selected elements, in drawing order.
std::vector<int64_t> SelectedIds(const Document& d)
{
    std::vector<int64_t> ids;
    for (const Element& e : d.elements)
        if (d.selection.contains(e.handle, Qt::CaseInsensitive))
            ids.push_back(e.id);
    return ids;
}

// A collection of the selected elements, items from `base`, each made by `item`.
template <typename Item>
ObjectRef Selection(const std::shared_ptr<SimState>& state, int serial, int64_t base, Item item)
{
    SimState* sim = state.get();
    auto selection = Make(state, QStringLiteral("Selection"), QStringLiteral("Selection"));
    selection->Property(QStringLiteral("Count"),
                        [sim, serial] { return Variant(static_cast<int32_t>(SelectedIds(OtherDocument(*sim, serial)).size())); });
    selection->Method(QStringLiteral("Item"), 1, [sim, serial, base, item](Args& a) {
        const std::vector<int64_t> ids = SelectedIds(OtherDocument(*sim, serial));
        const int64_t i = a[0].deref().toInt64() - base;
        if (i < 0 || i >= static_cast<int64_t>(ids.size()))
            throw Error(E_INVALIDARG, QStringLiteral("Index out of range"));
        return Variant(ObjectPtr(item(ids[static_cast<size_t>(i)])));
    });
    return selection;
}

int32_t DesignType(const Element& e)
{
    if (e.type == QLatin1String("TEXT"))
        return 400;
    if (e.type == QLatin1String("POINT"))
        return 90;
    if (e.type == QLatin1String("INSERT"))
        return 300;
    return 10;
}

// Layers by first use in the drawing: DesignCAD numbers them.
int32_t LayerIndex(const Document& d, const Element& of)
{
    QStringList seen;
    for (const Element& e : d.elements) {
        if (!seen.contains(LayerOf(e), Qt::CaseInsensitive))
            seen << LayerOf(e);
        if (e.id == of.id)
            break;
    }
    return static_cast<int32_t>(seen.indexOf(LayerOf(of)));
}

QStringList CorelLayers(const Document& d)
{
    QStringList layers = d.tables.layers;
    for (const Element& e : d.elements)
        if (!layers.contains(LayerOf(e), Qt::CaseInsensitive))
            layers << LayerOf(e);
    return layers;
}

QString ActiveCorelLayer(const Document& d)
{
    const Variant v = d.variables.value(QStringLiteral("CLAYER"));
    return v.isEmpty() ? d.tables.layers.value(0, QStringLiteral("0")) : v.toString();
}

std::vector<int64_t> ShapesOn(const Document& d, const QString& layer)
{
    std::vector<int64_t> ids;
    for (const Element& e : d.elements)
        if (LayerOf(e).compare(layer, Qt::CaseInsensitive) == 0)
            ids.push_back(e.id);
    return ids;
}

ObjectRef Position(const std::shared_ptr<SimState>& state, const QString& kind, const Point3& p)
{
    auto o = Make(state, kind, kind);
    o->Property(QStringLiteral("PositionX"), [p] { return Variant(p.x); });
    o->Property(QStringLiteral("PositionY"), [p] { return Variant(p.y); });
    return o;
}

ObjectRef CorelShape(const std::shared_ptr<SimState>& state, int serial, int64_t id)
{
    SimState* sim = state.get();
    auto shape = Make(state, QStringLiteral("Shape"), QStringLiteral("Shape[%1]").arg(id));
    const auto element = [sim, serial, id]() -> const Element& { return Find(*sim, serial, id); };
    shape->Property(QStringLiteral("Type"), [element] {
        const QString t = element().type;
        return Variant(int32_t(t == QLatin1String("TEXT") ? 6 : t == QLatin1String("CONNECTOR") ? 19 : 3));
    });
    shape->Property(QStringLiteral("Selected"), [sim, serial, element] {
        return Variant(OtherDocument(*sim, serial).selection.contains(element().handle, Qt::CaseInsensitive));
    });
    shape->Property(QStringLiteral("PositionX"), [element] { return Variant(PointAt(element(), 0).x); });
    shape->Property(QStringLiteral("PositionY"), [element] { return Variant(PointAt(element(), 0).y); });
    auto nodes = Make(state, QStringLiteral("Nodes"), QStringLiteral("Nodes"));
    nodes->Property(QStringLiteral("Count"), [element] { return Variant(static_cast<int32_t>(element().points.size())); });
    nodes->Method(QStringLiteral("Item"), 1, [state, element](Args& a) {
        return Variant(ObjectPtr(Position(state, QStringLiteral("Node"), PointAt(element(), a[0].deref().toInt64() - 1))));
    });
    auto curve = Make(state, QStringLiteral("Curve"), QStringLiteral("Curve"));
    curve->Property(QStringLiteral("Nodes"), [nodes] { return Variant(ObjectPtr(nodes)); });
    shape->Property(QStringLiteral("Curve"), [curve] { return Variant(ObjectPtr(curve)); });
    auto connector = Make(state, QStringLiteral("Connector"), QStringLiteral("Connector"));
    connector->Property(QStringLiteral("StartPoint"),
                        [state, element] { return Variant(ObjectPtr(Position(state, QStringLiteral("SnapPoint"), PointAt(element(), 0)))); });
    connector->Property(QStringLiteral("EndPoint"), [state, element] {
        const Element& e = element();
        return Variant(ObjectPtr(Position(state, QStringLiteral("SnapPoint"), PointAt(e, static_cast<int64_t>(e.points.size()) - 1))));
    });
    shape->Property(QStringLiteral("Connector"), [connector] { return Variant(ObjectPtr(connector)); });
    auto text = Make(state, QStringLiteral("Text"), QStringLiteral("Text"));
    text->Property(QStringLiteral("Story"), [element] { return Variant(element().text); });
    text->Property(QStringLiteral("CharacterCount"), [element] { return Variant(static_cast<int32_t>(element().text.size())); });
    text->Method(QStringLiteral("Characters"), 2, [element](Args& a) {
        return Variant(element().text.mid(a[0].deref().toInt32() - 1, a[1].deref().toInt32()));
    });
    shape->Property(QStringLiteral("Text"), [text] { return Variant(ObjectPtr(text)); });
    return shape;
}

ObjectRef CorelLayer(const std::shared_ptr<SimState>& state, int serial, const QString& name, ObjectRef layer = nullptr)
{
    SimState* sim = state.get();
    if (!layer)
        layer = Make(state, QStringLiteral("Layer"), QStringLiteral("Layer[%1]").arg(name));
    // The active layer follows CLAYER; another one keeps its name.
    const auto current = [sim, serial, name] { return name.isEmpty() ? ActiveCorelLayer(OtherDocument(*sim, serial)) : name; };
    layer->Property(QStringLiteral("Name"), [current] { return Variant(current()); });
    auto shapes = Make(state, QStringLiteral("Shapes"), QStringLiteral("Shapes"));
    shapes->Property(QStringLiteral("Count"),
                     [sim, serial, current] { return Variant(static_cast<int32_t>(ShapesOn(OtherDocument(*sim, serial), current()).size())); });
    shapes->Method(QStringLiteral("Item"), 1, [state, sim, serial, current](Args& a) {
        const std::vector<int64_t> ids = ShapesOn(OtherDocument(*sim, serial), current());
        const int64_t i = a[0].deref().toInt64() - 1;
        if (i < 0 || i >= static_cast<int64_t>(ids.size()))
            throw Error(E_INVALIDARG, QStringLiteral("Index out of range"));
        return Variant(ObjectPtr(CorelShape(state, serial, ids[static_cast<size_t>(i)])));
    });
    layer->Property(QStringLiteral("Shapes"), [shapes] { return Variant(ObjectPtr(shapes)); });
    return layer;
}

} // namespace

void AddTurboCadGraphicMembers(SimObject& graphic, const std::shared_ptr<SimState>& state, int serial, int64_t id)
{
    SimState* sim = state.get();
    graphic.Property(QStringLiteral("Type"), [sim, serial, id] {
        const QString t = Find(*sim, serial, id).type;
        if (t == QLatin1String("TEXT") || t == QLatin1String("INSERT"))
            return Variant(t);
        return Variant(t == QLatin1String("POINT") ? QStringLiteral("TCW30POINT") : QStringLiteral("GRAPHIC"));
    });
    graphic.IndexedProperty(QStringLiteral("Vertices"), 1, [state, sim, serial, id](Args& a) {
        const Point3 p = PointAt(Find(*sim, serial, id), a[0].deref().toInt64());
        auto v = Make(state, QStringLiteral("Vertex"), QStringLiteral("Vertex"));
        v->Property(QStringLiteral("x"), [p] { return Variant(p.x); });
        v->Property(QStringLiteral("y"), [p] { return Variant(p.y); });
        v->Property(QStringLiteral("z"), [p] { return Variant(p.z); });
        return Variant(ObjectPtr(v));
    });
    graphic.Property(QStringLiteral("Layer"),
                     [state, sim, serial, id] { return Variant(ObjectPtr(Named(state, QStringLiteral("Layer"), LayerOf(Find(*sim, serial, id))))); });
    graphic.Property(QStringLiteral("Name"), [sim, serial, id] { return Variant(Find(*sim, serial, id).text); });
    graphic.Property(QStringLiteral("Block"),
                     [state, sim, serial, id] { return Variant(ObjectPtr(Named(state, QStringLiteral("Block"), Find(*sim, serial, id).block))); });
}

void AddDesignCadEntityMembers(SimObject& entity, const std::shared_ptr<SimState>& state, int serial, int64_t id)
{
    SimState* sim = state.get();
    entity.Property(QStringLiteral("EntityType"), [sim, serial, id] { return Variant(DesignType(Find(*sim, serial, id))); });
    entity.Property(QStringLiteral("PointsCount"),
                    [sim, serial, id] { return Variant(static_cast<int32_t>(Find(*sim, serial, id).points.size())); });
    entity.Property(QStringLiteral("LayerIndex"), [sim, serial, id] {
        return Variant(LayerIndex(OtherDocument(*sim, serial), Find(*sim, serial, id)));
    });
    // GetPoint(j, x, y[, z]) from 1; two coordinates only in a two-dimensional document.
    entity.Method(QStringLiteral("GetPoint"), SimObject::AnyCount, [sim, serial, id](Args& a) {
        const bool flat = sim->profile.twoD;
        if (a.size() != (flat ? 3u : 4u))
            throw Error(DISP_E_BADPARAMCOUNT, QStringLiteral("Invalid number of parameters: GetPoint"));
        const Point3 p = PointAt(Find(*sim, serial, id), a[0].deref().toInt64() - 1);
        a[1].assign(Variant(p.x));
        a[2].assign(Variant(p.y));
        if (!flat)
            a[3].assign(Variant(p.z));
        return Variant();
    });
    entity.Property(QStringLiteral("EntityDataObject"), [state, sim, serial, id] {
        const Element& e = Find(*sim, serial, id);
        const Document& d = OtherDocument(*sim, serial);
        const QString file = !e.placement.file.isEmpty() ? e.placement.file : d.tables.blocks.value(e.block, e.block);
        const QString text = e.text;
        auto data = Make(state, QStringLiteral("EntityData"), QStringLiteral("EntityData"));
        data->Property(QStringLiteral("Text"), [text] { return Variant(text); });
        data->Property(QStringLiteral("FullName"), [file] { return Variant(file); });
        return Variant(ObjectPtr(data));
    });
}

void AddTurboCadSelection(SimObject& drawing, const std::shared_ptr<SimState>& state, int serial)
{
    auto selection = Selection(state, serial, 0, [state, serial](int64_t id) {
        auto g = Make(state, QStringLiteral("Graphic"), QStringLiteral("Graphic[%1]").arg(id));
        AddTurboCadGraphicMembers(*g, state, serial, id);
        return g;
    });
    drawing.Property(QStringLiteral("Selection"), [selection] { return Variant(ObjectPtr(selection)); });
}

void AddDesignCadSelectionItems(SimObject& selection, const std::shared_ptr<SimState>& state, int serial)
{
    SimState* sim = state.get();
    selection.Property(QStringLiteral("Count"),
                       [sim, serial] { return Variant(static_cast<int32_t>(SelectedIds(OtherDocument(*sim, serial)).size())); });
    selection.Method(QStringLiteral("Item"), 1, [state, sim, serial](Args& a) {
        const std::vector<int64_t> ids = SelectedIds(OtherDocument(*sim, serial));
        const int64_t i = a[0].deref().toInt64() - 1;
        if (i < 0 || i >= static_cast<int64_t>(ids.size()))
            throw Error(E_INVALIDARG, QStringLiteral("Index out of range"));
        auto e = Make(state, QStringLiteral("Entity"), QStringLiteral("Entity[%1]").arg(ids[static_cast<size_t>(i)]));
        AddDesignCadEntityMembers(*e, state, serial, ids[static_cast<size_t>(i)]);
        return Variant(ObjectPtr(e));
    });
}

void AddCorelActiveLayerShapes(SimObject& activeLayer, const std::shared_ptr<SimState>& state, int serial)
{
    CorelLayer(state, serial, {}, std::static_pointer_cast<SimObject>(activeLayer.shared_from_this()));
}

void AddCorelPageLayers(SimObject& page, const std::shared_ptr<SimState>& state, int serial)
{
    SimState* sim = state.get();
    auto layers = Make(state, QStringLiteral("Layers"), QStringLiteral("Layers"));
    layers->Property(QStringLiteral("Count"),
                     [sim, serial] { return Variant(static_cast<int32_t>(CorelLayers(OtherDocument(*sim, serial)).size())); });
    layers->Method(QStringLiteral("Item"), 1, [state, sim, serial](Args& a) {
        const QStringList names = CorelLayers(OtherDocument(*sim, serial));
        const int64_t i = a[0].deref().toInt64() - 1;
        if (i < 0 || i >= names.size())
            throw Error(E_INVALIDARG, QStringLiteral("Index out of range"));
        return Variant(ObjectPtr(CorelLayer(state, serial, names[static_cast<qsizetype>(i)])));
    });
    page.Property(QStringLiteral("Layers"), [layers] { return Variant(ObjectPtr(layers)); });
}

} // namespace cadsim
