/*
 * Loads images by other routes when the converter's own ones fail. LoadViaWia goes through the
 * automation, either for the options alone or for a temporary BMP that the current image stages
 * read back; LoadViaPicture tries Qt's reader and then the picture classes. Both call the virtual
 * ConvertImageWia, so a subclass can replace that step alone. CurrentImageFallbacks picks the
 * installed object or the built-in one.
 */
#include "core/ImageFallbacks.h"

#include "core/FreeImageRegisterFormat.h"
#include "core/ImageHeaders.h"
#include "core/ImageStages.h"
#include "core/LibTiff.h"
#include "core/PictureFormats.h"
#include "core/VTimgcvtHooks.h"

#include <QFileInfo>
#include <QImageReader>

#include <atomic>

namespace {

bool HasPixels(const Bitmap& bmp) { return !bmp.IsNull() && bmp.Width() > 0 && bmp.Height() > 0; }

// The image of a picture's graphic as a bitmap (the picture class's assignment).
Bitmap BitmapOfGraphic(const TGraphic& graphic)
{
    // The graphic keeps its own bitmap: a clone is made, and its released handle goes to
    // FromLoadedDib.
    if (const auto* fi = dynamic_cast<const TFreeImageGraphic*>(&graphic))
        return Bitmap::FromLoadedDib(fi->FreeBitmap().Clone().Release());
    int format = 0;
    QByteArray dib;
    graphic.SaveToClipboardFormat(format, dib);
    // A graphic that offers something other than a packed DIB gives a null bitmap, which the
    // caller's HasPixels check rejects.
    return format == CF_DIB ? Bitmap::FromLoadedDib(Bitmap::FromPackedDib(dib).Release()) : Bitmap();
}

} // namespace

int ImageFallbacks::LoadViaWia(Bitmap& out, const QString& file, TIMG_FILE_INFO& info)
{
    static const QStringList readable = {"BMP", "PNG", "GIF", "JPG", "JPEG", "TIF", "TIFF"};
    if (!ImageConverterSettings.WinXPmode || !readable.contains(QFileInfo(file).suffix().toUpper()))
        return imgcvt::PictureLoadFailed;
    ImgCvtPleaseWait wait;
    const QString ext = QFileInfo(file).suffix().toUpper();
    if (ext == QLatin1String("TIF") || ext == QLatin1String("TIFF")) {
        // The automation answers the options; the pixels come through the core's TIFF reader straight
        // into the bitmap.
        TIMG_FILE_INFO targetInfo{0, 0, -1, -1};
        const int result = ConvertImageWia(file, QString(), info, targetInfo);
        if (result != imgcvt::Done)
            return result;
        Bitmap bmp = ReadTiffBitmap(file);
        // Checked before out is assigned, so a failed read leaves the caller's bitmap alone.
        if (!HasPixels(bmp))
            return imgcvt::WiaLoadFailed;
        out = std::move(bmp);
        return imgcvt::Done;
    }
    ImgCvtScratchFile bmp(QStringLiteral("bmp"));
    if (bmp.path().isEmpty())
        return imgcvt::PictureLoadFailed;
    TIMG_FILE_INFO targetInfo{0, 0, -1, -1};
    const int result = ConvertImageWia(file, bmp.path(), info, targetInfo);
    if (result != imgcvt::Done)
        return result;
    // A separate info keeps the options read from the source file from being overwritten by those
    // of the temporary BMP.
    TIMG_FILE_INFO bmpInfo;
    return CurrentImageStages().ReadBmp(out, bmp.path(), bmpInfo) == imgcvt::Done ? imgcvt::Done
                                                                                    : imgcvt::PictureLoadFailed;
}

int ImageFallbacks::LoadViaPicture(Bitmap& out, const QString& file, TIMG_FILE_INFO& info)
{
    // Asked first, so a refused file reaches neither the automation nor a reader.
    if (!DeclaredImageMayBeLoaded(file))
        return imgcvt::PictureLoadFailed;
    // The automation only contributes the options here (resolution, TIFF compression): whether it can read
    // the format does not decide the result.
    TIMG_FILE_INFO targetInfo{0, 0, -1, -1};
    ConvertImageWia(file, QString(), info, targetInfo);

    QImageReader reader(file);
    QImage image;
    if (reader.read(&image)) {
        Bitmap bmp = Bitmap::FromQImage(image);
        // An image without pixels counts as unread, and the picture class gets its turn.
        if (HasPixels(bmp)) {
            out = std::move(bmp);
            return imgcvt::Done;
        }
    }
    TPicture picture;
    if (picture.LoadFromFile(file) && picture.Graphic()) {
        Bitmap bmp = BitmapOfGraphic(*picture.Graphic());
        if (HasPixels(bmp)) {
            out = std::move(bmp);
            return imgcvt::Done;
        }
    }
    return imgcvt::PictureLoadFailed;
}

namespace {
ImageFallbacks realFallbacks;
std::atomic<ImageFallbacks*> installed{nullptr};
} // namespace

ImageFallbacks& CurrentImageFallbacks()
{
    // Loaded once, so the test and the use see the same pointer even if another thread installs in
    // between. The object is not owned here and must outlive its installation.
    ImageFallbacks* f = installed.load();
    return f ? *f : realFallbacks;
}

// The answer is null when the built-in fallbacks were in use; passing it back restores them.
ImageFallbacks* SetImageFallbacks(ImageFallbacks* fallbacks) { return installed.exchange(fallbacks); }
