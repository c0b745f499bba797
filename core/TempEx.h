// The temporary-file registry: temporary files recorded in the settings file so that they are deleted
// when the program ends ("NewTmpFiles") or at the next start ("OldTmpFiles"), also after a crash.
// Each entry names the process that registered it, so that running instances leave each other's
// files alone.
#pragma once

#include <QSet>
#include <QString>
#include <mutex>

class TTempFileRegistry {
public:
    // ownerTag names the registering process (os::CurrentProcessTag for the program itself).
    explicit TTempFileRegistry(QString ownerTag);

    // Kind 0: deleted at the end of the run; kind 1: deleted at the next start. The key is the next
    // number of the run that neither section holds yet. Raises EIniFileException when the settings
    // file cannot be written.
    void Register(const QString& path, int kind);
    // Deletes the files of the section's entries that belong to no other running process, and drops
    // the entries whose files are gone. Only files inside the private temporary folder, or
    // registered through this object, are deleted; an entry naming another file is dropped without
    // deleting it. Never raises.
    void DeleteRegistered(const QString& section);
    // The leftovers of "OldTmpFiles", then of "NewTmpFiles".
    void Start();
    // This run's "NewTmpFiles".
    void End();

private:
    bool MayDelete(const QString& path);

    const QString owner_;
    std::mutex mutex_;
    int counter_ = 0;
    QSet<QString> ownFiles_;
};

// The registry of the running program.
TTempFileRegistry& TempFileRegistry();

void RegisterTempFile(const QString& path, int kind);
void DeleteRegisteredTempFiles(const QString& section);
// At program start and end.
void TempExStart();
void TempExEnd();
