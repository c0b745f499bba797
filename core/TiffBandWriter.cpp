#include "core/TiffBandWriter.h"

#include "core/ImageStages.h"
#include "core/LibTiff.h"
#include "core/ThreadStart.h"
#include "core/vtDebug.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QFile>

#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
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

// B, G, R pixels as R, G, B: four pixels at a time in three words where the bytes lie in memory order.
void SwapRedBlue(const uint8_t* in, uint8_t* out, size_t pixels)
{
    size_t x = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; x + 4 <= pixels; x += 4, in += 12, out += 12) {
            uint32_t w[3];
            std::memcpy(w, in, 12);
            const uint32_t o[3] = {
                (w[0] >> 16 & 0xFFu) | (w[0] & 0xFF00u) | (w[0] & 0xFFu) << 16 | (w[1] >> 8 & 0xFFu) << 24,
                (w[1] & 0xFFu) | (w[0] >> 24) << 8 | (w[2] & 0xFFu) << 16 | (w[1] & 0xFF000000u),
                (w[1] >> 16 & 0xFFu) | (w[2] >> 24) << 8 | (w[2] & 0xFF0000u) | (w[2] >> 8 & 0xFFu) << 24};
            std::memcpy(out, o, 12);
        }
    for (; x < pixels; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

std::function<int(int)>& DataSyncHook()
{
    static std::function<int(int)> hook;
    return hook;
}

} // namespace

// Flushes the file's data to the disk on a thread of its own each time the writer asks, so that the flush
// before the file replaces another finds little left to wait for. A flush that fails is remembered; asks
// not yet served when the writer finishes are served first.
struct TTiffBandWriter::SyncBehind {
    const int fd;
    const std::function<int(int)> sync;
    std::mutex mutex;
    std::condition_variable asked;
    bool pending = false, stop = false, failed = false;
    std::thread thread;

    SyncBehind(int file, std::function<int(int)> hook) : fd(file), sync(std::move(hook))
    {
        thread = StartThread([this] { Run(); });
    }
    void Run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            asked.wait(lock, [&] { return stop || pending; });
            if (!pending)
                return;
            pending = false;
            lock.unlock();
            const int result = sync ? sync(fd) : ::fdatasync(fd);
            const int error = errno;
            lock.lock();
            if (result != 0 && !failed) {
                failed = true;
                DebugLog(QStringLiteral("TIFF band writer: flushing the rows to the disk failed: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(error))));
            }
        }
    }
    void Ask()
    {
        const std::lock_guard lock(mutex);
        pending = true;
        asked.notify_one();
    }
    bool Failed()
    {
        const std::lock_guard lock(mutex);
        return failed;
    }
    // Waits for the thread; false when a flush failed.
    bool Finish()
    {
        {
            const std::lock_guard lock(mutex);
            stop = true;
            asked.notify_one();
        }
        thread.join();
        return !failed;
    }
};

void TTiffBandWriter::SetDataSyncHook(std::function<int(int fd)> sync) { DataSyncHook() = std::move(sync); }

void TTiffBandWriter::StopSync()
{
    if (sync_ && !sync_->Finish())
        sink_.failed = true;
    sync_.reset();
}

bool TTiffBandWriter::Writes(int bits, int compression)
{
    return (bits == 1 || bits == 8 || bits == 24) && CompressionTag(TiffSaveCompression(compression, bits), bits) != 0;
}

TTiffBandWriter::TTiffBandWriter() = default;

TTiffBandWriter::~TTiffBandWriter()
{
    StopSync();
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
    try {
        sync_ = std::make_unique<SyncBehind>(sink_.fd, DataSyncHook());
    } catch (const std::exception&) {
        sync_.reset(); // no thread: the disk is only asked to start on the rows
    }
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
            SwapRedBlue(in, out, size_t(width_));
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
        if (sync_)
            sync_->Ask();
        else
            ::sync_file_range(sink_.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        unflushed_ = 0;
    }
    if (sync_ && sync_->Failed())
        sink_.failed = true;
    return !sink_.failed;
}

bool TTiffBandWriter::Close()
{
    if (!tif_)
        return false;
    const bool complete = written_ == height_;
    if (complete && !sink_.failed && TIFFFlush(tif_) != 1)
        sink_.failed = true;
    StopSync();
    TIFFClose(tif_);
    tif_ = nullptr;
    if (::close(sink_.fd) != 0)
        sink_.failed = true;
    sink_.fd = -1;
    return complete && !sink_.failed;
}
