#include "calibration/RasterRecords.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>

namespace {

// The index of the entry that `ref` is in the list, or -1 when it lies elsewhere. Reads the list's
// storage without detaching it.
qsizetype EntryIndexOf(const QList<PRas>& list, const PRas* ref)
{
    const PRas* first = list.constData();
    const std::less<const PRas*> before;
    if (list.isEmpty() || before(ref, first) || !before(ref, first + list.size()))
        return -1;
    return qsizetype(ref - first);
}

} // namespace

bool TRasterRecords::Held(const TRas* ras) const
{
    return HeldElsewhere(ras, nullptr);
}

bool TRasterRecords::HeldElsewhere(const TRas* ras, const QList<PRas>* without) const
{
    if (!ras)
        return false;
    return std::any_of(slots_.begin(), slots_.end(), [&](const PRas* s) { return *s == ras; })
           || std::any_of(lists_.begin(), lists_.end(),
                          [&](const QList<PRas>* l) { return l != without && l->contains(ras); });
}

void TRasterRecords::Drop(PRas& ras)
{
    PRas record = ras;
    // A list holds a record once: when the reference is its entry, that list holds it no more.
    const auto entryOf = std::find_if(lists_.begin(), lists_.end(),
                                      [&](const QList<PRas>* l) { return EntryIndexOf(*l, &ras) >= 0; });
    ras = nullptr;
    if (record && !HeldElsewhere(record, entryOf != lists_.end() ? *entryOf : nullptr))
        FreeRas(record);
}

void TRasterRecords::Release(PRas& ras)
{
    PRas record = ras;
    if (!record)
        return;
    // Each list's entry of the record, found while the reference is valid (it may be one of them):
    // the reference's own place, else the last entry holding it, searched from the end.
    std::vector<qsizetype> entries;
    entries.reserve(lists_.size());
    for (const QList<PRas>* l : lists_) {
        const qsizetype at = EntryIndexOf(*l, &ras);
        entries.push_back(at >= 0 ? at : l->lastIndexOf(record));
    }
    ras = nullptr;
    for (PRas* s : slots_)
        if (*s == record)
            *s = nullptr;
    for (size_t i = 0; i < lists_.size(); ++i)
        if (entries[i] >= 0)
            lists_[i]->removeAt(entries[i]);
    FreeRas(record);
}

void TRasterRecords::ReleaseAll()
{
    ReleaseAllButBitmaps();
}

std::vector<std::unique_ptr<Bitmap>> TRasterRecords::ReleaseAllButBitmaps()
{
    size_t count = slots_.size();
    for (const QList<PRas>* l : lists_)
        count += size_t(l->size());
    std::vector<PRas> records;
    records.reserve(count);
    std::unordered_set<PRas> seen;
    seen.reserve(count);
    const auto take = [&](PRas r) {
        if (r && seen.insert(r).second)
            records.push_back(r);
    };
    for (PRas* s : slots_)
        take(std::exchange(*s, nullptr));
    for (QList<PRas>* l : lists_) {
        for (qsizetype i = l->size() - 1; i >= 0; --i) // the last first, as the list was built
            take(l->at(i));
        l->clear();
    }
    std::vector<std::unique_ptr<Bitmap>> bitmaps;
    bitmaps.reserve(2 * records.size());
    for (PRas r : records) {
        for (std::unique_ptr<Bitmap>* image : {&r->Image0, &r->Image1})
            if (*image)
                bitmaps.push_back(std::move(*image));
        FreeRas(r);
    }
    return bitmaps;
}
