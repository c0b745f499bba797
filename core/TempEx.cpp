#include "core/TempEx.h"

#include "core/AppIniFile.h"
#include "core/vtDebug.h"
#include "platform/os/LogCaught.h"
#include "platform/os/ProcessIdentity.h"
#include "platform/os/TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kNewSection = QStringLiteral("NewTmpFiles");
const QString kOldSection = QStringLiteral("OldTmpFiles");

// An entry's value: "<owner tag>|<path>", the tag's boot identity with or without its pid namespace
// (os::CurrentProcessTag; earlier versions wrote none). A value without a tag (written by hand or by an earlier
// version) belongs to no running process.
struct Entry {
    QString owner;
    QString path;
};

Entry ParseEntry(const QString& value)
{
    static const QRegularExpression tagged(QStringLiteral("^(\\d+:\\d+:[0-9a-fA-F]*(?:p\\d+)?)\\|(.+)$"));
    const QRegularExpressionMatch m = tagged.match(value);
    if (m.hasMatch())
        return {m.captured(1), m.captured(2)};
    return {QString(), value};
}

bool Present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

TTempFileRegistry::TTempFileRegistry(QString ownerTag) : owner_(std::move(ownerTag)) {}

void TTempFileRegistry::Register(const QString& path, int kind)
{
    const QString& section = kind == 1 ? kOldSection : kNewSection;
    const QString& other = kind == 1 ? kNewSection : kOldSection;
    const QString full = QFileInfo(path).absoluteFilePath();
    const QString value = owner_ + QLatin1Char('|') + full;
    {
        std::lock_guard lock(mutex_);
        ownFiles_.insert(full);
    }
    const TAppIniBracket ini;
    // A key still taken (by another instance, or by a leftover that could not be deleted) is skipped,
    // never overwritten.
    for (;;) {
        int n;
        {
            std::lock_guard lock(mutex_);
            n = ++counter_;
        }
        const QString key = QString::number(n);
        if (ini->ValueExists(other, key))
            continue;
        if (ini->WriteStringIfAbsent(section, key, value))
            return;
    }
}

bool TTempFileRegistry::MayDelete(const QString& path)
{
    {
        std::lock_guard lock(mutex_);
        if (ownFiles_.contains(path))
            return true;
    }
    try {
        return os::IsPathInside(path, os::PrivateTempDir());
    } catch (...) {
        LogCaught("TTempFileRegistry::MayDelete");
        return false;
    }
}

void TTempFileRegistry::DeleteRegistered(const QString& section)
{
    try {
        TVtIniFile ini(AppIniFileName());
        for (const QString& line : ini.ReadSectionValues(section)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString key = line.left(eq);
            const Entry entry = ParseEntry(line.mid(eq + 1));
            if (!entry.owner.isEmpty() && entry.owner != owner_ &&
                os::JudgeProcessTag(entry.owner) != os::TaggedProcess::Dead)
                continue; // another running instance still needs it, or may (one of another pid namespace)
            if (entry.path.isEmpty() || !MayDelete(entry.path)) {
                if (Present(entry.path))
                    DebugLog(QStringLiteral("Temporary-file entry dropped, the file lies outside the temporary folder: ")
                             + entry.path);
                ini.DeleteKey(section, key);
                continue;
            }
            if (Present(entry.path))
                QFile::remove(entry.path);
            if (!Present(entry.path)) {
                ini.DeleteKey(section, key);
                std::lock_guard lock(mutex_);
                ownFiles_.remove(entry.path);
            }
        }
    } catch (...) {
        // The pass ends; the entries left are tried again next time.
        LogCaught("TTempFileRegistry::DeleteRegistered");
    }
}

void TTempFileRegistry::Start()
{
    DeleteRegistered(kOldSection);
    DeleteRegistered(kNewSection);
}

void TTempFileRegistry::End()
{
    DeleteRegistered(kNewSection);
}

TTempFileRegistry& TempFileRegistry()
{
    static TTempFileRegistry registry(os::CurrentProcessTag());
    return registry;
}

void RegisterTempFile(const QString& path, int kind)
{
    TempFileRegistry().Register(path, kind);
}

void DeleteRegisteredTempFiles(const QString& section)
{
    TempFileRegistry().DeleteRegistered(section);
}

void TempExStart()
{
    TempFileRegistry().Start();
}

void TempExEnd()
{
    TempFileRegistry().End();
}
