// The picture class and its registry of graphic formats: each file extension is served by a graphic class
// made by a factory. A picture loads a file through the class registered for the file's extension.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;
class QPainter;

// Clipboard format of a packed device-independent bitmap.
constexpr int CF_DIB = 8;

class TGraphic {
public:
    virtual ~TGraphic() = default;
    // Takes the image of another graphic; the base copies nothing (a null source changes nothing).
    virtual void Assign(const TGraphic* source);
    virtual void Draw(QPainter& painter, const QRect& rect) const = 0;
    virtual bool Empty() const = 0;
    virtual int Height() const = 0;
    virtual int Width() const = 0;
    virtual void SetHeight(int height) = 0;
    virtual void SetWidth(int width) = 0;
    // Both answer whether they succeeded.
    virtual bool LoadFromStream(QIODevice& stream) = 0;
    virtual bool SaveToStream(QIODevice& stream) const = 0;
    virtual void LoadFromClipboardFormat(int format, const QByteArray& data) = 0;
    virtual void SaveToClipboardFormat(int& format, QByteArray& data) const = 0;
    bool LoadFromFile(const QString& fileName);
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// Registers a graphic class (named by classId) for one extension (without point, any case).
void RegisterPictureFormat(const QString& extension, const QString& description, const QString& classId,
                           TGraphicFactory factory);
// Removes every extension of the class.
void UnregisterPictureClass(const QString& classId);
// The class registered for the extension, or empty.
QString PictureClassFor(const QString& extension);
QStringList RegisteredPictureExtensions();
QString PictureFormatDescription(const QString& extension);

class TPicture {
public:
    // Loads the file through the graphic class of its extension; false when none is registered or it fails.
    bool LoadFromFile(const QString& fileName);
    TGraphic* Graphic() const { return graphic_.get(); }

private:
    std::unique_ptr<TGraphic> graphic_;
};
