/*
 * Keeps a picture as a FreeImage bitmap, paints it through QPainter and moves it through streams
 * and the clipboard. Pixels that come from a clone, a load, a paste or a resize pass through
 * SetBitmap, which also drops the cached display image. Draw converts the visible part and keeps
 * the result in display_, which is mutable for that reason. Registration ties file extensions to
 * this class; a flag under a mutex makes repeated calls harmless.
 */
#include "core/FreeImageRegisterFormat.h"

#include <FreeImage.h>

#include <QIODevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>

void TFreeImageGraphic::Assign(const TGraphic* source)
{
    if (!source)
        return;
    if (const auto* other = dynamic_cast<const TFreeImageGraphic*>(source)) {
        // Assigning the object to itself is skipped, which also keeps its converted display image.
        if (other != this)
            SetBitmap(other->freeBitmap_.Clone());
        return;
    }
    TGraphic::Assign(source);
}

void TFreeImageGraphic::SetBitmap(Bitmap bitmap)
{
    freeBitmap_ = std::move(bitmap);
    // The cache is matched by area and size alone, so an image kept from the old bitmap could be
    // painted for a new one of equal dimensions.
    display_ = {};
}

// Converts only the part of the bitmap that reaches the device, at the device's scale, and keeps it for the
// next paint of the same part.
void TFreeImageGraphic::Draw(QPainter& painter, const QRect& rect) const
{
    if (Empty() || rect.isEmpty() || !painter.device())
        return;
    const int w = freeBitmap_.Width(), h = freeBitmap_.Height();
    const QTransform toDevice = painter.deviceTransform();
    QRect area(0, 0, w, h);
    QRectF target(rect);
    QSize size(w, h);
    // Only with translation and scaling does a device rectangle map back to an upright source
    // rectangle. Under rotation or shear the whole bitmap is converted at its own size and the
    // painter transforms it.
    if (toDevice.type() <= QTransform::TxScale) {
        const QRectF device = toDevice.mapRect(QRectF(rect));
        QRectF shown = device & QRectF(0, 0, painter.device()->width(), painter.device()->height());
        if (painter.hasClipping())
            shown &= toDevice.mapRect(painter.clipBoundingRect());
        if (shown.isEmpty())
            return;
        // Source columns and rows under the shown device area, and the device area they cover.
        const double sx = w / device.width(), sy = h / device.height();
        // A bitmap 1000 pixels wide drawn over 500 device pixels from 0 has sx 2; if device pixels
        // 100 to 200 are shown, left is 200 and right 400. Floor and ceil widen to whole source
        // pixels, and the clamps keep at least one column and row inside the bitmap.
        const int left = std::clamp(static_cast<int>(std::floor((shown.left() - device.left()) * sx)), 0, w - 1);
        const int top = std::clamp(static_cast<int>(std::floor((shown.top() - device.top()) * sy)), 0, h - 1);
        const int right = std::clamp(static_cast<int>(std::ceil((shown.right() - device.left()) * sx)), left + 1, w);
        const int bottom = std::clamp(static_cast<int>(std::ceil((shown.bottom() - device.top()) * sy)), top + 1, h);
        // The corner points of a QRect are inclusive, hence the 1 taken off right and bottom.
        area = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
        // Back to device pixels: 200 source columns at sx 2 become 100. The minimum of 1 keeps a
        // strongly reduced strip from rounding to an empty image.
        size = QSize(std::max(1, static_cast<int>(std::lround(area.width() / sx))),
                     std::max(1, static_cast<int>(std::lround(area.height() / sy))));
        const double lx = rect.width() / double(w), ly = rect.height() / double(h);
        // The target is in the painter's own coordinates and computed from the widened area, not
        // from the shown one, so the source pixels keep their place whichever part is repainted.
        target = QRectF(rect.left() + area.left() * lx, rect.top() + area.top() * ly, area.width() * lx, area.height() * ly);
    }
    if (display_.image.isNull() || display_.area != area || display_.size != size) {
        display_.image = size == QSize(w, h) && area == QRect(0, 0, w, h) ? freeBitmap_.ToQImage()
                                                                          : freeBitmap_.ToQImage(area, size);
        display_.area = area;
        display_.size = size;
    }
    if (!display_.image.isNull())
        painter.drawImage(target, display_.image);
}

bool TFreeImageGraphic::Empty() const { return freeBitmap_.IsNull() || !FreeImage_HasPixels(freeBitmap_.Dib()); }
int TFreeImageGraphic::Height() const { return freeBitmap_.Height(); }
int TFreeImageGraphic::Width() const { return freeBitmap_.Width(); }
void TFreeImageGraphic::SetHeight(int height) { Resize(Width(), height); }
void TFreeImageGraphic::SetWidth(int width) { Resize(width, Height()); }

void TFreeImageGraphic::Resize(int width, int height)
{
    // The new bitmap takes over type, depth and colour masks but not the pixels. The old one must
    // live until these are read; SetBitmap replaces it afterwards.
    FIBITMAP* old = freeBitmap_.Dib();
    const FREE_IMAGE_TYPE type = old ? FreeImage_GetImageType(old) : FIT_BITMAP;
    const int bpp = old ? static_cast<int>(FreeImage_GetBPP(old)) : 24;
    FIBITMAP* dib = FreeImage_AllocateT(type == FIT_UNKNOWN ? FIT_BITMAP : type, width, height, bpp,
                                        old ? FreeImage_GetRedMask(old) : 0, old ? FreeImage_GetGreenMask(old) : 0,
                                        old ? FreeImage_GetBlueMask(old) : 0);
    SetBitmap(Bitmap::Adopt(dib));
}

bool TFreeImageGraphic::LoadFromStream(QIODevice& stream)
{
    QByteArray bytes = stream.readAll();
    if (bytes.isEmpty())
        return false;
    // The memory handle refers to the buffer of bytes without copying it, so bytes must outlive
    // the handle.
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    if (!memory)
        return false;
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(memory, 0);
    FIBITMAP* dib = fif == FIF_UNKNOWN ? nullptr : FreeImage_LoadFromMemory(fif, memory, 0);
    FreeImage_CloseMemory(memory);
    // Until here the current bitmap is untouched, so a failed load leaves the old picture in
    // place.
    if (!dib)
        return false;
    SetBitmap(Bitmap::Adopt(dib));
    return true;
}

bool TFreeImageGraphic::SaveToStream(QIODevice& stream) const
{
    if (Empty())
        return false;
    FIMEMORY* memory = FreeImage_OpenMemory();
    bool ok = FreeImage_SaveToMemory(FIF_BMP, freeBitmap_.Dib(), memory, 0);
    BYTE* data = nullptr;
    DWORD size = 0;
    // The acquired pointer belongs to the memory handle, so the data is written before the handle
    // is closed. A short write counts as failure.
    if (ok)
        ok = FreeImage_AcquireMemory(memory, &data, &size) &&
             stream.write(reinterpret_cast<const char*>(data), size) == static_cast<qint64>(size);
    FreeImage_CloseMemory(memory);
    return ok;
}

void TFreeImageGraphic::LoadFromClipboardFormat(int format, const QByteArray& data)
{
    if (format != CF_DIB)
        return;
    Bitmap bmp = Bitmap::FromPackedDib(data);
    // Data that yields no bitmap leaves the current picture as it was.
    if (!bmp.IsNull())
        SetBitmap(std::move(bmp));
}

void TFreeImageGraphic::SaveToClipboardFormat(int& format, QByteArray& data) const
{
    format = CF_DIB;
    data = freeBitmap_.ToPackedDib();
}

namespace {
std::mutex registrationLock;
bool registered = false;
} // namespace

void RegisterFreeImageFormats()
{
    std::lock_guard lock(registrationLock);
    if (registered)
        return;
    registered = true;
    const int count = FreeImage_GetFIFCount();
    if (count <= 4)
        return;
    // Formats 0 to 3 (BMP, ICO, JPEG, JNG) are left to their own readers.
    for (int fif = 4; fif < count; ++fif) {
        const auto format = static_cast<FREE_IMAGE_FORMAT>(fif);
        const QString description = QString::fromLatin1(FreeImage_GetFIFDescription(format));
        // The list is separated by commas, so "tif,tiff" leads to two registrations with the same
        // description.
        const QStringList extensions = QString::fromLatin1(FreeImage_GetFIFExtensionList(format)).split(QLatin1Char(','));
        for (const QString& ext : extensions)
            if (!ext.trimmed().isEmpty())
                RegisterPictureFormat(ext.trimmed(), description, QString::fromLatin1(TFreeImageGraphic::ClassId),
                                      [] { return std::make_unique<TFreeImageGraphic>(); });
    }
}

void UnregisterFreeImageFormats()
{
    std::lock_guard lock(registrationLock);
    UnregisterPictureClass(QString::fromLatin1(TFreeImageGraphic::ClassId));
    // Clearing the flag lets a later RegisterFreeImageFormats register the formats again.
    registered = false;
}
