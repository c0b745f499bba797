// The one owner of the program's raster records. The places that refer to records (the raster list,
// the source, the destination, the last edited record) are registered as holders; a record lives
// while a holder refers to it, and every record is freed by this class alone. A list holds a record
// at most once (a slot may hold a listed record as well).
#pragma once

#include "calibration/RasterRecord.h"

#include <QList>

#include <memory>
#include <vector>

class TRasterRecords {
public:
    TRasterRecords() = default;
    TRasterRecords(const TRasterRecords&) = delete;
    TRasterRecords& operator=(const TRasterRecords&) = delete;
    ~TRasterRecords() { ReleaseAll(); }

    // The holders live at least as long as this object.
    void AddHolder(PRas& slot) { slots_.push_back(&slot); }
    void AddHolder(QList<PRas>& list) { lists_.push_back(&list); }

    bool Held(const TRas* ras) const;
    // The caller's reference lets the record go (it becomes null); the record is freed when no
    // holder refers to it any more. The reference may be a holder itself.
    void Drop(PRas& ras);
    // Frees the record and clears every holder's reference to it; the reference becomes null. A list's
    // entry is found at the reference itself when it is that entry, else searched from the list's end,
    // so releasing the records one by one from the end, or through their entries, is linear.
    void Release(PRas& ras);
    // Frees every held record once and empties every holder.
    void ReleaseAll();
    // As ReleaseAll, but the records' bitmaps are answered to be freed elsewhere.
    std::vector<std::unique_ptr<Bitmap>> ReleaseAllButBitmaps();

private:
    // Held, not counting one list (nullptr: every list counts).
    bool HeldElsewhere(const TRas* ras, const QList<PRas>* without) const;

    std::vector<PRas*> slots_;
    std::vector<QList<PRas>*> lists_;
};
