#include "core/TiffBandWriter.h"

#include "core/ImageStages.h"
#include "core/LibTiff.h"
#include "core/ThreadStart.h"
#include "core/vtDebug.h"
#include "platform/os/SafeSave.h"
#include "platform/os/UsableCpus.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Sink = TTiffBandWriter::Sink;

tmsize_t ReadProc(thandle_t, void*, tmsize_t) { return 0; }

constexpr size_t kGatherBytes = 1 << 20;

bool WriteAt(int fd, const uint8_t* bytes, size_t size, int64_t at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
        at += n;
    }
    return true;
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* out = static_cast<Sink*>(handle);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (out->failed || size < 0)
        return 0;
    const size_t n = size_t(size);
    // Bytes that do not follow the gathered ones, or do not fit beside them, write those first.
    if (out->position != out->gatheredAt + int64_t(out->gathered.size()) || out->gathered.size() + n > kGatherBytes) {
        if (!out->Flush())
            return 0;
        out->gatheredAt = out->position;
    }
    if (n >= kGatherBytes) {
        if (!WriteAt(out->fd, bytes, n, out->position))
            return out->failed = true, 0;
    } else {
        out->gathered.insert(out->gathered.end(), bytes, bytes + n);
    }
    out->position += int64_t(n);
    out->size = std::max(out->size, out->position);
    return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* out = static_cast<Sink*>(handle);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? out->position : out->size;
    const int64_t at = base + int64_t(offset);
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || at < 0) {
        out->failed = true;
        return toff_t(-1);
    }
    out->position = at;
    return toff_t(at);
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle) { return toff_t(static_cast<Sink*>(handle)->size); }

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

// Rows of a G4 image below which a run is not split further among the coders.
constexpr int kMinFaxRunRows = 64;

// Appends bits [begin, end) of `bits` (first bit the highest of a byte) to `out`, whose last byte holds
// `used` bits (0: all eight).
void AppendBits(std::vector<uint8_t>& out, unsigned& used, const uint8_t* bits, uint64_t begin, uint64_t end)
{
    const auto one = [&](uint64_t at) {
        if (used == 0)
            out.push_back(0);
        out.back() = uint8_t(out.back() | (((bits[at >> 3] >> (7 - (at & 7))) & 1) << (7 - used)));
        used = (used + 1) & 7;
    };
    for (; begin < end && (begin & 7) != 0; ++begin)
        one(begin);
    const size_t whole = size_t((end - begin) >> 3);
    const uint8_t* from = bits + (begin >> 3);
    if (used == 0) {
        out.insert(out.end(), from, from + whole);
    } else {
        const size_t at = out.size();
        out.resize(at + whole);
        uint8_t* to = out.data() + at - 1;
        for (size_t i = 0; i < whole; ++i) {
            to[i] = uint8_t(to[i] | (from[i] >> used));
            to[i + 1] = uint8_t(from[i] << (8 - used));
        }
    }
    for (begin += uint64_t(whole) << 3; begin < end; ++begin)
        one(begin);
}

// The bits of a G4 strip before its end of block (two end-of-line codes, then zeros to the byte's end);
// -1 when there is none.
int64_t FaxRowBits(const std::vector<uint8_t>& strip)
{
    size_t i = strip.size();
    while (i > 0 && strip[i - 1] == 0)
        --i;
    if (i == 0)
        return -1;
    const int64_t end = int64_t(i) * 8 - __builtin_ctz(strip[i - 1]);
    return end >= 24 ? end - 24 : -1;
}

std::function<int(int)>& DataSyncHook()
{
    static std::function<int(int)> hook;
    return hook;
}

// Flushes the file's data to the disk (fdatasync, or the tests' hook); false when that failed, logged.
bool SyncData(const std::function<int(int)>& hook, int fd)
{
    if ((hook ? hook(fd) : ::fdatasync(fd)) == 0)
        return true;
    DebugLog(QStringLiteral("TIFF band writer: flushing the rows to the disk failed: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

// The image's fields in the order FreeImage sets them (the default strip size is taken before the
// compression), on the file and on the strip coders alike.
void SetImageFields(TIFF* tif, const Bitmap& band, int height, const TIMG_FILE_INFO& info, uint16_t compression)
{
    const int bits = band.Bits();
    const uint16_t samples = bits == 24 ? 3 : 1;
    const uint16_t photometric = Photometric(band);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(band.Width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits / samples));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, uint32_t(-1)));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, double((unsigned long)(0.5 + 0.0254 * DotsPerMeterFromDpi(info.Xdpi))));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, double((unsigned long)(0.5 + 0.0254 * DotsPerMeterFromDpi(info.Ydpi))));
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(0));
    if (photometric == PHOTOMETRIC_PALETTE) {
        const int colors = 1 << bits;
        std::vector<uint16_t> map(size_t(3 * colors));
        for (int i = 0; i < colors; ++i) {
            const QRgb c = i < band.PaletteSize() ? band.PaletteColor(i) : 0;
            map[size_t(i)] = Scaled(uint8_t(qRed(c)));
            map[size_t(colors + i)] = Scaled(uint8_t(qGreen(c)));
            map[size_t(2 * colors + i)] = Scaled(uint8_t(qBlue(c)));
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + colors, map.data() + 2 * colors);
    }
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_LZW)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, bits >= 8 && photometric != PHOTOMETRIC_PALETTE ? 2 : 1);
    else if (compression == COMPRESSION_CCITTFAX4)
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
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
    bool used = false; // asked at least once; the writer's thread alone reads and writes it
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
            const bool ok = SyncData(sync, fd);
            lock.lock();
            failed = failed || !ok;
        }
    }
    void Ask()
    {
        const std::lock_guard lock(mutex);
        pending = used = true;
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

// One strip at a time coded by libtiff into memory, with the file's fields, so that several strips are
// coded side by side: each strip's code starts afresh, so it is the one the file would get from its rows.
struct TTiffBandWriter::StripCoder {
    struct Memory {
        std::vector<uint8_t> bytes;
        int64_t position = 0;
    } memory;
    TIFF* tif = nullptr;

    ~StripCoder()
    {
        if (tif)
            TIFFClose(tif);
    }
    bool Open(const Bitmap& band, int height, const TIMG_FILE_INFO& info, uint16_t compression)
    {
        tif = TIFFClientOpen("strip coder", "w", &memory, ReadProc, MemoryWrite, MemorySeek, CloseProc, MemorySize,
                             MapProc, UnmapProc);
        if (!tif)
            return false;
        SetImageFields(tif, band, height, info, compression);
        return true;
    }
    // Codes the strip's rows; its bytes are left in `out`. False when libtiff failed.
    bool Code(uint32_t strip, uint8_t* rows, size_t size, std::vector<uint8_t>& out)
    {
        memory.bytes.resize(kHeaderBytes); // what earlier strips left is no longer needed
        memory.position = kHeaderBytes;
        if (TIFFWriteEncodedStrip(tif, strip, rows, tmsize_t(size)) < 0)
            return false;
        const uint64_t at = TIFFGetStrileOffset(tif, strip), count = TIFFGetStrileByteCount(tif, strip);
        if (at < kHeaderBytes || at + count > memory.bytes.size())
            return false;
        out.assign(memory.bytes.begin() + ptrdiff_t(at), memory.bytes.begin() + ptrdiff_t(at + count));
        return true;
    }

    // The G4 code of the rows gathered in `rows` (rowBytes each; when `above`, the row above them first)
    // as bits [begin, end) of `code`: the bits the image's one strip holds for them. libtiff codes a strip's
    // first row against a white one, so the row above is coded alone as well and its bits are skipped.
    std::vector<uint8_t> rows, code;
    uint64_t begin = 0, end = 0;
    bool CodeFax(size_t rowBytes, bool above)
    {
        begin = end = 0;
        if (above) {
            const int64_t aboveBits = Code(0, rows.data(), rowBytes, code) ? FaxRowBits(code) : -1;
            if (aboveBits < 0)
                return false;
            begin = uint64_t(aboveBits);
        }
        const int64_t bits = Code(0, rows.data(), rows.size(), code) ? FaxRowBits(code) : -1;
        if (bits < int64_t(begin))
            return false;
        end = uint64_t(bits);
        return true;
    }

    static constexpr size_t kHeaderBytes = 16; // the header libtiff writes first, and room beside it
    static tmsize_t MemoryWrite(thandle_t handle, void* buffer, tmsize_t size)
    {
        auto* m = static_cast<Memory*>(handle);
        if (size < 0)
            return 0;
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        if (m->bytes.size() < size_t(m->position) + size_t(size))
            m->bytes.resize(size_t(m->position) + size_t(size));
        std::memcpy(m->bytes.data() + m->position, bytes, size_t(size));
        m->position += size;
        return size;
    }
    static toff_t MemorySeek(thandle_t handle, toff_t offset, int whence)
    {
        auto* m = static_cast<Memory*>(handle);
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : int64_t(m->bytes.size());
        const int64_t at = base + int64_t(offset);
        if (at < 0)
            return toff_t(-1);
        m->position = at;
        return toff_t(at);
    }
    static toff_t MemorySize(thandle_t handle) { return toff_t(static_cast<Memory*>(handle)->bytes.size()); }
};

void TTiffBandWriter::SetDataSyncHook(std::function<int(int fd)> sync) { DataSyncHook() = std::move(sync); }

void TTiffBandWriter::StopSync()
{
    if (sync_ && !sync_->Finish())
        sink_.failed = true;
    sync_.reset();
}

bool TTiffBandWriter::Sink::Flush()
{
    if (!gathered.empty() && !failed) {
        if (WriteAt(fd, gathered.data(), gathered.size(), gatheredAt)) // the disk is asked to start on them
            ::sync_file_range(fd, gatheredAt, off_t(gathered.size()), SYNC_FILE_RANGE_WRITE);
        else
            failed = true;
    }
    gathered.clear();
    return !failed;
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
    sink_ = {};
    QString error;
    sink_.fd = os::OpenMadeFile(file, true, &error);
    if (sink_.fd < 0) {
        DebugLog(QStringLiteral("TIFF band writer: %1 cannot be created: %2").arg(file, error));
        return false;
    }
    sink_.gathered.reserve(kGatherBytes);
    tif_ = TIFFClientOpen(QFile::encodeName(file).constData(), "w", &sink_, ReadProc, WriteProc, SeekProc, CloseProc,
                          SizeProc, MapProc, UnmapProc);
    if (!tif_)
        return false;
    width_ = band.Width();
    height_ = height;
    bits_ = bits;
    swapRgb_ = bits == 24;
    SetImageFields(tif_, band, height, info, compression);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip_);
    rowBytes_ = size_t(TIFFScanlineSize64(tif_));
    byStrips_ = compression == COMPRESSION_LZW && rowsPerStrip_ > 0 && uint32_t(height_) > rowsPerStrip_;
    fax_ = compression == COMPRESSION_CCITTFAX4;
    pendingFirst_ = 0;
    pending_.clear();
    coders_.clear();
    faxAbove_.clear();
    faxCode_.clear();
    faxBits_ = 0;
    if (byStrips_ || fax_) {
        const unsigned threads = std::clamp(unsigned(os::UsableCpus()), 1u, kMaxCoders);
        bool opened = true;
        for (unsigned i = 0; i < threads && opened; ++i) {
            coders_.push_back(std::make_unique<StripCoder>());
            opened = coders_.back()->Open(band, height, info, compression);
        }
        if (!opened) {
            coders_.clear(); // the rows go through libtiff one by one instead
            byStrips_ = fax_ = false;
        }
    }
    line_.assign(size_t(band.Pitch()), 0);
    try {
        sync_ = std::make_unique<SyncBehind>(sink_.fd, DataSyncHook());
    } catch (const std::exception&) {
        sync_.reset(); // no thread: the disk is only asked to start on each write
    }
    return !sink_.failed;
}

bool TTiffBandWriter::Write(const Bitmap& rows, int first, int count)
{
    if (!tif_ || sink_.failed || rows.Width() != width_ || rows.Bits() != bits_ || first < 0 || count < 0
        || count > rows.Height() - first || count > height_ - written_)
        return sink_.failed = true, false;
    if (fax_) {
        if (!WriteFaxRows(rows, first, count))
            sink_.failed = true;
        written_ += count;
    } else if (byStrips_) {
        // A batch of strips at a time, in the same memory each time.
        for (int y = first; y < first + count && !sink_.failed; ++y) {
            const size_t at = pending_.size();
            pending_.resize(at + rowBytes_);
            if (swapRgb_)
                SwapRedBlue(rows.Row(y), pending_.data() + at, size_t(width_));
            else
                std::memcpy(pending_.data() + at, rows.Row(y), rowBytes_);
            ++written_;
            if (pending_.size() >= kStripBatchBytes && !WriteStrips(false))
                sink_.failed = true;
        }
    }
    for (int y = first; !byStrips_ && !fax_ && y < first + count && !sink_.failed; ++y) {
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
    // The disk takes the bands as they come, so that the flush before the rename has little left to wait for.
    unflushed_ += int64_t(count) * int64_t(line_.size());
    if (unflushed_ >= kFlushEvery && sync_ && !sink_.failed) {
        sync_->Ask();
        unflushed_ = 0;
    }
    if (sync_ && sync_->Failed())
        sink_.failed = true;
    return !sink_.failed;
}

bool TTiffBandWriter::WriteStrips(bool end)
{
    const size_t stripBytes = rowBytes_ * rowsPerStrip_;
    const size_t whole = pending_.size() / stripBytes, strips = whole + (end && pending_.size() % stripBytes ? 1 : 0);
    if (strips == 0)
        return true;
    const uint32_t firstStrip = uint32_t(pendingFirst_) / rowsPerStrip_;
    std::vector<std::vector<uint8_t>> coded(strips);
    std::atomic<bool> failed{false};
    const auto codeShare = [&](size_t coder) {
        // Coder k codes strips k, k + n, ...: each strip's size is known before any is coded.
        for (size_t i = coder; i < strips && !failed; i += coders_.size()) {
            const size_t size = std::min(stripBytes, pending_.size() - i * stripBytes);
            if (!coders_[coder]->Code(firstStrip + uint32_t(i), pending_.data() + i * stripBytes, size, coded[i]))
                failed = true;
        }
    };
    RunOnCoders(std::min(coders_.size(), strips), codeShare);
    for (size_t i = 0; i < strips && !failed && !sink_.failed; ++i)
        if (TIFFWriteRawStrip(tif_, firstStrip + uint32_t(i), coded[i].data(), tmsize_t(coded[i].size())) < 0)
            failed = true;
    const size_t used = std::min(pending_.size(), strips * stripBytes);
    pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(used));
    pendingFirst_ += int(strips * rowsPerStrip_);
    return !failed && !sink_.failed;
}

void TTiffBandWriter::RunOnCoders(size_t n, const std::function<void(size_t)>& code)
{
    std::vector<std::thread> threads;
    size_t started = 1;
    try {
        for (; started < n; ++started)
            threads.push_back(StartThread(code, started));
    } catch (const std::exception&) {
        // Fewer threads: the shares of the coders without one are coded here after this thread's own.
    }
    code(0);
    for (std::thread& t : threads)
        t.join();
    for (size_t k = started; k < n; ++k)
        code(k);
}

bool TTiffBandWriter::WriteFaxRows(const Bitmap& rows, int first, int count)
{
    if (count <= 0)
        return !sink_.failed;
    const size_t runs = std::clamp<size_t>(size_t(count / kMinFaxRunRows), 1, coders_.size());
    std::atomic<bool> failed{false};
    RunOnCoders(runs, [&](size_t k) {
        const int top = first + int(int64_t(count) * int64_t(k) / int64_t(runs));
        const int end = first + int(int64_t(count) * int64_t(k + 1) / int64_t(runs));
        StripCoder& coder = *coders_[k];
        const bool above = top > first || !faxAbove_.empty();
        coder.rows.resize(size_t(end - top + (above ? 1 : 0)) * rowBytes_);
        uint8_t* to = coder.rows.data();
        if (above) {
            std::memcpy(to, top > first ? rows.Row(top - 1) : faxAbove_.data(), rowBytes_);
            to += rowBytes_;
        }
        for (int y = top; y < end; ++y, to += rowBytes_)
            std::memcpy(to, rows.Row(y), rowBytes_);
        if (!coder.CodeFax(rowBytes_, above))
            failed = true;
    });
    if (failed)
        return false;
    for (size_t k = 0; k < runs; ++k)
        AppendBits(faxCode_, faxBits_, coders_[k]->code.data(), coders_[k]->begin, coders_[k]->end);
    faxAbove_.assign(rows.Row(first + count - 1), rows.Row(first + count - 1) + rowBytes_);
    // Whole bytes go to the strip; a last byte not full waits for the bits that follow.
    const size_t whole = faxCode_.size() - (faxBits_ != 0 ? 1 : 0);
    if (whole > 0 && TIFFWriteRawStrip(tif_, 0, faxCode_.data(), tmsize_t(whole)) < 0)
        return false;
    faxCode_.erase(faxCode_.begin(), faxCode_.begin() + ptrdiff_t(whole));
    return !sink_.failed;
}

bool TTiffBandWriter::Close()
{
    if (!tif_)
        return false;
    const bool complete = written_ == height_;
    if (complete && byStrips_ && !sink_.failed && !WriteStrips(true))
        sink_.failed = true;
    if (complete && fax_ && !sink_.failed) {
        // The end of block: two end-of-line codes, then zeros to the byte's end.
        static const uint8_t endOfBlock[3] = {0x00, 0x10, 0x01};
        AppendBits(faxCode_, faxBits_, endOfBlock, 0, 24);
        if (TIFFWriteRawStrip(tif_, 0, faxCode_.data(), tmsize_t(faxCode_.size())) < 0)
            sink_.failed = true;
    }
    faxCode_.clear();
    faxAbove_.clear();
    coders_.clear();
    pending_.clear();
    if (complete && !sink_.failed && TIFFFlush(tif_) != 1)
        sink_.failed = true;
    TIFFClose(tif_);
    tif_ = nullptr;
    // The rest of a large file goes to the disk here, beside a flush still under way behind the writer, so
    // that the caller's flush finds nothing left to wait for.
    if (sink_.Flush() && complete && sync_ && sync_->used && !SyncData(sync_->sync, sink_.fd))
        sink_.failed = true;
    StopSync();
    if (::close(sink_.fd) != 0)
        sink_.failed = true;
    sink_.fd = -1;
    return complete && !sink_.failed;
}
