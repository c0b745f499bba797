#include "mainwindow/rasters/search/FindRasters.h"

#include "calibration/GeoFile.h"
#include "calibration/GeoTiff.h"
#include "calibration/ImageSize.h"
#include "calibration/WorldFile.h"
#include "core/MyUtls.h"
#include "core/ThreadProgress.h"
#include "core/VtWindowsTools.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <vector>

QStringList AcceptedRasterExtensions(const TFindRastersChoice& choice)
{
    QStringList extensions;
    if (choice.BMP)
        extensions << QStringLiteral("BMP");
    if (choice.TIF)
        extensions << QStringLiteral("TIF") << QStringLiteral("TIFF");
    if (choice.JPG)
        extensions << QStringLiteral("JPG") << QStringLiteral("JPEG");
    if (choice.PNG)
        extensions << QStringLiteral("PNG");
    return extensions;
}

bool IsAcceptedRasterFile(const QString& path, const QStringList& extensions)
{
    const QString extension = QFileInfo(path).suffix().toUpper();
    return !extension.isEmpty() && extensions.contains(extension);
}

namespace {

// A new record of the file with the first georeference found of the ticked kinds, or null.
std::unique_ptr<TRas> CandidateOf(const QString& file, const TFindRastersChoice& choice)
{
    auto ras = std::make_unique<TRas>();
    ras->FilePath = file;
    ras->SavedFilePath = file;
    bool read = choice.WorldFile && ReadWorldFile(*ras) > 0;
    if (!read && choice.GeoTIFF)
        read = ReadGeoTiffCorners(*ras) > 0;
    if (!read && choice.GEO)
        read = ReadGeoFile(*ras) > 0;
    // The tags and .geo files give no pixel counts; an attach that writes the world file needs them.
    if (read && (ras->Width <= 0 || ras->Height <= 0) && !GetImageSize(file, ras->Width, ras->Height))
        ras->Width = ras->Height = 0;
    if (!read)
        ras.reset();
    return ras;
}

} // namespace

void FindRasters(const TFindRastersChoice& choice, const QString& folder, QStringList& files, QList<PRas>& candidates)
{
    if (choice.ShowCaption)
        choice.ShowCaption(choice.ListingCaption);
    if (choice.Subfolders)
        FindFilesRecursive(files, folder, QStringLiteral("*.*"));
    else
        FindFiles(folder + QStringLiteral("/*.*"), files, 2);
    if (BreakRequested())
        return;

    if (choice.ShowCaption)
        choice.ShowCaption(choice.CheckingCaption);
    const QStringList extensions = AcceptedRasterExtensions(choice);
    // Files are marked and the list compacted once at the end: removing each from the middle of a list
    // of many thousand names would move the rest every time.
    const qsizetype n = files.size();
    std::vector<bool> keep(size_t(n), true);
    qsizetype remaining = n;
    const qsizetype step = std::max<qsizetype>(1, n / 50);
    for (qsizetype i = n - 1; i >= 0 && !BreakRequested(); --i) {
        if (i % step == 0)
            SetThreadProgress(RoundToInt(double(remaining - i) * 100.0 / double(remaining)).value_or(0));
        const QString& file = files[i];
        if (!IsAcceptedRasterFile(file, extensions) || IsFileLocked(file)) {
            keep[size_t(i)] = false;
            --remaining;
            continue;
        }
        if (std::unique_ptr<TRas> ras = CandidateOf(file, choice))
            candidates.append(ras.release());
    }
    qsizetype kept = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (keep[size_t(i)])
            files[kept++].swap(files[i]);
    files.resize(kept);
}
