// The private per-user temporary folder that every program of the system shares.
#pragma once

#include <QString>

namespace os {

// "$TMPDIR/sheetsmith-<uid>/" (TMPDIR defaulting to /tmp), created with mode 0700 when missing.
// Throws std::runtime_error when the folder is a symlink, not a folder, or owned by another user,
// or when it cannot be created. The answer always ends in "/".
QString PrivateTempDir();
// The same folder when it exists as PrivateTempDir would keep it (a private folder of ours, not a
// symlink), without making it; empty otherwise.
QString ExistingPrivateTempDir();

// Creates a new file exclusively (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600).
// Answers true when this call created it; false when the name exists or creation failed.
bool CreateFileExclusive(const QString& path);

// Whether the path lies inside the folder, compared by path components (case-sensitive).
bool IsPathInside(const QString& path, const QString& folder);

} // namespace os
