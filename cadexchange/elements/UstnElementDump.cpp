#include "cadexchange/elements/UstnElementDump.h"

#include "cadexchange/elements/Simplify.h"

#include <cmath>

namespace elements {
namespace {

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

bool IsPassedPointKey(const QByteArray& key)
{
    return key == "RangeLow" || key == "RangeHigh" || key == "StartPoint" || key == "EndPoint" || key == "Centroid"
        || key.startsWith("CellBox");
}

void AddComponent(CmEntity* block, CmEntityPtr component)
{
    if (!block || !component)
        return;
    if (block->Kind() == CmKind::Entities) {
        static_cast<CmEntities*>(block)->AddEntity(std::move(component));
    } else if (auto* symbol = As<CmSymbolEntity>(block, CmKind::Symbol)) {
        if (symbol->fLayer.isEmpty()) {
            symbol->fLayer = component->fLayer;
            symbol->fColor = component->fColor;
            if (const auto* graphic = dynamic_cast<const CmGraphicEntity*>(component.get()))
                symbol->fLineStyle = graphic->fLineStyle;
        }
    } else if (auto* chain = As<CmPolyarcEntity>(block, CmKind::Polyarc)) {
        if (const auto* line = As<CmPolylineEntity>(component.get(), CmKind::Polyline)) {
            for (int i = chain->Vertices.Count() > 0 ? 1 : 0; i < line->Vertices.Count(); ++i)
                chain->AddVertex(line->Vertices.GetX(i), line->Vertices.GetY(i), line->Vertices.GetZ(i));
        } else if (const auto* arc = As<CmArcEntity>(component.get(), CmKind::Arc)) {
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

template <class Target> void CopyIdentity(Target& target, const CmGraphicEntity& source)
{
    target.Handle = source.Handle;
    target.fLayer = source.fLayer;
    target.fColor = source.fColor;
    target.fWeight = source.fWeight;
    target.fLineStyle = source.fLineStyle;
    target.XDataString = source.XDataString;
}

CmEntityPtr FinishBlock(CmEntityPtr entity, int type)
{
    if (!entity)
        return entity;
    if (type == 6) {
        auto* shape = static_cast<CmPolylineEntity*>(entity.get());
        if (shape->Vertices.Count() > 3) {
            shape->DeleteVertex(shape->Vertices.Count() - 1);
            shape->Closed = true;
        }
    }
    if (auto* chain = As<CmPolyarcEntity>(entity.get(), CmKind::Polyarc)) {
        const TPointList& v = chain->Vertices;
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
            if (group.Count() > 0)
                simpler->CopyPropertiesFromEntity(*group.GetEntity(0));
            entity = std::move(simpler);
        }
    }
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

// Reads the value lines of a key into the block's entity.
void ApplyKey(const QByteArray& key, CmEntity* entity, DumpLines& lines)
{
    auto* graphic = dynamic_cast<CmGraphicEntity*>(entity);
    auto* symbol = As<CmSymbolEntity>(entity, CmKind::Symbol);
    auto* text = As<CmTextEntity>(entity, CmKind::Text);
    auto* arc = As<CmArcEntity>(entity, CmKind::Arc);
    auto* round = Round(entity);
    auto number = [&](const char* what, bool applies, double& target) {
        const QByteArray value = lines.Expect(what);
        if (!applies)
            return;
        if (std::optional<double> v = DumpLines::Number(value))
            target = *v;
        else
            lines.Fail(QString::fromLatin1(what));
    };
    double unused = 0;

    if (key == "FilePos") {
        const QByteArray value = lines.Expect("the element's identity").trimmed();
        if (entity)
            entity->Handle = DumpText(value);
    } else if (key == "XData") {
        const QByteArray value = lines.Expect("extended data").trimmed();
        if (entity)
            entity->XDataString = DumpText(value);
    } else if (key == "LevelName") {
        const QByteArray value = lines.Expect("a level name");
        if (entity)
            entity->fLayer = DumpText(value);
    } else if (key == "Color") {
        const int32_t color = lines.ExpectInteger("a colour number");
        if (entity)
            entity->fColor = color;
    } else if (key == "Wt") {
        const std::optional<int32_t> weight = DumpLines::Integer(lines.Expect("a line weight"));
        if (graphic)
            graphic->fWeight = weight.value_or(0);
    } else if (key == "Style") {
        const QByteArray value = lines.Expect("a line style");
        if (value.startsWith('\x18'))
            lines.Expect("the line after a line style");
        else if (graphic && !value.isEmpty())
            graphic->fLineStyle = DumpText(value);
    } else if (key == "CellName") {
        const QByteArray value = lines.Expect("a cell name");
        if (symbol)
            symbol->SymbolName = DumpText(value);
    } else if (key == "Origin") {
        double x = 0, y = 0, z = 0;
        if (ReadPoint3Lines(lines, x, y, z)) {
            if (symbol) {
                symbol->x = x, symbol->y = y, symbol->z = z;
            } else if (text) {
                text->x = x, text->y = y, text->z = z;
            } else if (round) {
                round->x = x, round->y = y, round->z = z;
            }
        }
    } else if (key == "Vertex") {
        double x = 0, y = 0, z = 0;
        if (ReadPoint3Lines(lines, x, y, z))
            if (auto* line = As<CmPolylineEntity>(entity, CmKind::Polyline))
                line->AddVertex(x, y, z);
    } else if (key == "PrimaryAxis") {
        number("a primary axis length", round || symbol, round ? round->radius : symbol ? symbol->scale : unused);
    } else if (key == "StartAngle") {
        number("a start angle", arc, arc ? arc->startAngle : unused);
    } else if (key == "SweepAngle") {
        number("a sweep angle", arc, arc ? arc->sweepAngle : unused);
    } else if (key == "Rotation") {
        double rotation = 0;
        number("a rotation", symbol || text || arc, rotation);
        if (symbol)
            symbol->rotation = rotation;
        else if (text)
            text->rotation = rotation;
        else if (arc)
            arc->startAngle -= rotation;
    } else if (key == "ChWidth") {
        number("a character width", text, text ? text->FontWidith : unused);
    } else if (key == "ChHeight") {
        number("a character height", text, text ? text->FontHeight : unused);
    } else if (key == "Justification") {
        const std::optional<int32_t> j = DumpLines::Integer(lines.Expect("a justification"));
        if (text)
            text->alignment = MapUstnJustification(j.value_or(0));
    } else if (key == "String") {
        const QByteArray value = lines.Expect("a text string");
        if (text)
            text->Text = DumpText(value);
    } else if (key == "RotationMatrix") {
        for (int i = 0; i < 9; ++i)
            lines.Expect("a rotation matrix value");
    } else if (IsPassedPointKey(key)) {
        double x = 0, y = 0, z = 0;
        ReadPoint3Lines(lines, x, y, z);
    } else {
        lines.Expect("the value of a key");
    }
}

} // namespace

bool ReadPoint3Lines(DumpLines& lines, double& x, double& y, double& z)
{
    const std::optional<double> first = DumpLines::Number(lines.Expect("a point's x"));
    if (!first)
        return false;
    const double second = lines.ExpectNumber("a point's y");
    const double third = lines.ExpectNumber("a point's z");
    x = *first;
    y = second;
    z = third;
    return true;
}

CmEntityPtr ReadUstnElement(int level, DumpLines& lines)
{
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

    for (;;) {
        const std::optional<QByteArray> line = lines.Next();
        if (!line)
            lines.Fail(QStringLiteral("\"EndElement\""));
        const QByteArray key = line->trimmed();
        if (key == "EndElement") {
            lines.Expect("the level after \"EndElement\"");
            break;
        }
        if (key == "StartElement")
            AddComponent(entity.get(), ReadUstnElement(level + 1, lines));
        else
            ApplyKey(key, entity.get(), lines);
    }
    return FinishBlock(std::move(entity), type);
}

std::unique_ptr<CmEntities> ReadUstnElementDumpData(const QByteArray& data, const QString& file)
{
    DumpLines lines(data, file);
    auto result = std::make_unique<CmEntities>();
    while (std::optional<QByteArray> line = lines.Next()) {
        const QByteArray opening = line->trimmed();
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
