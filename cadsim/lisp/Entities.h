// The active drawing as AutoLISP sees it: an entity table in database order (each element, a
// polyline's VERTEX entities and SEQEND, a block reference's ATTRIB entities and SEQEND, an IMAGE per
// raster), entget's association lists, selection sets and the image dictionary.
//
// Extended data come from an element's `xdata`: the application name first, then the items as
// "CODE:value" (a bare value is a 1000 string; 1010 and 1011 take "x,y,z").
#pragma once

#include "cadsim/lisp/Value.h"
#include "cadsim/objects/SimState.h"

#include <QHash>
#include <QSet>
#include <map>

namespace cadsim::lisp {

class Interpreter;

class Entities {
public:
    explicit Entities(SimState& sim) : sim_(sim) {}

    // The active document's serial; 0 without one.
    int Serial();
    // The table index of an ename of the active document; -1 when it belongs to another or is gone.
    int IndexOf(const Value& ename);
    Value Ename(int index);

    // entget; withXData adds the -3 group of the first application.
    Value Get(Interpreter& in, int index, bool withXData);
    // entnext: the first entity (index -1) or the one after the index; -1 at the end.
    int Next(int index);
    // entlast: the last main entity (a polyline's or a block reference's head, not its SEQEND); -1 with none.
    int Last();
    int ByHandle(const QString& handle);
    // Where a picked entity lies: an element's first point, an image's insertion corner, else the origin.
    Point3 PickPoint(int index);
    // ssget "_X" in the profile's order; ssget "_I" from the selection.
    std::vector<int> All();
    std::vector<int> Selected();

    // The named object dictionary and the image dictionary (dictsearch, dictremove).
    int NamedObjectDictionary();
    Value DictSearch(Interpreter& in, int dict, const QString& name);
    Value DictRemove(int dict, const QString& name);
    // imgloadstat: sets the loaded flag of the image definitions whose name matches; how many.
    int SetImageLoaded(const QString& name, int status);
    // dictnext on the image dictionary: the next definition's list (the first when rewinding); nil at the end.
    Value DictNext(Interpreter& in, int dict, bool rewind);
    // entdel: removes an element or an image (with its raster); false for anything else.
    bool Delete(int index);
    // entmod: an image definition takes its loaded flag (group 280); an image its insertion corner
    // (group 10), width and rotation (the u-vector, 11) and height (the v-vector's length, 12), the
    // drawing's image staying a rectangle; false for what cannot be changed.
    bool Modify(int index, const Value& list);

private:
    struct Entry {
        enum class Kind { Element, Vertex, Attrib, SeqEnd, Image, NamedDict, ImageDict, ImageDef };
        Kind kind;
        int element = -1; // element or raster index
        int sub = -1;     // vertex or attribute index
        int parent = -1;  // SEQEND: the table index of its head
        QString handle;
    };
    struct DocState {
        QHash<QString, int> loaded;
        QHash<int, int> dictCursor; // dictnext: the next definition's position, by dictionary
    };

    void Refresh();
    bool ModifyImage(const Entry& e, const Value& list);
    QString DefName(int raster) const;
    Value GroupsOf(Interpreter& in, const Entry& e, int index, bool withXData);

    SimState& sim_;
    int serial_ = 0;
    size_t elements_ = 0, rasters_ = 0;
    std::vector<Entry> table_;
    int chainEnd_ = 0; // entries before this are entities (entnext walks them)
    QHash<QString, int> byHandle_;
    std::map<int, DocState> docs_;
    const Document* doc_ = nullptr;
    // The last lists entget gave (the programs ask for the same entity several times in a row).
    struct Cached {
        int index = -1;
        bool withXData = false;
        Value list;
    };
    Cached cache_[4];
    int cacheNext_ = 0;
};

} // namespace cadsim::lisp
