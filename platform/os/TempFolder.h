// The private per-user temporary folder that every program of the system shares.
#pragma once

#include <QString>
#include <utility>

namespace os {

// "$TMPDIR/sheetsmith-<uid>/" (TMPDIR defaulting to /tmp), created with mode 0700 when missing. When
// that name is taken (a symlink, not a folder, another user's), a folder of a random name beside it,
// "sheetsmith-<uid>-XXXXXX/" (0700), stands in for it: made once, logged, and found again by every
// process of this user through a record in the runtime folder (UserRuntimeDir). Throws std::runtime_error
// only when no folder can be made. The answer always ends in "/".
QString PrivateTempDir();
// Makes the folder with mode 0700 when missing and answers it with a closing "/". Throws
// std::runtime_error, naming it as `what`, when it is a symlink, not a folder or another user's, or when
// it cannot be made or made private.
QString MakePrivateFolder(const QString& folder, const char* what);
// The folder that PrivateTempDir answers when it exists (a private folder of ours, not a symlink, or the
// stand-in recorded for a taken name), without making anything; empty otherwise.
QString ExistingPrivateTempDir();

// Creates a new file exclusively (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600).
// Answers true when this call created it; false when the name exists or creation failed.
bool CreateFileExclusive(const QString& path);

// Removes a file when it goes out of scope, on every way out (a reserved temporary name, an answer file).
class FileGone {
public:
    explicit FileGone(QString path) : path_(std::move(path)) {}
    ~FileGone();
    FileGone(const FileGone&) = delete;
    FileGone& operator=(const FileGone&) = delete;

private:
    QString path_;
};

// Whether the path lies inside the folder, compared by path components (case-sensitive).
bool IsPathInside(const QString& path, const QString& folder);

} // namespace os
