// The CIT reader: an outside converter library that writes a CIT raster as a BMP file.
#include "core/ImageFallbacks.h"

#include "core/AppIniFile.h"
#include "core/ImageStages.h"
#include "core/VTimgcvtHooks.h"
#include "core/vtDebug.h"
#include "platform/os/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <dlfcn.h>

namespace {

// The converter library's routine: the CIT file and the BMP to write, each at most 260 characters;
// answers an automation result (negative: failure).
using C2BConvertProc = int32_t (*)(const char16_t* citFile, const char16_t* bmpFile);
constexpr qsizetype kMaxPath = 260;

class Library {
public:
    explicit Library(const QString& path) : handle_(::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle_)
            DebugLog(QStringLiteral("CIT converter %1: %2").arg(path, QString::fromLocal8Bit(::dlerror())));
    }
    ~Library()
    {
        if (handle_)
            ::dlclose(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool loaded() const { return handle_ != nullptr; }
    void* symbol(const char* name) const { return ::dlsym(handle_, name); }

private:
    void* handle_;
};

const char16_t* Utf16(const QString& text) { return reinterpret_cast<const char16_t*>(text.utf16()); }

} // namespace

QString FindCitLibrary()
{
    // Only folders of the program's own installation: the configured tool folder, then the program's folder.
    // A relative folder is skipped, so that the library found never depends on the current folder.
    QStringList folders;
    if (const QString configured = os::ToolFolder(); !configured.isEmpty() && QDir::isAbsolutePath(configured))
        folders << configured;
    folders << QFileInfo(AppProgramPath()).absolutePath();
    for (const QString& folder : folders) {
        const QString path = QDir::cleanPath(QDir(folder).filePath(QStringLiteral("cit2bmp.so")));
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

int ImageFallbacks::ConvertCitToBmp(Bitmap& out, const QString& file)
{
    const QString path = FindCitLibrary();
    if (path.isEmpty())
        return imgcvt::CitMissing;
    const Library library(path);
    if (!library.loaded())
        return imgcvt::CitMissing;
    const auto convert = reinterpret_cast<C2BConvertProc>(library.symbol("C2BConvert"));
    if (!convert) {
        DebugLog(QStringLiteral("CIT converter %1: no routine C2BConvert").arg(path));
        return imgcvt::CitFailed;
    }
    ImgCvtScratchFile bmp(QStringLiteral("bmp"), false);
    const QString source = QFileInfo(file).absoluteFilePath();
    if (bmp.path().isEmpty() || source.size() > kMaxPath || bmp.path().size() > kMaxPath) {
        DebugLog(QStringLiteral("CIT converter: a path is longer than %1 characters: %2").arg(kMaxPath).arg(source));
        return imgcvt::CitFailed;
    }
    const int32_t status = convert(Utf16(source), Utf16(bmp.path()));
    if (status < 0) {
        DebugLog(QStringLiteral("CIT converter %1: error 0x%2").arg(source).arg(uint32_t(status), 8, 16, QLatin1Char('0')));
        return imgcvt::CitFailed;
    }
    if (!QFileInfo(bmp.path()).isFile())
        return imgcvt::CitNoFile;
    TIMG_FILE_INFO ignored;
    return CurrentImageStages().ReadBmp(out, bmp.path(), ignored) == imgcvt::Done ? imgcvt::Done
                                                                                    : imgcvt::CitFailed;
}
