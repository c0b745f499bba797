#include "core/LibTiff.h"

#include "core/ImageLimits.h"
#include "core/vtDebug.h"

#include <FreeImage.h>
#include <QFile>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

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
    probe.BitsPerPixel = int(bits) * int(samples);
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

// Gives back the mapped pages below the input position that decoding row y has reached, less a margin.
void DropDecodedInput(TIFF* tif, const MappedFile& file, uint32_t y, uint32_t rowsPerStrip)
{
    if (!file.base || rowsPerStrip == 0)
        return;
    const uint32_t strip = y / rowsPerStrip;
    const uint64_t offset = TIFFGetStrileOffset(tif, strip), bytes = TIFFGetStrileByteCount(tif, strip);
    const uint64_t reached = offset + bytes * (y % rowsPerStrip) / rowsPerStrip;
    constexpr uint64_t margin = 1 << 20;
    const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    if (reached <= margin)
        return;
    const uint64_t upto = std::min<uint64_t>(reached - margin, file.size) / page * page;
    if (upto > 0)
        ::madvise(file.base, upto, MADV_DONTNEED);
}

} // namespace

bool ReadBilevelTiff(const QString& fileName, Bitmap& out)
{
    SilenceLibTiff();
    MappedFile file;
    const QByteArray name = QFile::encodeName(fileName);
    file.fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0)
        return false;
    struct stat st {};
    if (::fstat(file.fd, &st) == 0 && st.st_size > 0) {
        file.size = toff_t(st.st_size);
        void* base = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, file.fd, 0);
        file.base = base == MAP_FAILED ? nullptr : base;
    }
    const auto release = [&] {
        if (file.base)
            ::munmap(file.base, size_t(file.size));
        ::close(file.fd);
    };
    TIFF* tif = TIFFClientOpen(name.constData(), "r", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                               MapProc, UnmapProc);
    if (!tif) {
        release();
        return false;
    }
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 1, photometric = 0, fillOrder = FILLORDER_MSB2LSB, unit = RESUNIT_INCH;
    float xres = 0, yres = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    const bool known = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) &&
                       (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    bool ok = known && bits == 1 && samples == 1 && fillOrder == FILLORDER_MSB2LSB && !TIFFIsTiled(tif) &&
              width > 0 && height > 0 && width <= 0x7FFFFFFF && height <= 0x7FFFFFFF &&
              TIFFScanlineSize64(tif) == (width + 7) / 8;
    Bitmap bmp;
    if (ok) {
        TTiffProbe probe;
        QString why;
        ok = ProbeTiff(fileName, probe) && TiffMayBeDecoded(probe, &why);
        if (!ok)
            DebugLog(QStringLiteral("TIFF %1: %2").arg(fileName, why));
    }
    if (ok) {
        bmp = Bitmap(int(width), int(height), 1);
        ok = !bmp.IsNull();
    }
    uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::min(rowsPerStrip, height);
    for (uint32_t y = 0; ok && y < height; ++y) {
        if (y % 512 == 0)
            DropDecodedInput(tif, file, y, rowsPerStrip);
        uint8_t* row = bmp.Row(int(y));
        ok = TIFFReadScanline(tif, row, y) >= 0;
        if (ok && photometric == PHOTOMETRIC_MINISWHITE)
            for (uint32_t i = 0; i < (width + 7) / 8; ++i)
                row[i] = uint8_t(~row[i]);
    }
    if (ok && TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres)) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        // Dots per metre, as FreeImage keeps them.
        const double scale = unit == RESUNIT_INCH ? 1 / 0.0254 : unit == RESUNIT_CENTIMETER ? 100 : 0;
        bmp.SetDotsPerMeter(unsigned(xres * scale + 0.5), unsigned(yres * scale + 0.5));
    }
    TIFFClose(tif);
    release();
    if (ok)
        out = std::move(bmp);
    return ok;
}

Bitmap ReadTiffBitmap(const QString& fileName)
{
    Bitmap bmp;
    if (ReadBilevelTiff(fileName, bmp))
        return bmp;
    return Bitmap::FromLoadedDib(FreeImage_Load(FIF_TIFF, QFile::encodeName(fileName).constData(), 0));
}
