// The owner of raster records: a record lives while a holder refers to it and is freed once; the
// sanitizers report a record freed twice or never.
#include "calibration/RasterRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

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

TEST(RasterRecords, ReleasingFindsTheEntryWhereverTheRecordIsListed)
{
    // Each row releases one record of [a, b, c], through its own reference or through an entry of the
    // list, at either end or in the middle; the entries left keep their order.
    struct Case {
        const char* name;
        int released;   // index of the record released
        bool throughEntry;
        bool otherList; // the record is listed in a second list as well
    };
    for (const Case& c : {Case{"first, own reference", 0, false, false}, Case{"last, own reference", 2, false, false},
                          Case{"first entry", 0, true, false}, Case{"last entry", 2, true, false},
                          Case{"middle, also in a second list", 1, false, true},
                          Case{"middle entry, also in a second list", 1, true, true}}) {
        SCOPED_TRACE(c.name);
        QList<PRas> second; // outlives the owner, which empties it last
        Holders h;
        h.records.AddHolder(second);
        const QList<PRas> all{Record("a"), Record("b"), Record("c")};
        h.list = all;
        PRas released = all[c.released];
        second << Record("x");
        if (c.otherList)
            second.prepend(released);
        h.source = released;
        PRas own = released;
        h.records.Release(c.throughEntry ? h.list[c.released] : own);
        QList<PRas> left = all;
        left.removeAt(c.released);
        EXPECT_EQ(h.list, left);
        EXPECT_EQ(second.size(), 1);
        EXPECT_FALSE(second.contains(released));
        EXPECT_EQ(h.source, nullptr);
        EXPECT_FALSE(h.records.Held(released));
        h.records.Release(second.first());
        EXPECT_TRUE(second.isEmpty());
    }
}

TEST(RasterRecords, DroppingAListEntryFreesTheRecordHeldNowhereElse)
{
    QList<PRas> second;
    Holders h;
    h.records.AddHolder(second);
    PRas a = Record("a"), b = Record("b");
    h.list << a << b;
    second << b;
    h.records.Drop(h.list[0]); // nobody else: freed, its entry left null as before
    EXPECT_EQ(h.list, (QList<PRas>{nullptr, b}));
    h.records.Drop(h.list[1]); // the second list still holds it
    EXPECT_TRUE(h.records.Held(b));
    h.list.clear();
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

// The records go as with ReleaseAll; their bitmaps, each once, are handed to the caller.
TEST(RasterRecords, ReleasingAllButBitmapsHandsOverEachBitmapOnce)
{
    Holders h;
    PRas a = Record("a"), b = Record("b"), bare = Record("bare");
    a->Image0 = std::make_unique<Bitmap>(8, 8, 1);
    a->Image1 = std::make_unique<Bitmap>(4, 4, 8);
    b->Image0 = std::make_unique<Bitmap>(16, 2, 24);
    const Bitmap* kept[] = {a->Image0.get(), a->Image1.get(), b->Image0.get()};
    h.list << a << b << bare;
    h.source = a; // held twice: its bitmaps still come once
    h.destination = bare;
    std::vector<std::unique_ptr<Bitmap>> bitmaps = h.records.ReleaseAllButBitmaps();
    EXPECT_TRUE(h.list.isEmpty());
    EXPECT_EQ(h.source, nullptr);
    EXPECT_EQ(h.destination, nullptr);
    ASSERT_EQ(bitmaps.size(), 3u);
    for (const Bitmap* k : kept)
        EXPECT_EQ(std::count_if(bitmaps.begin(), bitmaps.end(), [k](const auto& b) { return b.get() == k; }), 1);
    EXPECT_TRUE(h.records.ReleaseAllButBitmaps().empty());
}

} // namespace
