#include "core/LibTiff.h"

#include "core/ImageLimits.h"
#include "core/vtDebug.h"

#include <FreeImage.h>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include <tiffio.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void LogLibTiff(const char* kind, const char* module, const char* fmt, va_list ap)
{
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    DebugLog(QStringLiteral("libtiff %1 %2: %3")
                 .arg(QString::fromLatin1(kind), QString::fromLocal8Bit(module ? module : ""),
                      QString::fromLocal8Bit(text)));
}

void OnWarning(const char* module, const char* fmt, va_list ap) { LogLibTiff("warning", module, fmt, ap); }
void OnError(const char* module, const char* fmt, va_list ap) { LogLibTiff("error", module, fmt, ap); }

} // namespace

void SilenceLibTiff()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetWarningHandler(OnWarning);
        TIFFSetErrorHandler(OnError);
    });
}

int ReadTiffCompressionTag(const QString& fileName)
{
    SilenceLibTiff();
    TIFF* tif = TIFFOpen(QFile::encodeName(fileName).constData(), "r");
    if (!tif)
        return -1;
    uint16_t compression = 0;
    const int found = TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFClose(tif);
    return found ? compression : -1;
}

bool ProbeTiff(const QString& fileName, TTiffProbe& probe)
{
    SilenceLibTiff();
    const QByteArray name = QFile::encodeName(fileName);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return false;
    TIFF* tif = TIFFOpen(name.constData(), "rm");
    if (!tif)
        return false;
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    probe.Width = width;
    probe.Height = height;
    probe.BitsPerPixel = int(std::min<int64_t>(int64_t(bits) * samples, std::numeric_limits<int>::max()));
    probe.BitsPerSample = bits;
    probe.SamplesPerPixel = samples;
    probe.Compression = compression;
    probe.FileBytes = uint64_t(st.st_size);
    const uint32_t pieces = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    probe.DataPresent = pieces > 0;
    for (uint32_t i = 0; probe.DataPresent && i < pieces; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tif, i), bytes = TIFFGetStrileByteCount(tif, i);
        probe.DataPresent = offset < probe.FileBytes && bytes <= probe.FileBytes - offset;
    }
    TIFFClose(tif);
    return true;
}

bool TiffMayBeDecoded(const TTiffProbe& probe, QString* why)
{
    if (!probe.DataPresent) {
        if (why)
            *why = QStringLiteral("image data missing (the file is cut short)");
        return false;
    }
    if (probe.SamplesPerPixel > 1 && probe.BitsPerSample < 8) {
        if (why)
            *why = QStringLiteral("%1 samples of %2 bits in a pixel are not read").arg(probe.SamplesPerPixel).arg(probe.BitsPerSample);
        return false;
    }
    const bool fax = probe.Compression == COMPRESSION_CCITTRLE || probe.Compression == COMPRESSION_CCITTFAX3 ||
                     probe.Compression == COMPRESSION_CCITTFAX4 || probe.Compression == COMPRESSION_CCITTRLEW;
    return DeclaredImageFits(probe.Width, probe.Height, probe.BitsPerPixel, probe.FileBytes,
                             fax ? TPixelCoding::RowCoded : TPixelCoding::Packed, why);
}

namespace {

// libtiff over a read-only mapping of the file, so that compressed input already decoded can be handed
// back to the system while a large strip is decoded (pages dropped are read again if ever touched).
struct MappedFile {
    int fd = -1;
    void* base = nullptr;
    toff_t size = 0;
};

tsize_t ReadProc(thandle_t h, tdata_t buf, tsize_t size) { return ::read(static_cast<MappedFile*>(h)->fd, buf, size); }
tsize_t WriteProc(thandle_t, tdata_t, tsize_t) { return -1; }
toff_t SeekProc(thandle_t h, toff_t off, int whence) { return ::lseek(static_cast<MappedFile*>(h)->fd, off_t(off), whence); }
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MappedFile*>(h)->size; }
int MapProc(thandle_t h, tdata_t* base, toff_t* size)
{
    auto* f = static_cast<MappedFile*>(h);
    if (!f->base)
        return 0;
    *base = f->base;
    *size = f->size;
    return 1;
}
void UnmapProc(thandle_t, tdata_t, toff_t) {}

// The kinds of image decoded here; others go to FreeImage.
enum class TiffKind { Bilevel, Grey, Rgb };

// A TIFF opened by libtiff over a read-only mapping of its file.
class MappedTiff {
public:
    explicit MappedTiff(const QString& fileName)
    {
        const QByteArray name = QFile::encodeName(fileName);
        file_.fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (file_.fd < 0)
            return;
        struct stat st {};
        if (::fstat(file_.fd, &st) == 0 && st.st_size > 0) {
            file_.size = toff_t(st.st_size);
            void* base = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, file_.fd, 0);
            file_.base = base == MAP_FAILED ? nullptr : base;
        }
        tif_ = TIFFClientOpen(name.constData(), "r", &file_, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                              MapProc, UnmapProc);
    }
    ~MappedTiff()
    {
        if (tif_)
            TIFFClose(tif_);
        if (file_.base)
            ::munmap(file_.base, size_t(file_.size));
        if (file_.fd >= 0)
            ::close(file_.fd);
    }
    MappedTiff(const MappedTiff&) = delete;
    MappedTiff& operator=(const MappedTiff&) = delete;

    TIFF* tif() const { return tif_; }
    // Gives back the mapped pages below the start of the given strip or tile, less a margin, and below
    // the part of it already decoded (fraction done of 1), so that the file's pages do not add to the
    // bitmap's. Pages dropped are read again if ever touched.
    void DropInputBelow(uint32_t piece, double done) const
    {
        if (!file_.base)
            return;
        const uint64_t offset = TIFFGetStrileOffset(tif_, piece), bytes = TIFFGetStrileByteCount(tif_, piece);
        const uint64_t reached = offset + uint64_t(double(bytes) * done);
        constexpr uint64_t margin = 1 << 20;
        const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
        if (reached <= margin)
            return;
        const uint64_t upto = std::min<uint64_t>(reached - margin, file_.size) / page * page;
        if (upto > 0)
            ::madvise(file_.base, upto, MADV_DONTNEED);
    }

private:
    MappedFile file_;
    TIFF* tif_ = nullptr;
};

// What the first directory holds, when it is of a kind decoded here.
struct TiffLayout {
    TiffKind kind = TiffKind::Bilevel;
    uint32_t width = 0, height = 0;
    bool minIsWhite = false;
    bool tiled = false;
};

bool KindOf(TIFF* tif, TiffLayout& layout)
{
    uint16_t bits = 0, samples = 1, photometric = 0, fillOrder = FILLORDER_MSB2LSB, planar = PLANARCONFIG_CONTIG;
    uint16_t format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    if (layout.width == 0 || layout.height == 0 || layout.width > 0x7FFFFFFF || layout.height > 0x7FFFFFFF ||
        fillOrder != FILLORDER_MSB2LSB || planar != PLANARCONFIG_CONTIG || format != SAMPLEFORMAT_UINT ||
        extraCount != 0)
        return false;
    layout.tiled = TIFFIsTiled(tif);
    layout.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    const bool grey = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
    if (grey && bits == 1 && samples == 1) {
        layout.kind = TiffKind::Bilevel; // any coding libtiff decodes, the fax codings among them
    } else {
        // Colour and grey in the codings whose pixels libtiff hands over unchanged.
        if (compression != COMPRESSION_NONE && compression != COMPRESSION_LZW && compression != COMPRESSION_DEFLATE &&
            compression != COMPRESSION_ADOBE_DEFLATE && compression != COMPRESSION_PACKBITS)
            return false;
        if (grey && bits == 8 && samples == 1 && !layout.minIsWhite)
            layout.kind = TiffKind::Grey;
        else if (photometric == PHOTOMETRIC_RGB && bits == 8 && samples == 3)
            layout.kind = TiffKind::Rgb;
        else
            return false;
    }
    const uint64_t rowBytes = layout.kind == TiffKind::Bilevel ? (uint64_t(layout.width) + 7) / 8
                              : layout.kind == TiffKind::Grey  ? uint64_t(layout.width)
                                                               : uint64_t(layout.width) * 3;
    return uint64_t(TIFFScanlineSize64(tif)) == rowBytes;
}

int BitsOf(TiffKind kind) { return kind == TiffKind::Bilevel ? 1 : kind == TiffKind::Grey ? 8 : 24; }

// Turns a decoded row of n pixels into the bitmap's form: black = 0 for bilevel images, B, G, R for colour.
void FinishRow(uint8_t* row, uint32_t n, const TiffLayout& layout)
{
    if (layout.kind == TiffKind::Bilevel && layout.minIsWhite) {
        for (uint32_t i = 0; i < (n + 7) / 8; ++i)
            row[i] = uint8_t(~row[i]);
    } else if (layout.kind == TiffKind::Rgb) {
        for (uint32_t x = 0; x < n; ++x, row += 3)
            std::swap(row[0], row[2]);
    }
}

bool DecodeStrips(const MappedTiff& in, const TiffLayout& layout, Bitmap& bmp)
{
    TIFF* tif = in.tif();
    uint32_t rowsPerStrip = layout.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, layout.height);
    for (uint32_t y = 0; y < layout.height; ++y) {
        if (y % 512 == 0)
            in.DropInputBelow(y / rowsPerStrip, double(y % rowsPerStrip) / rowsPerStrip);
        uint8_t* row = bmp.Row(int(y));
        if (TIFFReadScanline(tif, row, y) < 0)
            return false;
        FinishRow(row, layout.width, layout);
    }
    return true;
}

bool DecodeTiles(const MappedTiff& in, const TiffLayout& layout, Bitmap& bmp)
{
    TIFF* tif = in.tif();
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    const int bits = BitsOf(layout.kind);
    // Tiles of bilevel images start on whole bytes (their width is a multiple of 16).
    if (tileWidth == 0 || tileHeight == 0 || (uint64_t(tileWidth) * uint64_t(bits)) % 8 != 0)
        return false;
    const uint64_t tileRowBytes = uint64_t(tileWidth) * uint64_t(bits) / 8;
    const tmsize_t tileBytes = TIFFTileSize(tif);
    if (tileBytes <= 0 || uint64_t(tileBytes) != tileRowBytes * tileHeight)
        return false;
    std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
    for (uint32_t ty = 0; ty < layout.height; ty += tileHeight) {
        in.DropInputBelow(TIFFComputeTile(tif, 0, ty, 0, 0), 0);
        const uint32_t rows = std::min(tileHeight, layout.height - ty);
        for (uint32_t tx = 0; tx < layout.width; tx += tileWidth) {
            if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0)
                return false;
            const uint32_t columns = std::min(tileWidth, layout.width - tx);
            const size_t bytes = (size_t(columns) * size_t(bits) + 7) / 8;
            const size_t at = size_t(tx) * size_t(bits) / 8;
            for (uint32_t r = 0; r < rows; ++r) {
                uint8_t* row = bmp.Row(int(ty + r)) + at;
                std::memcpy(row, tile.data() + r * tileRowBytes, bytes);
                FinishRow(row, columns, layout);
            }
        }
    }
    return true;
}

// Dots per metre from the resolution tags, as FreeImage's reader takes them: 300 for a tag that is missing,
// inches for a missing unit or for none with both values given, nothing set for another unit.
void TakeResolution(TIFF* tif, Bitmap& bmp)
{
    float xres = 300, yres = 300;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
    if (unit == RESUNIT_NONE && xres > 0 && yres > 0)
        unit = RESUNIT_INCH;
    // Values no count of dots per metre can hold (negative, not a number, huge) become 0.
    const auto dots = [](double v) { return v >= 0 && v < 4e9 ? unsigned(v + 0.5) : 0u; };
    if (unit == RESUNIT_INCH)
        bmp.SetDotsPerMeter(dots(xres / 0.0254), dots(yres / 0.0254));
    else if (unit == RESUNIT_CENTIMETER)
        bmp.SetDotsPerMeter(dots(xres * 100.0), dots(yres * 100.0));
}

bool ReadTiffDirectly(const QString& fileName, Bitmap& out, bool bilevelOnly)
{
    SilenceLibTiff();
    MappedTiff in(fileName);
    if (!in.tif())
        return false;
    TiffLayout layout;
    if (!KindOf(in.tif(), layout) || (bilevelOnly && layout.kind != TiffKind::Bilevel))
        return false;
    TTiffProbe probe;
    QString why;
    if (!ProbeTiff(fileName, probe) || !TiffMayBeDecoded(probe, &why)) {
        DebugLog(QStringLiteral("TIFF %1: %2").arg(fileName, why));
        return false;
    }
    Bitmap bmp(int(layout.width), int(layout.height), BitsOf(layout.kind));
    if (bmp.IsNull())
        return false;
    if (!(layout.tiled ? DecodeTiles(in, layout, bmp) : DecodeStrips(in, layout, bmp)))
        return false;
    TakeResolution(in.tif(), bmp);
    out = std::move(bmp);
    return true;
}

} // namespace

bool ReadBilevelTiff(const QString& fileName, Bitmap& out) { return ReadTiffDirectly(fileName, out, true); }

bool ReadPlainTiff(const QString& fileName, Bitmap& out) { return ReadTiffDirectly(fileName, out, false); }

Bitmap ReadTiffBitmap(const QString& fileName)
{
    Bitmap bmp;
    if (ReadPlainTiff(fileName, bmp))
        return bmp;
    // FreeImage reads what is there of a file cut short and answers an image with rows missing.
    TTiffProbe probe;
    if (ProbeTiff(fileName, probe) && !TiffMayBeDecoded(probe))
        return {};
    return Bitmap::FromLoadedDib(FreeImage_Load(FIF_TIFF, QFile::encodeName(fileName).constData(), 0));
}
