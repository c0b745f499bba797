/*
 * Shows a simulated drawing to scripts as CAD automation objects: tables, blocks, dictionaries,
 * entities and point lists. Objects tied to a document keep its serial and names or handles
 * instead of pointers, and look the data up at each call. A new entity goes from NewAcadEntity,
 * which fills in the current layer, colour, weight and linetype, through AddAcadEntity, which
 * stores and journals it, to a wrapper that finds it by handle. The functions at the end hang all
 * this on the model space, document and application objects. Undo works on marks, groups and
 * snapshots kept in the document's tables.
 */
#include "cadsim/objects/AcadDrawing.h"
#include "cadsim/objects/AcadRasters.h"

#include "cadsim/objects/Common.h"
#include "platform/automation/Dispatch.h"

#include <QDir>
#include <QFileInfo>

namespace cadsim {

using namespace automation;

namespace {

// Looks in the document's own variables first, then among the defaults of DrawingVariableDefault,
// and takes the fallback only for a name that neither knows. A variable set to an empty text
// counts as set and is returned as it is.
QString VariableText(const Document& d, const char* name, const QString& fallback)
{
    const auto it = d.variables.constFind(QLatin1String(name));
    if (it != d.variables.constEnd())
        return it->toString();
    const std::optional<Variant> v = DrawingVariableDefault(QLatin1String(name));
    return v ? v->toString() : fallback;
}

// The table is needed where capitalising the type does not give the class: CIRCLE falls through to
// AcDbCircle, but MTEXT would become AcDbMtext and INSERT would become AcDbInsert.
QString EntityClass(const QString& type)
{
    static const QMap<QString, QString> names{{"LINE", "AcDbLine"},          {"TEXT", "AcDbText"},
                                              {"MTEXT", "AcDbMText"},        {"INSERT", "AcDbBlockReference"},
                                              {"LWPOLYLINE", "AcDbPolyline"}, {"SHAPE", "AcDbPolyline"},
                                              {"IMAGE", "AcDbRasterImage"},   {"POLYLINE", "AcDb2dPolyline"},
                                              {"MLINE", "AcDbMline"},         {"POINT", "AcDbPoint"}};
    const auto it = names.constFind(type);
    return it != names.constEnd() ? *it : QStringLiteral("AcDb") + type.left(1).toUpper() + type.mid(1).toLower();
}

// A table entry (layer, linetype, text style, block): its name.
class NamedEntry final : public SimObject {
public:
    NamedEntry(std::shared_ptr<SimState> state, const QString& kind, const QString& name)
        : SimObject(std::move(state), kind, QStringLiteral("%1[%2]").arg(kind, name)), name_(name)
    {
        // The name is a copy taken when the entry was made and has no setter, so the entry goes on
        // answering it whatever happens to the table.
        Property("Name", [this] { return Variant(name_); });
    }

private:
    QString name_;
};

// A layer or linetype can be assigned as a text or as an entry object, and both forms end up as a
// plain name here. deref comes first so that the test sees the value itself and not a reference to
// it.
QString NameOf(const Variant& entry)
{
    const Variant& v = entry.deref();
    return v.isObject() ? Get(v, QStringLiteral("Name")).toString() : v.toString();
}

// Layers or Linetypes: Item by name (case-insensitive), Add, Count.
class TableObject final : public DocumentObject {
public:
    // `list` is a pointer to member that picks one name list of Document::Tables, so the same
    // class serves layers and linetypes. It is applied to Doc() at each call, so no address inside
    // a document is kept.
    TableObject(std::shared_ptr<SimState> state, int serial, QString kind, QString entryKind, QStringList Document::Tables::*list)
        : DocumentObject(std::move(state), kind, serial), entryKind_(std::move(entryKind)), list_(list)
    {
        Property("Count", [this] { return Variant(static_cast<int32_t>((Doc().tables.*list_).size())); });
        Method("Item", 1, [this](Args& a) {
            const QStringList& names = Doc().tables.*list_;
            QString name;
            // Only a text is taken as a name; any other value is an index counted from 0. The text
            // "1" looks for an entry called 1, while the number 1 answers the second entry.
            if (a[0].deref().type() == Variant::Type::String) {
                for (const QString& n : names)
                    if (n.compare(a[0].toString(), Qt::CaseInsensitive) == 0)
                        name = n;
            } else if (const int64_t i = a[0].toInt64(); i >= 0 && i < names.size()) {
                name = names[static_cast<qsizetype>(i)];
            }
            // An empty name stands for "not found", whether no entry matched or the index lay
            // outside the list. Add refuses an empty name, which could not be told from a miss
            // here.
            if (name.isEmpty())
                Fail(QStringLiteral("Key not found"), E_INVALIDARG);
            return Variant(ObjectPtr(std::make_shared<NamedEntry>(this->state(), entryKind_, name)));
        });
        Method("Add", 1, [this](Args& a) {
            Document& d = Doc();
            const QString name = a[0].toString();
            if (name.isEmpty())
                Fail(QStringLiteral("Invalid name"), E_INVALIDARG);
            (d.tables.*list_) << name;
            d.tables.modified = true;
            return Variant(ObjectPtr(std::make_shared<NamedEntry>(this->state(), entryKind_, name)));
        });
    }

private:
    QString entryKind_;
    QStringList Document::Tables::*list_;
};

class TextStyleObject final : public DocumentObject {
public:
    TextStyleObject(std::shared_ptr<SimState> state, int serial) : DocumentObject(std::move(state), QStringLiteral("TextStyle"), serial)
    {
        Property("Name", [this] {
            Doc();
            return Variant(QStringLiteral("Standard"));
        });
        // The height lives in the document's tables and not in this object, so each TextStyle
        // object of the same document shows the same value.
        Property("Height", [this] { return Variant(Doc().tables.styleHeight); },
                 [this](const Variant& v) { Doc().tables.styleHeight = v.toDouble(); });
        Property("ObliqueAngle", [this] { return Variant(Doc().tables.styleOblique); });
    }
};

// The block names as the CAD lists them: its own two first.
QStringList BlockNames(const Document& d)
{
    QStringList names{QStringLiteral("*Model_Space"), QStringLiteral("*Paper_Space")};
    names << d.tables.blocks.keys();
    return names;
}

// Count and Item both run over BlockNames, so 0 and 1 are the model and paper space and the
// document's own blocks start at 2; a drawing without blocks counts 2. The list is built anew at
// each call, so a block brought in by DefineBlock shows at once, and an index kept from earlier
// may then mean another block.
class BlocksObject final : public DocumentObject {
public:
    BlocksObject(std::shared_ptr<SimState> state, int serial) : DocumentObject(std::move(state), QStringLiteral("Blocks"), serial)
    {
        Property("Count", [this] { return Variant(static_cast<int32_t>(BlockNames(Doc()).size())); });
        Method("Item", 1, [this](Args& a) {
            const QStringList names = BlockNames(Doc());
            QString name;
            if (a[0].deref().type() == Variant::Type::String) {
                for (const QString& n : names)
                    if (n.compare(a[0].toString(), Qt::CaseInsensitive) == 0)
                        name = n;
            } else if (const int64_t i = a[0].toInt64(); i >= 0 && i < names.size()) {
                name = names[static_cast<qsizetype>(i)];
            }
            if (name.isEmpty())
                Fail(QStringLiteral("Key not found"), E_INVALIDARG);
            return Variant(ObjectPtr(std::make_shared<NamedEntry>(this->state(), QStringLiteral("Block"), name)));
        });
    }
};

// Called twice on the same items, once for the codes and once for the values, so entry i of one
// array belongs to entry i of the other. Items (70, 5) and (40, 2.5) give the arrays 70, 40 and 5,
// 2.5.
Variant ItemsArray(const std::vector<std::pair<int, Variant>>& items, bool types)
{
    std::vector<Variant> out;
    for (const auto& [code, value] : items)
        out.push_back(types ? Variant(int32_t(code)) : value);
    return Variant(VariantArray::FromList(std::move(out)));
}

class XRecordObject final : public DocumentObject {
public:
    XRecordObject(std::shared_ptr<SimState> state, int serial, QString dictionary, QString record)
        : DocumentObject(std::move(state), QStringLiteral("XRecord"), serial), dictionary_(std::move(dictionary)),
          record_(std::move(record))
    {
        Method("GetXRecordData", 2, [this](Args& a) {
            // The subscripts make an empty dictionary or record when the name is missing, so that
            // case reads as a record without items and does not fail.
            const auto& items = Doc().tables.dictionaries[dictionary_][record_];
            // Without items both arguments become empty values and not arrays of length 0, so a
            // script has to test for that before it indexes them.
            if (items.empty()) {
                a[0].assign(Variant());
                a[1].assign(Variant());
            } else {
                a[0].assign(ItemsArray(items, true));
                a[1].assign(ItemsArray(items, false));
            }
            return Variant();
        });
    }

private:
    QString dictionary_, record_;
};

// Reaches its records by name through the document's tables at each call. GetObject insists that
// the record exists, while AddXRecord makes it when needed. Both hand out a new XRecordObject that
// carries only the two names, so several objects for one record show the same data.
class DictionaryObject final : public DocumentObject {
public:
    DictionaryObject(std::shared_ptr<SimState> state, int serial, QString name)
        : DocumentObject(std::move(state), QStringLiteral("Dictionary"), serial), name_(std::move(name))
    {
        Method("GetObject", 1, [this](Args& a) {
            const auto& records = Doc().tables.dictionaries[name_];
            if (!records.contains(a[0].toString()))
                Fail(QStringLiteral("Key not found"), E_INVALIDARG);
            return Variant(ObjectPtr(std::make_shared<XRecordObject>(this->state(), this->serial(), name_, a[0].toString())));
        });
        Method("AddXRecord", 1, [this](Args& a) {
            Document& d = Doc();
            // The subscript alone does the work: it makes an empty record under a new name and
            // leaves the items of an existing one as they are.
            d.tables.dictionaries[name_][a[0].toString()];
            d.tables.modified = true;
            return Variant(ObjectPtr(std::make_shared<XRecordObject>(this->state(), this->serial(), name_, a[0].toString())));
        });
    }

private:
    QString name_;
};

class DictionariesObject final : public DocumentObject {
public:
    DictionariesObject(std::shared_ptr<SimState> state, int serial)
        : DocumentObject(std::move(state), QStringLiteral("Dictionaries"), serial)
    {
        Method("Item", 1, [this](Args& a) {
            // The test has to come first, because the DictionaryObject made below would create a
            // missing dictionary with its first subscript instead of reporting it.
            if (!Doc().tables.dictionaries.contains(a[0].toString()))
                Fail(QStringLiteral("Key not found"), E_INVALIDARG);
            return Variant(ObjectPtr(std::make_shared<DictionaryObject>(this->state(), this->serial(), a[0].toString())));
        });
        Method("Add", 1, [this](Args& a) {
            Document& d = Doc();
            // As in AddXRecord, the bare subscript adds the name, and a dictionary already there
            // keeps its records.
            d.tables.dictionaries[a[0].toString()];
            d.tables.modified = true;
            return Variant(ObjectPtr(std::make_shared<DictionaryObject>(this->state(), this->serial(), a[0].toString())));
        });
    }
};

// Acts on one element that Self looks up by serial and handle at each access, so a reference kept
// by a script fails with an error once the element or its document is gone.
class EntityObject final : public SimObject {
public:
    // `at` is where the element lies now, a hint: the handle finds it again when elements before it go.
    EntityObject(std::shared_ptr<SimState> state, int serial, const QString& handle, size_t at)
        : SimObject(std::move(state), QStringLiteral("Entity"), QStringLiteral("Entity[%1]").arg(handle), &Members()),
          serial_(serial), handle_(handle), at_(at)
    {
    }

private:
    using Table = ClassMembers<EntityObject>;
    // The table is built once, on first use, and shared by all entity objects, so making one does
    // not register every member again. That is why the accessors take the entity as `o` and
    // capture no `this`; whatever belongs to a single entity has to be read through `o`.
    static const MemberTable& Members()
    {
        static const MemberTable table = [] {
            MemberTable members;
            Table t(members);
            t.Property("Handle", [](EntityObject& o) { return Variant(o.Self().handle); });
            t.Property("ObjectName", [](EntityObject& o) { return Variant(EntityClass(o.Self().type)); });
            t.Property("EntityName", [](EntityObject& o) { return Variant(EntityClass(o.Self().type)); });
            t.Property("EntityType", [](EntityObject& o) {
                // A type that is not listed answers 0.
                static const QMap<QString, int32_t> numbers{{"ARC", 4},  {"INSERT", 7}, {"CIRCLE", 8}, {"LINE", 19},
                                                            {"MTEXT", 21}, {"LWPOLYLINE", 24}, {"TEXT", 32}, {"IMAGE", 16}};
                return Variant(numbers.value(o.Self().type, 0));
            });
            // NameOf lets a script assign either a name or an entry object; the element stores
            // only the name.
            t.Property("Layer", [](EntityObject& o) { return Variant(o.Self().layer); },
                         [](EntityObject& o, const Variant& v) { o.Self().layer = NameOf(v); });
            t.Property("LineType", [](EntityObject& o) { return Variant(o.Self().lineStyle); },
                         [](EntityObject& o, const Variant& v) { o.Self().lineStyle = NameOf(v); });
            t.Property("Lineweight", [](EntityObject& o) { return Variant(int32_t(o.Self().weight)); },
                         [](EntityObject& o, const Variant& v) { o.Self().weight = v.toInt32(); });
            t.Property("Color", [](EntityObject& o) { return Variant(int32_t(o.Self().color)); },
                         [](EntityObject& o, const Variant& v) { o.Self().color = v.toInt32(); });
            t.Property("TextString", [](EntityObject& o) {
                Element& e = o.Self();
                // Other types fail with the code for an unknown member, so a script sees
                // TextString as missing and not as an empty text.
                if (e.type != QLatin1String("TEXT") && e.type != QLatin1String("MTEXT"))
                    o.Fail(QStringLiteral("Unknown name: TextString"), DISP_E_UNKNOWNNAME);
                return Variant(e.text);
            });
            t.Property("StyleName", [](EntityObject&) { return Variant(QStringLiteral("Standard")); },
                         [](EntityObject& o, const Variant&) { o.Self(); });
            Placement(t, "Height", &Element::Placement::height);
            Placement(t, "Rotation", &Element::Placement::rotation);
            Placement(t, "ScaleFactor", &Element::Placement::widthFactor);
            Placement(t, "ObliqueAngle", &Element::Placement::oblique);
            t.Property("Width", [](EntityObject& o) { return Variant(o.Self().placement.height); },
                         [](EntityObject& o, const Variant&) { o.Self(); });
            t.Property("Alignment", [](EntityObject& o) { return Variant(int32_t(o.Self().placement.alignment)); },
                       [](EntityObject& o, const Variant& v) { o.Self().placement.alignment = v.toInt32(); });
            t.Property("HorizontalAlignment", [](EntityObject&) { return Variant(int32_t(0)); }, [](EntityObject& o, const Variant& v) {
                Element& e = o.Self();
                e.placement.alignment = AlignmentOf(o.vertical_, v.toInt32());
            });
            t.Property("VerticalAlignment", [](EntityObject& o) { return Variant(int32_t(o.vertical_)); }, [](EntityObject& o, const Variant& v) {
                // The value is kept in this object only, and the element's alignment is computed
                // when HorizontalAlignment is set. The vertical value therefore has to be set
                // first, on the same object: vertical 2, then horizontal 1, stores 10.
                o.vertical_ = v.toInt32();
                o.Self();
            });
            t.Property("AttachmentPoint", [](EntityObject& o) { return Variant(int32_t(o.Self().placement.attachment)); },
                       [](EntityObject& o, const Variant& v) { o.Self().placement.attachment = v.toInt32(); });
            // A point that was never set reads as the origin. Setting it makes the optional point
            // exist, and from then on Move shifts it too.
            t.Property("TextAlignmentPoint",
                         [](EntityObject& o) { return PointArray(o.Self().placement.alignmentPoint.value_or(Point3{})); },
                       [](EntityObject& o, const Variant& v) { o.Self().placement.alignmentPoint = PointFrom(v); });
            t.Property("InsertionPoint", [](EntityObject& o) { return PointArray(o.Self().points.at(0)); },
                       [](EntityObject& o, const Variant& v) { o.Self().points.at(0) = PointFrom(v); });
            t.Property("Closed", [](EntityObject& o) { return Variant(o.Self().placement.closed); },
                       [](EntityObject& o, const Variant& v) { o.Self().placement.closed = v.toBool(); });
            t.Method("Update", 0, [](EntityObject& o, Args&) {
                // Self is called for its check alone: it fails when the entity was erased.
                o.Self();
                return Variant();
            });
            t.Method("Delete", 0, [](EntityObject& o, Args&) {
                // Self fails for an entity that is already gone, so BySerial below is sure to find
                // the document. Afterwards the handle is no longer found, and further calls on
                // this object fail the same way.
                o.Self();
                Document* d = o.sim().drawing.BySerial(o.serial_);
                std::erase_if(d->elements, [&](const Element& e) { return e.handle == o.handle_; });
                return Variant();
            });
            t.Method("Move", 2, [](EntityObject& o, Args& a) {
                Element& e = o.Self();
                // Only the difference of the two points counts: from (1, 1, 0) to (4, 3, 0) adds
                // (3, 2, 0) to each point of the element.
                const Point3 from = PointFrom(a[0]), to = PointFrom(a[1]);
                const Point3 d{to.x - from.x, to.y - from.y, to.z - from.z};
                auto shift = [&](Point3& p) { p = {p.x + d.x, p.y + d.y, p.z + d.z}; };
                for (Point3& p : e.points)
                    shift(p);
                // The alignment point is stored apart from the element's points, so it needs the
                // same shift; without it a moved text would keep its old anchor.
                if (e.placement.alignmentPoint)
                    shift(*e.placement.alignmentPoint);
                return Variant();
            });
            t.Method("Explode", 0, [](EntityObject& o, Args&) {
                ExplodeImageBlock(o.sim(), o.Self());
                return Variant(VariantArray::FromList({}));
            });
            t.Method("GetBoundingBox", 2, [](EntityObject& o, Args& a) {
                const Element& e = o.Self();
                if (e.points.empty())
                    o.Fail(QStringLiteral("The entity has no extents"));
                // Starting from the first point keeps the origin out of the box unless a point
                // lies there. Each axis is taken by itself, so a corner need not be one of the
                // points: (0, 5, 0) and (3, 1, 0) give (0, 1, 0) and (3, 5, 0).
                Point3 lo = e.points[0], hi = e.points[0];
                for (const Point3& p : e.points) {
                    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
                }
                a[0].assign(PointArray(lo));
                a[1].assign(PointArray(hi));
                return Variant();
            });
            // GetXData(application, &types, &values): the items from the application's 1001 to the next one.
            t.Method("GetXData", 3, [](EntityObject& o, Args& a) {
                const Element& e = o.Self();
                std::vector<std::pair<int, Variant>> items;
                // Each 1001 item names an application and switches the copying on or off for what
                // follows; the 1001 item itself is copied too. With 1001 "A", 1000 "x", 1001 "B",
                // 1070 5, asking for "a" gives the first two. Items before the first 1001 belong
                // to no application and are passed over.
                bool in = false;
                for (const auto& item : e.xitems) {
                    if (item.first == 1001)
                        in = item.second.toString().compare(a[0].toString(), Qt::CaseInsensitive) == 0;
                    if (in)
                        items.push_back(item);
                }
                // As in GetXRecordData, finding nothing gives empty values instead of empty
                // arrays.
                a[1].assign(items.empty() ? Variant() : ItemsArray(items, true));
                a[2].assign(items.empty() ? Variant() : ItemsArray(items, false));
                return Variant();
            });
            return members;
        }();
        return table;
    }
    // Registers a readable and writable property for one number of the placement. The pointer to
    // member is captured by value, so the same pair of functions serves height, rotation, width
    // factor and oblique angle.
    static void Placement(Table& t, const char* name, double Element::Placement::*member)
    {
        t.Property(QLatin1String(name), [member](EntityObject& o) { return Variant(o.Self().placement.*member); },
                   [member](EntityObject& o, const Variant& v) { o.Self().placement.*member = v.toDouble(); });
    }
    // Tries the remembered position first and accepts it only if the handle there still matches;
    // otherwise it searches by handle and remembers the new place. With at_ 5 and an earlier
    // element deleted, position 5 holds another handle or none, and the search sets at_ to 4. The
    // reference points into the elements vector, so it must not be used after elements are added
    // or removed.
    Element& Self()
    {
        if (Document* d = sim().drawing.BySerial(serial_)) {
            if (at_ < d->elements.size() && d->elements[at_].handle.compare(handle_, Qt::CaseInsensitive) == 0)
                return d->elements[at_];
            if (Element* e = ElementByHandle(*d, handle_)) {
                at_ = static_cast<size_t>(e - d->elements.data());
                return *e;
            }
        }
        Fail(QStringLiteral("The entity was erased"));
    }
    int serial_;
    QString handle_;
    size_t at_;
    int vertical_ = 0;
};

Variant Entity(const std::shared_ptr<SimState>& state, int serial, const QString& handle, size_t at)
{
    return Variant(MakeAcadEntity(state, serial, handle, at));
}

// Turns the serial back into the document at the moment of the call, for the members that are hung
// on other objects below. A document closed in the meantime thus ends in an automation error and
// not in a dangling pointer.
Document& DocumentOf(SimState& sim, int serial)
{
    Document* d = sim.drawing.BySerial(serial);
    if (!d)
        throw Error(RPC_E_DISCONNECTED, QStringLiteral("The document was closed"));
    return *d;
}

// IntelliCAD's Points collection: Add appends a point, item(n) answers one, Count.
class PointsObject final : public SimObject {
public:
    explicit PointsObject(std::shared_ptr<SimState> state) : SimObject(std::move(state), QStringLiteral("Points"), QStringLiteral("Points"))
    {
        Method("Add", 0, [this](Args&) {
            // Each point has its own shared allocation, so the object that Item hands out edits
            // the collection's point and stays valid when the vector grows. A script calls Add and
            // then fills Item(Count - 1) through X, Y and Z.
            points_.push_back(std::make_shared<Point3>());
            return Variant();
        });
        Property("Count", [this] { return Variant(static_cast<int32_t>(points_.size())); });
        Method("Item", 1, [this](Args& a) {
            const int64_t i = a[0].toInt64();
            // Indices run from 0 to Count - 1. The comparison is made on signed numbers, so a
            // negative index is caught before the cast to size_t would turn it into a huge one.
            if (i < 0 || i >= static_cast<int64_t>(points_.size()))
                Fail(QStringLiteral("Index out of range"), E_INVALIDARG);
            return Variant(ObjectPtr(std::make_shared<PointRef>(this->state(), points_[static_cast<size_t>(i)])));
        });
    }

private:
    class PointRef final : public SimObject {
    public:
        PointRef(std::shared_ptr<SimState> state, std::shared_ptr<Point3> p)
            : SimObject(std::move(state), QStringLiteral("Point"), QStringLiteral("Point")), p_(std::move(p))
        {
            Property("X", [this] { return Variant(p_->x); }, [this](const Variant& v) { p_->x = v.toDouble(); });
            Property("Y", [this] { return Variant(p_->y); }, [this](const Variant& v) { p_->y = v.toDouble(); });
            Property("Z", [this] { return Variant(p_->z); }, [this](const Variant& v) { p_->z = v.toDouble(); });
        }

    private:
        std::shared_ptr<Point3> p_;
    };
    std::vector<std::shared_ptr<Point3>> points_;
};

} // namespace

// A script can fill this list and pass it to AddPolyLine, which reads it through Count and Item.
ObjectPtr MakePointsCollection(const std::shared_ptr<SimState>& state)
{
    return std::make_shared<PointsObject>(state);
}

// Answers for variables that a document has not set itself, whatever the case of the name. nullopt
// means that the name has no default here, which leaves the choice of a fallback to the caller.
std::optional<Variant> DrawingVariableDefault(const QString& name)
{
    static const QMap<QString, Variant> defaults{{QStringLiteral("TEXTSIZE"), Variant(2.5)},
                                                 {QStringLiteral("CLAYER"), Variant(QStringLiteral("0"))},
                                                 {QStringLiteral("CECOLOR"), Variant(QStringLiteral("BYLAYER"))},
                                                 {QStringLiteral("CELWEIGHT"), Variant(int32_t(-1))},
                                                 {QStringLiteral("CELTYPE"), Variant(QStringLiteral("ByLayer"))}};
    const auto it = defaults.constFind(name.toUpper());
    return it == defaults.constEnd() ? std::nullopt : std::optional<Variant>(*it);
}

// Above the baseline the numbers run in rows of three: top (vertical 3) starts at 6, middle (2) at
// 9 and bottom (1) at 12, with horizontal 0 to 2 counting along the row. Vertical 2 with
// horizontal 1 gives 6 + 3 + 1 = 10. Vertical 0, the baseline, leaves the horizontal value as it
// is.
int AlignmentOf(int vertical, int horizontal)
{
    return vertical > 0 ? 6 + (3 - vertical) * 3 + horizontal : horizontal;
}

ObjectPtr MakeAcadEntity(const std::shared_ptr<SimState>& state, int serial, const QString& handle, size_t at)
{
    return std::make_shared<EntityObject>(state, serial, handle, at);
}

// Only builds the element from the document's current settings. It belongs to no document until
// AddAcadEntity takes it, so a caller can still fail on its arguments without leaving an entity
// behind.
Element NewAcadEntity(const Document& d, const QString& type)
{
    Element e;
    e.type = type;
    e.layer = VariableText(d, "CLAYER", QStringLiteral("0"));
    const QString color = VariableText(d, "CECOLOR", QStringLiteral("BYLAYER"));
    // 256 is the colour index for ByLayer. A text that is no number, such as BYBLOCK, becomes 0
    // through toInt, which is the index for ByBlock.
    e.color = color.compare(QLatin1String("BYLAYER"), Qt::CaseInsensitive) == 0 ? 256 : color.toInt();
    e.weight = VariableText(d, "CELWEIGHT", QStringLiteral("-1")).toInt();
    e.lineStyle = VariableText(d, "CELTYPE", QStringLiteral("ByLayer"));
    return e;
}

// Stores the element in the active document and answers its handle, or an empty text when no
// document is active or the drawing does not take the element.
QString AddAcadEntity(SimState& sim, Element element)
{
    Document* d = sim.drawing.Active();
    if (!d || !sim.drawing.Add(std::move(element)))
        return {};
    d->tables.modified = true;
    // The argument has been moved away by now, so type, handle and layer are read from the stored
    // element, which is the last one.
    const Element& e = d->elements.back();
    sim.journal.Add(QStringLiteral("entity %1 %2 layer=%3").arg(e.type, e.handle, e.layer));
    return e.handle;
}

// Resolves the text in two steps: a block already defined wins, matched without case and answered
// in its stored spelling; otherwise the text is taken as the path of a drawing file. `loaded` may
// be null, and becomes true only when this call took the block from a file. An empty answer means
// that neither step found anything.
QString DefineBlock(SimState& sim, Document& d, const QString& nameOrPath, bool* loaded)
{
    if (loaded)
        *loaded = false;
    for (auto it = d.tables.blocks.cbegin(); it != d.tables.blocks.cend(); ++it)
        if (it.key().compare(nameOrPath, Qt::CaseInsensitive) == 0)
            return it.key();
    QString path = nameOrPath;
    // Qt's file classes take forward slashes on every platform, so paths written with backslashes
    // are turned first.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Like the CAD's own file system, the names of files are compared without case.
    auto onDisk = [](const QFileInfo& file) {
        if (file.isFile())
            return file.filePath();
        // Only the file's own name is matched without case; the folder is used as written. The
        // spelling found on disk is the one that goes into the block table.
        const QDir folder = file.dir();
        for (const QString& entry : folder.entryList(QDir::Files))
            if (entry.compare(file.fileName(), Qt::CaseInsensitive) == 0)
                return folder.filePath(entry);
        return QString();
    };
    // The path is tried as given and then with each extension, so parts/bolt finds parts/bolt.dwg
    // on the second try. The suffix test keeps out a file of another kind, such as one named just
    // parts/bolt.
    for (const char* extension : {"", ".dwg", ".dxf"}) {
        const QFileInfo file(path + QLatin1String(extension));
        const QString found = onDisk(file);
        if (!found.isEmpty() && (file.suffix().compare(QLatin1String("dwg"), Qt::CaseInsensitive) == 0 ||
                             file.suffix().compare(QLatin1String("dxf"), Qt::CaseInsensitive) == 0)) {
            // Only the last suffix is dropped, so parts/bolt.m8.dwg defines the block bolt.m8.
            const QString name = file.completeBaseName();
            d.tables.blocks.insert(name, found);
            sim.journal.Add(QStringLiteral("block %1 from %2").arg(name, QuoteText(found)));
            if (loaded)
                *loaded = true;
            return name;
        }
    }
    return {};
}

// A group is the number of elements there were at its start mark, so undoing it cuts off what came
// later: a group opened at 10 elements that added 3 takes 13 back to 10. If there are no more
// elements than that, nothing is cut, but the group is still used up and the answer is true.
bool UndoLastGroup(Document& d)
{
    if (d.tables.undoGroups.empty())
        return false;
    const size_t keep = d.tables.undoGroups.back();
    d.tables.undoGroups.pop_back();
    if (d.elements.size() > keep)
        d.elements.resize(keep);
    return true;
}

// Saves a full copy of the elements, rasters and removed image definitions for UndoBack. It also
// pushes the element count on undoMarks, the stack that StartUndoMark and EndUndoMark work on.
void MarkForUndo(SimState& sim)
{
    Document* d = sim.drawing.Active();
    if (!d)
        return;
    d->tables.undoMarks.push_back(d->elements.size());
    Document::Tables::Marked m{d->elements, d->rasters, d->tables.removedImageDefs};
    // The copies give up their lock, so a snapshot waiting on the stack holds none.
    for (Raster& r : m.rasters)
        r.lock.reset();
    d->tables.marked.push_back(std::move(m));
}

// Goes back to the latest snapshot of MarkForUndo, which also restores elements changed or deleted
// since. Without a snapshot it undoes the last group closed by EndUndoMark; false means that there
// was nothing to undo.
bool UndoBack(SimState& sim)
{
    Document* d = sim.drawing.Active();
    if (!d)
        return false;
    if (d->tables.marked.empty())
        return UndoLastGroup(*d);
    Document::Tables::Marked m = std::move(d->tables.marked.back());
    d->tables.marked.pop_back();
    // MarkForUndo pushed a count along with the snapshot, so one count leaves the stack with it.
    if (!d->tables.undoMarks.empty())
        d->tables.undoMarks.pop_back();
    // Rasters are detached and attached through the drawing instead of being assigned as a list.
    // Taking the last one each time keeps the index valid while the list shrinks.
    while (!d->rasters.empty())
        sim.drawing.DetachRaster(d->rasters.size() - 1);
    for (Raster& r : m.rasters)
        sim.drawing.AttachRaster(std::move(r));
    // Set after the rasters, so that the elements and removed definitions end up as they were
    // marked, whatever detaching and attaching did to them.
    d->elements = std::move(m.elements);
    d->tables.removedImageDefs = std::move(m.removedImageDefs);
    sim.journal.Add(QStringLiteral("undo back"));
    return true;
}

// Each member builds its whole element before it calls `add`, so an argument that can't be read
// adds no entity. `add` holds the shared state and each member holds `add`, which keeps the raw
// `sim` pointer valid for as long as the members exist.
void AddAcadModelSpaceMembers(SimObject& space, const std::shared_ptr<SimState>& state, int serial)
{
    SimState* sim = state.get();
    auto add = [state, serial, sim](Element e) {
        const QString handle = AddAcadEntity(*sim, std::move(e));
        const Document* d = sim->drawing.Active();
        // A new element is the last one, so its position is the size less one. After a failed
        // addition the largest size_t is passed, which is no valid position, so Self does not take
        // it as a hint.
        return Entity(state, serial, handle, d && !handle.isEmpty() ? d->elements.size() - 1 : static_cast<size_t>(-1));
    };
    space.Method(QStringLiteral("AddLine"), 2, [sim, serial, add](Args& a) {
        Element e = NewAcadEntity(DocumentOf(*sim, serial), QStringLiteral("LINE"));
        e.points = {PointFrom(a[0]), PointFrom(a[1])};
        return add(std::move(e));
    });
    space.Method(QStringLiteral("AddPolyLine"), 1, [sim, serial, add](Args& a) {
        Element e = NewAcadEntity(DocumentOf(*sim, serial), QStringLiteral("LWPOLYLINE"));
        const Variant& v = a[0].deref();
        // Vertices come either as an object with Count and Item, such as the one from
        // MakePointsCollection, or as a flat array of numbers.
        if (v.isObject()) {
            const int32_t n = Get(v, QStringLiteral("Count")).toInt32();
            for (int32_t i = 0; i < n; ++i)
                e.points.push_back(PointFrom(Call(v, QStringLiteral("Item"), {Variant(i)})));
        } else {
            const std::vector<Variant>& c = v.toArray().items();
            // The array is read in triples of x, y and z, and an incomplete one at the end is left
            // out: 7 numbers give two points.
            for (size_t i = 0; i + 2 < c.size(); i += 3)
                e.points.push_back({c[i].toDouble(), c[i + 1].toDouble(), c[i + 2].toDouble()});
        }
        if (e.points.size() < 2)
            throw Error(E_INVALIDARG, QStringLiteral("A polyline needs two vertices"));
        return add(std::move(e));
    });
    space.Method(QStringLiteral("AddText"), 3, [sim, serial, add](Args& a) {
        Element e = NewAcadEntity(DocumentOf(*sim, serial), QStringLiteral("TEXT"));
        e.text = a[0].toString();
        e.points = {PointFrom(a[1])};
        e.placement.height = a[2].toDouble();
        return add(std::move(e));
    });
    space.Method(QStringLiteral("AddMText"), 3, [sim, serial, add](Args& a) {
        Element e = NewAcadEntity(DocumentOf(*sim, serial), QStringLiteral("MTEXT"));
        e.points = {PointFrom(a[0])};
        // The height comes from the document's TEXTSIZE, with the same 2.5 as in
        // DrawingVariableDefault when it is not set.
        e.placement.height = DocumentOf(*sim, serial).variables.value(QStringLiteral("TEXTSIZE"), Variant(2.5)).toDouble();
        e.text = a[2].toString();
        return add(std::move(e));
    });
    space.Method(QStringLiteral("InsertBlock"), 6, [sim, serial, add](Args& a) {
        Document& d = DocumentOf(*sim, serial);
        bool loaded = false;
        // The block has to be defined before the element is built, because the INSERT stores the
        // name as DefineBlock spells it, which may differ from the script's text in case, path and
        // extension.
        const QString name = DefineBlock(*sim, d, a[1].toString(), &loaded);
        if (name.isEmpty())
            throw Error(E_INVALIDARG, QStringLiteral("Block not found: ") + a[1].toString());
        Element e = NewAcadEntity(d, QStringLiteral("INSERT"));
        e.block = name;
        e.points = {PointFrom(a[0])};
        e.placement.scale = a[2].toDouble();
        e.placement.rotation = a[5].toDouble();
        // Only the insertion that brought the block in from disk carries the file's path; later
        // ones find the block defined and leave the field alone.
        if (loaded)
            e.placement.file = d.tables.blocks.value(name);
        return add(std::move(e));
    });
}

// The table objects are made once and captured, so reading Layers twice answers the same object.
// They hold no copy of the tables and therefore stay up to date.
void AddAcadDocumentMembers(SimObject& document, const std::shared_ptr<SimState>& state, int serial)
{
    SimState* sim = state.get();
    auto layers = std::make_shared<TableObject>(state, serial, QStringLiteral("Layers"), QStringLiteral("Layer"), &Document::Tables::layers);
    auto linetypes = std::make_shared<TableObject>(state, serial, QStringLiteral("Linetypes"), QStringLiteral("Linetype"),
                                                   &Document::Tables::linetypes);
    auto style = std::make_shared<TextStyleObject>(state, serial);
    auto blocks = std::make_shared<BlocksObject>(state, serial);
    auto dictionaries = std::make_shared<DictionariesObject>(state, serial);
    document.Property(QStringLiteral("Layers"), [layers] { return Variant(ObjectPtr(layers)); });
    document.Property(QStringLiteral("Linetypes"), [linetypes] { return Variant(ObjectPtr(linetypes)); });
    document.Property(QStringLiteral("ActiveTextStyle"), [style] { return Variant(ObjectPtr(style)); });
    document.Property(QStringLiteral("Blocks"), [blocks] { return Variant(ObjectPtr(blocks)); });
    document.Property(QStringLiteral("Dictionaries"), [dictionaries] { return Variant(ObjectPtr(dictionaries)); });
    // ActiveLayer and ActiveLinetype stand for the variables CLAYER and CELTYPE. The getter makes
    // a new entry from the current value, and the setter writes the name back, where NewAcadEntity
    // picks it up for the next entity.
    document.Property(
        QStringLiteral("ActiveLayer"),
        [state, sim, serial] {
            return Variant(ObjectPtr(std::make_shared<NamedEntry>(state, QStringLiteral("Layer"),
                                                                  VariableText(DocumentOf(*sim, serial), "CLAYER", QStringLiteral("0")))));
        },
        [sim, serial](const Variant& v) { DocumentOf(*sim, serial).variables.insert(QStringLiteral("CLAYER"), Variant(NameOf(v))); });
    document.Property(
        QStringLiteral("ActiveLinetype"),
        [state, sim, serial] {
            return Variant(ObjectPtr(std::make_shared<NamedEntry>(
                state, QStringLiteral("Linetype"), VariableText(DocumentOf(*sim, serial), "CELTYPE", QStringLiteral("ByLayer")))));
        },
        [sim, serial](const Variant& v) { DocumentOf(*sim, serial).variables.insert(QStringLiteral("CELTYPE"), Variant(NameOf(v))); });
    // StartUndoMark remembers the element count, and EndUndoMark turns the latest open mark into a
    // group for UndoLastGroup. Marks nest like brackets: with marks at 4 and 6 elements, the first
    // end closes the one at 6.
    document.Method(QStringLiteral("StartUndoMark"), 0, [sim, serial](Args&) {
        Document& d = DocumentOf(*sim, serial);
        d.tables.undoMarks.push_back(d.elements.size());
        return Variant();
    });
    document.Method(QStringLiteral("EndUndoMark"), 0, [sim, serial](Args&) {
        Document& d = DocumentOf(*sim, serial);
        // An end without an open mark does nothing.
        if (!d.tables.undoMarks.empty()) {
            d.tables.undoGroups.push_back(d.tables.undoMarks.back());
            d.tables.undoMarks.pop_back();
        }
        return Variant();
    });
    document.Method(QStringLiteral("HandleToObject"), 1, [state, sim, serial](Args& a) {
        // This comes before the look-up, so that ImageIndex below can find images by their
        // handles.
        GiveImageHandles(*sim);
        Document& d = DocumentOf(*sim, serial);
        const Element* e = ElementByHandle(d, a[0].toString());
        if (!e) {
            // Images are tried only when no element has the handle. The image object gets it in
            // upper case, whatever the script typed.
            if (ImageIndex(d, a[0].toString()) >= 0)
                return Variant(MakeAcadImage(state, serial, a[0].toString().toUpper()));
            throw Error(E_INVALIDARG, QStringLiteral("Invalid object handle"));
        }
        // The element's stored handle is passed on instead of the script's spelling, together with
        // its position as the first hint for Self.
        return Entity(state, serial, e->handle, static_cast<size_t>(e - d.elements.data()));
    });
}

void AddAcadApplicationMembers(SimObject& application, const std::shared_ptr<SimState>&)
{
    // Answers an empty value and changes nothing, so that scripts which call Update on the
    // application can run on.
    application.Method(QStringLiteral("Update"), 0, [](Args&) { return Variant(); });
}

} // namespace cadsim
