/*
 * Loads and saves image files by trying several readers or writers in turn until one succeeds, and
 * builds the dialogs' filter strings and the names and codes of TIFF compressions. A load goes
 * through LoadImage, which works on a bitmap of its own and hands it over on success. A save goes
 * through SaveImageFile, whose stages write to a temporary file that then replaces the target.
 * Both choose their order by the file's extension and by the process-wide ImageConverterSettings.
 * InitImageConverter belongs before them, since it sets up the fallbacks, the SafeMode setting and
 * the screen's resolution.
 */
#include "core/VTimgcvt.h"

#include "core/MyUtls.h"
#include "core/_Funkcje.h"
#include "core/ImageFallbacks.h"
#include "core/ImageStages.h"
#include "core/LibTiff.h"
#include "core/VTimgcvtHooks.h"
#include "core/vtDebug.h"
#include "platform/os/SafeSave.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

// Shared by the whole process and read again at each load, save and open filter, so a change
// counts from the next call on.
TImageConverterSettings ImageConverterSettings;

namespace {

// Atomic, so that a load on another thread than the one that set it still reads a whole value.
std::atomic<double> screenDpi{96.0};

QString UpperExtension(const QString& fileName) { return QFileInfo(fileName).suffix().toUpper(); }

bool IsTiffExtension(const QString& ext) { return ext == QLatin1String("TIF") || ext == QLatin1String("TIFF"); }
bool IsJpegExtension(const QString& ext) { return ext == QLatin1String("JPG") || ext == QLatin1String("JPEG"); }

} // namespace

void InitImageConverter()
{
    InitImageFallbacks();
    ImageConverterSettings.SafeMode =
        ImgCvtReadBool(QStringLiteral("image_converter"), QStringLiteral("SafeMode"), ImageConverterSettings.SafeMode);
    // The cast gives null for a plain QCoreApplication, as in a program without windows; the
    // resolution then stays at 96.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* screen = app->primaryScreen())
            if (screen->logicalDotsPerInchX() > 0)
                screenDpi = screen->logicalDotsPerInchX();
}

void FinishImageConverter() { FinishImageFallbacks(); }

double ScreenLogicalDpi() { return screenDpi.load(); }

// ---- loading ----

namespace {

// The whole image, or the pixels of `part` clipped to it: a TIFF reader decodes no more than the part
// needs, any other reader's image is cut.
int LoadImage(Bitmap& bitmap, const QString& fileName, TIMG_FILE_INFO& info, const QRect* part)
{
    const QString ext = UpperExtension(fileName);
    // The returns from here to the readers leave the caller's info as untouched as its bitmap.
    // Once the readers have run, info is overwritten even when they all failed.
    if (!QFileInfo(fileName).isFile())
        return imgcvt::NoSuchFile;
    QString source = fileName;
    std::optional<ImgCvtScratchFile> copy;
    if (ImageConverterSettings.LoadViaTempCopy) {
        copy.emplace(QFileInfo(fileName).suffix());
        if (copy->path().isEmpty() || !CopyFileTo(fileName, copy->path()))
            return imgcvt::NoTempCopy;
        // The readers below open source, so with this setting the original is opened for the
        // copying alone; fileName still serves the log.
        source = copy->path();
    }
    TIMG_FILE_INFO work;
    Bitmap loaded;
    ImageStages& stages = CurrentImageStages();
    ImageFallbacks& fallbacks = CurrentImageFallbacks();
    int result = imgcvt::NoWriter;
    // Each reader starts from an empty bitmap; the caller's stays as it is until one succeeded.
    bool refused = false;
    // The answer is dropped on purpose: a refusal still pending from before this load must not be
    // charged to its first reader.
    TakeImageFileRefusal();
    // Whether the reader that succeeded read only the part.
    std::optional<TTiffPartScope> partScope;
    // Runs one reader and tells whether it succeeded. A refusal ends the whole chain: later calls
    // return at once without trying their reader, and result keeps what the refusing one returned.
    const auto run = [&](auto&& reader) {
        if (refused)
            return false;
        loaded = Bitmap();
        partScope.reset();
        // A new scope for each reader, so that Cut() below speaks for the reader that succeeded
        // and not for one that cut the image and then failed.
        if (part)
            partScope.emplace(*part);
        result = reader();
        refused = TakeImageFileRefusal();
        if (refused)
            loaded = Bitmap();
        return result == imgcvt::Done && !refused;
    };
    const auto freeImage = [&] { return stages.ReadFreeImage(loaded, source, work); };
    const auto picture = [&] { return fallbacks.LoadViaPicture(loaded, source, work); };
    const auto wia = [&] { return fallbacks.LoadViaWia(loaded, source, work); };
    bool done = false;
    if (ext == QLatin1String("BMP"))
        done = run([&] { return stages.ReadBmp(loaded, source, work); });
    else if (IsJpegExtension(ext))
        done = run([&] { return stages.ReadJpeg(loaded, source, work); });
    else if (ext == QLatin1String("CIT"))
        done = run([&] { return fallbacks.ConvertCitToBmp(loaded, source); });
    // The || chains stop at the first success. A TIFF starts with WIA; other files go there last,
    // and a BMP, JPEG or CIT comes here only when its own reader above failed. After a complete
    // failure, result is that of the last reader run.
    if (IsTiffExtension(ext))
        done = run(wia) || run(freeImage) || run(picture);
    else if (!done)
        done = run(freeImage) || run(picture) || run(wia);
    copy.reset();
    // When done and part are both set, run() has filled partScope, so it can be dereferenced. For
    // a 100x80 image and a part of 20x20 at (90, 70), the cut is the 10x10 corner. A part wholly
    // outside leaves a null bitmap, and the load fails with BmpFailed.
    if (done && part && !partScope->Cut()) {
        const QRect clipped = loaded.Clipped(*part);
        Bitmap cut = clipped.isEmpty() ? Bitmap() : loaded.BlankLike(clipped.width(), clipped.height());
        done = !cut.IsNull() && cut.CopyFrom(loaded, clipped.topLeft());
        result = done ? imgcvt::Done : imgcvt::BmpFailed;
        loaded = std::move(cut);
    }
    if (done) {
        // A file without a resolution gets the screen's, each axis on its own.
        if (work.Xdpi <= 0)
            work.Xdpi = ScreenLogicalDpi();
        if (work.Ydpi <= 0)
            work.Ydpi = ScreenLogicalDpi();
        bitmap = std::move(loaded);
    } else {
        DebugLog(QStringLiteral("LoadImageFile %1: result %2").arg(fileName).arg(result));
    }
    info = work;
    return result;
}

} // namespace

int LoadImageFile(Bitmap& bitmap, const QString& fileName, TIMG_FILE_INFO& info)
{
    return LoadImage(bitmap, fileName, info, nullptr);
}

int LoadImageFilePart(Bitmap& bitmap, const QString& fileName, const QRect& part, TIMG_FILE_INFO& info)
{
    return LoadImage(bitmap, fileName, info, &part);
}

int LoadBitmapFile(Bitmap& bitmap, const QString& fileName)
{
    TIMG_FILE_INFO info;
    return LoadImageFile(bitmap, fileName, info);
}

// ---- saving ----

TIMG_FILE_INFO ResolvedSaveInfo(const TIMG_FILE_INFO& callerInfo)
{
    TIMG_FILE_INFO info = callerInfo;
    // Unlike a load, a save falls back to a fixed 96, so the file written does not depend on the
    // screen in use.
    if (info.Xdpi < 1)
        info.Xdpi = 96;
    if (info.Ydpi < 1)
        info.Ydpi = 96;
    return info;
}

int TiffSaveCompression(int code, int bits)
{
    // A code of 0 or -1 means no choice was made, so the default for the depth is taken: one for
    // 1-bit images, another for the rest.
    return code > 0 ? code
           : bits == 1 ? ImageConverterSettings.DefaultTIFFCompressionMono
                       : ImageConverterSettings.DefaultTIFFCompressionColor;
}

// The steps run in order while result is not Done, and each stage overwrites it, so a failed save
// reports its last stage. A 24-bit TIFF with compression 1, for instance, tries FreeImage, then
// the TIFF writer, then WIA from a scratch file if WinXPmode is set, and last the TIFF writer
// again.
int SaveImageFile(const Bitmap& bitmap, const QString& fileName, const TIMG_FILE_INFO& callerInfo)
{
    const TImageConverterSettings& settings = ImageConverterSettings;
    const TIMG_FILE_INFO info = ResolvedSaveInfo(callerInfo);
    const QString ext = UpperExtension(fileName);
    const int bits = bitmap.Bits();
    // The temporary file keeps the target's suffix in its own case, "photo.Tif" giving ".Tif",
    // because some writers are told the path alone and not the format.
    const QString tempSuffix = ext.isEmpty() ? QString() : QLatin1Char('.') + QFileInfo(fileName).suffix();
    ImageStages& stages = CurrentImageStages();
    int result = imgcvt::NoWriter;
    // Runs one writer on a temporary file beside the target; the target is replaced only when it succeeded.
    const auto stage = [&](int failure, auto&& writer) {
        // Starts as the failure code, for the case that the saving ends before the writer was
        // called at all.
        int code = failure;
        QString error;
        const bool saved = os::SaveThroughTempFile(
            fileName,
            [&](const QString& temp) {
                code = writer(temp);
                return code == imgcvt::Done;
            },
            &error, tempSuffix);
        // The writer succeeded but its file did not become the target. Without this the save would
        // report Done while the target was never replaced.
        if (!saved && code == imgcvt::Done)
            code = failure;
        if (!saved)
            DebugLog(QStringLiteral("SaveImageFile %1: stage result %2 %3").arg(fileName).arg(code).arg(error));
        result = code;
    };

    // A BMP held back here by the settings leaves result at NoWriter and so goes on to FreeImage
    // below.
    if (ext == QLatin1String("BMP") && !(bits == 24 && settings.SafeMode) &&
        !(bits == 32 && settings.SafeMode && settings.WinXPmode))
        stage(imgcvt::BmpFailed, [&](const QString& temp) { return stages.WriteBmp(bitmap, temp, info); });

    if (result != imgcvt::Done && IsJpegExtension(ext)) {
        // A quality of 0 or less takes the default; whichever is used is then held to 1 to 100, so
        // 150 is written as 100.
        const int quality = info.JPEGQuality > 0 ? info.JPEGQuality : settings.DefaultJPEGQuality;
        stage(imgcvt::JpegFailed,
              [&](const QString& temp) { return stages.WriteJpeg(bitmap, temp, std::clamp(quality, 1, 100)); });
    }

    if (result != imgcvt::Done) {
        TIMG_FILE_INFO fiInfo = info;
        if (IsTiffExtension(ext))
            fiInfo.Compression = TiffSaveCompression(info.Compression, bits);
        // A TIFF code without a FreeImage flag, such as 3 or 8, counts as a failure without
        // running the writer, and the later steps get their turn.
        if (IsTiffExtension(ext) && FreeImageTiffFlag(fiInfo.Compression) == 0)
            result = imgcvt::FreeImageFailed;
        else
            stage(imgcvt::FreeImageFailed,
                  [&](const QString& temp) { return stages.WriteFreeImage(bitmap, temp, ext, fiInfo); });
    }

    // Asks for the caller's own choice of no compression: a 1 that came from the default settings
    // does not lead here.
    if (result != imgcvt::Done && IsTiffExtension(ext) && bits != 1 && callerInfo.Compression == 1)
        stage(imgcvt::TiffWriterFailed, [&](const QString& temp) { return stages.WriteTiff(bitmap, temp, info); });

    if (result != imgcvt::Done) {
        // The scratch image is what WIA converts from. It is a BMP, except that safe mode passes
        // 24- and 32-bit images as TIFF.
        const bool asBmp = !settings.SafeMode || (bits != 24 && bits != 32);
        std::optional<ImgCvtScratchFile> scratchFile(std::in_place, asBmp ? QStringLiteral("bmp") : QStringLiteral("tif"));
        const QString scratch = scratchFile->path();
        const int written = scratch.isEmpty() ? imgcvt::FallbackTempFailed
                            : asBmp          ? stages.WriteBmp(bitmap, scratch, info)
                                             : stages.WriteTiff(bitmap, scratch, info);
        if (written != imgcvt::Done) {
            DebugLog(QStringLiteral("SaveImageFile %1: the fallback's temporary file failed").arg(fileName));
            return imgcvt::FallbackTempFailed;
        }
        static const QStringList wiaTargets = {"BMP", "PNG", "GIF", "JPG", "JPEG", "TIF", "TIFF"};
        if (settings.WinXPmode && wiaTargets.contains(ext))
            stage(imgcvt::WiaConvertFailed, [&](const QString& temp) {
                ImgCvtPleaseWait wait;
                TIMG_FILE_INFO sourceInfo{0, 0, -1, -1};
                TIMG_FILE_INFO targetInfo = info;
                return CurrentImageFallbacks().ConvertImageWia(scratch, temp, sourceInfo, targetInfo);
            });
        // WIA is done with the scratch file, so it is let go before the last attempt, which writes
        // from the bitmap itself.
        scratchFile.reset();
        if (result != imgcvt::Done && IsTiffExtension(ext))
            stage(imgcvt::TiffWriterFailed,
                  [&](const QString& temp) { return stages.WriteTiff(bitmap, temp, info); });
    }
    if (result != imgcvt::Done)
        DebugLog(QStringLiteral("SaveImageFile %1: result %2").arg(fileName).arg(result));
    return result;
}

// ---- names and filters ----

QString TiffCompressionName(int code)
{
    // These are the converter's own codes, not values of the TIFF tag: 5 is fax group 4 here but
    // LZW in the tag. A tag has to pass through CompressionFromTiffTag first.
    switch (code) {
    case 0: return ImgCvtText(QStringLiteral("Default2"), QStringLiteral("Domyślna"));
    case 1: return ImgCvtText(QStringLiteral("None"), QStringLiteral("Brak"));
    case 2: return QStringLiteral("CCITT FAX 3");
    case 3: return QStringLiteral("CCITT FAX 3 (Modified Huffman)");
    case 4: return QStringLiteral("PackBits");
    case 5: return QStringLiteral("CCITT FAX 4");
    case 6: return QStringLiteral("JPEG");
    case 8: return QStringLiteral("CCITT FAX 3 (2D)");
    case 9: return QStringLiteral("LZW");
    default: return QStringLiteral("Unknown");
    }
}

int FreeImageTiffFlag(int code)
{
    // 0 means that FreeImage is not to write this code; SaveImageFile relies on that. Codes 3 and
    // 8 have a name above but no flag here.
    switch (code) {
    case 1: return 0x0800;
    case 2: return 0x1000;
    case 4: return 0x0100;
    case 5: return 0x2000;
    case 6: return 0x8000;
    case 9: return 0x4000;
    default: return 0;
    }
}

int CompressionFromTiffTag(int tag)
{
    // Tag 5 becomes code 9, which is named LZW and has the flag 0x4000. Several tags share a code,
    // so the way back is not unique: 6 and 7 both become JPEG. Others, such as 8, give -1, which
    // TiffSaveCompression would replace by the default.
    switch (tag) {
    case 1: return 1;
    case 4: return 5;
    case 3: return 2;
    case 5: return 9;
    case 6:
    case 7: return 6;
    case 2:
    case 32766:
    case 32771:
    case 32773:
    case 32809: return 4;
    default: return -1;
    }
}

namespace {

// The formats' names as the dialogs show them: each name is its text's key, the Polish text its default.
QString FormatName(const char* key)
{
    static constexpr std::pair<const char*, const char*> names[] = {
        {"Windows bitmap", "Mapa bitowa Windows"},
        {"Tagged Image File Format", "Obraz TIFF"},
        {"JPEG", "Obraz JPEG"},
        {"Zsoft Paintbrush", "Obraz Zsoft Paintbrush"},
        {"Portable Network Graphics", "Obraz PNG"},
        {"GIF", "Obraz GIF"},
        {"PCX/DCX", "Obraz PCX/DCX"},
        {"XIF", "Obraz XIF"},
        {"C64 Koala Graphics", "Grafika C64 Koala"},
        {"IFF Interleaved Bitmap", "Mapa bitowa IFF"},
        {"Multiple-image Network Graphics", "Obraz wieloklatkowy MNG"},
        {"Kodak PhotoCD", "Obraz Kodak PhotoCD"},
        {"Portable Bitmap", "Mapa bitowa PBM"},
        {"Portable Greymap", "Obraz w odcieniach szarości PGM"},
        {"Portable Pixelmap", "Mapa pikseli PPM"},
        {"Sun Raster Image", "Obraz Sun Raster"},
        {"Truevision Targa", "Obraz Truevision Targa"},
        {"Wireless Bitmap", "Mapa bitowa WBMP"},
        {"Dr. Halo", "Obraz Dr. Halo"},
        {"X11 Bitmap Format", "Mapa bitowa X11"},
        {"X11 Pixmap Format", "Mapa pikseli X11"},
        {"Windows Icon", "Ikona Windows"},
    };
    // The keys are plain ASCII, but the Polish texts hold UTF-8 and must be decoded as such. A key
    // missing from the table is shown as it is.
    for (const auto& [english, polish] : names)
        if (std::strcmp(english, key) == 0)
            return ImgCvtText(QLatin1String(english), QString::fromUtf8(polish));
    return QString::fromLatin1(key);
}

struct FilterEntry {
    const char* description; // the format name's key
    const char* patterns;
    const char* shown; // when it differs from the patterns
};

std::vector<FilterEntry> OpenEntries()
{
    std::vector<FilterEntry> e = {
        {"Windows bitmap", "*.bmp", nullptr},
        {"Tagged Image File Format", "*.tif;*.tiff", nullptr},
        {"JPEG", "*.jpg;*.jif;*.jpeg;*.jpe;*.jng", nullptr},
    };
    // The setting decides what CanLoadImageFile accepts as well: *.gif is listed only with
    // WinXPmode, *.dcx and *.xif only without it.
    if (ImageConverterSettings.WinXPmode) {
        e.push_back({"Zsoft Paintbrush", "*.pcx", nullptr});
        e.push_back({"Portable Network Graphics", "*.png", nullptr});
        e.push_back({"GIF", "*.gif", nullptr});
    } else {
        e.push_back({"PCX/DCX", "*.pcx;*.dcx", "*.pcx,*.dcx"});
        e.push_back({"XIF", "*.xif", nullptr});
        e.push_back({"Portable Network Graphics", "*.png", nullptr});
    }
    const FilterEntry rest[] = {
        {"C64 Koala Graphics", "*.koa", nullptr},
        {"IFF Interleaved Bitmap", "*.iff;*.lbm", nullptr},
        {"Multiple-image Network Graphics", "*.mng", nullptr},
        {"Kodak PhotoCD", "*.pcd", nullptr},
        {"Portable Bitmap", "*.pbm", nullptr},
        {"Portable Greymap", "*.pgm", nullptr},
        {"Portable Pixelmap", "*.ppm", nullptr},
        {"Sun Raster Image", "*.ras", nullptr},
        {"Truevision Targa", "*.tga;*.targa", nullptr},
        {"Wireless Bitmap", "*.wap;*.wbmp;*.wbm", nullptr},
        {"Dr. Halo", "*.cut", nullptr},
        {"X11 Bitmap Format", "*.xbm", nullptr},
        {"X11 Pixmap Format", "*.xpm", nullptr},
        {"Windows Icon", "*.ico", nullptr},
    };
    e.insert(e.end(), std::begin(rest), std::end(rest));
    return e;
}

bool ExtensionOf(const QString& fileName, QString& ext)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty())
        return false;
    // Lower case matches the patterns in the filters, so "SCAN.TIF" is looked up as ".tif". On
    // failure ext is left alone.
    ext = QLatin1Char('.') + suffix.toLower();
    return true;
}

} // namespace

QString ImageOpenFilter()
{
    const std::vector<FilterEntry> entries = OpenEntries();
    QStringList all;
    QString tail;
    // The result reads "Supported formats|*.bmp;*.tif;...;*.ico|Windows bitmap (*.bmp)|*.bmp|...".
    // In the joined list each pattern is followed by ";" or "|", and CanLoadImageFile searches for
    // exactly that.
    for (const FilterEntry& e : entries) {
        const QString patterns = QString::fromLatin1(e.patterns);
        all << patterns;
        tail += QLatin1Char('|') + FormatName(e.description) + QStringLiteral(" (") +
                QString::fromLatin1(e.shown ? e.shown : e.patterns) + QStringLiteral(")|") + patterns;
    }
    return ImgCvtText(QStringLiteral("Supported formats"), QStringLiteral("Obsługiwane formaty")) +
           QLatin1Char('|') + all.join(QLatin1Char(';')) + tail;
}

QString ImageSaveFilter(const Bitmap* bitmap)
{
    // Without a bitmap the list is the one for 8 bits, which is the only depth that offers GIF.
    const int bits = bitmap && !bitmap->IsNull() ? PixelFormatBits(bitmap->PixelFormat()) : 8;
    struct SaveEntry {
        const char* description;
        const char* shown;
        const char* pattern;
        int depths[5]; // 0 ends the list; none: all depths
    };
    static constexpr SaveEntry entries[] = {
        {"Windows bitmap", "*.bmp", "*.bmp", {}},
        {"Tagged Image File Format", "*.tif;*.tiff", "*.tif", {}},
        {"JPEG", "*.jpg;*.jpeg", "*.jpg", {8, 24, 32}},
        {"GIF", "*.gif", "*.gif", {8}},
        {"Portable Network Graphics", "*.png", "*.png", {1, 4, 8, 24, 32}},
        {"Truevision Targa", "*.tga", "*.tga", {8, 16, 24, 32}},
    };
    QStringList parts;
    for (const SaveEntry& e : entries) {
        const bool all = e.depths[0] == 0;
        // The test for bits > 0 keeps an unknown depth of 0 from matching the zeros that fill up
        // the short lists. A 1-bit image gets BMP, TIFF and PNG; a 16-bit one BMP, TIFF and TGA.
        const bool listed = bits > 0 && std::find(std::begin(e.depths), std::end(e.depths), bits) != std::end(e.depths);
        if (!all && !listed)
            continue;
        parts << FormatName(e.description) + QStringLiteral(" (") + QString::fromLatin1(e.shown) +
                     QStringLiteral(")|") + QString::fromLatin1(e.pattern);
    }
    return parts.join(QLatin1Char('|'));
}

bool CanLoadImageFile(const QString& fileName)
{
    QString ext;
    if (!ExtensionOf(fileName, ext))
        return false;
    const QString filter = ImageOpenFilter();
    // The leading "*" and the separator behind make it a match of the whole extension: ".jp" is
    // not found inside "*.jpg".
    return filter.contains(QLatin1Char('*') + ext + QLatin1Char(';')) ||
           filter.contains(QLatin1Char('*') + ext + QLatin1Char('|'));
}

bool CanSaveImageFile(const Bitmap* bitmap, const QString& fileName)
{
    QString ext;
    if (!ExtensionOf(fileName, ext))
        return false;
    const QString filter = ImageSaveFilter(bitmap);
    // The shown list ends in ")", which is how "*.tiff" and "*.jpeg" are found, since the pattern
    // part names only "*.tif" and "*.jpg". It also finds the last entry, which has no "|" behind
    // it.
    return filter.contains(QLatin1Char('*') + ext + QLatin1Char('|')) ||
           filter.contains(QLatin1Char('*') + ext + QLatin1Char(')'));
}

// ---- BMP resolution ----

namespace {
constexpr double kInchesPerMetre = 39.370079;
// The two fields, in pixels per metre, lie 24 and 28 bytes into the info header, which follows the
// 14-byte file header.
constexpr qint64 kXPelsAt = 38;
constexpr qint64 kYPelsAt = 42;
} // namespace

bool ReadBmpResolution(const QString& fileName, double& xDpi, double& yDpi)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool both = true;
    for (const auto& [at, dpi] : {std::pair<qint64, double*>{kXPelsAt, &xDpi}, {kYPelsAt, &yDpi}}) {
        uchar b[4];
        if (!file.seek(at) || file.read(reinterpret_cast<char*>(b), 4) != 4) {
            both = false;
            // The other axis is still tried, and the caller's value for this one stays as it was.
            continue;
        }
        // The bytes are stored lowest first. The top one is widened to unsigned, as a value of 128
        // or more shifted by 24 does not fit an int. A field of 3780 gives 96.01 and so 96 dpi.
        const int32_t field = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24));
        *dpi = RoundToDigits(field / kInchesPerMetre, 0);
    }
    return both;
}

bool WriteBmpResolution(const QString& fileName, double xDpi, double yDpi)
{
    QFile file;
    // The file must reach to the end of the second field, 46 bytes, before anything is written.
    if (!os::OpenMadeFile(file, fileName, QIODevice::ReadWrite, false) || file.size() < kYPelsAt + 4) {
        DebugLog(QStringLiteral("WriteBmpResolution %1: not a BMP file that can be written").arg(fileName));
        return false;
    }
    for (const auto& [at, dpi] : {std::pair<qint64, double>{kXPelsAt, xDpi}, {kYPelsAt, yDpi}}) {
        // The field is read back as signed, hence the upper bound; a negative resolution becomes
        // 0. 96 dpi gives 3779.53, stored as 3780, which ReadBmpResolution turns into 96 again.
        const double v = std::clamp(dpi * kInchesPerMetre, 0.0, double(std::numeric_limits<int32_t>::max()));
        const uint32_t field = static_cast<uint32_t>(RoundToDigits(v, 0));
        const uchar b[4] = {uchar(field), uchar(field >> 8), uchar(field >> 16), uchar(field >> 24)};
        // QFile buffers what it is given, so the flush is what brings a failed write to light
        // here. A failure at the second field leaves the first one already changed.
        if (!file.seek(at) || file.write(reinterpret_cast<const char*>(b), 4) != 4 || !file.flush()) {
            DebugLog(QStringLiteral("WriteBmpResolution %1: Error writing to Stream. Data not written.").arg(fileName));
            return false;
        }
    }
    return true;
}

Bitmap BitmapFromDib(const QByteArray& dib) { return Bitmap::FromPackedDib(dib); }
