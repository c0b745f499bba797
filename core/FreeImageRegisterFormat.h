// A graphic class that keeps its image in a FreeImage bitmap, registered with the picture class for the
// extensions of FreeImage's formats (all but BMP, ICO, JPEG and JNG, which have readers of their own).
#pragma once

#include "core/Bitmap.h"
#include "core/PictureFormats.h"

class TFreeImageGraphic : public TGraphic {
public:
    static constexpr const char* ClassId = "TFreeImageGraphic";

    void Assign(const TGraphic* source) override;
    void Draw(QPainter& painter, const QRect& rect) const override;
    bool Empty() const override;
    int Height() const override;
    int Width() const override;
    void SetHeight(int height) override;
    void SetWidth(int width) override;
    // Reads the rest of the stream; the format is recognised from the content.
    bool LoadFromStream(QIODevice& stream) override;
    // Writes a BMP, which LoadFromStream reads back at any depth.
    bool SaveToStream(QIODevice& stream) const override;
    void LoadFromClipboardFormat(int format, const QByteArray& data) override;
    void SaveToClipboardFormat(int& format, QByteArray& data) const override;

    const Bitmap& FreeBitmap() const { return freeBitmap_; }

private:
    void Resize(int width, int height);
    void SetBitmap(Bitmap bitmap);
    Bitmap freeBitmap_;
    // What the last paint showed: the bitmap's area and the device size it was converted at.
    struct DisplayImage {
        QRect area;
        QSize size;
        QImage image;
    };
    mutable DisplayImage display_;
};

// Registers the FreeImage formats (once; later calls change nothing) and removes them again.
void RegisterFreeImageFormats();
void UnregisterFreeImageFormats();
