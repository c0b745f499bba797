// The listing of listgeo, read back from its file within a tool listing's bound, and its corners taken.
#include "calibration/GeoTiff.h"
#include "core/FileBounds.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString listing;
    if (!ReadBoundedText(fuzz::InputFile(data, size, QStringLiteral("listing.txt")), bounds::kToolListing, listing))
        return 0;
    TRas ras;
    GeorefFromListgeoListing(listing, ras);
    return 0;
}
