#include "core/TiffBandWriter.h"

#include "core/ImageStages.h"
#include "core/LibTiff.h"
#include "core/vtDebug.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Sink = TTiffBandWriter::Sink;

tmsize_t ReadProc(thandle_t, void*, tmsize_t) { return 0; }

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* out = static_cast<Sink*>(handle);
    const auto* bytes = static_cast<const char*>(buffer);
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(out->fd, bytes + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            out->failed = true;
            return done;
        }
        done += n;
    }
    return done;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* out = static_cast<Sink*>(handle);
    const off_t at = ::lseek(out->fd, off_t(offset), whence);
    if (at < 0) {
        out->failed = true;
        return toff_t(-1);
    }
    return toff_t(at);
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle)
{
    struct stat st {};
    return ::fstat(static_cast<Sink*>(handle)->fd, &st) == 0 ? toff_t(st.st_size) : 0;
}

int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

uint16_t Photometric(const Bitmap& band)
{
    FIBITMAP* view = band.MakeView();
    const FREE_IMAGE_COLOR_TYPE type = view ? FreeImage_GetColorType(view) : FIC_MINISBLACK;
    if (view)
        FreeImage_Unload(view);
    switch (type) {
    case FIC_MINISWHITE: return PHOTOMETRIC_MINISWHITE;
    case FIC_PALETTE: return PHOTOMETRIC_PALETTE;
    case FIC_RGB:
    case FIC_RGBALPHA:
    case FIC_CMYK: return PHOTOMETRIC_RGB;
    default: return PHOTOMETRIC_MINISBLACK;
    }
}

// The Compression tag of a compression code for the depth, as FreeImage chooses it from the code's flag.
uint16_t CompressionTag(int code, int bits)
{
    switch (code) {
    case 1: return COMPRESSION_NONE;
    case 4: return COMPRESSION_PACKBITS;
    case 5: return bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
    case 9: return COMPRESSION_LZW;
    default: return 0;
    }
}

uint16_t Scaled(uint8_t v) { return uint16_t(v * 65535L / 255); }

} // namespace

bool TTiffBandWriter::Writes(int bits, int compression)
{
    return (bits == 1 || bits == 8 || bits == 24) && CompressionTag(TiffSaveCompression(compression, bits), bits) != 0;
}

TTiffBandWriter::~TTiffBandWriter()
{
    if (tif_)
        TIFFClose(tif_);
    if (sink_.fd >= 0)
        ::close(sink_.fd);
}

bool TTiffBandWriter::Open(const QString& file, const Bitmap& band, int height, const TIMG_FILE_INFO& callerInfo)
{
    const int bits = band.Bits();
    const TIMG_FILE_INFO info = ResolvedSaveInfo(callerInfo);
    const uint16_t compression = CompressionTag(TiffSaveCompression(info.Compression, bits), bits);
    if (tif_ || band.IsNull() || band.Width() <= 0 || height <= 0 || !Writes(bits, info.Compression))
        return false;
    SilenceLibTiff();
    sink_ = {::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), false};
    if (sink_.fd < 0) {
        DebugLog(QStringLiteral("TIFF band writer: %1 cannot be created: %2")
                     .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    tif_ = TIFFClientOpen(QFile::encodeName(file).constData(), "w", &sink_, ReadProc, WriteProc, SeekProc, CloseProc,
                          SizeProc, MapProc, UnmapProc);
    if (!tif_)
        return false;
    width_ = band.Width();
    height_ = height;
    bits_ = bits;
    const uint16_t samples = bits == 24 ? 3 : 1;
    const uint16_t photometric = Photometric(band);
    swapRgb_ = bits == 24;
    // The fields in the order FreeImage sets them: the default strip size is taken before the compression.
    TIFFSetField(tif_, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, uint32_t(width_));
    TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, uint32_t(height_));
    TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, uint16_t(bits / samples));
    TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif_, uint32_t(-1)));
    TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif_, TIFFTAG_XRESOLUTION, double((unsigned long)(0.5 + 0.0254 * DotsPerMeterFromDpi(info.Xdpi))));
    TIFFSetField(tif_, TIFFTAG_YRESOLUTION, double((unsigned long)(0.5 + 0.0254 * DotsPerMeterFromDpi(info.Ydpi))));
    TIFFSetField(tif_, TIFFTAG_SUBFILETYPE, uint32_t(0));
    if (photometric == PHOTOMETRIC_PALETTE) {
        const int colors = 1 << bits;
        std::vector<uint16_t> map(size_t(3 * colors));
        for (int i = 0; i < colors; ++i) {
            const QRgb c = i < band.PaletteSize() ? band.PaletteColor(i) : 0;
            map[size_t(i)] = Scaled(uint8_t(qRed(c)));
            map[size_t(colors + i)] = Scaled(uint8_t(qGreen(c)));
            map[size_t(2 * colors + i)] = Scaled(uint8_t(qBlue(c)));
        }
        TIFFSetField(tif_, TIFFTAG_COLORMAP, map.data(), map.data() + colors, map.data() + 2 * colors);
    }
    TIFFSetField(tif_, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_LZW)
        TIFFSetField(tif_, TIFFTAG_PREDICTOR, bits >= 8 && photometric != PHOTOMETRIC_PALETTE ? 2 : 1);
    else if (compression == COMPRESSION_CCITTFAX4)
        TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, uint32_t(height_));
    line_.assign(size_t(band.Pitch()), 0);
    return !sink_.failed;
}

bool TTiffBandWriter::Write(const Bitmap& rows, int first, int count)
{
    if (!tif_ || sink_.failed || rows.Width() != width_ || rows.Bits() != bits_ || first < 0 || count < 0
        || count > rows.Height() - first || count > height_ - written_)
        return sink_.failed = true, false;
    for (int y = first; y < first + count && !sink_.failed; ++y) {
        // libtiff may code the row in place (the predictor), so it gets a copy; 24-bit pixels as R, G, B.
        const uint8_t* in = rows.Row(y);
        uint8_t* out = line_.data();
        if (swapRgb_) {
            const size_t end = size_t(width_) * 3;
            for (size_t x = 0; x < end; x += 3) {
                out[x] = in[x + 2];
                out[x + 1] = in[x + 1];
                out[x + 2] = in[x];
            }
            std::memcpy(out + end, in + end, line_.size() - end);
        } else {
            std::memcpy(out, in, line_.size());
        }
        if (TIFFWriteScanline(tif_, line_.data(), uint32_t(written_), 0) < 0)
            sink_.failed = true;
        ++written_;
    }
    // The disk gets the bands as they come, so that the flush before the rename has little left to wait for.
    unflushed_ += int64_t(count) * int64_t(line_.size());
    if (unflushed_ >= kFlushEvery && !sink_.failed) {
        ::sync_file_range(sink_.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        unflushed_ = 0;
    }
    return !sink_.failed;
}

bool TTiffBandWriter::Close()
{
    if (!tif_)
        return false;
    const bool complete = written_ == height_;
    if (complete && !sink_.failed && TIFFFlush(tif_) != 1)
        sink_.failed = true;
    TIFFClose(tif_);
    tif_ = nullptr;
    if (::close(sink_.fd) != 0)
        sink_.failed = true;
    sink_.fd = -1;
    return complete && !sink_.failed;
}
