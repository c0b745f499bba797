/*
 * Finds the settings file of the running program and gives typed access to it through one shared
 * object guarded by a mutex. Each accessor opens a bracket, which creates the object if none is
 * open, works on it and closes it again only if that bracket created it. An outer bracket
 * therefore lets a series of accesses share one object. The deliverable kind and the program path
 * have to be set before the first access, because the file name is derived from them.
 */
#include "core/AppIniFile.h"

#include "core/IniFile.h"
#include "core/MessageText.h"
#include "core/MyUtls.h"
#include "core/shfolders.h"
#include "platform/os/ProcessIdentity.h"
#include "platform/os/ProfileFile.h"
#include "platform/os/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>

namespace {

struct AppState {
    std::mutex mutex;
    AppDeliverable kind = AppDeliverable::MainProgram;
    QString programPath;
    std::shared_ptr<TVtIniFile> ini;
};

AppState& State()
{
    static AppState state;
    return state;
}

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool MakeFolder(const QString& folder)
{
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

// Copies the file only when the target is still missing; a failed copy is ignored.
void CopyOnce(const QString& from, const QString& to)
{
    QFile source(from);
    if (QFileInfo::exists(to) || !source.open(QIODevice::ReadOnly))
        return;
    os::SaveFileAtomically(to, source.readAll());
}

// The bracket lives until the work has returned or thrown, so an object opened for this access is
// closed on failure too.
template <typename F>
auto WithAppIni(F&& work)
{
    const TAppIniBracket ini;
    return work(*ini);
}

QString SectionOrOther(const QString& section)
{
    return section.isEmpty() ? QStringLiteral("Other") : section;
}

} // namespace

void SetAppDeliverable(AppDeliverable kind)
{
    std::lock_guard lock(State().mutex);
    State().kind = kind;
}

AppDeliverable CurrentAppDeliverable()
{
    std::lock_guard lock(State().mutex);
    return State().kind;
}

void SetAppProgramPath(const QString& path)
{
    std::lock_guard lock(State().mutex);
    State().programPath = path;
}

QString AppProgramPath()
{
    std::lock_guard lock(State().mutex);
    if (State().programPath.isEmpty())
        State().programPath = os::ExecutablePath();
    return State().programPath;
}

QString AppProgramName()
{
    return FileNameNoExt(AppProgramPath());
}

// A file that already lies beside the program wins for each deliverable. Otherwise the deliverable
// decides the folder, and the place beside the program is the answer again when the local data
// folder is unknown or the needed folder cannot be made.
QString AppIniFileName()
{
    const QFileInfo program(AppProgramPath());
    const QString fileName = AppProgramName() + QStringLiteral(".ini");
    const QString beside = WithSlash(program.absolutePath()) + fileName;
    if (QFileInfo::exists(beside))
        return beside;

    const QString localData = SpecialFolderPath(CSIDL_LOCAL_APPDATA);
    if (localData.isEmpty())
        return beside;
    const QString velt = localData + QStringLiteral("/Velt/");
    const QString veltTarnwell = localData + QStringLiteral("/Velt/Tarnwell/");

    switch (CurrentAppDeliverable()) {
    case AppDeliverable::MainProgram: {
        const QString maker = localData + QStringLiteral("/Tarnwell/");
        if (!MakeFolder(maker))
            return beside;
        const QString target = maker + fileName;
        // Only a missing target is filled, from Velt/Tarnwell before Velt, so an older file does
        // not replace newer settings. The new path is returned whether or not a copy was made.
        if (!QFileInfo::exists(target)) {
            if (QFileInfo::exists(veltTarnwell + fileName))
                CopyOnce(veltTarnwell + fileName, target);
            else if (QFileInfo::exists(velt + fileName))
                CopyOnce(velt + fileName, target);
        }
        return target;
    }
    case AppDeliverable::ServerLibrary:
        // An existing Velt folder is used as it is; Velt/Tarnwell is created only without it.
        if (QFileInfo(velt).isDir())
            return velt + fileName;
        return MakeFolder(veltTarnwell) ? veltTarnwell + fileName : beside;
    case AppDeliverable::CommandBreaker:
        return MakeFolder(velt) ? velt + fileName : beside;
    }
    return beside;
}

std::shared_ptr<TVtIniFile> AppIni()
{
    std::lock_guard lock(State().mutex);
    return State().ini;
}

// The mutex is released while the name is worked out and the object is built: AppIniFileName locks
// the same mutex through its helpers, and one thread cannot lock a std::mutex twice.
bool OpenAppIni()
{
    {
        std::lock_guard lock(State().mutex);
        if (State().ini)
            return false;
    }
    auto ini = std::make_shared<TVtIniFile>(AppIniFileName());
    std::lock_guard lock(State().mutex);
    // Another thread may have opened the object meanwhile. Its object stays, and false tells this
    // caller not to close it.
    if (State().ini)
        return false;
    State().ini = std::move(ini);
    return true;
}

void CloseAppIni()
{
    std::lock_guard lock(State().mutex);
    // Drops the shared reference only; a bracket still holding the pointer goes on working.
    State().ini.reset();
}

TAppIniBracket::TAppIniBracket() : created_(OpenAppIni()), ini_(AppIni())
{
    if (!ini_) // closed by another thread between the two calls
        ini_ = std::make_shared<TVtIniFile>(AppIniFileName());
}

TAppIniBracket::~TAppIniBracket()
{
    if (created_)
        CloseAppIni();
}

QString AppIniReadString(const QString& section, const QString& key, const QString& defaultValue)
{
    return WithAppIni([&](TVtIniFile& ini) { return ini.ReadString(SectionOrOther(section), key, defaultValue); });
}

void AppIniWriteString(const QString& section, const QString& key, const QString& value)
{
    WithAppIni([&](TVtIniFile& ini) { ini.WriteString(SectionOrOther(section), key, value); });
}

bool AppIniReadBool(const QString& section, const QString& key, bool defaultValue)
{
    return WithAppIni([&](TVtIniFile& ini) { return ini.ReadBool(SectionOrOther(section), key, defaultValue); });
}

void AppIniWriteBool(const QString& section, const QString& key, bool value)
{
    WithAppIni([&](TVtIniFile& ini) { ini.WriteBool(SectionOrOther(section), key, value); });
}

int AppIniReadInteger(const QString& section, const QString& key, int defaultValue)
{
    return WithAppIni([&](TVtIniFile& ini) { return ini.ReadInteger(SectionOrOther(section), key, defaultValue); });
}

void AppIniWriteInteger(const QString& section, const QString& key, int value)
{
    WithAppIni([&](TVtIniFile& ini) { ini.WriteInteger(SectionOrOther(section), key, value); });
}

double AppIniReadFloat(const QString& section, const QString& key, double defaultValue)
{
    return WithAppIni([&](TVtIniFile& ini) { return ini.ReadFloat(SectionOrOther(section), key, defaultValue); });
}

void AppIniWriteFloat(const QString& section, const QString& key, double value)
{
    WithAppIni([&](TVtIniFile& ini) { ini.WriteFloat(SectionOrOther(section), key, value); });
}

QString AppIniWriteFailure(const EIniFileException& e)
{
    // The lock state is asked for by file name, so the name is derived again as for the access.
    // The waiting time goes into the message in whole seconds.
    const QString file = AppIniFileName();
    if (!os::ProfileFile::LastChangeLockedOut(file))
        return e.Message();
    return FilledMessage(TranslateMsg(QStringLiteral("SettingsLocked"),
                                      QStringLiteral("Nie zapisano pliku %s: inny proces blokuje jego "
                                                     "zapis dłużej niż %s s. Plik pozostał bez zmian.")),
                         {file, QString::number(os::ProfileFile::kSaveLockWaitMs / 1000)});
}
