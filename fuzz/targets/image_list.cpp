// The AutoCAD family's raster listing answer: per IMAGE entity its handle and its pixel vectors,
// as the listing's AutoLISP prints them (without automation also its corner and its file as a printed
// text); the placement answer is the same six numbers.
#include "cadexchange/RasterExchangeFiles.h"
#include "cadexchange/rasters/AcadPrograms.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QStringList> lines = exchange::ReadLines(fuzz::InputFile(data, size, QStringLiteral("list.tmp")));
    if (!lines)
        return 0;
    QString dropped;
    for (const family::acad::ImageVectors& v : family::acad::ReadImageList(*lines, &dropped))
        (void)v.handle.size();
    for (const family::acad::ImageVectors& v : family::acad::ReadImageList(*lines, &dropped, true))
        (void)v.file.size();
    family::acad::ReadImageVectors(*lines);
    return 0;
}
