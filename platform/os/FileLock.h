// Advisory file locks (flock). The simulated CAD holds a lock on every file it keeps open, and the
// system asks whether somebody holds one before it replaces or deletes such a file.
#pragma once

#include <QString>
#include <cstdint>

namespace os {

// True when the file exists and somebody (this process included, through another handle) holds a
// lock on it. Opens the file read-only for the probe and changes nothing: no attributes, no times.
bool IsFileLocked(const QString& path);

// Holds a lock on an existing file or folder until Unlock or destruction.
class FileLock {
public:
    enum class Kind { Shared, Exclusive };

    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock; while another holder has it, tries again on the current clock for up to waitMs
    // (0: answers false at once). Never creates the file. Releases a lock held before.
    bool Lock(const QString& path, Kind kind = Kind::Exclusive, int64_t waitMs = 0);
    void Unlock();
    bool IsHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The file whose lock stands for the path's writers: "<runtime folder>/locks/<sha1 of the path>.lock"
// (UserRuntimeDir, whatever TMPDIR says), made 0600 in a 0700 folder when missing, so that only this
// user's processes can open it, and therefore hold it. Throws std::runtime_error when the folder cannot
// be made private.
QString PrivateLockFile(const QString& path);

} // namespace os
