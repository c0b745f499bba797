/*
 * Builds model entities from a dump of entity lists, written as two-line pairs of a DXF group code
 * and its value. The outer loop looks for a 0 pair, which names the type, creates the matching
 * entity, and lets an EntityReader apply the pairs that follow until the next -1 pair. VERTEX and
 * ATTRIB make no member of their own: they extend the polyline read just before or the latest
 * symbol, so the order of the dump matters. Once all is read, each entity may be replaced by a
 * simpler one.
 */
#include "cadexchange/elements/LispEntityDump.h"

#include "cadexchange/elements/Simplify.h"

#include <QStringList>
#include <cmath>
#include <numbers>

namespace elements {
namespace {

// Matches no case in Apply, so a pair whose code is no integer is skipped together with its value
// and the pairs stay in step.
constexpr int kNoCode = -1000;

struct Pair {
    int code = kNoCode;
    QByteArrayView value; // into the dump
};

// The next pair, or nothing at the end of the data between two pairs.
std::optional<Pair> ReadPair(DumpLines& lines)
{
    const std::optional<QByteArrayView> code = lines.Next();
    if (!code)
        return std::nullopt;
    Pair pair;
    // The data may end before a code but not between a code and its value; there Expect raises the
    // error.
    pair.value = lines.Expect("the value of a group code").trimmed();
    pair.code = DumpLines::Integer(*code).value_or(kNoCode);
    return pair;
}

std::optional<TCadPoint3D> ParsePoint(QByteArrayView value)
{
    if (!value.startsWith('(') || !value.endsWith(')') || value.size() < 2)
        return std::nullopt;
    // "(1.5 2 0)" gives three parts, and a point of two parts gets z 0. A doubled space makes an
    // empty part, which is no number, so "(1  2)" is refused.
    const QList<QByteArray> parts = value.sliced(1, value.size() - 2).toByteArray().split(' ');
    if (parts.size() < 2)
        return std::nullopt;
    const std::optional<double> x = DumpLines::Number(parts[0]);
    const std::optional<double> y = DumpLines::Number(parts[1]);
    std::optional<double> z = 0.0;
    if (parts.size() == 3)
        z = DumpLines::Number(parts[2]);
    if (!x || !y || !z)
        return std::nullopt;
    return TCadPoint3D{*x, *y, *z};
}

double PositiveRotation(double value)
{
    // The direction of turning is reversed and brought back above zero: pi/2 becomes -pi/2, then
    // 3*pi/2. One full turn is added at most, so the input is expected within 0 to 2*pi.
    double rotation = -value;
    if (rotation < 0)
        rotation += 2 * std::numbers::pi;
    return rotation;
}

int TextAlignment(int h, int v, int unchanged)
{
    if (h == 4)
        return 30;
    // Rows go by h, columns by v: h 1 with v 2 gives 30, the same as h 4 above. An h outside the
    // rows answers 25 whatever v is; only a bad v keeps the old alignment.
    static const int table[3][4] = {{25, 8, 24, 0}, {31, 14, 30, 6}, {27, 10, 26, 2}};
    if (h < 0 || h > 2)
        return 25;
    if (v < 0 || v > 3)
        return unchanged;
    return table[h][v];
}

int MTextAlignment(int attachment, int unchanged)
{
    // Attachments count from 1, the table from 0: attachment 5 reads table[4], which is 30, the
    // code TextAlignment gives for h 1 and v 2.
    static const int table[9] = {0, 6, 2, 24, 30, 26, 8, 14, 10};
    if (attachment < 1 || attachment > 9)
        return unchanged;
    return table[attachment - 1];
}

// Applies the pairs of one entity. Values that mean something only in combination (h, v, v74,
// attachment, reversed) are collected here and used in Finish, so their order in the dump does not
// matter. T and convert are references and must outlive the reader.
struct EntityReader {
    const QString& T;
    CmEntity* entity;
    const LineweightConversion& convert;
    int h = 0, v = 0, v74 = 0;
    std::optional<int> attachment;
    bool reversed = false;

    bool Is(std::initializer_list<const char*> types) const
    {
        for (const char* type : types)
            if (T == QLatin1String(type))
                return true;
        return false;
    }

    void Point(int code, QByteArrayView value)
    {
        const std::optional<TCadPoint3D> p = ParsePoint(value);
        if (!p || !entity)
            return;
        // A LINE gets its two vertices from 10 and 11. An MLINE repeats its start point, code 10,
        // as the first 11, so only 11 counts there. The call is virtual: a polyarc also gets a 0
        // bulge for the vertex.
        if (Is({"LINE", "LWPOLYLINE", "VERTEX"}) || (T == QLatin1String("MLINE") && code == 11)) {
            if (auto* line = dynamic_cast<CmPolylineEntity*>(entity))
                line->AddVertex(p->X, p->Y, p->Z);
        } else if (Is({"INSERT", "POINT"})) {
            // The static casts here and in Apply rely on NewEntityForType creating the matching
            // class for each type name; change them together.
            auto* s = static_cast<CmSymbolEntity*>(entity);
            s->x = p->X, s->y = p->Y, s->z = p->Z;
        } else if (Is({"TEXT", "ATTRIB"}) || (T == QLatin1String("MTEXT") && code == 10)) {
            // A TEXT may carry both 10 and 11, and the later one wins, so an aligned text ends up
            // at its alignment point. An unused 11 holds zeros and must not overwrite the first
            // point.
            if (p->X != 0 || p->Y != 0) {
                auto* t = static_cast<CmTextEntity*>(entity);
                t->x = p->X, t->y = p->Y, t->z = p->Z;
            }
        } else if (Is({"CIRCLE", "ARC"})) {
            auto* c = static_cast<CmCircleEntity*>(entity);
            c->x = p->X, c->y = p->Y, c->z = p->Z;
        }
    }

    void Apply(const Pair& pair)
    {
        if (!entity)
            return;
        const std::optional<double> real = DumpLines::Number(pair.value);
        const std::optional<int32_t> integer = DumpLines::Integer(pair.value);
        auto* text = entity->Kind() == CmKind::Text ? static_cast<CmTextEntity*>(entity) : nullptr;
        auto* symbol = entity->Kind() == CmKind::Symbol ? static_cast<CmSymbolEntity*>(entity) : nullptr;
        auto* graphic = dynamic_cast<CmGraphicEntity*>(entity);
        auto* arc = entity->Kind() == CmKind::Arc ? static_cast<CmArcEntity*>(entity) : nullptr;
        // The pairs of a VERTEX are applied to the polyline it belongs to. Its own handle, layer,
        // colour and weight must not replace those of the polyline.
        const bool vertex = T == QLatin1String("VERTEX");
        switch (pair.code) {
        case 1:
            if (text)
                text->Text = DumpText(pair.value).remove(QStringLiteral("%%u"));
            break;
        case 2:
            // The tag of an ATTRIB goes into XDataString, where GetAttrString takes it as the name
            // before the equals sign.
            if (symbol)
                symbol->SymbolName = DumpText(pair.value);
            else if (T == QLatin1String("ATTRIB"))
                entity->XDataString = DumpText(pair.value);
            else if (T == QLatin1String("MLINE") && graphic)
                graphic->fLineStyle = DumpText(pair.value);
            break;
        case 5:
            if (!vertex)
                entity->Handle = DumpText(pair.value);
            break;
        case 6:
            if (graphic && Is({"LINE", "POLYLINE", "LWPOLYLINE", "INSERT", "CIRCLE", "ARC"}))
                graphic->fLineStyle = DumpText(pair.value);
            break;
        case 8:
            if (!vertex)
                entity->fLayer = DumpText(pair.value);
            break;
        case 10:
        case 11:
            Point(pair.code, pair.value);
            break;
        case 40:
            if (!real)
                break;
            if (text)
                text->FontHeight = *real;
            else if (Is({"CIRCLE", "ARC"}))
                static_cast<CmCircleEntity*>(entity)->radius = *real;
            break;
        case 41:
            if (!real)
                break;
            // The 41 of a TEXT is a factor of the height, so 40 has to be applied first: height
            // 2.5 and factor 0.8 give width 2.
            if (symbol && T == QLatin1String("INSERT"))
                symbol->scale = *real;
            else if (text)
                text->FontWidith = *real * text->FontHeight;
            break;
        case 42:
            if (real && Is({"LWPOLYLINE", "VERTEX"}) && entity->Kind() == CmKind::Polyarc) {
                auto* chain = static_cast<CmPolyarcEntity*>(entity);
                // The bulge belongs to the vertex added last, so 42 must follow its point; one
                // that comes before any vertex is dropped.
                if (!chain->Bulges.empty())
                    chain->Bulges.back() = *real;
            }
            break;
        case 50:
            if (!real)
                break;
            if (text)
                text->rotation = PositiveRotation(*real);
            else if (symbol && T == QLatin1String("INSERT"))
                symbol->rotation = PositiveRotation(*real);
            else if (arc)
                arc->startAngle = *real;
            break;
        case 51:
            if (real && arc) {
                // Needs the start angle from 50 already set. An arc across angle 0 gets a full
                // turn added: from 3*pi/2 to pi/2 gives -pi, then pi.
                arc->sweepAngle = *real - arc->startAngle;
                if (arc->startAngle > *real)
                    arc->sweepAngle += 2 * std::numbers::pi;
            }
            break;
        case 62:
            if (!vertex)
                entity->fColor = integer.value_or(-1);
            break;
        case 70:
            // Only the lowest bit tells that the polyline is closed: 129 closes it, 128 does not.
            // For an MLINE it is bit 2 of code 71.
            if (integer && Is({"LWPOLYLINE", "POLYLINE"}) && (*integer & 0xff & 1))
                static_cast<CmPolylineEntity*>(entity)->Closed = true;
            break;
        case 71:
            if (!integer)
                break;
            if (T == QLatin1String("MLINE") && (*integer & 0xff & 2))
                static_cast<CmPolylineEntity*>(entity)->Closed = true;
            else if (T == QLatin1String("MTEXT"))
                attachment = *integer & 0xff;
            break;
        case 72: h = integer.value_or(h); break;
        case 73: v = integer.value_or(v); break;
        case 74: v74 = integer.value_or(v74); break;
        case 90:
            if (text && T == QLatin1String("MTEXT") && integer && *integer >= 1)
                text->mask = true;
            break;
        case 210:
            // Only noted here; Finish turns the arc once both of its angles are known.
            if (arc)
                if (const std::optional<TCadPoint3D> normal = ParsePoint(pair.value))
                    reversed = normal->Z < 0;
            break;
        case 370:
            if (graphic && !vertex) {
                // An unreadable weight counts as -1 and is passed through the conversion too.
                // Without a conversion the raw value is kept.
                const int lineweight = integer.value_or(-1);
                graphic->fWeight = convert ? convert(lineweight) : lineweight;
            }
            break;
        case -3:
            // Extended data in neither known form leaves XDataString as it was.
            if (std::optional<QString> xdata = LispXDataString(DumpText(pair.value)))
                entity->XDataString = *xdata;
            break;
        default:
            break;
        }
    }

    void Finish()
    {
        if (!entity)
            return;
        if (reversed && entity->Kind() == CmKind::Arc) {
            auto* arc = static_cast<CmArcEntity*>(entity);
            // Starts the arc at its former end and runs it backwards over the same points: start
            // 0, sweep pi/2 becomes start pi/2, sweep -pi/2. The start must move before the sweep
            // changes sign.
            arc->startAngle += arc->sweepAngle;
            arc->sweepAngle = -arc->sweepAngle;
        }
        if (entity->Kind() != CmKind::Text)
            return;
        auto* text = static_cast<CmTextEntity*>(entity);
        if (T == QLatin1String("MTEXT")) {
            if (attachment)
                text->alignment = MTextAlignment(*attachment, text->alignment);
        } else {
            // An ATTRIB has its vertical alignment in 74, as its 73 is a field length; a TEXT has
            // it in 73.
            text->alignment = TextAlignment(h, T == QLatin1String("ATTRIB") ? v74 : v, text->alignment);
        }
    }
};

// Reads an entity's pairs up to the next -1 pair or the end of the data.
void ReadLispEntityProps(DumpLines& lines, const QString& T, CmEntity* entity, const LineweightConversion& convert)
{
    // These hold until a 62 or 6 pair says otherwise, as the CAD leaves both out for an entity
    // that follows its layer. A VERTEX is left out because its entity is the polyline, whose own
    // values are already read.
    if (entity && T != QLatin1String("VERTEX")) {
        entity->fColor = -1;
        if (auto* graphic = dynamic_cast<CmGraphicEntity*>(entity))
            graphic->fLineStyle = QStringLiteral("BYLAYER");
    }
    EntityReader reader{T, entity, convert, 0, 0, 0, std::nullopt, false};
    while (std::optional<Pair> pair = ReadPair(lines)) {
        // The -1 pair opens the next entity's list and is used up here; the outer loop then goes
        // on to that entity's 0 pair.
        if (pair->code == -1)
            break;
        reader.Apply(*pair);
    }
    reader.Finish();
}

CmEntityPtr NewEntityForType(const QString& T)
{
    if (T == QLatin1String("LINE") || T == QLatin1String("MLINE"))
        return std::make_unique<CmPolylineEntity>();
    if (T == QLatin1String("POLYLINE") || T == QLatin1String("LWPOLYLINE"))
        return std::make_unique<CmPolyarcEntity>();
    if (T == QLatin1String("INSERT") || T == QLatin1String("POINT"))
        return std::make_unique<CmSymbolEntity>();
    if (T == QLatin1String("CIRCLE"))
        return std::make_unique<CmCircleEntity>();
    if (T == QLatin1String("ARC"))
        return std::make_unique<CmArcEntity>();
    if (T == QLatin1String("TEXT") || T == QLatin1String("MTEXT"))
        return std::make_unique<CmTextEntity>();
    // The pairs of any other type are still read, then dropped, so that the next entity is found.
    return nullptr;
}

} // namespace

std::optional<QString> LispXDataString(const QString& value)
{
    static const QString velt = QStringLiteral("((VELT (1000 . ");
    static const QString msg40 = QStringLiteral("((MSG40 (1002 . {) (1000 . ");
    std::optional<QString> result;
    // The prefix is matched in any case but cut from the original text, so the values keep their
    // case.
    if (value.toUpper().startsWith(velt)) {
        QString v = value.mid(velt.size());
        v.replace(QStringLiteral("(1005 . "), QStringLiteral("(1000 . "));
        // Joins the pieces of a string: "ab) (1000 . cd)))" becomes "abcd)))", and the chop below
        // leaves "abcd". Handles, code 1005, were renamed to 1000 first so that they join too.
        v.remove(QStringLiteral(") (1000 . "));
        const qsizetype cut = v.indexOf(QStringLiteral("))) "));
        if (cut >= 0)
            v.truncate(cut);
        else
            v.chop(3);
        // Points become a list in brackets: "p=[) (1011 1 2 0) (1011 3 4 0]" becomes "p=[1 2 0 3 4
        // 0]". The bracket form goes first, or a space would be left after the bracket.
        v.replace(QStringLiteral("[) (1011 "), QStringLiteral("["));
        v.replace(QStringLiteral(") (1011 "), QStringLiteral(" "));
        result = v;
    }
    if (value.startsWith(msg40)) {
        QString v = value.mid(msg40.size());
        v.replace(QStringLiteral("(1005 . "), QStringLiteral("(1000 . "));
        // The break between two groups goes first, since it contains the text that the next line
        // turns into an equals sign. Groups holding A, 1 and B, 2 come out as "A=1;B=2".
        v.replace(QStringLiteral(") (1002 . }) (1002 . {) (1000 . "), QStringLiteral(";"));
        v.replace(QStringLiteral(") (1000 . "), QStringLiteral("="));
        v.remove(QStringLiteral(") (1002 . })))"));
        result = v;
    }
    return result;
}

std::unique_ptr<CmEntities> ReadLispEntityDumpData(const QByteArray& data, const QString& file,
                                                   const LineweightConversion& convert)
{
    DumpLines lines(data, file);
    auto result = std::make_unique<CmEntities>();
    // Points into an entity owned by the result. Adding the entity to the list moves only its
    // owner, so the pointer holds until the simplifying at the end.
    CmSymbolEntity* lastSymbol = nullptr;
    while (std::optional<Pair> pair = ReadPair(lines)) {
        if (pair->code != 0)
            continue;
        const QString T = DumpText(pair->value);
        if (T == QLatin1String("VERTEX")) {
            // With nothing read yet the index is -1 and GetEntity answers null. A VERTEX after
            // anything but a polyline is read and dropped.
            CmEntity* last = result->GetEntity(result->Count() - 1);
            const bool line = last && (last->Kind() == CmKind::Polyline || last->Kind() == CmKind::Polyarc);
            ReadLispEntityProps(lines, T, line ? last : nullptr, convert);
        } else if (T == QLatin1String("ATTRIB")) {
            auto attribute = std::make_unique<CmTextEntity>();
            ReadLispEntityProps(lines, T, attribute.get(), convert);
            // An ATTRIB before the first symbol is read to its end and then discarded.
            if (lastSymbol)
                lastSymbol->Attributes.push_back(std::move(attribute));
        } else {
            CmEntityPtr entity = NewEntityForType(T);
            if (entity && entity->Kind() == CmKind::Symbol)
                lastSymbol = static_cast<CmSymbolEntity*>(entity.get());
            ReadLispEntityProps(lines, T, entity.get(), convert);
            if (entity)
                result->AddEntity(std::move(entity));
        }
    }
    // A dump without a known entity answers null, as a missing file does in ReadLispEntityDump.
    if (result->Count() == 0)
        return nullptr;
    // Must wait until the whole dump is read: a VERTEX still extends the last entity and an ATTRIB
    // still goes through lastSymbol, which a replacement would leave dangling. A null answer keeps
    // the entity as it is.
    for (auto& entity : result->EntList)
        if (CmEntityPtr simpler = SimplifyEntity(*entity))
            entity = std::move(simpler);
    return result;
}

std::unique_ptr<CmEntities> ReadLispEntityDump(const QString& path, const LineweightConversion& convert)
{
    const std::optional<QByteArray> data = ReadDumpFile(path);
    if (!data)
        return nullptr;
    // The path is passed on only to name the file in errors.
    return ReadLispEntityDumpData(*data, path, convert);
}

} // namespace elements
