/*
 * Implements the scoped environment, locale and folder guards, and the path checks and file
 * helpers around them. TempTree builds on EnvGuard: while a tree lives, QDir::tempPath() leads
 * into it, and TakePrivateTempName then takes its name there.
 */
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <clocale>
#include <cstdlib>
#include <locale>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

EnvGuard::EnvGuard(const char* name, std::optional<std::string> value) : name_(name)
{
    // Copied, because setenv or unsetenv may invalidate the pointer; an unset variable leaves old_
    // empty, and the destructor unsets it again.
    if (const char* old = std::getenv(name))
        old_ = old;
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

EnvGuard::~EnvGuard()
{
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

LocaleGuard::LocaleGuard(const char* name)
{
    // A null name only queries; the text is copied since a later setlocale may overwrite it.
    if (const char* old = std::setlocale(LC_ALL, nullptr))
        oldC_ = old;
    if (std::setlocale(LC_ALL, name)) {
        active_ = true;
        // std::locale throws for a name it cannot build; the C locale set above then stays and
        // active_ remains true.
        try {
            std::locale::global(std::locale(name));
        } catch (...) {
        }
    }
}

LocaleGuard::~LocaleGuard()
{
    std::setlocale(LC_ALL, oldC_.c_str());
    std::locale::global(std::locale::classic());
}

bool OthersPassThrough(const QString& folder)
{
    // Climbs by parent: /tmp/a checks /tmp/a, /tmp and /, whose parent is itself, which ends the
    // loop. A folder that stat cannot reach answers false.
    QString f = QFileInfo(folder).absoluteFilePath();
    for (;;) {
        struct stat st {};
        if (::stat(QFile::encodeName(f).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0)
            return false;
        const QString up = QFileInfo(f).absolutePath();
        if (up == f)
            return true;
        f = up;
    }
}

TempTree::TempTree() : TempTree(QDir::tempPath()) {}

// Members initialise in declaration order, so both folders exist before the guards read their
// paths; destruction runs backwards, restoring the variables before the folders are removed.
TempTree::TempTree(const QString& base)
    : dir_(QDir(base).filePath(QStringLiteral("sheetsmith-test-XXXXXX"))),
      run_(QDir(base).filePath(QStringLiteral("sheetsmith-test-run-XXXXXX"))),
      tmpdir_("TMPDIR", std::string(dir_.path().toStdString())),
      runtime_("XDG_RUNTIME_DIR", std::string(run_.path().toStdString()))
{
}

QString TempBaseOtherUsersReach()
{
    for (const QString& base : {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")})
        if (OthersPassThrough(base))
            return base;
    return QDir::tempPath();
}

QString TakePrivateTempName(TakenBy how)
{
    const QString fixed = QDir(QDir::tempPath()).filePath(QStringLiteral("sheetsmith-%1").arg(::geteuid()));
    const QByteArray native = QFile::encodeName(fixed);
    if (how == TakenBy::AnotherUser) {
        // mkdir fails on an existing name, so one already taken answers empty. The chmod is needed
        // because the umask trims mkdir's mode.
        if (::geteuid() != 0 || ::mkdir(native.constData(), 0777) != 0 || ::chmod(native.constData(), 0777) != 0
            || ::chown(native.constData(), 65534, 65534) != 0)
            return {};
        return fixed;
    }
    // For uid 1000, sheetsmith-1000 becomes a link to sheetsmith-1000.elsewhere.
    const QString elsewhere = fixed + QStringLiteral(".elsewhere");
    if (!QDir().mkpath(elsewhere) || !QFile::link(elsewhere, fixed))
        return {};
    return elsewhere;
}

QString TempTree::write(const QString& relative, const QByteArray& bytes) const
{
    const QString full = file(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return full;
}

QByteArray TempTree::read(const QString& relative) const
{
    QFile f(file(relative));
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString TestDataPath(const QString& relative)
{
    return QDir(QStringLiteral(SHEETSMITH_SOURCE_DIR_TESTDATA)).filePath(relative);
}

QString FindTool(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

} // namespace testsupport
