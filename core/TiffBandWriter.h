// A TIFF written band by band of rows from the top, byte for byte the file that FreeImage's TIFF writer
// makes of the whole image (WriteByFreeImage): an image made in bands never needs a bitmap of its full size,
// and the strips of an LZW image are coded on several threads. SaveImageFile writes its TIFFs through it.
#pragma once

#include "core/VTimgcvt.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct tiff;

class TTiffBandWriter {
public:
    // Whether images of this depth are written with this compression code (TIMG_FILE_INFO::Compression,
    // 0 or less: the converter's default): 1-, 8- and 24-bit, uncompressed, PackBits, LZW, 1-bit also G4.
    static bool Writes(int bits, int compression);

    TTiffBandWriter();
    ~TTiffBandWriter();
    TTiffBandWriter(const TTiffBandWriter&) = delete;
    TTiffBandWriter& operator=(const TTiffBandWriter&) = delete;

    // Creates (or truncates) the file for an image of `height` rows with the width, depth and palette of
    // `band`, the resolution and compression of `info` as SaveImageFile resolves them. False when the file
    // cannot be created or Writes() refuses the image.
    bool Open(const QString& file, const Bitmap& band, int height, const TIMG_FILE_INFO& info);
    // Appends rows [first, first + count) of a bitmap of the width and depth given to Open. False when a
    // write failed, now or before, or the rows go past the bitmap or the image's height.
    bool Write(const Bitmap& rows, int first, int count);
    // Writes the directory and closes the file: false when anything failed (a write, or a flush of the
    // rows to the disk), the file is not complete or it was not open. The caller removes a file that
    // failed; the file's final flush is the caller's.
    bool Close();

    // A seam for tests: the flushes of the written rows that run behind the writer call `sync` with the
    // file's descriptor in place of fdatasync (0: flushed). Empty: fdatasync.
    static void SetDataSyncHook(std::function<int(int fd)> sync);

    // The file that libtiff writes through. What it appends is gathered into large writes (the system
    // takes them much faster than a row at a time); a write that fails marks it.
    struct Sink {
        int fd = -1;
        bool failed = false;
        int64_t position = 0, size = 0; // where libtiff stands, and the file's size with the bytes gathered
        int64_t gatheredAt = 0;          // where the gathered bytes go
        std::vector<uint8_t> gathered;
        // Writes the gathered bytes; false when this or an earlier write failed.
        bool Flush();
    };

private:
    struct SyncBehind;
    struct StripCoder;
    void StopSync();
    // Codes the whole strips gathered in pending_ (at the end also a last shorter one) on threads of their
    // own, each strip alone as libtiff codes it, and appends them to the file in order; false on failure.
    bool WriteStrips(bool end);
    // Codes rows [first, first + count) of `rows` into the G4 image's one strip, in runs of rows on threads
    // of their own, and appends the code to the file; false on failure.
    bool WriteFaxRows(const Bitmap& rows, int first, int count);
    // Runs code(k) for k in [0, n) on the coders' threads, the calling thread taking k = 0 and the shares of
    // coders without a thread.
    void RunOnCoders(size_t n, const std::function<void(size_t)>& code);

    tiff* tif_ = nullptr;
    Sink sink_;
    int width_ = 0, height_ = 0, bits_ = 0, written_ = 0;
    bool swapRgb_ = false;
    int64_t unflushed_ = 0; // bytes of rows written since the disk was last asked to take them
    static constexpr int64_t kFlushEvery = 16 << 20;
    static constexpr size_t kStripBatchBytes = 8 << 20; // rows gathered before their strips are coded
    static constexpr unsigned kMaxCoders = 8;
    std::unique_ptr<SyncBehind> sync_; // flushes the rows to the disk on a thread of its own as they come
    std::vector<uint8_t> line_; // one row as the file holds it
    // LZW images of several strips: rows gathered as the file holds them, coded strip by strip in parallel.
    bool byStrips_ = false;
    uint32_t rowsPerStrip_ = 0;
    size_t rowBytes_ = 0;
    int pendingFirst_ = 0; // the row that pending_ begins with, a strip's first
    std::vector<uint8_t> pending_;
    std::vector<std::unique_ptr<StripCoder>> coders_;
    // G4 images (one strip): each run of rows is coded against the row above it, so runs are coded side by
    // side and their bits joined in order. The last row written, the code's bytes not written yet, and the
    // bits used of the last of them (0: all eight).
    bool fax_ = false;
    std::vector<uint8_t> faxAbove_;
    std::vector<uint8_t> faxCode_;
    unsigned faxBits_ = 0;
};
