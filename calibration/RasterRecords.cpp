#include "calibration/RasterRecords.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

bool TRasterRecords::Held(const TRas* ras) const
{
    if (!ras)
        return false;
    return std::any_of(slots_.begin(), slots_.end(), [&](const PRas* s) { return *s == ras; })
           || std::any_of(lists_.begin(), lists_.end(), [&](const QList<PRas>* l) { return l->contains(ras); });
}

void TRasterRecords::Drop(PRas& ras)
{
    PRas record = ras;
    ras = nullptr;
    if (record && !Held(record))
        FreeRas(record);
}

void TRasterRecords::Release(PRas& ras)
{
    PRas record = ras;
    ras = nullptr; // first, while the reference is valid: it may be an entry of a list below
    if (!record)
        return;
    for (PRas* s : slots_)
        if (*s == record)
            *s = nullptr;
    for (QList<PRas>* l : lists_)
        l->removeIf([&](const TRas* r) { return r == record || !r; });
    FreeRas(record);
}

void TRasterRecords::ReleaseAll()
{
    std::vector<PRas> records;
    std::unordered_set<PRas> seen;
    const auto take = [&](PRas r) {
        if (r && seen.insert(r).second)
            records.push_back(r);
    };
    for (PRas* s : slots_)
        take(std::exchange(*s, nullptr));
    for (QList<PRas>* l : lists_) {
        for (qsizetype i = l->size() - 1; i >= 0; --i) // the last first, as the list was built
            take((*l)[i]);
        l->clear();
    }
    for (PRas r : records)
        FreeRas(r);
}
