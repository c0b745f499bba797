// Saving without losing the old file: write a temporary file beside the target, check that every byte
// reached the disk, then rename it over the target.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdio>
#include <functional>

namespace os {

// A temporary name in the target's folder that nobody else holds (created exclusively, mode 0600).
// Answers an empty string when the folder is not writable. The name ends in the suffix when one is
// given (writers that pick a format by the name's extension can then be handed it). The name carries
// this process's pid, start time and boot identity, ".<target>.~<pid>-<start>-<boot>-<nnnnnn>.tmp<suffix>",
// so that files left by a killed save are recognised; those of processes that no longer run are removed first.
QString CreateSiblingTempFile(const QString& target, const QString& suffix = {});

// Removes the temporary files of CreateSiblingTempFile in the folder whose owner no longer runs (only
// this user's files named under this machine's boot identity: others' pids mean nothing here),
// after finishing the interrupted pairs of renames recorded there and in the private temporary
// folder (CompleteInterruptedReplacements).
// Answers how many were removed.
int RemoveDeadOwnersTempFiles(const QString& folder);

// At program start, for the folders the program saves into that it knows then: finishes the
// interrupted pairs (those recorded in the private temporary folder, wherever their files lie) and
// removes the temporary files of owners that no longer run. Answers the targets of the pairs it
// finished. Missing folders are skipped.
QStringList TidyFoldersAtStart(const QStringList& folders);

// Whether a file name is one of CreateSiblingTempFile's temporary names.
bool IsSiblingTempName(const QString& fileName);

// Writes the bytes into a file of ours (opened by OpenMadeFile), checking each write, the fsync, the
// close and the size of the file afterwards. A link or another user's file at the path is refused.
bool WriteFileChecked(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Whether the path is a file this process may take as one it made: a regular file (not a link) of this
// user with no other name. No rename moves anything else over a target.
bool IsOwnPlainFile(const QString& path);

// Opens for reading and writing a file that was made exclusively before (CreateSiblingTempFile,
// CreateFileExclusive), never through a link: refused (-1) unless IsOwnPlainFile holds for what was
// opened; a missing name is made here exclusively (mode 0600). With truncate it is emptied. Writers
// hand the descriptor to their library instead of the name.
int OpenMadeFile(const QString& path, bool truncate = true, QString* error = nullptr);
// The same as a stream ("w+b"); null when refused.
std::FILE* OpenMadeFileStream(const QString& path, bool truncate = true);
// The same into a QFile (opened in the mode, closing the descriptor with it); false when refused.
bool OpenMadeFile(QFile& file, const QString& path, QIODevice::OpenMode mode, bool truncate = true,
                  QString* error = nullptr);

// A new folder (mode 0700) beside the target, under one of CreateSiblingTempFile's names ending in
// ".d", made exclusively, for an outside program to write its output in: no other user can enter it or
// plant a name in it, and the program is given it as a descriptor, so a folder put under its name
// meanwhile is not the one written. Removed with what is left in it when the object goes.
class FolderBeside {
public:
    explicit FolderBeside(const QString& target);
    ~FolderBeside();
    FolderBeside(const FolderBeside&) = delete;
    FolderBeside& operator=(const FolderBeside&) = delete;

    bool IsMade() const { return fd_ >= 0; }
    // The descriptor to hand to RunOptions::folderFd.
    int fd() const { return fd_; }
    // The file's path through the folder's name (for this process, once the program has ended).
    QString FilePath(const QString& name) const;
    // The file as the program started with folderFd sees it: through its descriptor 3.
    static QString ChildPath(const QString& name);
    // Whether the folder's name still leads to this folder, and the file in it is one of ours (IsOwnPlainFile).
    bool HoldsOwnFile(const QString& name) const;

private:
    QString path_;
    int fd_ = -1;
};

// Flushes a written file to the disk (fsync) and checks that it has the size expected (-1: any size).
bool SyncWrittenFile(const QString& path, qint64 expectedSize = -1, QString* error = nullptr);

// Renames a finished temporary file over the target (keeps the target's permissions, less set-uid and set-gid, when it existed).
// A source that is not one of ours (IsOwnPlainFile: a link, another user's file) is refused and left.
// On failure the temporary file is removed and the target stays as it was.
bool ReplaceFileWith(const QString& tempFile, const QString& target, QString* error = nullptr);

// Renames finished temporary files over their targets (one folder), one right after the other, in
// the order given: a world file and its raster. A record of the renames lies meanwhile in the private
// temporary folder (else beside the files), under a temporary name ending in ".pair", so that renames
// cut short by a kill are finished by CompleteInterruptedReplacements there. On failure the temporary
// files not renamed yet are removed and their targets stay as they were.
bool ReplaceFilesTogether(const QList<QPair<QString, QString>>& tempsAndTargets, QString* error = nullptr);

// Called by ReplaceFilesTogether with the number of renames done, from the record's writing on: lets
// tests end the process at each step.
void SetReplaceStepHook(std::function<void(int renamesDone)> hook);

// Finishes the renames of ReplaceFilesTogether whose records a dead owner left in the folder (its
// temporary files were complete before the first rename) and answers the targets it replaced. A record
// cut short while it was written (no rename had begun) is dropped; only this user's files are followed.
QStringList CompleteInterruptedReplacements(const QString& folder);

// Writes bytes to the target through a sibling temporary file and a rename.
bool SaveFileAtomically(const QString& target, const QByteArray& bytes, QString* error = nullptr);

// Lets a writer produce the file under a temporary name (the writer answers success), flushes it to
// the disk, then renames. When the writer or the flush fails, the temporary file is removed and the
// target is untouched.
bool SaveThroughTempFile(const QString& target, const std::function<bool(const QString& tempFile)>& writer,
                         QString* error = nullptr, const QString& tempSuffix = {});

} // namespace os
