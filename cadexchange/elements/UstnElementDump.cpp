/*
 * Reads nested element blocks line by line and builds one model entity for each top-level block
 * that the model can hold. ReadUstnElement creates the entity from the type number, then loops
 * over key lines: ApplyKey stores values, a nested block is read by recursion and given to
 * AddComponent, and FinishBlock settles the final kind at the end. All of them share one DumpLines
 * cursor, so each key must consume exactly its own value lines, even when the entity has no use
 * for them. Otherwise a value would be taken for the next key.
 */
#include "cadexchange/elements/UstnElementDump.h"

#include "cadexchange/elements/Simplify.h"

#include <cmath>
#include <utility>

namespace elements {
namespace {

// Null for other types; the block is then still read to its end, but its values and components are
// dropped.
CmEntityPtr NewEntityForType(int type, int props)
{
    switch (type) {
    case 2:
        if (props & 128)
            return std::make_unique<CmEntities>();
        return std::make_unique<CmSymbolEntity>();
    case 3: case 4: case 6: case 36:
        return std::make_unique<CmPolylineEntity>();
    case 12:
        return std::make_unique<CmPolyarcEntity>();
    case 14: {
        auto shape = std::make_unique<CmPolyarcEntity>();
        // Set before any component arrives; FinishBlock goes by this flag when it removes the
        // repeated last vertex.
        shape->Closed = true;
        return shape;
    }
    case 15:
        return std::make_unique<CmCircleEntity>();
    case 16:
        return std::make_unique<CmArcEntity>();
    case 17:
        return std::make_unique<CmTextEntity>();
    case 35:
        return std::make_unique<CmSymbolEntity>();
    default:
        return nullptr;
    }
}

// Compares the exact kind, so a polyarc is not returned as a polyline although it derives from
// one.
template <class T> T* As(CmEntity* entity, CmKind kind)
{
    return entity && entity->Kind() == kind ? static_cast<T*>(entity) : nullptr;
}

// Circles and arcs share the centre and radius.
CmCircleEntity* Round(CmEntity* entity)
{
    if (entity && (entity->Kind() == CmKind::Circle || entity->Kind() == CmKind::Arc))
        return static_cast<CmCircleEntity*>(entity);
    return nullptr;
}

// The kinds of key line the reader tells apart; ApplyKey decides by them how many value lines to
// consume.
enum class Key {
    Other,
    StartElement,
    EndElement,
    FilePos,
    XData,
    LevelName,
    Color,
    Wt,
    Style,
    CellName,
    Origin,
    Vertex,
    PrimaryAxis,
    StartAngle,
    SweepAngle,
    Rotation,
    ChWidth,
    ChHeight,
    Justification,
    String,
    RotationMatrix,
    PassedPoint, // a point the model does not keep
};

// What a key line names; Other for a key whose one value line is passed over.
Key KeyOf(QByteArrayView line)
{
    static constexpr std::pair<QByteArrayView, Key> kKeys[] = {
        {"StartElement", Key::StartElement}, {"EndElement", Key::EndElement},
        {"FilePos", Key::FilePos},           {"XData", Key::XData},
        {"LevelName", Key::LevelName},       {"Color", Key::Color},
        {"Wt", Key::Wt},                     {"Style", Key::Style},
        {"CellName", Key::CellName},         {"Origin", Key::Origin},
        {"Vertex", Key::Vertex},             {"PrimaryAxis", Key::PrimaryAxis},
        {"StartAngle", Key::StartAngle},     {"SweepAngle", Key::SweepAngle},
        {"Rotation", Key::Rotation},         {"ChWidth", Key::ChWidth},
        {"ChHeight", Key::ChHeight},         {"Justification", Key::Justification},
        {"String", Key::String},             {"RotationMatrix", Key::RotationMatrix},
        {"RangeLow", Key::PassedPoint},      {"RangeHigh", Key::PassedPoint},
        {"StartPoint", Key::PassedPoint},    {"EndPoint", Key::PassedPoint},
        {"Centroid", Key::PassedPoint},
    };
    // The whole trimmed line must match, upper and lower case included. A key with more than one
    // value line has to be listed here, because Other passes over just one.
    const QByteArrayView key = line.trimmed();
    for (const auto& [name, k] : kKeys)
        if (key == name)
            return k;
    return key.startsWith("CellBox") ? Key::PassedPoint : Key::Other;
}

// Takes over the component and drops it when the block has no place for it. What is kept depends
// on the block: a group keeps the entity, a symbol its look, a polyarc its geometry.
void AddComponent(CmEntity* block, CmEntityPtr component)
{
    if (!block || !component)
        return;
    if (block->Kind() == CmKind::Entities) {
        static_cast<CmEntities*>(block)->AddEntity(std::move(component));
    } else if (auto* symbol = As<CmSymbolEntity>(block, CmKind::Symbol)) {
        // The symbol takes its look from its components; once one has supplied a layer, later ones
        // change nothing.
        if (symbol->fLayer.isEmpty()) {
            symbol->fLayer = component->fLayer;
            symbol->fColor = component->fColor;
            if (const auto* graphic = dynamic_cast<const CmGraphicEntity*>(component.get()))
                symbol->fLineStyle = graphic->fLineStyle;
        }
    } else if (auto* chain = As<CmPolyarcEntity>(block, CmKind::Polyarc)) {
        if (const auto* line = As<CmPolylineEntity>(component.get(), CmKind::Polyline)) {
            // The first vertex of a later line is taken to repeat the chain's end and is skipped
            // without a comparison.
            for (int i = chain->Vertices.Count() > 0 ? 1 : 0; i < line->Vertices.Count(); ++i)
                chain->AddVertex(line->Vertices.GetX(i), line->Vertices.GetY(i), line->Vertices.GetZ(i));
        } else if (const auto* arc = As<CmArcEntity>(component.get(), CmKind::Arc)) {
            // A leading arc needs its start point added first, since the bulge below is written to
            // the last vertex. After a line from (0, 0) to (1, 0), a half-turn arc sets the second
            // vertex's bulge to 1 and adds its own end point.
            if (chain->Vertices.Count() == 0) {
                const TCadPoint3D s = arc->StartPoint();
                chain->AddVertex(s.X, s.Y, s.Z);
            }
            chain->Bulges.back() = std::tan(arc->sweepAngle / 4);
            const TCadPoint3D e = arc->EndPoint();
            chain->AddVertex(e.X, e.Y, e.Z);
        }
    }
}

// For an entity replaced by one of another class, so that it keeps its handle, look and extended
// data.
template <class Target> void CopyIdentity(Target& target, const CmGraphicEntity& source)
{
    target.Handle = source.Handle;
    target.fLayer = source.fLayer;
    target.fColor = source.fColor;
    target.fWeight = source.fWeight;
    target.fLineStyle = source.fLineStyle;
    target.XDataString = source.XDataString;
}

// Runs once the block is complete, since each rule depends on the final vertices, members or
// angles. A component passes through here before its parent sees it, so a line of no length
// reaches a chain as a symbol and adds no vertex.
CmEntityPtr FinishBlock(CmEntityPtr entity, int type)
{
    if (!entity)
        return entity;
    if (type == 6) {
        auto* shape = static_cast<CmPolylineEntity*>(entity.get());
        // The last vertex is taken to repeat the first: a triangle arrives with four vertices and
        // leaves with three and Closed set. With three or fewer the shape stays as it was read.
        if (shape->Vertices.Count() > 3) {
            shape->DeleteVertex(shape->Vertices.Count() - 1);
            shape->Closed = true;
        }
    }
    if (auto* chain = As<CmPolyarcEntity>(entity.get(), CmKind::Polyarc)) {
        const TPointList& v = chain->Vertices;
        // Two segments that return to their start, such as two arcs making a ring, become a closed
        // chain of two vertices.
        if (v.Count() == 3 && !chain->Closed && SamePoint3D(v.FirstPoint(), v.LastPoint())) {
            chain->DeleteVertex(2);
            chain->Closed = true;
        } else if (chain->Closed && v.Count() > 2) {
            chain->DeleteVertex(v.Count() - 1);
        }
    }
    if (entity->Kind() == CmKind::Entities) {
        auto& group = static_cast<CmEntities&>(*entity);
        if (group.Count() == 0)
            return nullptr;
        if (CmEntityPtr simpler = SimplifyEntity(group)) {
            // Members that were merged are still in the group, and the first one lends its
            // properties. A single member has been handed over with its own, which leaves the
            // group empty. This must come before the assignment below, which destroys the group.
            if (group.Count() > 0)
                simpler->CopyPropertiesFromEntity(*group.GetEntity(0));
            entity = std::move(simpler);
        }
    }
    // Placed after the group step so that a polyline made from a group is tested as well.
    if (auto* line = As<CmPolylineEntity>(entity.get(), CmKind::Polyline)) {
        const TPointList& v = line->Vertices;
        if (v.Count() == 2 && Distance3D(v.FirstPoint(), v.LastPoint()) < 1e-4) {
            auto point = std::make_unique<CmSymbolEntity>();
            CopyIdentity(*point, *line);
            point->x = v.GetX(0);
            point->y = v.GetY(0);
            point->z = v.GetZ(0);
            entity = std::move(point);
        }
    }
    if (auto* arc = As<CmArcEntity>(entity.get(), CmKind::Arc)) {
        // The constant lies just below 2 pi, so a sweep of exactly one turn passes the test.
        if (arc->sweepAngle > 6.28318530717958) {
            auto circle = std::make_unique<CmCircleEntity>();
            CopyIdentity(*circle, *arc);
            circle->x = arc->x;
            circle->y = arc->y;
            circle->z = arc->z;
            circle->radius = arc->radius;
            entity = std::move(circle);
        }
    }
    return entity;
}

// The block's entity as each class whose fields a key may fill; null where it is none of them.
struct BlockEntity {
    // Holds plain pointers without owning them, so it is valid only until FinishBlock, which may
    // replace the entity.
    explicit BlockEntity(CmEntity* e)
        : entity(e), graphic(dynamic_cast<CmGraphicEntity*>(e)), symbol(As<CmSymbolEntity>(e, CmKind::Symbol)),
          text(As<CmTextEntity>(e, CmKind::Text)), arc(As<CmArcEntity>(e, CmKind::Arc)), round(Round(e)),
          line(As<CmPolylineEntity>(e, CmKind::Polyline))
    {
    }
    CmEntity* entity;
    CmGraphicEntity* graphic;
    CmSymbolEntity* symbol;
    CmTextEntity* text;
    CmArcEntity* arc;
    CmCircleEntity* round;
    CmPolylineEntity* line;
};

// Reads the value lines of a key into the block's entity.
void ApplyKey(Key key, const BlockEntity& to, DumpLines& lines)
{
    // Reads the line in any case but parses it only where it applies, so text that is no number is
    // an error only for an entity that would use it.
    auto number = [&](const char* what, bool applies, double& target) {
        const QByteArrayView value = lines.Expect(what);
        if (!applies)
            return;
        if (std::optional<double> v = DumpLines::Number(value))
            target = *v;
        else
            lines.Fail(QString::fromLatin1(what));
    };
    // Gives the reference something to bind to when the entity lacks the field; it is not written
    // then.
    double unused = 0;
    double x = 0, y = 0, z = 0;

    switch (key) {
    case Key::FilePos: {
        const QByteArrayView value = lines.Expect("the element's identity").trimmed();
        if (to.entity)
            to.entity->Handle = DumpText(value);
        break;
    }
    case Key::XData: {
        const QByteArrayView value = lines.Expect("extended data").trimmed();
        if (to.entity)
            to.entity->XDataString = DumpText(value);
        break;
    }
    case Key::LevelName: {
        const QByteArrayView value = lines.Expect("a level name");
        if (to.entity)
            to.entity->fLayer = DumpText(value);
        break;
    }
    case Key::Color: {
        const int32_t color = lines.ExpectInteger("a colour number");
        if (to.entity)
            to.entity->fColor = color;
        break;
    }
    case Key::Wt: {
        // A weight that is no number counts as 0, unlike a colour, which must be an integer.
        const std::optional<int32_t> weight = DumpLines::Integer(lines.Expect("a line weight"));
        if (to.graphic)
            to.graphic->fWeight = weight.value_or(0);
        break;
    }
    case Key::Style: {
        const QByteArrayView value = lines.Expect("a line style");
        // Such a style takes up a second line, which has to be consumed too; the entity's style is
        // left alone.
        if (value.startsWith('\x18'))
            lines.Expect("the line after a line style");
        else if (to.graphic && !value.isEmpty())
            to.graphic->fLineStyle = DumpText(value);
        break;
    }
    case Key::CellName: {
        const QByteArrayView value = lines.Expect("a cell name");
        if (to.symbol)
            to.symbol->SymbolName = DumpText(value);
        break;
    }
    case Key::Origin:
        if (ReadPoint3Lines(lines, x, y, z)) {
            if (to.symbol)
                to.symbol->x = x, to.symbol->y = y, to.symbol->z = z;
            else if (to.text)
                to.text->x = x, to.text->y = y, to.text->z = z;
            else if (to.round)
                to.round->x = x, to.round->y = y, to.round->z = z;
        }
        break;
    case Key::Vertex:
        // The point is read before to.line is tested, so its lines are consumed for other entities
        // as well.
        if (ReadPoint3Lines(lines, x, y, z) && to.line)
            to.line->AddVertex(x, y, z);
        break;
    case Key::PrimaryAxis:
        // One key fills two fields: the radius of a circle or arc, or the scale of a symbol.
        number("a primary axis length", to.round || to.symbol,
               to.round ? to.round->radius : to.symbol ? to.symbol->scale : unused);
        break;
    case Key::StartAngle: number("a start angle", to.arc, to.arc ? to.arc->startAngle : unused); break;
    case Key::SweepAngle: number("a sweep angle", to.arc, to.arc ? to.arc->sweepAngle : unused); break;
    case Key::Rotation: {
        double rotation = 0;
        number("a rotation", to.symbol || to.text || to.arc, rotation);
        if (to.symbol)
            to.symbol->rotation = rotation;
        else if (to.text)
            to.text->rotation = rotation;
        else if (to.arc)
            to.arc->startAngle -= rotation;
        break;
    }
    case Key::ChWidth: number("a character width", to.text, to.text ? to.text->FontWidith : unused); break;
    case Key::ChHeight: number("a character height", to.text, to.text ? to.text->FontHeight : unused); break;
    case Key::Justification: {
        const std::optional<int32_t> j = DumpLines::Integer(lines.Expect("a justification"));
        if (to.text)
            to.text->alignment = MapUstnJustification(j.value_or(0));
        break;
    }
    case Key::String: {
        const QByteArrayView value = lines.Expect("a text string");
        if (to.text)
            to.text->Text = DumpText(value);
        break;
    }
    case Key::RotationMatrix:
        for (int i = 0; i < 9; ++i)
            lines.Expect("a rotation matrix value");
        break;
    // Read as a point and not as three fixed lines, because a point may consist of a single line.
    case Key::PassedPoint: ReadPoint3Lines(lines, x, y, z); break;
    // ReadUstnElement handles the first two itself and does not pass them on; they are listed to
    // complete the switch.
    case Key::StartElement:
    case Key::EndElement:
    case Key::Other: lines.Expect("the value of a key"); break;
    }
}

} // namespace

bool ReadPoint3Lines(DumpLines& lines, double& x, double& y, double& z)
{
    const std::optional<double> first = DumpLines::Number(lines.Expect("a point's x"));
    if (!first)
        return false;
    // Once x is a number, y and z must be numbers too, or the read fails.
    const double second = lines.ExpectNumber("a point's y");
    const double third = lines.ExpectNumber("a point's z");
    x = *first;
    y = second;
    z = third;
    return true;
}

CmEntityPtr ReadUstnElement(int level, DumpLines& lines)
{
    // Bounds the recursion. The outermost block is level 0, so level 32 is still read and level 33
    // is refused. The count is the reader's own; the level written in the dump is not compared
    // with it.
    if (level > kMaxElementNesting)
        lines.Fail(QStringLiteral("at most %1 levels of components").arg(kMaxElementNesting));
    lines.ExpectInteger("an element level");
    lines.Expect("\"Type\"");
    const int type = lines.ExpectInteger("an element type number");
    lines.Expect("\"TypeName\"");
    lines.Expect("a type name");
    lines.Expect("\"Props\"");
    const int props = lines.ExpectInteger("an element properties word");
    CmEntityPtr entity = NewEntityForType(type, props);
    const BlockEntity target(entity.get());

    for (;;) {
        const std::optional<QByteArrayView> line = lines.Next();
        if (!line)
            lines.Fail(QStringLiteral("\"EndElement\""));
        const Key key = KeyOf(*line);
        if (key == Key::EndElement) {
            lines.Expect("the level after \"EndElement\"");
            break;
        }
        // The nested call consumes everything up to its own EndElement, so the loop goes on with
        // this block's next key.
        if (key == Key::StartElement)
            AddComponent(entity.get(), ReadUstnElement(level + 1, lines));
        else
            ApplyKey(key, target, lines);
    }
    return FinishBlock(std::move(entity), type);
}

std::unique_ptr<CmEntities> ReadUstnElementDumpData(const QByteArray& data, const QString& file)
{
    DumpLines lines(data, file);
    auto result = std::make_unique<CmEntities>();
    while (std::optional<QByteArrayView> line = lines.Next()) {
        const QByteArrayView opening = line->trimmed();
        // Blank lines are accepted between blocks; any other line that does not open a block is an
        // error.
        if (opening.isEmpty())
            continue;
        if (opening != "StartElement")
            lines.Fail(QStringLiteral("\"StartElement\""));
        if (CmEntityPtr entity = ReadUstnElement(0, lines))
            result->AddEntity(std::move(entity));
    }
    if (result->Count() == 0)
        return nullptr;
    return result;
}

std::unique_ptr<CmEntities> ReadUstnElementDump(const QString& path)
{
    const std::optional<QByteArray> data = ReadDumpFile(path);
    if (!data)
        return nullptr;
    return ReadUstnElementDumpData(*data, path);
}

// Several justifications share one alignment, so the mapping cannot be reversed: 0 and 3 both give
// 0, and numbers not listed, such as 2 or 5, give 25.
int MapUstnJustification(int justification)
{
    switch (justification) {
    case 0: case 3: return 0;
    case 1: case 4: return 24;
    case 6: return 6;
    case 7: return 30;
    case 8: return 31;
    case 9: case 12: return 2;
    case 10: case 13: return 26;
    case 11: case 14: return 27;
    case 16: return 8;
    case 20: return 14;
    case 24: return 10;
    default: return 25;
    }
}

} // namespace elements
