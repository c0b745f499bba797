#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <clocale>
#include <cstdlib>
#include <locale>

namespace testsupport {

EnvGuard::EnvGuard(const char* name, std::optional<std::string> value) : name_(name)
{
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
    if (const char* old = std::setlocale(LC_ALL, nullptr))
        oldC_ = old;
    if (std::setlocale(LC_ALL, name)) {
        active_ = true;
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

TempTree::TempTree() : tmpdir_("TMPDIR", std::string(dir_.path().toStdString())) {}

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
