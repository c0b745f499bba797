/*
 * Presents the active drawing as one flat table and answers AutoLISP's entity calls from it. An
 * entity name is a document serial plus a table index, so lookups call Refresh first, which
 * rebuilds the table when the document has changed. Entities and their subentities come first, up
 * to chainEnd_; the dictionaries and image definitions follow at fixed offsets. Get turns an entry
 * into a DXF group list through GroupsOf and remembers four such lists, so code that edits the
 * drawing without changing its counts must clear that cache.
 */
#include "cadsim/lisp/Entities.h"

#include "cadsim/lisp/Interpreter.h"
#include "cadsim/objects/AcadRasters.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <optional>

namespace cadsim::lisp {

namespace {

Value Pair(int code, Value v)
{
    return Cons(MakeInt(code), std::move(v));
}

// Coordinates without negative zeros (a vector's sine part of a rotation 0).
Value PointGroup(int code, const Point3& p, bool twoD = false)
{
    // Adding 0.0 turns -0.0 into 0.0 and alters no other number, so it must not be dropped as
    // having no effect. With twoD the list ends after y.
    Value tail = twoD ? nullptr : Cons(MakeReal(p.z + 0.0), nullptr);
    return Cons(MakeInt(code), Cons(MakeReal(p.x + 0.0), Cons(MakeReal(p.y + 0.0), std::move(tail))));
}

// "x,y[,z]": a missing or malformed coordinate is 0.
Point3 PointText(QStringView text)
{
    double c[3] = {0, 0, 0};
    qsizetype from = 0;
    // For "3,4" the first round reads 3 and moves from to 2; the second finds no comma, reads 4
    // and moves from to 4, past the end, so z stays 0.
    for (int k = 0; k < 3 && from <= text.size(); ++k) {
        qsizetype comma = text.indexOf(QLatin1Char(','), from);
        if (comma < 0)
            comma = text.size();
        c[k] = text.mid(from, comma - from).toDouble();
        from = comma + 1;
    }
    return {c[0], c[1], c[2]};
}

bool IsPointCode(int code)
{
    return (code >= 10 && code <= 18) || (code >= 110 && code <= 112) || (code >= 210 && code <= 213) ||
           (code >= 1010 && code <= 1013);
}

bool IsRealCode(int code)
{
    return (code >= 38 && code <= 59) || (code >= 140 && code <= 149) || (code >= 460 && code <= 469) ||
           (code >= 1040 && code <= 1042);
}

bool IsIntCode(int code)
{
    return (code >= 60 && code <= 99) || (code >= 160 && code <= 179) || (code >= 270 && code <= 289) ||
           (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 1060 && code <= 1071);
}

// A group from its code and value text, typed by the code's range.
Value TypedGroup(int code, QStringView text)
{
    // The three ranges do not overlap, and a code outside them becomes text. One comma means a 2D
    // point: code 10 with "3,4" gives (10 3.0 4.0), with "3,4,0" it gives (10 3.0 4.0 0.0). Number
    // text that Qt cannot read becomes 0.
    if (IsPointCode(code))
        return PointGroup(code, PointText(text), text.count(QLatin1Char(',')) == 1);
    if (IsRealCode(code))
        return Pair(code, MakeReal(text.toDouble()));
    if (IsIntCode(code))
        return Pair(code, MakeInt(text.toInt()));
    return Pair(code, MakeStr(text.toString()));
}

// (-3 ("APP" (1000 . "abc") (1011 1.0 2.0 0.0))) from the element's extended data.
Value XDataGroup(const QStringList& xdata)
{
    // The first string is the application name and must exist; GroupsOf checks that before
    // calling.
    std::vector<Value> items{MakeStr(xdata[0])};
    items.reserve(static_cast<size_t>(xdata.size()));
    for (qsizetype i = 1; i < xdata.size(); ++i) {
        const QString& item = xdata[i];
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        bool ok = false;
        const int code = colon > 0 ? QStringView(item).left(colon).toInt(&ok) : 0;
        // "1040:2.5" becomes (1040 . 2.5). Text whose part before the colon is no number from 1000
        // to 1071, such as "note: x", is kept whole as a 1000 string.
        if (ok && code >= 1000 && code <= 1071)
            items.push_back(TypedGroup(code, QStringView(item).mid(colon + 1)));
        else
            items.push_back(Pair(1000, MakeStr(item)));
    }
    return Cons(MakeInt(-3), Cons(ListOf(items), nullptr));
}

} // namespace

int Entities::Serial()
{
    const Document* d = sim_.drawing.Active();
    return d ? d->serial : 0;
}

void Entities::Refresh()
{
    // This comes before the table is built, because the rows copy each raster's handle.
    if (sim_.profile.family == Family::AutoCad || sim_.profile.family == Family::IntelliCad)
        GiveImageHandles(sim_);
    const Document* d = sim_.drawing.Active();
    if (!d) {
        table_.clear();
        byHandle_.clear();
        serial_ = 0;
        chainEnd_ = 0;
        // With doc_ null, the next active document fails the comparison below, which forces a
        // rebuild.
        doc_ = nullptr;
        return;
    }
    // Only the document, its serial and its two counts are compared. An edit that keeps the counts
    // goes unnoticed here, which is why DictRemove, SetImageLoaded and ModifyImage clear cache_
    // themselves.
    if (d == doc_ && d->serial == serial_ && d->elements.size() == elements_ && d->rasters.size() == rasters_)
        return;
    doc_ = d;
    serial_ = d->serial;
    elements_ = d->elements.size();
    rasters_ = d->rasters.size();
    for (Cached& c : cache_)
        c = Cached{};
    table_.clear();
    byHandle_.clear();
    // Finds the highest handle in use, read as hexadecimal, so that generated ones start above it:
    // after 2F comes 30. A handle that does not parse counts as 0.
    uint64_t next = 0;
    for (const Element& e : d->elements)
        next = std::max<uint64_t>(next, e.handle.toULongLong(nullptr, 16));
    for (const Raster& r : d->rasters)
        next = std::max<uint64_t>(next, r.handle.toULongLong(nullptr, 16));
    auto fresh = [&next] { return QString::number(++next, 16).toUpper(); };
    using K = Entry::Kind;
    for (size_t i = 0; i < d->elements.size(); ++i) {
        const Element& e = d->elements[i];
        // The row number of the main entity, kept as an index because table_ may move its entries
        // while it grows. Subentities store it as their parent. A POLYLINE with three points takes
        // five rows: itself, three vertices and the SEQEND.
        const int head = static_cast<int>(table_.size());
        table_.push_back({K::Element, static_cast<int>(i), -1, -1, e.handle});
        if (e.type == QLatin1String("POLYLINE")) {
            for (size_t v = 0; v < e.points.size(); ++v)
                table_.push_back({K::Vertex, static_cast<int>(i), static_cast<int>(v), head, fresh()});
            table_.push_back({K::SeqEnd, static_cast<int>(i), -1, head, fresh()});
        } else if (e.type == QLatin1String("INSERT") && !e.attributes.isEmpty()) {
            for (qsizetype a = 0; a < e.attributes.size(); ++a)
                table_.push_back({K::Attrib, static_cast<int>(i), static_cast<int>(a), head, fresh()});
            table_.push_back({K::SeqEnd, static_cast<int>(i), -1, head, fresh()});
        }
    }
    for (size_t r = 0; r < d->rasters.size(); ++r)
        table_.push_back({K::Image, static_cast<int>(r), -1, -1, d->rasters[r].handle.isEmpty() ? fresh() : d->rasters[r].handle});
    // Rows from here on are found by arithmetic: the named dictionary at chainEnd_, the image
    // dictionary at + 1, the definition of raster r at + 2 + r. With chainEnd_ 7, raster 1 has its
    // definition at 10. DictSearch, DictNext, DictRemove and GroupsOf count on this order.
    chainEnd_ = static_cast<int>(table_.size());
    table_.push_back({K::NamedDict, -1, -1, -1, QStringLiteral("C")});
    table_.push_back({K::ImageDict, -1, -1, -1, fresh()});
    for (size_t r = 0; r < d->rasters.size(); ++r)
        table_.push_back({K::ImageDef, static_cast<int>(r), -1, -1, fresh()});
    for (size_t k = 0; k < table_.size(); ++k)
        if (!byHandle_.contains(table_[k].handle))
            byHandle_.insert(table_[k].handle, static_cast<int>(k));
}

int Entities::IndexOf(const Value& ename)
{
    Refresh();
    // The name's j is the serial it was made under and its i the row. Refresh has to run first, or
    // both would be compared with an outdated table.
    if (!Is(ename, Type::Ename) || ename->j != serial_ || ename->i < 0 || ename->i >= static_cast<int>(table_.size()))
        return -1;
    return ename->i;
}

Value Entities::Ename(int index)
{
    Refresh();
    // The index is not checked here; the drawing functions rule out -1 before they call.
    return MakeEname(serial_, index);
}

int Entities::Next(int index)
{
    Refresh();
    // A negative index starts the walk at row 0. It goes through vertices, attributes and SEQENDs
    // too, but ends before the dictionaries.
    const int n = index < 0 ? 0 : index + 1;
    return n < chainEnd_ ? n : -1;
}

int Entities::Last()
{
    Refresh();
    if (chainEnd_ <= 0)
        return -1;
    const Entry& e = table_[static_cast<size_t>(chainEnd_ - 1)];
    // A closing SEQEND leads back to its main entity: if a polyline fills rows 4 to 8 at the end,
    // the answer is 4.
    return e.kind == Entry::Kind::SeqEnd ? e.parent : chainEnd_ - 1;
}

int Entities::ByHandle(const QString& handle)
{
    Refresh();
    // The search text is put in capitals, the form in which generated handles are stored.
    const auto it = byHandle_.constFind(handle.toUpper());
    return it == byHandle_.constEnd() ? -1 : *it;
}

Point3 Entities::PickPoint(int index)
{
    Refresh();
    if (!doc_ || index < 0 || index >= static_cast<int>(table_.size()))
        return {};
    const Entry& e = table_[static_cast<size_t>(index)];
    if (e.kind == Entry::Kind::Element) {
        const Element& element = doc_->elements[static_cast<size_t>(e.element)];
        return element.points.empty() ? Point3{} : element.points[0];
    }
    if (e.kind == Entry::Kind::Image) {
        const Raster& r = doc_->rasters[static_cast<size_t>(e.element)];
        return {r.x, r.y, 0};
    }
    // Subentities, dictionaries and definitions have no point of their own here and answer the
    // origin.
    return {};
}

std::vector<int> Entities::All()
{
    Refresh();
    std::vector<int> out;
    for (int k = 0; k < chainEnd_; ++k) {
        const Entry::Kind kind = table_[static_cast<size_t>(k)].kind;
        // Vertices, attributes and SEQENDs are left out, so a selection holds main entities only.
        if (kind == Entry::Kind::Element || kind == Entry::Kind::Image)
            out.push_back(k);
    }
    if (sim_.profile.selectAllNewestFirst)
        std::reverse(out.begin(), out.end());
    return out;
}

std::vector<int> Entities::Selected()
{
    Refresh();
    std::vector<int> out;
    if (!doc_)
        return out;
    for (const QString& h : doc_->selection) {
        const int k = ByHandle(h);
        // Handles that are no longer in the table are dropped, and the upper limit keeps
        // dictionary objects out. The order stays that of the selection; the newest-first setting
        // applies only in All.
        if (k >= 0 && k < chainEnd_)
            out.push_back(k);
    }
    return out;
}

int Entities::NamedObjectDictionary()
{
    Refresh();
    return doc_ ? chainEnd_ : -1;
}

QString Entities::DefName(int raster) const
{
    // Backslashes are changed first because QFileInfo takes them as separators only on Windows.
    // Only the last suffix is removed: "C:\img\site.plan.tif" gives "site.plan". doc_ must be set.
    return QFileInfo(QString(doc_->rasters[static_cast<size_t>(raster)].path).replace(QLatin1Char('\\'), QLatin1Char('/'))).completeBaseName();
}

Value Entities::DictSearch(Interpreter& in, int dict, const QString& name)
{
    Refresh();
    if (dict < 0 || dict >= static_cast<int>(table_.size()))
        return nullptr;
    const Entry& e = table_[static_cast<size_t>(dict)];
    // The named dictionary answers this one key, with the image dictionary's own group list.
    if (e.kind == Entry::Kind::NamedDict && name.compare(QLatin1String("ACAD_IMAGE_DICT"), Qt::CaseInsensitive) == 0)
        return Get(in, chainEnd_ + 1, false);
    if (e.kind != Entry::Kind::ImageDict)
        return nullptr;
    // Rasters are keyed by file base name, so several that share one name resolve to the first.
    for (size_t r = 0; r < doc_->rasters.size(); ++r)
        if (DefName(static_cast<int>(r)).compare(name, Qt::CaseInsensitive) == 0 &&
            !doc_->tables.removedImageDefs.contains(name.toUpper()))
            return Get(in, chainEnd_ + 2 + static_cast<int>(r), false);
    return nullptr;
}

Value Entities::DictRemove(int dict, const QString& name)
{
    Refresh();
    if (dict < 0 || dict >= static_cast<int>(table_.size()) || table_[static_cast<size_t>(dict)].kind != Entry::Kind::ImageDict)
        return nullptr;
    for (size_t r = 0; r < doc_->rasters.size(); ++r)
        if (DefName(static_cast<int>(r)).compare(name, Qt::CaseInsensitive) == 0 && !doc_->tables.removedImageDefs.contains(name.toUpper())) {
            // Only the name is recorded as removed; the raster and its row stay, so the indices
            // still hold and the name returned below is valid. It goes through Active() because
            // doc_ is const.
            sim_.drawing.Active()->tables.removedImageDefs.insert(name.toUpper());
            // The counts have not changed, so Refresh would keep a cached dictionary list that
            // still shows the removed key.
            for (Cached& c : cache_)
                c = Cached{};
            sim_.journal.Add(QStringLiteral("lisp dictremove ACAD_IMAGE_DICT ") + name);
            return MakeEname(serial_, chainEnd_ + 2 + static_cast<int>(r));
        }
    return nullptr;
}

int Entities::SetImageLoaded(const QString& name, int status)
{
    Refresh();
    if (!doc_)
        return 0;
    int count = 0;
    for (size_t r = 0; r < doc_->rasters.size(); ++r)
        if (DefName(static_cast<int>(r)).compare(name, Qt::CaseInsensitive) == 0) {
            // The status is kept per document serial under the name in capitals; GroupsOf looks it
            // up the same way for group 280.
            docs_[serial_].loaded.insert(DefName(static_cast<int>(r)).toUpper(), status);
            // Loading reads the file again.
            Raster& raster = sim_.drawing.Active()->rasters[r];
            // Only status 1 reads the pixel size again. If the file gives none, the old columns
            // and rows stay.
            if (const auto pixels = status == 1 ? RasterFilePixels(raster.path) : std::nullopt)
                raster.columns = pixels->first, raster.rows = pixels->second;
            ++count;
        }
    for (Cached& c : cache_)
        c = Cached{};
    sim_.journal.Add(QStringLiteral("lisp imgloadstat %1 %2").arg(name).arg(status));
    return count;
}

Value Entities::DictNext(Interpreter& in, int dict, bool rewind)
{
    Refresh();
    if (dict < 0 || dict >= static_cast<int>(table_.size()) || table_[static_cast<size_t>(dict)].kind != Entry::Kind::ImageDict)
        return nullptr;
    DocState& state = docs_[serial_];
    // The cursor belongs to this document serial and this dictionary, so walks in different
    // drawings do not disturb each other.
    int& at = state.dictCursor[dict];
    if (rewind)
        at = 0;
    // Removed names are passed over without ending the walk: with three rasters and the second
    // removed, calls give definitions 0 and 2, then nil until rewind.
    while (at < static_cast<int>(doc_->rasters.size())) {
        const int r = at++;
        if (!doc_->tables.removedImageDefs.contains(DefName(r).toUpper()))
            return Get(in, chainEnd_ + 2 + r, false);
    }
    return nullptr;
}

bool Entities::Delete(int index)
{
    Refresh();
    if (!doc_ || index < 0 || index >= chainEnd_)
        return false;
    // Copied so that the handle and the element number do not depend on table_ while the drawing
    // changes.
    const Entry e = table_[static_cast<size_t>(index)];
    Document* d = sim_.drawing.Active();
    if (e.kind == Entry::Kind::Image) {
        sim_.journal.Add(QStringLiteral("lisp entdel image ") + e.handle);
        return sim_.drawing.DetachRaster(static_cast<size_t>(e.element));
    }
    // Vertices, attributes and SEQENDs cannot be deleted on their own.
    if (e.kind != Entry::Kind::Element)
        return false;
    sim_.journal.Add(QStringLiteral("lisp entdel ") + e.handle);
    // The smaller element count makes the next Refresh rebuild the table, and the rows after this
    // one move up.
    d->elements.erase(d->elements.begin() + e.element);
    return true;
}

bool Entities::Modify(int index, const Value& list)
{
    Refresh();
    if (!doc_ || index < 0 || index >= static_cast<int>(table_.size()))
        return false;
    if (table_[static_cast<size_t>(index)].kind == Entry::Kind::Image)
        return ModifyImage(table_[static_cast<size_t>(index)], list);
    if (table_[static_cast<size_t>(index)].kind != Entry::Kind::ImageDef)
        return false;
    // For a definition only the load status can be changed: the first 280 pair with an integer is
    // applied and the other groups are ignored. Without such a pair nothing happens and the answer
    // is false.
    for (const Value& group : ItemsOf(list))
        if (Is(group, Type::Cons) && Is(group->car, Type::Int) && group->car->i == 280 && Is(group->cdr, Type::Int)) {
            SetImageLoaded(DefName(table_[static_cast<size_t>(index)].element), group->cdr->i);
            return true;
        }
    return false;
}

bool Entities::ModifyImage(const Entry& e, const Value& list)
{
    // Everything is collected and checked before the raster is touched, so a refused list leaves
    // it as it was.
    std::optional<Point3> groups[3]; // 10, 11, 12
    for (const Value& group : ItemsOf(list)) {
        if (!Is(group, Type::Cons) || !Is(group->car, Type::Int) || group->car->i < 10 || group->car->i > 12)
            continue;
        const std::vector<Value> c = ItemsOf(group->cdr);
        if (c.size() < 2 || c.size() > 3 || !std::all_of(c.begin(), c.end(), IsNumber))
            return false;
        groups[group->car->i - 10] = Point3{NumberOf(c[0]), NumberOf(c[1]), c.size() > 2 ? NumberOf(c[2]) : 0.0};
    }
    Raster& r = sim_.drawing.Active()->rasters[static_cast<size_t>(e.element)];
    // Without pixel counts, one pixel per drawing unit is assumed, at least 1, which also avoids a
    // division by zero in GroupsOf. Both places must use the same rule, or writing back an
    // unchanged entget list would resize the image.
    const int columns = r.columns > 0 ? r.columns : std::max(1, static_cast<int>(std::lround(r.width)));
    const int rows = r.rows > 0 ? r.rows : std::max(1, static_cast<int>(std::lround(r.height)));
    const double u = groups[1] ? std::hypot(groups[1]->x, groups[1]->y) : 0;
    const double v = groups[2] ? std::hypot(groups[2]->x, groups[2]->y) : 0;
    // Written as a negated condition so that NaN is refused together with zero and infinity.
    if ((groups[1] && !(u > 0 && std::isfinite(u))) || (groups[2] && !(v > 0 && std::isfinite(v))))
        return false;
    if (groups[0])
        r.x = groups[0]->x, r.y = groups[0]->y;
    // Group 11 is the vector of one pixel along a row, so its length times the columns is the
    // width. (0.3 0.4) with 200 columns has length 0.5, giving width 100 and rotation atan2(0.4,
    // 0.3), about 0.927. Rotation comes from this vector alone; group 12 supplies only the height.
    if (groups[1]) {
        r.width = u * columns;
        r.rotation = std::atan2(groups[1]->y, groups[1]->x);
    }
    if (groups[2])
        r.height = v * rows;
    sim_.drawing.Active()->tables.modified = true;
    for (Cached& c : cache_)
        c = Cached{};
    sim_.journal.Add(QStringLiteral("lisp entmod image ") + e.handle);
    return true;
}

Value Entities::Get(Interpreter& in, int index, bool withXData)
{
    Refresh();
    if (index < 0 || index >= static_cast<int>(table_.size()))
        return nullptr;
    // The test on list keeps an unused slot from matching. A hit returns the stored list itself,
    // so callers share its cells.
    for (const Cached& c : cache_)
        if (c.index == index && c.withXData == withXData && c.list)
            return c.list;
    // GroupsOf receives a reference into table_, so it must not do anything that rebuilds the
    // table.
    Value list = GroupsOf(in, table_[static_cast<size_t>(index)], index, withXData);
    cache_[cacheNext_] = Cached{index, withXData, list};
    // The four slots are overwritten in turn, the oldest first.
    cacheNext_ = (cacheNext_ + 1) % 4;
    return list;
}

Value Entities::GroupsOf(Interpreter& in, const Entry& e, int index, bool withXData)
{
    using K = Entry::Kind;
    std::vector<Value> g;
    g.reserve(16);
    g.push_back(Pair(-1, MakeEname(serial_, index)));
    auto common = [&](const QString& type, const QString& layer) {
        g.push_back(Pair(0, MakeStr(type)));
        g.push_back(Pair(5, MakeStr(e.handle)));
        g.push_back(Pair(8, MakeStr(layer.isEmpty() ? QStringLiteral("0") : layer)));
    };
    if (e.kind == K::NamedDict || e.kind == K::ImageDict) {
        g.push_back(Pair(0, MakeStr(QStringLiteral("DICTIONARY"))));
        g.push_back(Pair(5, MakeStr(e.handle)));
        g.push_back(Pair(100, MakeStr(QStringLiteral("AcDbDictionary"))));
        if (e.kind == K::NamedDict) {
            g.push_back(Pair(3, MakeStr(QStringLiteral("ACAD_IMAGE_DICT"))));
            g.push_back(Pair(350, MakeEname(serial_, chainEnd_ + 1)));
        } else {
            for (size_t r = 0; r < doc_->rasters.size(); ++r) {
                const QString name = DefName(static_cast<int>(r));
                if (doc_->tables.removedImageDefs.contains(name.toUpper()))
                    continue;
                g.push_back(Pair(3, MakeStr(name)));
                g.push_back(Pair(350, MakeEname(serial_, chainEnd_ + 2 + static_cast<int>(r))));
            }
        }
        return ListOf(g);
    }
    if (e.kind == K::Image || e.kind == K::ImageDef) {
        const Raster& r = doc_->rasters[static_cast<size_t>(e.element)];
        const int columns = r.columns > 0 ? r.columns : std::max(1, static_cast<int>(std::lround(r.width)));
        const int rows = r.rows > 0 ? r.rows : std::max(1, static_cast<int>(std::lround(r.height)));
        const double c = std::cos(r.rotation), s = std::sin(r.rotation);
        // The size of one pixel in drawing units, the reverse of ModifyImage: width 100 over 200
        // columns gives 0.5, so group 11 is (0.5 0.0 0.0) at rotation 0. Group 12 then has -dv * 0
        // as its x, a negative zero that PointGroup clears.
        const double du = r.width / columns, dv = r.height / rows;
        if (e.kind == K::Image) {
            common(QStringLiteral("IMAGE"), QStringLiteral("0"));
            g.push_back(PointGroup(10, {r.x, r.y, 0}));
            g.push_back(PointGroup(11, {du * c, du * s, 0}));
            g.push_back(PointGroup(12, {-dv * s, dv * c, 0}));
            g.push_back(PointGroup(13, {double(columns), double(rows), 0}, true));
            g.push_back(Pair(340, MakeEname(serial_, chainEnd_ + 2 + e.element)));
            g.push_back(Pair(70, MakeInt(7)));
        } else {
            const QString name = DefName(e.element).toUpper();
            const auto loaded = docs_[serial_].loaded.constFind(name);
            g.push_back(Pair(0, MakeStr(QStringLiteral("IMAGEDEF"))));
            g.push_back(Pair(5, MakeStr(e.handle)));
            g.push_back(Pair(1, MakeStr(r.path)));
            g.push_back(PointGroup(10, {double(columns), double(rows), 0}, true));
            // An image whose status was never set counts as loaded, 1.
            g.push_back(Pair(280, MakeInt(loaded == docs_[serial_].loaded.constEnd() ? 1 : *loaded)));
        }
        return ListOf(g);
    }
    const Element& el = doc_->elements[static_cast<size_t>(e.element)];
    const Point3 origin{};
    // A missing point reads as the origin, so an element with no points still gives a complete
    // list.
    auto point = [&el, &origin](size_t k) -> const Point3& { return k < el.points.size() ? el.points[k] : origin; };
    if (e.kind == K::Vertex) {
        common(QStringLiteral("VERTEX"), el.layer);
        g.push_back(PointGroup(10, point(static_cast<size_t>(e.sub))));
        // There may be fewer bulges than points; a missing one is 0, a straight segment.
        g.push_back(Pair(42, MakeReal(static_cast<size_t>(e.sub) < el.bulges.size() ? el.bulges[static_cast<size_t>(e.sub)] : 0.0)));
        g.push_back(Pair(70, MakeInt(0)));
        return ListOf(g);
    }
    if (e.kind == K::SeqEnd) {
        common(QStringLiteral("SEQEND"), el.layer);
        g.push_back(Pair(-2, MakeEname(serial_, e.parent)));
        return ListOf(g);
    }
    if (e.kind == K::Attrib) {
        const QString& a = el.attributes[e.sub];
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        common(QStringLiteral("ATTRIB"), el.layer);
        g.push_back(PointGroup(10, point(0)));
        g.push_back(Pair(40, MakeReal(1.0)));
        // Split at the first equals sign: "REV=A=1" has tag REV and value "A=1". Without a sign
        // the whole text is the tag and the value is empty.
        g.push_back(Pair(1, MakeStr(eq >= 0 ? a.mid(eq + 1) : QString())));
        g.push_back(Pair(2, MakeStr(eq >= 0 ? a.left(eq) : a)));
        g.push_back(Pair(70, MakeInt(0)));
        return ListOf(g);
    }
    common(el.type, el.layer);
    // These groups appear only when they differ from the default, so a script has to expect assoc
    // to give nil for them. Colour 256 is BYLAYER.
    if (!el.lineStyle.isEmpty())
        g.push_back(Pair(6, MakeStr(el.lineStyle)));
    if (el.color != 256)
        g.push_back(Pair(62, MakeInt(el.color)));
    if (el.weight != 0)
        g.push_back(Pair(370, MakeInt(el.weight)));
    const QString& t = el.type;
    if (t == QLatin1String("LWPOLYLINE")) {
        g.push_back(Pair(90, MakeInt(static_cast<int32_t>(el.points.size()))));
        g.push_back(Pair(70, MakeInt(0)));
        for (size_t k = 0; k < el.points.size(); ++k) {
            g.push_back(PointGroup(10, el.points[k], true));
            g.push_back(Pair(42, MakeReal(k < el.bulges.size() ? el.bulges[k] : 0.0)));
        }
    } else if (t == QLatin1String("POLYLINE")) {
        // The points are not listed here: 66 announces the VERTEX rows, which entnext reaches one
        // by one, and group 10 is only a dummy origin.
        g.push_back(Pair(66, MakeInt(1)));
        g.push_back(PointGroup(10, origin));
        g.push_back(Pair(70, MakeInt(0)));
    } else if (t == QLatin1String("INSERT")) {
        if (!el.attributes.isEmpty())
            g.push_back(Pair(66, MakeInt(1)));
        g.push_back(Pair(2, MakeStr(el.block)));
        g.push_back(PointGroup(10, point(0)));
        g.push_back(Pair(41, MakeReal(1.0)));
        g.push_back(Pair(42, MakeReal(1.0)));
        g.push_back(Pair(43, MakeReal(1.0)));
        g.push_back(Pair(50, MakeReal(0.0)));
    } else if (t == QLatin1String("TEXT") || t == QLatin1String("MTEXT")) {
        g.push_back(PointGroup(10, point(0)));
        g.push_back(Pair(40, MakeReal(1.0)));
        g.push_back(Pair(1, MakeStr(el.text)));
        g.push_back(Pair(50, MakeReal(0.0)));
        if (t == QLatin1String("MTEXT"))
            g.push_back(Pair(71, MakeInt(1)));
    } else if (t == QLatin1String("CIRCLE") || t == QLatin1String("ARC")) {
        const Point3& c = point(0);
        // The second point lies on the curve: centre 0,0 and second point 3,4 give radius 5. With
        // only one point the radius is 0.
        const Point3& q = el.points.size() > 1 ? el.points[1] : c;
        g.push_back(PointGroup(10, c));
        g.push_back(Pair(40, MakeReal(std::hypot(q.x - c.x, q.y - c.y))));
    } else {
        // Other types list at most their first four points, as groups 10 to 13; a LINE gets its
        // ends as 10 and 11.
        for (size_t k = 0; k < el.points.size() && k < 4; ++k)
            g.push_back(PointGroup(10 + static_cast<int>(k), el.points[k]));
    }
    // Further groups replace the first one of their code, or follow.
    for (const auto& [code, text] : el.groups) {
        Value group = TypedGroup(code, text);
        bool replaced = false;
        // Starts at 1 so that the entity name in front is never replaced. A circle with a further
        // group 40 keeps its place in the list but shows that radius instead of the computed one.
        for (size_t k = 1; k < g.size() && !replaced; ++k)
            if (g[k]->car->i == code) {
                g[k] = group;
                replaced = true;
            }
        if (!replaced)
            g.push_back(group);
    }
    // Added after the replacement step, so the -3 group stays last. XDataGroup reads the first
    // string without a check, hence the tests here.
    if (withXData && !el.xdata.isEmpty() && !el.xdata[0].isEmpty())
        g.push_back(XDataGroup(el.xdata));
    (void)in;
    return ListOf(g);
}

} // namespace cadsim::lisp
