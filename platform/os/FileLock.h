// Advisory file locks (flock). The simulated CAD holds a lock on every file it keeps open, and the
// system asks whether somebody holds one before it replaces or deletes such a file.
#pragma once

#include <QString>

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

    // Takes the lock; with wait false answers false at once when another holder has it.
    // Never creates the file. Releases a lock held before.
    bool Lock(const QString& path, Kind kind = Kind::Exclusive, bool wait = false);
    void Unlock();
    bool IsHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace os
