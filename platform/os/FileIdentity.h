// What tells one version of a file from another: the file it is (device and inode), its size and its
// modification and change times.
#pragma once

#include <QString>
#include <QtGlobal>

#include <ctime>

namespace os {

struct FileIdentity {
    bool known = false; // false when the file could not be looked at (missing, unreadable)
    quint64 dev = 0, ino = 0;
    qint64 size = 0, mtimeNs = 0, ctimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A time of the file system's clock in nanoseconds.
inline qint64 NanosecondsOf(const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The identity of the file open on fd.
FileIdentity IdentityOfOpen(int fd);
// The identity of the file the path names now (links followed).
FileIdentity IdentityOfPath(const QString& path);
// Both known and the same version of the same file.
inline bool SameKnownFile(const FileIdentity& a, const FileIdentity& b) { return a.known && a == b; }

} // namespace os
