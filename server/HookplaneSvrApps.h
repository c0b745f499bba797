// The maker's applications that can be started for a CAD: one ini file per application in the two apps
// folders below the common application-data folder, looked up by short name, listed for the chooser
// and added to.
#pragma once

#include <QString>
#include <QStringList>
#include <QList>

namespace hookplane {

// The file that holds this code: the server module, whichever process loaded it (a program that links
// the code itself answers its own file).
QString GetModulePath();

// The earlier brand's apps folder (read only) and AppsFolder (new entries), each ending in "/"; empty
// when the common application-data folder is unknown.
QString EarlierAppsFolder();
QString AppsFolder();

// Whether a file may stand in the list: nobody but this user (or root) can write it. Another user's
// file would make this user's RunHpApp start that user's program.
bool OnlyWritableByUs(const QString& path);

// The "*.ini" files of the earlier brand's folder, then those of AppsFolder, each sorted by name;
// files that others can write are left out.
QStringList ListAppIniFiles();

struct AppEntry {
    QString iniFile;
    QString shortName;
    QString name;
    QString desc;
    QString path;
};

// The listed applications whose program exists (and only we can write), in list order.
QList<AppEntry> ListedApps();

// The program of the application with that short name (case ignored): the most recently written
// matching ini file wins, the first listed among equal times. Empty when none.
QString FindAppPathByShortName(const QString& shortName);

// Whether an identifier typed for a new entry can be a file name: not empty, no "/" or "\", not "."
// or "..".
bool ValidAppIdentifier(const QString& identifier);

// Writes a new entry in AppsFolder (created when missing) as identifier + ".ini", appending "_" to the
// identifier while that file exists. Answers the ini file written, empty when it failed.
QString AddAppEntry(const QString& identifier, const QString& name, const QString& desc, const QString& path);

} // namespace hookplane
