// The simulated CAD's drawings: open documents (one active, or none), their elements and rasters,
// the selection, the fence and the system variables.
#pragma once

#include "platform/os/FileLock.h"
#include "platform/os/Variant.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace cadsim {

struct Point3 {
    double x = 0, y = 0, z = 0;
    friend bool operator==(const Point3&, const Point3&) = default;
};

struct Element {
    QString handle;      // the AutoCAD family's hexadecimal handle
    int64_t id = 0;      // MicroStation's element id
    int64_t filePos = 0; // MicroStation's file position
    int model = 0;       // MicroStation's model number
    QString type;        // "LINE", "TEXT", "INSERT", "SHAPE", ...
    QString layer;       // layer or level
    int color = 0;
    int weight = 0;
    QString lineStyle;
    std::vector<Point3> points;
    QString text;
    QString block;       // block or cell name
    QStringList xdata;   // extended data, one value a line

    // MicroStation's own attributes, which its BASIC library reads; a cell's or complex element's components.
    struct Ustn {
        int type = 0; // element type number; 0: taken from `type`
        int elementClass = 0, group = 0, properties = 0, font = 0, justification = 0;
        QString fontName;
        QString fails; // a V8 object-model member that raises on this element
        double rotation = 0, charWidth = 0, charHeight = 0;
        double primaryAxis = 0, secondaryAxis = 0, startAngle = 0, sweepAngle = 0;
        std::vector<Element> components;
    } ustn;
    // The AutoCAD family's entity data beyond the above (entget): bulges per vertex, a block reference's
    // attributes as "TAG=value", and further groups as code and value text (the code tells the type).
    std::vector<double> bulges;
    QStringList attributes;
    std::vector<std::pair<int, QString>> groups;
    // What the drawing members set on texts, blocks and cells: height, width factor, rotation (radians,
    // counter-clockwise), the alignment as the CAD took it (AutoCAD "Alignment" or MicroStation's
    // justification name; -1 / empty: the default), scale, the file a block came from.
    struct Placement {
        double height = 0, widthFactor = 1, rotation = 0, oblique = 0, scale = 1;
        int alignment = -1;
        int attachment = -1;
        QString justification;
        QString file;
        bool closed = false;
        std::optional<Point3> alignmentPoint;
    } placement;
    // Typed extended data: the AutoCAD family's (code, value) items, item 0 the application name.
    std::vector<std::pair<int, Variant>> xitems;
};

struct Raster {
    QString path;
    double x = 0, y = 0;          // insertion corner
    double width = 0, height = 0; // extent in drawing units
    double rotation = 0;          // radians, counter-clockwise
    // The AutoCAD family's IMAGE entity: its handle (given when empty) and its size in pixels.
    QString handle;
    int columns = 0, rows = 0;
    // Held while the raster is attached, as a CAD keeps its raster files open.
    std::shared_ptr<os::FileLock> lock;
    // The AutoCAD family's IMAGE entity properties that its object model sets.
    struct Look {
        int color = 256;
        QString layer = QStringLiteral("0");
        QString lineType = QStringLiteral("ByLayer");
        int lineweight = -1;
        bool visible = true, transparent = false, clipped = true;
    } look = {};
    // MicroStation V8: the affinity, the selection a detach takes, and the display settings.
    double affinity = 0;
    bool selected = false;
    int color = -1;
    bool transparent = false;
    unsigned hiddenViews = 0; // bit v-1 set: hidden in view v
    // The id of the graphic in TurboCAD and DesignCAD: given at the first attachment from the count of
    // the element ids, so that ids follow the order in which graphics were made.
    int64_t id = 0;
};

// The part of the drawing a document's window shows: its centre and its size in drawing units.
struct View {
    Point3 center;
    double width = 150, height = 100;
};

struct Document {
    QString fullName; // as the CAD reports it
    View view;
    std::vector<Element> elements;
    std::vector<Raster> rasters;
    QStringList selection;        // handles of the selected elements
    std::vector<Point3> fence;
    QMap<QString, Variant> variables; // by upper-cased name
    int serial = 0;                   // tells a reopened document from the one that was closed
    // Where each (upper-cased) handle lies among the elements: appended elements are indexed when a
    // search meets them, and a miss indexes them all anew (see ElementByHandle).
    struct HandleIndex {
        QHash<QString, size_t> at;
        size_t indexed = 0;
    } handleIndex;

    // The tables the drawing members read and write.
    struct Tables {
        QStringList layers{QStringLiteral("0")};
        QStringList linetypes{QStringLiteral("CONTINUOUS"), QStringLiteral("ByLayer"), QStringLiteral("ByBlock")};
        QMap<QString, QString> blocks; // name -> the file it came from (empty: made in the drawing)
        double styleHeight = 0;       // the active text style's fixed height
        double styleOblique = 0;
        std::vector<size_t> undoMarks; // element counts at each open mark
        std::vector<size_t> undoGroups; // element counts at the start of each closed group
        // The image definitions (upper-cased names) taken out of the image dictionary.
        QSet<QString> removedImageDefs;
        // The drawing at each "_Undo _Mark" that "_Undo _Back" has not taken yet (rasters without locks).
        struct Marked {
            std::vector<Element> elements;
            std::vector<Raster> rasters;
            QSet<QString> removedImageDefs;
        };
        std::vector<Marked> marked;
        // Dictionaries of XRecords: dictionary -> record -> (code, value) items.
        QMap<QString, QMap<QString, std::vector<std::pair<int, Variant>>>> dictionaries;
        bool modified = false;
        // MicroStation: the levels, the cells of the attached library, the line styles.
        QStringList levels{QStringLiteral("Default")};
        QStringList cells;
        QStringList lineStyles{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    } tables;
};

// The document's first element of that handle (compared without case), or nullptr.
Element* ElementByHandle(Document& document, const QString& handle);

class Drawing {
public:
    // New documents get these variables first.
    void SetDefaultVariables(QMap<QString, Variant> variables) { defaults_ = std::move(variables); }

    // Opens a document (or activates it when it is open) and makes it the active one.
    Document& Open(const QString& fullName);
    // Closes the document; the next one becomes active, or none.
    bool Close(const QString& fullName);
    bool Activate(const QString& fullName);

    Document* Active();
    const Document* Active() const;
    // The open document of the serial number, or nullptr when it was closed.
    Document* BySerial(int serial);
    const std::vector<Document>& Documents() const { return documents_; }

    // The active document's variable; nullopt when there is no document or no such variable.
    std::optional<Variant> Variable(const QString& name) const;
    bool SetVariable(const QString& name, const Variant& value);

    // Adds an element to the active document (handles and ids are given when empty); false without one.
    bool Add(Element element);
    // A handle no element or raster of the drawing has yet (from the same count as the elements').
    QString NewHandle() { return QString::number(nextId_++, 16).toUpper(); }
    // Adds a raster to the active document and locks its file while it
    // stays attached; nullptr without a document.
    Raster* AttachRaster(Raster raster);
    // Removes the active document's raster at the index and releases its file.
    bool DetachRaster(size_t index);
    // The smallest box around every element point of the active document; nullopt when there is none.
    std::optional<std::pair<Point3, Point3>> Extents() const;

private:
    // A handle given by the script is never given again: the count moves past it.
    void ReserveHandle(const QString& handle);

    std::vector<Document> documents_;
    int active_ = -1;
    int nextSerial_ = 1;
    int64_t nextId_ = 1000;
    QMap<QString, Variant> defaults_;
};

} // namespace cadsim
