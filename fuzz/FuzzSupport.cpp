#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>

namespace fuzz {

void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone.
    new QGuiApplication(argc, argv);
}

QString InputFile(const uint8_t* data, size_t size, const QString& name)
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/sheetsmith-fuzz-XXXXXX"));
    // The readers' own temporary files go below it as well.
    static const bool tmpdir = ::setenv("TMPDIR", QFile::encodeName(folder.path()).constData(), 1) == 0;
    (void)tmpdir;
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

} // namespace fuzz
