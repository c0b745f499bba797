#include "core/FreeImageRegisterFormat.h"

#include <FreeImage.h>

#include <QIODevice>
#include <QPainter>

#include <mutex>

void TFreeImageGraphic::Assign(const TGraphic* source)
{
    if (!source)
        return;
    if (const auto* other = dynamic_cast<const TFreeImageGraphic*>(source)) {
        if (other != this)
            freeBitmap_ = other->freeBitmap_.Clone();
        return;
    }
    TGraphic::Assign(source);
}

void TFreeImageGraphic::Draw(QPainter& painter, const QRect& rect) const
{
    if (!Empty())
        painter.drawImage(rect, freeBitmap_.ToQImage());
}

bool TFreeImageGraphic::Empty() const { return freeBitmap_.IsNull() || !FreeImage_HasPixels(freeBitmap_.Dib()); }
int TFreeImageGraphic::Height() const { return freeBitmap_.Height(); }
int TFreeImageGraphic::Width() const { return freeBitmap_.Width(); }
void TFreeImageGraphic::SetHeight(int height) { Resize(Width(), height); }
void TFreeImageGraphic::SetWidth(int width) { Resize(width, Height()); }

void TFreeImageGraphic::Resize(int width, int height)
{
    FIBITMAP* old = freeBitmap_.Dib();
    const FREE_IMAGE_TYPE type = old ? FreeImage_GetImageType(old) : FIT_BITMAP;
    const int bpp = old ? static_cast<int>(FreeImage_GetBPP(old)) : 24;
    FIBITMAP* dib = FreeImage_AllocateT(type == FIT_UNKNOWN ? FIT_BITMAP : type, width, height, bpp,
                                        old ? FreeImage_GetRedMask(old) : 0, old ? FreeImage_GetGreenMask(old) : 0,
                                        old ? FreeImage_GetBlueMask(old) : 0);
    freeBitmap_ = Bitmap::Adopt(dib);
}

bool TFreeImageGraphic::LoadFromStream(QIODevice& stream)
{
    QByteArray bytes = stream.readAll();
    if (bytes.isEmpty())
        return false;
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    if (!memory)
        return false;
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(memory, 0);
    FIBITMAP* dib = fif == FIF_UNKNOWN ? nullptr : FreeImage_LoadFromMemory(fif, memory, 0);
    FreeImage_CloseMemory(memory);
    if (!dib)
        return false;
    freeBitmap_ = Bitmap::Adopt(dib);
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
    if (!bmp.IsNull())
        freeBitmap_ = std::move(bmp);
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
    registered = false;
}
