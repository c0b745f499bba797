#include "server/HookplaneSvrApps.h"

#include "core/IniFile.h"
#include "core/VtWindowsTools.h"
#include "core/shfolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hookplane {

namespace {

const QString kSection = QStringLiteral("App");

QString BelowCommonAppData(const char* relative)
{
    const QString common = SpecialFolderPath(CSIDL_COMMON_APPDATA);
    return common.isEmpty() ? QString() : common + QLatin1String(relative);
}

QStringList IniFilesIn(const QString& folder)
{
    QStringList files;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return files;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name))
        files << folder + name;
    return files;
}

bool ProgramListed(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile() && OnlyWritableByUs(path);
}

} // namespace

QString GetModulePath()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&GetModulePath), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
}

QString EarlierAppsFolder()
{
    return BelowCommonAppData("/Velt/Hookplane/Apps/");
}

QString AppsFolder()
{
    return BelowCommonAppData("/Tarnwell/Hookplane/Apps/");
}

bool OnlyWritableByUs(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return false;
    if (st.st_mode & S_IWOTH)
        return false;
    return !(st.st_mode & S_IWGRP) || st.st_gid == ::getegid();
}

QStringList ListAppIniFiles()
{
    QStringList files;
    for (const QString& file : IniFilesIn(EarlierAppsFolder()) + IniFilesIn(AppsFolder()))
        if (OnlyWritableByUs(file))
            files << file;
    return files;
}

QList<AppEntry> ListedApps()
{
    QList<AppEntry> apps;
    for (const QString& file : ListAppIniFiles()) {
        const TVtIniFile ini(file);
        AppEntry e;
        e.iniFile = file;
        e.path = ini.ReadString(kSection, QStringLiteral("path"), QString());
        if (!ProgramListed(e.path))
            continue;
        e.shortName = ini.ReadString(kSection, QStringLiteral("shortname"), QFileInfo(file).completeBaseName());
        e.name = ini.ReadString(kSection, QStringLiteral("name"), QString());
        e.desc = ini.ReadString(kSection, QStringLiteral("desc"), QString());
        apps << e;
    }
    return apps;
}

QString FindAppPathByShortName(const QString& shortName)
{
    QString result;
    QDateTime best;
    for (const AppEntry& e : ListedApps()) {
        if (e.shortName.compare(shortName, Qt::CaseInsensitive) != 0)
            continue;
        QDateTime creation, access, written;
        if (!GetFileTimes(e.iniFile, creation, access, written))
            continue;
        if (!best.isValid() || written > best) {
            best = written;
            result = e.path;
        }
    }
    return result;
}

bool ValidAppIdentifier(const QString& identifier)
{
    return !identifier.isEmpty() && identifier != QLatin1String(".") && identifier != QLatin1String("..") &&
           !identifier.contains(QLatin1Char('/')) && !identifier.contains(QLatin1Char('\\')) &&
           !identifier.contains(QChar(0));
}

QString AddAppEntry(const QString& identifier, const QString& name, const QString& desc, const QString& path)
{
    const QString folder = AppsFolder();
    if (folder.isEmpty() || !ValidAppIdentifier(identifier) || !QDir().mkpath(folder))
        return {};
    QString id = identifier;
    while (QFileInfo::exists(folder + id + QStringLiteral(".ini")))
        id += QLatin1Char('_');
    TVtIniBuilder writes;
    writes.WriteString(kSection, QStringLiteral("shortname"), id);
    writes.WriteString(kSection, QStringLiteral("name"), name);
    writes.WriteString(kSection, QStringLiteral("desc"), desc);
    writes.WriteString(kSection, QStringLiteral("path"), path);
    const QString file = folder + id + QStringLiteral(".ini");
    return writes.SaveTo(file) ? file : QString();
}

} // namespace hookplane
