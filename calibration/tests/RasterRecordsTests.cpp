// The owner of raster records: a record lives while a holder refers to it and is freed once; the
// sanitizers report a record freed twice or never.
#include "calibration/RasterRecords.h"

#include <gtest/gtest.h>

namespace {

PRas Record(const char* name)
{
    PRas r = new TRas;
    r->FilePath = QString::fromLatin1(name);
    return r;
}

struct Holders {
    QList<PRas> list;
    PRas source = nullptr;
    PRas destination = nullptr;
    PRas lastEdited = nullptr;
    TRasterRecords records;
    Holders()
    {
        records.AddHolder(list);
        records.AddHolder(source);
        records.AddHolder(destination);
        records.AddHolder(lastEdited);
    }
};

TEST(RasterRecords, DroppingAReferenceFreesOnlyWhatNobodyHolds)
{
    Holders h;
    PRas a = Record("a"), b = Record("b");
    h.list << a;
    h.source = a;
    h.destination = b;

    PRas mine = a;
    h.records.Drop(mine);
    EXPECT_EQ(mine, nullptr);
    EXPECT_TRUE(h.records.Held(a)) << "still listed and the source";

    h.records.Drop(h.source); // the holder itself lets go: still listed
    EXPECT_EQ(h.source, nullptr);
    EXPECT_EQ(h.list, QList<PRas>{a});

    h.records.Drop(h.destination); // held by nobody else: freed here
    EXPECT_FALSE(h.records.Held(b));
}

TEST(RasterRecords, ReleasingClearsEveryReference)
{
    struct Case {
        const char* name;
        int listIndex; // the released reference is this list entry; -1 a reference of its own
    };
    for (const Case& c : {Case{"own reference", -1}, Case{"the list's entry", 1}}) {
        SCOPED_TRACE(c.name);
        Holders h;
        PRas a = Record("a"), b = Record("b"), other = Record("c");
        h.list << other << a << b;
        h.source = a;
        h.destination = a;
        h.lastEdited = a;
        PRas own = a;
        h.records.Release(c.listIndex < 0 ? own : h.list[c.listIndex]);
        EXPECT_EQ(h.source, nullptr);
        EXPECT_EQ(h.destination, nullptr);
        EXPECT_EQ(h.lastEdited, nullptr);
        EXPECT_EQ(h.list, (QList<PRas>{other, b})) << "the other records keep their order";
        if (c.listIndex < 0) {
            EXPECT_EQ(own, nullptr);
        }
    }
}

TEST(RasterRecords, ReleasingAllFreesEachRecordOnce)
{
    Holders h;
    PRas a = Record("a"), unlisted = Record("u");
    h.list << a << Record("b");
    h.source = a;
    h.destination = unlisted;
    h.lastEdited = a;
    h.records.ReleaseAll();
    EXPECT_TRUE(h.list.isEmpty());
    EXPECT_EQ(h.source, nullptr);
    EXPECT_EQ(h.destination, nullptr);
    EXPECT_EQ(h.lastEdited, nullptr);
    h.records.ReleaseAll(); // nothing left: nothing happens
}

} // namespace
