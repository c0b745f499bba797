/*
 * Turns a numeric folder identifier into a path by searching one rule table. The matching row's
 * override variable wins whenever it is set; otherwise the row's fallback derives a path from the
 * XDG variables or $HOME. An empty string means "unknown" at each stage, and the environment is
 * read afresh on every call.
 */
#include "core/shfolders.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

namespace {

QString Env(const char* name, bool* isSet = nullptr)
{
    // Set-but-empty and unset both return an empty string, so isSet is the only way to tell them
    // apart.
    const bool set = qEnvironmentVariableIsSet(name);
    if (isSet)
        *isSet = set;
    return set ? qEnvironmentVariable(name) : QString();
}

QString Home()
{
    return Env("HOME");
}

// An XDG base folder: the variable when it holds an absolute path, else the folder below $HOME.
QString XdgHome(const char* variable, const char* belowHome)
{
    const QString v = Env(variable);
    // An empty or relative value is not absolute, so both fall through to $HOME.
    if (QDir::isAbsolutePath(v))
        return v;
    const QString home = Home();
    return home.isEmpty() ? QString() : home + QLatin1Char('/') + QLatin1String(belowHome);
}

QString FirstDataDir()
{
    // "rel:/opt/share:/usr/share" gives "/opt/share": empty and relative entries are passed over.
    for (const QString& d : Env("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d))
            return d;
    return QStringLiteral("/usr/local/share");
}

QString Documents()
{
    if (Home().isEmpty())
        return {};
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

struct FolderRule {
    int id;
    const char* variable;
    QString (*fallback)();
};

const FolderRule kRules[] = {
    {CSIDL_PERSONAL, "SHEETSMITH_DOCUMENTS_DIR", Documents},
    {CSIDL_APPDATA, "SHEETSMITH_APPDATA_DIR", [] { return XdgHome("XDG_CONFIG_HOME", ".config"); }},
    {CSIDL_LOCAL_APPDATA, "SHEETSMITH_LOCAL_APPDATA_DIR", [] { return XdgHome("XDG_DATA_HOME", ".local/share"); }},
    {CSIDL_COMMON_APPDATA, "SHEETSMITH_COMMON_APPDATA_DIR", FirstDataDir},
    {CSIDL_WINDOWS, "SHEETSMITH_WINDOWS_DIR", [] { return QString(); }},
    {CSIDL_SYSTEM, "SHEETSMITH_SYSTEM_DIR", [] { return QString(); }},
    {CSIDL_PROGRAM_FILES, "SHEETSMITH_PROGRAM_FILES_DIR", [] { return QString(); }},
    {CSIDL_PROGRAM_FILES_COMMON, "SHEETSMITH_COMMON_FILES_DIR", FirstDataDir},
    {CSIDL_PROGRAM_FILES_COMMONX86, "SHEETSMITH_COMMON_FILES_DIR", FirstDataDir},
};

} // namespace

QString SpecialFolderPath(int folderId)
{
    for (const FolderRule& rule : kRules) {
        if (rule.id != folderId)
            continue;
        bool overridden = false;
        QString path = Env(rule.variable, &overridden);
        // Tests whether the variable is set, not whether it has text, so an empty override
        // suppresses the fallback.
        if (!overridden)
            path = rule.fallback();
        // "/data/" becomes "/data"; the length test keeps the root "/" from becoming empty.
        if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        return path;
    }
    return {};
}
