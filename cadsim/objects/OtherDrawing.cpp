#include "cadsim/objects/OtherDrawing.h"
#include "cadsim/objects/InputObjects.h"
#include "cadsim/objects/OtherElements.h"
#include "cadsim/objects/OtherRasters.h"

#include "cadsim/objects/Common.h"
#include "platform/automation/Dispatch.h"

namespace cadsim {

using namespace automation;

namespace {

Document& Of(SimState& sim, int serial)
{
    return OtherDocument(sim, serial);
}

void Add(SimState& sim, Element e)
{
    Document* d = sim.drawing.Active();
    const QString type = e.type;
    const size_t n = e.points.size();
    if (d && sim.drawing.Add(std::move(e))) {
        d->tables.modified = true;
        sim.journal.Add(QStringLiteral("element %1 %2 points").arg(type).arg(n));
    }
}

Element Made(const QString& type, std::vector<Point3> points)
{
    Element e;
    e.type = type;
    e.points = std::move(points);
    return e;
}

double Number(const Variant& v)
{
    return v.deref().toDouble();
}

} // namespace

Document& OtherDocument(SimState& sim, int serial)
{
    Document* d = sim.drawing.BySerial(serial);
    if (!d)
        throw Error(RPC_E_DISCONNECTED, QStringLiteral("The document was closed"));
    return *d;
}

void AddTurboCadDrawingMembers(SimObject& drawing, const std::shared_ptr<SimState>& state, int serial)
{
    SimState* sim = state.get();
    auto graphics = std::make_shared<SimObject>(state, QStringLiteral("Graphics"), QStringLiteral("Graphics"));
    graphics->Method(QStringLiteral("AddLineSingle"), 6, [sim, serial](Args& a) {
        Of(*sim, serial);
        Add(*sim, Made(QStringLiteral("LINE"), {{Number(a[0]), Number(a[1]), Number(a[2])}, {Number(a[3]), Number(a[4]), Number(a[5])}}));
        return Variant();
    });
    graphics->Method(QStringLiteral("AddLineRectangle"), 6, [sim, serial](Args& a) {
        Of(*sim, serial);
        const double x1 = Number(a[0]), y1 = Number(a[1]), x2 = Number(a[3]), y2 = Number(a[4]);
        Element e = Made(QStringLiteral("SHAPE"), {{x1, y1, 0}, {x1, y2, 0}, {x2, y2, 0}, {x2, y1, 0}});
        e.placement.closed = true;
        Add(*sim, std::move(e));
        return Variant();
    });
    // AddText(text, x, y, z, height, rotation in degrees, font, style, flags): the font and style take Null.
    graphics->Method(QStringLiteral("AddText"), 9, [sim, serial](Args& a) {
        Of(*sim, serial);
        if (!a[6].deref().isNull() || !a[7].deref().isNull())
            throw Error(DISP_E_TYPEMISMATCH, QStringLiteral("Font and style must be Null"));
        Element e = Made(QStringLiteral("TEXT"), {{Number(a[1]), Number(a[2]), Number(a[3])}});
        e.text = a[0].toString();
        e.placement.height = Number(a[4]);
        e.placement.rotation = Number(a[5]) * 3.14159265358979323846 / 180;
        Add(*sim, std::move(e));
        return Variant();
    });
    graphics->Method(QStringLiteral("AddBlockInsertion"), 8, [sim, serial](Args& a) {
        Of(*sim, serial);
        Element e = Made(QStringLiteral("INSERT"), {{Number(a[1]), Number(a[2]), Number(a[3])}});
        e.block = Get(a[0], QStringLiteral("name")).toString();
        e.placement.scale = Number(a[4]);
        e.placement.rotation = Number(a[7]);
        Add(*sim, std::move(e));
        return Variant();
    });
    AddTurboCadRasterMembers(drawing, *graphics, state, serial);
    AddTurboCadSelection(drawing, state, serial);
    drawing.Property(QStringLiteral("Graphics"), [graphics] { return Variant(ObjectPtr(graphics)); });
    auto blocks = std::make_shared<SimObject>(state, QStringLiteral("Blocks"), QStringLiteral("Blocks"));
    blocks->Property(QStringLiteral("Count"), [sim, serial] { return Variant(static_cast<int32_t>(Of(*sim, serial).tables.blocks.size())); });
    blocks->Method(QStringLiteral("Item"), 1, [state, sim, serial](Args& a) {
        const QStringList names = Of(*sim, serial).tables.blocks.keys();
        const int64_t i = a[0].toInt64();
        if (i < 0 || i >= names.size())
            throw Error(E_INVALIDARG, QStringLiteral("Index out of range"));
        const QString name = names[static_cast<qsizetype>(i)];
        auto block = std::make_shared<SimObject>(state, QStringLiteral("Block"), QStringLiteral("Block[%1]").arg(name));
        block->Property(QStringLiteral("name"), [name] { return Variant(name); });
        return Variant(ObjectPtr(block));
    });
    drawing.Property(QStringLiteral("Blocks"), [blocks] { return Variant(ObjectPtr(blocks)); });
    // Properties.Item(283): the default text height.
    auto properties = std::make_shared<SimObject>(state, QStringLiteral("Properties"), QStringLiteral("Properties"));
    properties->Method(QStringLiteral("Item"), 1, [state, sim, serial](Args& a) {
        const int32_t id = a[0].toInt32();
        const double value = Of(*sim, serial).variables.value(QStringLiteral("TEXTSIZE"), Variant(2.5)).toDouble();
        auto property = std::make_shared<SimObject>(state, QStringLiteral("Property"), QStringLiteral("Property[%1]").arg(id));
        property->Property(QStringLiteral("Value"), [value] { return Variant(value); });
        return Variant(ObjectPtr(property));
    });
    drawing.Property(QStringLiteral("Properties"), [properties] { return Variant(ObjectPtr(properties)); });
}

void AddDesignCadDrawingMembers(SimObject& document, const std::shared_ptr<SimState>& state, int serial)
{
    SimState* sim = state.get();
    auto silent = std::make_shared<bool>(false);
    auto points = std::make_shared<std::vector<Point3>>();
    auto text = std::make_shared<QString>();
    document.Property(QStringLiteral("SilentMode"), [silent] { return Variant(*silent); },
                      [silent](const Variant& v) { *silent = v.toBool(); });
    // The document's one command-point object (the input's too): the points it takes feed the next Draw.
    const auto commandPoints = std::dynamic_pointer_cast<SimObject>(MakeDesignCadCmdPoints(state, serial));
    commandPoints->Method(QStringLiteral("SetCommandPoint"), SimObject::AnyCount, [state, sim, serial, points](Args& a) {
        const bool flat = sim->profile.twoD;
        if (a.size() != (flat ? 2u : 3u))
            throw Error(DISP_E_BADPARAMCOUNT, QStringLiteral("Invalid number of parameters: SetCommandPoint"));
        const Point3 p{Number(a[0]), Number(a[1]), flat ? 0 : Number(a[2])};
        points->push_back(p);
        NoteDesignCadCommandPoint(state, serial, p);
        return Variant();
    });
    document.Property(QStringLiteral("CmdPoints"), [commandPoints] { return Variant(ObjectPtr(commandPoints)); });
    auto line = std::make_shared<SimObject>(state, QStringLiteral("Line"), QStringLiteral("Line"));
    line->Method(QStringLiteral("Draw"), 0, [sim, serial, silent, points](Args&) {
        Of(*sim, serial);
        if (!*silent)
            throw Error(E_FAIL, QStringLiteral("A dialogue waits for the user"));
        if (points->size() < 2)
            throw Error(E_FAIL, QStringLiteral("The line needs two points"));
        Add(*sim, Made(QStringLiteral("LINE"), *points));
        points->clear();
        return Variant();
    });
    document.Property(QStringLiteral("Line"), [line] { return Variant(ObjectPtr(line)); });
    auto textObject = std::make_shared<SimObject>(state, QStringLiteral("Text"), QStringLiteral("Text"));
    textObject->Property(QStringLiteral("Text"), [text] { return Variant(*text); }, [text](const Variant& v) { *text = v.toString(); });
    textObject->Method(QStringLiteral("Draw"), 0, [sim, serial, silent, points, text](Args&) {
        Of(*sim, serial);
        if (!*silent)
            throw Error(E_FAIL, QStringLiteral("A dialogue waits for the user"));
        if (points->empty())
            throw Error(E_FAIL, QStringLiteral("The text needs a point"));
        Element e = Made(QStringLiteral("TEXT"), {points->back()});
        e.text = *text;
        Add(*sim, std::move(e));
        points->clear();
        return Variant();
    });
    document.Property(QStringLiteral("Text"), [textObject] { return Variant(ObjectPtr(textObject)); });
    AddDesignCadRasterMembers(document, state, serial, points);
}

void AddCorelDrawingMembers(SimObject& document, const std::shared_ptr<SimState>& state, int serial)
{
    SimState* sim = state.get();
    auto layer = std::make_shared<SimObject>(state, QStringLiteral("Layer"), QStringLiteral("ActiveLayer"));
    auto selected = std::make_shared<bool>(false);
    // The shape of the last import while nothing was made after it.
    auto imported = std::make_shared<ObjectPtr>();
    AddCorelRasterMembers(*layer, state, serial, imported);
    layer->Method(QStringLiteral("CreateLineSegment"), 4, [sim, serial, selected, imported](Args& a) {
        Of(*sim, serial);
        imported->reset();
        Add(*sim, Made(QStringLiteral("LINE"), {{Number(a[0]), Number(a[1]), 0}, {Number(a[2]), Number(a[3]), 0}}));
        *selected = true;
        return Variant();
    });
    layer->Method(QStringLiteral("CreateArtisticText"), 3, [sim, serial, selected, imported](Args& a) {
        Of(*sim, serial);
        imported->reset();
        Element e = Made(QStringLiteral("TEXT"), {{Number(a[0]), Number(a[1]), 0}});
        e.text = a[2].toString();
        Add(*sim, std::move(e));
        *selected = true;
        return Variant();
    });
    document.Property(QStringLiteral("ActiveLayer"), [layer] { return Variant(ObjectPtr(layer)); });
    AddCorelActiveLayerShapes(*layer, state, serial);
    auto shape = std::make_shared<SimObject>(state, QStringLiteral("Shape"), QStringLiteral("ActiveShape"));
    shape->Property(QStringLiteral("Selected"), [selected] { return Variant(*selected); },
                    [selected](const Variant& v) { *selected = v.toBool(); });
    document.Property(QStringLiteral("ActiveShape"), [shape, imported] { return Variant(*imported ? *imported : ObjectPtr(shape)); });
}

} // namespace cadsim
