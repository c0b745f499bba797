/*
 * Reads JPEG files into bitmaps and writes bitmaps as JPEG through libjpeg, reporting failure by
 * the return value and a text. DecodeJpegFile and EncodeJpegFile own the file, the buffers and a
 * state struct, and leave the libjpeg work to DecodeSteps and EncodeSteps. A fatal library error
 * jumps back to the setjmp at the top of the step function, which returns false, and the owner
 * then cleans up the same way as after success. Warnings about missing or damaged data do not jump
 * but set a flag that makes the decode fail.
 */
#include "core/JpegCodec.h"

#include "core/Bitmap.h"
#include "core/ImageLimits.h"
#include "platform/os/SafeSave.h"

#include <FreeImage.h>

#include <QFile>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// pub must stay the first member: libjpeg knows only a pointer to it, and the callbacks cast that
// pointer back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool dataMissing = false;
};

// libjpeg requires that this handler does not return. The jump needs a step function that is still
// running, so library calls that can fail belong inside one.
void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// The library's own version prints to stderr; here the text reaches the caller through
// ErrorManager::message.
void SilentMessage(j_common_ptr) {}

// libjpeg only warns when the data ends early or is damaged, and fills the rest with grey.
void NoteWarning(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    // Warnings come with level -1; levels from 0 up are trace messages.
    if (level >= 0)
        return;
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        // The text of the first such warning is kept, and later ones do not overwrite it.
        if (!err->dataMissing)
            (*cinfo->err->format_message)(cinfo, err->message);
        err->dataMissing = true;
        break;
    default: break;
    }
}

void SetUpErrors(ErrorManager& err)
{
    // Fills in all handlers with defaults, so the replacements have to come after it. The emptied
    // message lets EncodeJpegFile tell a library error from a plain write error.
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = SilentMessage;
    err.pub.emit_message = NoteWarning;
    err.message[0] = '\0';
    err.dataMissing = false;
}

// The functions with setjmp hold only plain data, so a jump skips no destructor.
struct DecodeState {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    std::FILE* file = nullptr;
    long fileBytes = 0;
    // The bitmap belongs to DecodeJpegFile, outside the frame that a jump abandons, so its pixels
    // are still freed after an error.
    Bitmap* out = nullptr;
    // Stays false when creating the decompressor itself fails, and the owner then skips the
    // destroy call.
    bool created = false;
    bool tooLarge = false;
};

// Outside DecodeSteps: it holds a QString, which a jump must not skip.
bool DeclaredSizeFits(DecodeState& s, bool grey)
{
    QString why;
    if (DeclaredImageFits(s.cinfo.image_width, s.cinfo.image_height, grey ? 8 : 24, uint64_t(s.fileBytes),
                          TPixelCoding::Packed, &why))
        return true;
    // DecodeJpegFile takes its error text from this buffer, so the reason is copied there, cut to
    // fit.
    std::snprintf(s.err.message, sizeof s.err.message, "%s", why.toLocal8Bit().constData());
    s.tooLarge = true;
    return false;
}

bool DecodeSteps(DecodeState& s)
{
    // Has to precede the first library call. What must survive a jump is kept in s, because locals
    // changed after setjmp have no reliable value once it returns again.
    if (setjmp(s.err.jump))
        return false;
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    jpeg_stdio_src(&s.cinfo, s.file);
    jpeg_read_header(&s.cinfo, TRUE);
    const bool grey = s.cinfo.jpeg_color_space == JCS_GRAYSCALE;
    // Other colour spaces, such as CMYK, fail without dataMissing or tooLarge, so the file does
    // not count as refused.
    if (!grey && s.cinfo.jpeg_color_space != JCS_YCbCr && s.cinfo.jpeg_color_space != JCS_RGB) {
        std::snprintf(s.err.message, sizeof s.err.message, "colour space %d is not decoded here",
                      static_cast<int>(s.cinfo.jpeg_color_space));
        return false;
    }
    s.cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // The size is checked from the header alone, before the decompressor starts and the bitmap is
    // allocated.
    if (!DeclaredSizeFits(s, grey))
        return false;
    jpeg_start_decompress(&s.cinfo);
    *s.out = Bitmap(static_cast<int>(s.cinfo.output_width), static_cast<int>(s.cinfo.output_height), grey ? 8 : 24);
    if (s.out->IsNull()) {
        std::snprintf(s.err.message, sizeof s.err.message, "out of memory");
        return false;
    }
    while (s.cinfo.output_scanline < s.cinfo.output_height && !s.err.dataMissing) {
        JSAMPROW row = s.out->Row(static_cast<int>(s.cinfo.output_scanline));
        jpeg_read_scanlines(&s.cinfo, &row, 1);
    }
    // Leaves before jpeg_finish_decompress, which raises an error of its own when rows are still
    // unread and would replace the message kept from the warning.
    if (s.err.dataMissing)
        return false;
    jpeg_finish_decompress(&s.cinfo);
    // Finishing may read on to the end marker and warn there, so the flag is tested once more.
    return !s.err.dataMissing;
}

struct EncodeState {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    std::FILE* file = nullptr;
    const Bitmap* bitmap = nullptr;
    // Holds one row of three bytes a pixel; the vector behind it lives in EncodeJpegFile.
    uint8_t* rowBuffer = nullptr;
    const uint8_t* lookup = nullptr; // BGR of each palette entry
    int quality = 40;
    bool grey = false;
    bool created = false;
};

bool EncodeSteps(EncodeState& s)
{
    if (setjmp(s.err.jump))
        return false;
    jpeg_create_compress(&s.cinfo);
    s.created = true;
    jpeg_stdio_dest(&s.cinfo, s.file);
    const Bitmap& bmp = *s.bitmap;
    const int bits = bmp.Bits();
    const int width = bmp.Width();
    s.cinfo.image_width = static_cast<JDIMENSION>(width);
    s.cinfo.image_height = static_cast<JDIMENSION>(bmp.Height());
    // 24-bit and 32-bit rows go to the library as they lie in memory, the fourth byte ignored.
    // Other depths are first turned into BGR in rowBuffer, or into one byte a pixel for grey.
    s.cinfo.input_components = s.grey ? 1 : bits == 32 ? 4 : 3;
    s.cinfo.in_color_space = s.grey ? JCS_GRAYSCALE : bits == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    // Derives its settings from the input colour space, so that must be set before. It also fills
    // in default quantization tables, so the quality comes after.
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, s.quality, TRUE);
    jpeg_start_compress(&s.cinfo, TRUE);
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        const int y = static_cast<int>(s.cinfo.next_scanline);
        JSAMPROW row;
        if (bits == 24 || bits == 32) {
            // libjpeg only reads the row.
            row = const_cast<JSAMPROW>(bmp.Row(y));
        } else if (bits <= 8) {
            for (int x = 0; x < width; ++x) {
                // Three bytes an entry: index 5 starts at byte 15. In a grey palette the three are
                // equal, so red alone serves as the level.
                const uint8_t* c = s.lookup + 3 * bmp.Pixel(x, y);
                if (s.grey)
                    s.rowBuffer[x] = c[2];
                else {
                    s.rowBuffer[3 * x] = c[0];
                    s.rowBuffer[3 * x + 1] = c[1];
                    s.rowBuffer[3 * x + 2] = c[2];
                }
            }
            row = s.rowBuffer;
        } else {
            for (int x = 0; x < width; ++x) {
                const QRgb c = bmp.PixelColor(x, y);
                s.rowBuffer[3 * x] = static_cast<uint8_t>(qBlue(c));
                s.rowBuffer[3 * x + 1] = static_cast<uint8_t>(qGreen(c));
                s.rowBuffer[3 * x + 2] = static_cast<uint8_t>(qRed(c));
            }
            row = s.rowBuffer;
        }
        jpeg_write_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    return true;
}

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

bool DecodeJpegFile(const QString& fileName, Bitmap& out, QString* error, bool* refused)
{
    if (refused)
        *refused = false;
    std::FILE* file = std::fopen(QFile::encodeName(fileName).constData(), "rb");
    if (!file) {
        SetError(error, QStringLiteral("cannot open the file"));
        return false;
    }
    DecodeState s;
    SetUpErrors(s.err);
    s.cinfo.err = &s.err.pub;
    s.file = file;
    // Leaves the position at the end, and libjpeg reads from where the file stands, hence the
    // rewind below.
    if (std::fseek(file, 0, SEEK_END) == 0)
        s.fileBytes = std::ftell(file);
    std::rewind(file);
    // Decoding goes into a local bitmap, so out keeps its former content on failure.
    Bitmap decoded;
    s.out = &decoded;
    const bool ok = DecodeSteps(s);
    if (s.created)
        jpeg_destroy_decompress(&s.cinfo);
    std::fclose(file);
    if (!ok) {
        SetError(error, QString::fromLocal8Bit(s.err.message));
        // Set only for data cut short or damaged and for a size that does not fit. Other failures,
        // such as a file that is no JPEG, leave it false.
        if (refused)
            *refused = s.err.dataMissing || s.tooLarge;
        return false;
    }
    out = std::move(decoded);
    return true;
}

bool EncodeJpegFile(const QString& fileName, const Bitmap& bitmap, int quality, QString* error)
{
    if (bitmap.IsNull() || bitmap.Width() <= 0 || bitmap.Height() <= 0) {
        SetError(error, QStringLiteral("the bitmap has no pixels"));
        return false;
    }
    const int bits = bitmap.Bits();
    std::vector<uint8_t> lookup;
    bool grey = false;
    if (bits <= 8) {
        const int n = bitmap.PaletteSize();
        // Sized by the depth, not the palette: 4 bits give 16 entries, 48 bytes. A pixel index
        // beyond a shorter palette then reads black instead of running past the end.
        lookup.assign(static_cast<size_t>(1 << bits) * 3, 0);
        for (int i = 0; i < n; ++i) {
            const QRgb c = bitmap.PaletteColor(i);
            lookup[3 * i] = static_cast<uint8_t>(qBlue(c));
            lookup[3 * i + 1] = static_cast<uint8_t>(qGreen(c));
            lookup[3 * i + 2] = static_cast<uint8_t>(qRed(c));
        }
        grey = bits == 8 && FreeImage_GetColorType(bitmap.Dib()) == FIC_MINISBLACK;
    }
    // Both vectors are allocated before the file is opened, so a failed allocation leaves no open
    // file behind.
    std::vector<uint8_t> rowBuffer(static_cast<size_t>(bitmap.Width()) * 3);
    std::FILE* file = os::OpenMadeFileStream(fileName);
    if (!file) {
        SetError(error, QStringLiteral("cannot create the file (or it is not a file of ours)"));
        return false;
    }
    EncodeState s;
    SetUpErrors(s.err);
    s.cinfo.err = &s.err.pub;
    s.file = file;
    s.bitmap = &bitmap;
    s.rowBuffer = rowBuffer.data();
    s.lookup = lookup.data();
    s.quality = std::clamp(quality, 1, 100);
    s.grey = grey;
    bool ok = EncodeSteps(s);
    if (s.created)
        jpeg_destroy_compress(&s.cinfo);
    if (std::ferror(file))
        ok = false;
    // Closing flushes what is still buffered, so a full disk may show only here. The file is
    // closed even when the encoding has failed.
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok)
        SetError(error, s.err.message[0] ? QString::fromLocal8Bit(s.err.message) : QStringLiteral("write error"));
    return ok;
}
