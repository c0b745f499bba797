/*
 * Keeps one process-wide list of picture formats and loads pictures through it. Registering and
 * unregistering change the list, and the lookups search it by lower-case extension.
 * TPicture::LoadFromFile takes the factory for the file's extension, makes a graphic and lets it
 * read the file as a stream.
 */
#include "core/PictureFormats.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <vector>

namespace {

struct Format {
    QString extension; // lower case
    QString description;
    QString classId;
    TGraphicFactory factory;
};

// Guards the list behind Registry(); each function that touches the list holds it for the whole
// access.
std::mutex registryLock;
std::vector<Format>& Registry()
{
    static std::vector<Format> formats;
    return formats;
}

} // namespace

void TGraphic::Assign(const TGraphic*) {}

bool TGraphic::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    // The file closes on return, so LoadFromStream has to take all it needs before it ends.
    return file.open(QIODevice::ReadOnly) && LoadFromStream(file);
}

void RegisterPictureFormat(const QString& extension, const QString& description, const QString& classId,
                           TGraphicFactory factory)
{
    std::lock_guard lock(registryLock);
    const QString ext = extension.toLower();
    // The newest registration of an extension wins.
    std::erase_if(Registry(), [&](const Format& f) { return f.extension == ext; });
    Registry().push_back({ext, description, classId, std::move(factory)});
}

void UnregisterPictureClass(const QString& classId)
{
    std::lock_guard lock(registryLock);
    std::erase_if(Registry(), [&](const Format& f) { return f.classId == classId; });
}

namespace {
// A copy of the extension's entry (empty when none); the lock is held by the caller.
Format FindFormat(const QString& extension)
{
    const QString ext = extension.toLower();
    for (const Format& f : Registry())
        if (f.extension == ext)
            return f;
    // The empty entry carries an empty factory, which TPicture::LoadFromFile tests for.
    return {};
}
} // namespace

QString PictureClassFor(const QString& extension)
{
    std::lock_guard lock(registryLock);
    return FindFormat(extension).classId;
}

QString PictureFormatDescription(const QString& extension)
{
    std::lock_guard lock(registryLock);
    return FindFormat(extension).description;
}

QStringList RegisteredPictureExtensions()
{
    std::lock_guard lock(registryLock);
    QStringList out;
    for (const Format& f : Registry())
        out << f.extension;
    return out;
}

bool TPicture::LoadFromFile(const QString& fileName)
{
    TGraphicFactory factory;
    {
        // Held just long enough to copy the factory. The mutex is not recursive, so a factory run
        // under it would deadlock on calling the registry.
        std::lock_guard lock(registryLock);
        factory = FindFormat(QFileInfo(fileName).suffix()).factory;
    }
    if (!factory)
        return false;
    std::unique_ptr<TGraphic> graphic = factory();
    if (!graphic || !graphic->LoadFromFile(fileName))
        return false;
    // Replaced only after a full load, so a failure keeps the old picture. Success destroys it,
    // and pointers taken from Graphic() earlier end with it.
    graphic_ = std::move(graphic);
    return true;
}
