#include "core/LibTiff.h"

#include "core/ImageLimits.h"
#include "core/ImageStages.h"
#include "core/PagesAhead.h"
#include "core/RowBands.h"
#include "core/TiffReadAhead.h"
#include "core/vtDebug.h"

#include <FreeImage.h>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <tiffio.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Five pixels a step through one byte shuffle, while the sixteenth byte read and written (the next pixel's
// first, written again by the next step) lies inside the row; answers the pixels done.
__attribute__((target("ssse3"))) size_t SwapRedBlueSsse3(const uint8_t* in, uint8_t* out, size_t pixels)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    size_t x = 0;
    for (; x + 6 <= pixels; x += 5, in += 15, out += 15)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), order));
    return x;
}
#endif

} // namespace

void SwapRedBlue(const uint8_t* in, uint8_t* out, size_t pixels)
{
    size_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        x = SwapRedBlueSsse3(in, out, pixels);
        in += 3 * x;
        out += 3 * x;
    }
#endif
    for (; x < pixels; ++x, in += 3, out += 3) {
        const uint8_t first = in[0], third = in[2];
        out[0] = third;
        out[1] = in[1];
        out[2] = first;
    }
}

namespace {

void LogLibTiff(const char* kind, const char* module, const char* fmt, va_list ap)
{
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    TiffLog(QStringLiteral("libtiff %1 %2: %3")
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
    int fd() const { return file_.fd; }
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
        SwapRedBlue(row, row, n);
    }
}

// Copies n pixels of `bits` each, from pixel `from` of `in`, to pixel `to` of `out` (1-bit rows at any bit
// offset). Bits of `out` outside the n pixels keep their values.
void PutPixels(const uint8_t* in, uint32_t from, uint32_t n, int bits, uint8_t* out, uint32_t to)
{
    if (n == 0)
        return;
    if (bits != 1) {
        const size_t bytes = size_t(bits) / 8;
        std::memcpy(out + size_t(to) * bytes, in + size_t(from) * bytes, size_t(n) * bytes);
        return;
    }
    uint32_t k = 0;
    if (to % 8 == 0) { // whole target bytes, each gathered from at most two source bytes
        const uint8_t* src = in + from / 8;
        const unsigned shift = from % 8;
        const uint32_t whole = n / 8;
        uint8_t* dst = out + to / 8;
        if (shift == 0)
            std::memcpy(dst, src, whole);
        else
            for (uint32_t b = 0; b < whole; ++b)
                dst[b] = uint8_t(src[b] << shift | src[b + 1] >> (8 - shift));
        k = whole * 8;
    }
    for (; k < n; ++k) {
        const uint32_t s = from + k, t = to + k;
        const uint8_t mask = uint8_t(0x80u >> (t % 8));
        if ((in[s / 8] >> (7 - s % 8)) & 1u)
            out[t / 8] = uint8_t(out[t / 8] | mask);
        else
            out[t / 8] = uint8_t(out[t / 8] & ~mask);
    }
}

// Rows [first, end) of the part, read in order from the start of the strip that holds `first`; the
// part's columns go to the bitmap's rows from its top.
bool DecodeStripRows(const MappedTiff& in, const TiffLayout& layout, const QRect& part, uint32_t first, uint32_t end,
                     uint32_t rowsPerStrip, Bitmap& bmp)
{
    TIFF* tif = in.tif();
    const bool whole = part.left() == 0 && uint32_t(part.width()) == layout.width;
    const int bits = BitsOf(layout.kind);
    std::vector<uint8_t> decoded(whole && first % rowsPerStrip == 0 ? 0 : size_t(TIFFScanlineSize64(tif)));
    // Not every coding can start inside a strip: the rows above the first are decoded and dropped.
    for (uint32_t y = first / rowsPerStrip * rowsPerStrip; y < first; ++y)
        if (TIFFReadScanline(tif, decoded.data(), y) < 0)
            return false;
    for (uint32_t y = first; y < end; ++y) {
        if (y == first || y % 512 == 0)
            in.DropInputBelow(y / rowsPerStrip, double(y % rowsPerStrip) / rowsPerStrip);
        uint8_t* row = bmp.Row(int(y) - part.top());
        if (TIFFReadScanline(tif, whole ? row : decoded.data(), y) < 0)
            return false;
        if (whole) {
            FinishRow(row, layout.width, layout);
            continue;
        }
        if (bits == 1) // the whole row, so that the bits past the part stay 0
            FinishRow(decoded.data(), layout.width, layout);
        PutPixels(decoded.data(), uint32_t(part.left()), uint32_t(part.width()), bits, row, 0);
        if (bits != 1)
            FinishRow(row, uint32_t(part.width()), layout);
    }
    return true;
}

// The lowest address of a bitmap's pixels.
uint8_t* PixelBlock(Bitmap& bmp) { return bmp.RowStep() < 0 ? bmp.Row(bmp.Height() - 1) : bmp.Row(0); }

// The rows of the part, decoded in bands side by side, each band through a handle of its own on the file.
// A band starts at the first strip that begins in it, so that no strip is decoded twice (one strip: one
// band does all).
bool DecodeStrips(const QString& fileName, const MappedTiff& in, const TiffLayout& layout, const QRect& part, Bitmap& bmp)
{
    uint32_t rowsPerStrip = layout.height;
    TIFFGetFieldDefaulted(in.tif(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, layout.height);
    const uint32_t top = uint32_t(part.top()), bottom = uint32_t(part.top() + part.height());
    const auto start = [&](int row) {
        const uint32_t at = top + uint32_t(row);
        return row == 0 ? top : std::min(bottom, (at + rowsPerStrip - 1) / rowsPerStrip * rowsPerStrip);
    };
    const size_t bytes = size_t(TIFFScanlineSize64(in.tif())) * size_t(part.height());
    std::atomic<bool> ok{true};
    try {
        // The rows of one strip are decoded in order by one thread; another maps the bitmap's pages ahead of it.
        std::optional<TPagesAhead> ahead;
        if ((bottom - 1) / rowsPerStrip == top / rowsPerStrip)
            ahead.emplace(PixelBlock(bmp), size_t(bmp.Pitch()) * size_t(bmp.Height()), bmp.RowStep() < 0);
        ForRowBands(part.height(), bytes, [&](int first, int end) {
            const uint32_t from = start(first), to = start(end);
            if (from >= to)
                return;
            if (first == 0) {
                if (!DecodeStripRows(in, layout, part, from, to, rowsPerStrip, bmp))
                    ok = false;
                return;
            }
            const MappedTiff own(fileName);
            if (!own.tif() || !DecodeStripRows(own, layout, part, from, to, rowsPerStrip, bmp))
                ok = false;
        });
    } catch (const std::bad_alloc&) { // a band's buffers, or a thread, for want of memory
        TiffLog(QStringLiteral("TIFF %1: out of memory while decoding").arg(fileName));
        return false;
    }
    return ok;
}

bool DecodeTiles(const MappedTiff& in, const TiffLayout& layout, const QRect& part, Bitmap& bmp)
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
    const uint32_t left = uint32_t(part.left()), right = uint32_t(part.left() + part.width());
    const uint32_t top = uint32_t(part.top()), bottom = uint32_t(part.top() + part.height());
    const bool whole = left == 0 && right == layout.width;
    std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
    for (uint32_t ty = top / tileHeight * tileHeight; ty < bottom; ty += tileHeight) {
        in.DropInputBelow(TIFFComputeTile(tif, left, ty, 0, 0), 0);
        const uint32_t r0 = std::max(ty, top), r1 = std::min(ty + tileHeight, bottom);
        for (uint32_t tx = left / tileWidth * tileWidth; tx < right; tx += tileWidth) {
            if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0)
                return false;
            const uint32_t columns = std::min(tileWidth, layout.width - tx);
            const uint32_t c0 = std::max(tx, left), c1 = std::min(tx + tileWidth, right);
            for (uint32_t r = r0; r < r1; ++r) {
                uint8_t* decoded = tile.data() + (r - ty) * tileRowBytes;
                uint8_t* row = bmp.Row(int(r - top));
                if (whole) { // whole bytes, as the tile holds them
                    row += size_t(tx) * size_t(bits) / 8;
                    std::memcpy(row, decoded, (size_t(columns) * size_t(bits) + 7) / 8);
                    FinishRow(row, columns, layout);
                    continue;
                }
                FinishRow(decoded, columns, layout);
                PutPixels(decoded, c0 - tx, c1 - c0, bits, row, c0 - left);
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

// The whole image, or only `part` of it (inside the image) into a bitmap of the part's size.
bool ReadTiffDirectly(const QString& fileName, Bitmap& out, bool bilevelOnly, const QRect* part = nullptr)
{
    SilenceLibTiff();
    MappedTiff in(fileName);
    // The whole image decoded ahead of this load, when it is of the file opened here; anything else read
    // ahead is freed before this decode takes its memory.
    std::optional<TTiffReadAhead> ahead;
    if (OnTiffReadAheadThread())
        NoteTiffReadAheadFile(in.fd());
    else if (TiffReadAheadHeld())
        ahead = TakeTiffReadAhead(in.fd());
    if (part)
        ahead.reset();
    if (!in.tif())
        return false;
    TiffLayout layout;
    if (!KindOf(in.tif(), layout) || (bilevelOnly && layout.kind != TiffKind::Bilevel))
        return false;
    const QRect image(0, 0, int(layout.width), int(layout.height));
    const QRect wanted = part ? part->intersected(image) : image;
    if (wanted.isEmpty())
        return false;
    TTiffProbe probe;
    QString why;
    if (!ProbeTiff(fileName, probe) || !TiffMayBeDecoded(probe, &why)) {
        TiffLog(QStringLiteral("TIFF %1: %2").arg(fileName, why));
        return false;
    }
    if (ahead && ahead->bitmap.Width() == wanted.width() && ahead->bitmap.Height() == wanted.height() &&
        ahead->bitmap.Bits() == BitsOf(layout.kind)) {
        for (const QString& line : ahead->log)
            TiffLog(line);
        out = std::move(ahead->bitmap);
        return true;
    }
    ahead.reset();
    TiffReadAheadDecoding();
    Bitmap bmp(wanted.width(), wanted.height(), BitsOf(layout.kind));
    if (bmp.IsNull())
        return false;
    if (!(layout.tiled ? DecodeTiles(in, layout, wanted, bmp) : DecodeStrips(fileName, in, layout, wanted, bmp)))
        return false;
    if (part && layout.kind == TiffKind::Bilevel && wanted.width() % 8 != 0) { // as a cut leaves them: 0
        const uint8_t keep = uint8_t(0xFF00u >> (wanted.width() % 8));
        for (int y = 0; y < bmp.Height(); ++y)
            bmp.Row(y)[wanted.width() / 8] &= keep;
    }
    TakeResolution(in.tif(), bmp);
    NoteTiffReadAheadFile(in.fd());
    out = std::move(bmp);
    return true;
}

// Images whose samples FreeImage would hand over as their bare numbers: CIELab colour, and grey in signed
// integers. Read here as what they show, or refused (RefuseImageFile: no later reader shows the numbers).
enum class Converted { OtherKind, Read, Refused };

Converted Refuse(const QString& fileName, const QString& why)
{
    RefuseImageFile(fileName, why);
    return Converted::Refused;
}

// The display that libtiff's CIELab conversion ends on: sRGB's primaries, white (a = b = 0) kept neutral by
// adapting the file's white point (D50 unless the file names another) to sRGB's D65 with Bradford's cone
// response; libtiff's own display omits the adaptation and tints every grey yellow.
TIFFDisplay LabDisplay(const float white[3])
{
    static const double kBradford[3][3] = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    static const double kBradfordInverse[3][3] = {
        {0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}};
    static const double kSrgb[3][3] = {{3.2404542, -1.5371385, -0.4985314}, {-0.9692660, 1.8760108, 0.0415560}, {0.0556434, -0.2040259, 1.0572252}};
    const double d65[3] = {D65_X0, D65_Y0, D65_Z0};
    double gain[3];
    for (int i = 0; i < 3; ++i) {
        double from = 0, to = 0;
        for (int k = 0; k < 3; ++k) {
            from += kBradford[i][k] * white[k];
            to += kBradford[i][k] * d65[k];
        }
        gain[i] = from != 0 ? to / from : 1;
    }
    TIFFDisplay display{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double v = 0; // sRGB x inverse(Bradford) x gain x Bradford
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    v += kSrgb[r][j] * kBradfordInverse[j][k] * gain[k] * kBradford[k][c];
            display.d_mat[r][c] = float(v);
        }
    display.d_YCR = display.d_YCG = display.d_YCB = 100;
    display.d_Vrwr = display.d_Vrwg = display.d_Vrwb = 255;
    display.d_gammaR = display.d_gammaG = display.d_gammaB = 2.4F;
    return display;
}

// CIELab through libtiff's RGBA interface, its conversion ending on LabDisplay, a band of rows at a time.
bool ReadLabThroughRgba(TIFF* tif, Bitmap& out, QString& why)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        why = QString::fromLocal8Bit(message);
        return false;
    }
    TIFFRGBAImage img{};
    if (!TIFFRGBAImageBegin(&img, tif, 0, message)) {
        why = QString::fromLocal8Bit(message);
        return false;
    }
    img.req_orientation = ORIENTATION_TOPLEFT;
    if (img.cielab) {
        float* whitePoint = nullptr;
        TIFFGetFieldDefaulted(tif, TIFFTAG_WHITEPOINT, &whitePoint);
        float white[3] = {D50_X0, D50_Y0, D50_Z0};
        if (whitePoint && whitePoint[1] > 0) {
            white[0] = whitePoint[0] / whitePoint[1] * 100;
            white[2] = (1 - whitePoint[0] - whitePoint[1]) / whitePoint[1] * 100;
        }
        const TIFFDisplay display = LabDisplay(white);
        TIFFCIELabToRGBInit(img.cielab, &display, white);
    }
    const uint32_t width = img.width, height = img.height;
    Bitmap bmp(int(width), int(height), 24);
    constexpr uint32_t kBand = 64;
    std::vector<uint32_t> band;
    bool ok = !bmp.IsNull();
    if (ok) {
        try {
            band.resize(size_t(width) * kBand);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    for (uint32_t top = 0; ok && top < height; top += kBand) {
        const uint32_t rows = std::min(kBand, height - top);
        img.row_offset = int(top);
        img.col_offset = 0;
        ok = TIFFRGBAImageGet(&img, band.data(), width, rows) != 0;
        for (uint32_t r = 0; ok && r < rows; ++r) {
            uint8_t* row = bmp.Row(int(top + r));
            const uint32_t* in = band.data() + size_t(r) * width;
            for (uint32_t c = 0; c < width; ++c, row += 3) {
                row[0] = uint8_t(TIFFGetB(in[c]));
                row[1] = uint8_t(TIFFGetG(in[c]));
                row[2] = uint8_t(TIFFGetR(in[c]));
            }
        }
    }
    TIFFRGBAImageEnd(&img);
    if (!ok) {
        why = QStringLiteral("the CIELab image failed to decode");
        return false;
    }
    TakeResolution(tif, bmp);
    out = std::move(bmp);
    return true;
}

// Grey of one signed 8- or 16-bit sample in strips: the sample's whole range, lowest to highest, spread
// over black to white (the sign bit turned over and the high byte kept), white-is-zero turned back.
bool ReadSignedGrey(TIFF* tif, uint16_t bits, bool minIsWhite, Bitmap& out, QString& why)
{
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
        uint64_t(TIFFScanlineSize64(tif)) != uint64_t(width) * (bits / 8)) {
        why = QStringLiteral("signed grey rows of an unexpected size");
        return false;
    }
    Bitmap bmp(int(width), int(height), 8);
    std::vector<uint8_t> line;
    try {
        line.resize(size_t(width) * (bits / 8));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (bmp.IsNull())
        return false;
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
            why = QStringLiteral("row %1 failed to decode").arg(y);
            return false;
        }
        uint8_t* row = bmp.Row(int(y));
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t v;
            if (bits == 8) {
                v = uint8_t(line[x] ^ 0x80);
            } else {
                uint16_t sample;
                std::memcpy(&sample, line.data() + 2 * size_t(x), 2);
                v = uint8_t((sample ^ 0x8000) >> 8);
            }
            row[x] = minIsWhite ? uint8_t(255 - v) : v;
        }
    }
    TakeResolution(tif, bmp);
    out = std::move(bmp);
    return true;
}

Converted ReadConvertedTiff(const QString& fileName, Bitmap& out)
{
    SilenceLibTiff();
    MappedTiff in(fileName);
    TIFF* tif = in.tif();
    if (!tif)
        return Converted::OtherKind;
    uint16_t photometric = 0, format = SAMPLEFORMAT_UINT, bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const bool lab = photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB || photometric == PHOTOMETRIC_ITULAB;
    if (!lab && format != SAMPLEFORMAT_INT)
        return Converted::OtherKind;
    TTiffProbe probe;
    QString why;
    if (!ProbeTiff(fileName, probe) || !TiffMayBeDecoded(probe, &why))
        return Refuse(fileName, why);
    if (lab) {
        if (!ReadLabThroughRgba(tif, out, why))
            return Refuse(fileName, QStringLiteral("CIELab colour not converted: %1").arg(why));
        return Converted::Read;
    }
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    if (!grey || samples != 1 || (bits != 8 && bits != 16) || TIFFIsTiled(tif) || planar != PLANARCONFIG_CONTIG)
        return Refuse(fileName, QStringLiteral("signed samples (%1 of %2 bits a pixel, photometric %3%4) are not read")
                                    .arg(samples)
                                    .arg(bits)
                                    .arg(photometric)
                                    .arg(TIFFIsTiled(tif) ? QStringLiteral(", in tiles") : QString()));
    if (!ReadSignedGrey(tif, bits, photometric == PHOTOMETRIC_MINISWHITE, out, why))
        return Refuse(fileName, QStringLiteral("signed grey not read: %1").arg(why));
    return Converted::Read;
}

// The part that ReadTiffBitmap decodes on this thread while a TTiffPartScope lives, and whether it did.
thread_local const QRect* wantedPart = nullptr;
thread_local bool partCut = false;

} // namespace

bool ReadBilevelTiff(const QString& fileName, Bitmap& out) { return ReadTiffDirectly(fileName, out, true); }

bool ReadPlainTiff(const QString& fileName, Bitmap& out) { return ReadTiffDirectly(fileName, out, false); }

bool ReadPlainTiffPart(const QString& fileName, const QRect& part, Bitmap& out)
{
    return ReadTiffDirectly(fileName, out, false, &part);
}

TTiffPartScope::TTiffPartScope(const QRect& part) : part_(part), outer_(wantedPart), outerCut_(partCut)
{
    wantedPart = &part_;
    partCut = false;
}

TTiffPartScope::~TTiffPartScope()
{
    wantedPart = outer_;
    partCut = outerCut_;
}

bool TTiffPartScope::Cut() const { return partCut; }

Bitmap ReadTiffBitmap(const QString& fileName)
{
    Bitmap bmp;
    if (wantedPart && ReadPlainTiffPart(fileName, *wantedPart, bmp)) {
        partCut = true;
        return bmp;
    }
    if (ReadPlainTiff(fileName, bmp))
        return bmp;
    switch (ReadConvertedTiff(fileName, bmp)) {
    case Converted::Read: return bmp;
    case Converted::Refused: return {};
    case Converted::OtherKind: break;
    }
    // FreeImage reads what is there of a file cut short and answers an image with rows missing.
    TTiffProbe probe;
    if (ProbeTiff(fileName, probe) && !TiffMayBeDecoded(probe))
        return {};
    return Bitmap::FromLoadedDib(FreeImage_Load(FIF_TIFF, QFile::encodeName(fileName).constData(), 0));
}
