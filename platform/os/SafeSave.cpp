#include "platform/os/SafeSave.h"

#include "platform/os/LogCaught.h"
#include "platform/os/ProcessIdentity.h"
#include "platform/os/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <exception>
#include <optional>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace os {

namespace {

const QRegularExpression& TempNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\..+\.~(\d+)-(\d+)-([0-9a-z]+)-\d{6}\.tmp(\.[^/]*)?$)"));
    return pattern;
}

void SetError(QString* error, const QString& text)
{
    if (error && error->isEmpty())
        *error = text;
}

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The start ticks of this process, the second part of its tag.
QString OwnStartTicks()
{
    static const QString ticks = CurrentProcessTag().section(QLatin1Char(':'), 1, 1);
    return ticks;
}

// Whether the owner that a temporary file's name tells (pid, start ticks, boot identity) may still run:
// it is not known to have ended, here or on an earlier boot.
bool OwnerRuns(const QRegularExpressionMatch& name)
{
    return JudgeProcessTag(QStringLiteral("%1:%2:%3").arg(name.captured(1), name.captured(2), name.captured(3)))
           != TaggedProcess::Dead;
}

void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A descriptor held on a large file that a rename replaces (-1: none): the system frees the file's pages
// and blocks when its last descriptor closes, which then happens on a thread of its own (ReleaseReplaced)
// instead of inside the rename and the folder's flush.
int HoldReplaced(const QByteArray& target, const struct stat& st)
{
    constexpr off_t kLarge = 16 << 20;
    if (!S_ISREG(st.st_mode) || st.st_size < kLarge)
        return -1;
    const int fd = ::open(target.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat held {};
    if (fd >= 0 && (::fstat(fd, &held) != 0 || held.st_dev != st.st_dev || held.st_ino != st.st_ino)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void ReleaseReplaced(int fd)
{
    if (fd < 0)
        return;
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

std::function<void(int)>& ReplaceStepHook()
{
    static std::function<void(int)> hook;
    return hook;
}

void ReplaceStep(int renamesDone)
{
    if (ReplaceStepHook())
        ReplaceStepHook()(renamesDone);
}

// The last line of a complete record of renames.
const QByteArray kPairEnd = QByteArrayLiteral("end\n");

// Whether the file is this user's own (records and temporary files of other users are never followed).
bool OwnedByUs(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

// The pairs of a record: "<temporary file>\t<target>" lines of absolute paths, each pair in one
// folder, the temporary file under one of our temporary names.
std::optional<QList<QPair<QString, QString>>> ReadPairRecord(const QString& path)
{
    if (!OwnedByUs(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(64 * 1024);
    if (!bytes.endsWith(kPairEnd))
        return std::nullopt;
    QList<QPair<QString, QString>> pairs;
    const QList<QByteArray> lines = bytes.left(bytes.size() - kPairEnd.size()).split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> names = line.split('\t');
        if (names.size() != 2)
            return std::nullopt;
        const QFileInfo temp(QFile::decodeName(names[0])), target(QFile::decodeName(names[1]));
        if (!temp.isAbsolute() || !target.isAbsolute() || temp.absolutePath() != target.absolutePath() ||
            !IsSiblingTempName(temp.fileName()) || target.fileName().isEmpty())
            return std::nullopt;
        pairs.append({temp.absoluteFilePath(), target.absoluteFilePath()});
    }
    return pairs;
}

// A new record of renames: in the private temporary folder, which every start looks at, else beside
// the files.
QString CreatePairRecord(const QString& firstTarget)
{
    try {
        const QString temp = PrivateTempDir();
        if (const QString record = CreateSiblingTempFile(temp + QFileInfo(firstTarget).fileName(), QStringLiteral(".pair"));
            !record.isEmpty())
            return record;
    } catch (const std::exception&) {
        // refused temporary folder: the record goes beside the files
    }
    return CreateSiblingTempFile(firstTarget, QStringLiteral(".pair"));
}

} // namespace

bool IsSiblingTempName(const QString& fileName) { return TempNamePattern().match(fileName).hasMatch(); }

int RemoveDeadOwnersTempFiles(const QString& folder)
{
    // A dead owner's temporary file may be the half of a pair still to be renamed: pairs first.
    CompleteInterruptedReplacements(folder);
    if (const QString temp = ExistingPrivateTempDir(); !temp.isEmpty())
        CompleteInterruptedReplacements(temp);
    int removed = 0;
    const QString identity = BootIdentity();
    const QStringList names = QDir(folder).entryList({QStringLiteral(".*.tmp*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = TempNamePattern().match(name);
        // Pids and start times are judged only on this boot and pid namespace, and only this user's files.
        if (!m.hasMatch() || identity.isEmpty() || m.captured(3) != identity)
            continue;
        const QString path = QDir(folder).filePath(name);
        if (!OwnedByUs(path) || OwnerRuns(m))
            continue;
        if (QFile::remove(path))
            ++removed;
    }
    // The folders of FolderBeside, which hold only what a program wrote for their owner.
    const QStringList folders = QDir(folder).entryList({QStringLiteral(".*.tmp.d")},
                                                       QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : folders) {
        const QRegularExpressionMatch m = TempNamePattern().match(name);
        const QString path = QDir(folder).filePath(name);
        struct stat st {};
        if (!m.hasMatch() || identity.isEmpty() || m.captured(3) != identity || OwnerRuns(m) ||
            ::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        if (QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}

QStringList TidyFoldersAtStart(const QStringList& folders)
{
    // The private temporary folder's records first: they name pairs in any folder.
    const QString temp = ExistingPrivateTempDir();
    QStringList finished = temp.isEmpty() ? QStringList() : CompleteInterruptedReplacements(temp);
    QStringList seen;
    for (const QString& folder : folders) {
        const QFileInfo info(folder);
        if (folder.isEmpty() || !info.isDir() || seen.contains(info.canonicalFilePath()))
            continue;
        seen << info.canonicalFilePath();
        finished << CompleteInterruptedReplacements(folder);
        RemoveDeadOwnersTempFiles(folder);
    }
    return finished;
}

namespace {

// Makes a new entry (make answers whether it made it; errno tells why not) under a temporary name in the
// target's folder.
QString MakeSiblingTemp(const QString& target, const QString& suffix, const std::function<bool(const QString&)>& make)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    RemoveDeadOwnersTempFiles(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral("%1/.%2.~%3-%4-%5-%6.tmp")
                                 .arg(folder, info.fileName())
                                 .arg(::getpid())
                                 .arg(OwnStartTicks(), BootIdentity().isEmpty() ? QStringLiteral("0") : BootIdentity())
                                 .arg(QRandomGenerator::global()->generate() % 1000000u, 6, 10, QLatin1Char('0')) +
                             suffix;
        if (make(name))
            return name;
        if (!QFileInfo(folder).isDir())
            return {};
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool IsOwnPlainStat(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

} // namespace

QString CreateSiblingTempFile(const QString& target, const QString& suffix)
{
    return MakeSiblingTemp(target, suffix, [](const QString& name) { return CreateFileExclusive(name); });
}

bool IsOwnPlainFile(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && IsOwnPlainStat(st);
}

int OpenMadeFile(const QString& path, bool truncate, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    // A name that another process removes between the steps (an exchange file the peer deletes before
    // its next run) is made again; the turns are bounded.
    for (int attempt = 0; fd < 0; ++attempt) {
        if (const int made = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); made >= 0)
            return made;
        if (errno != EEXIST) {
            SetError(error, ErrnoText());
            return -1;
        }
        const bool lastTurn = attempt >= 99;
        // Not emptied before it is known to be ours: a second name of another file would lose that file.
        fd = ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && !lastTurn)
                continue;
            SetError(error, ErrnoText());
            return -1;
        }
        struct stat st {};
        const bool known = ::fstat(fd, &st) == 0;
        if (known && st.st_nlink == 0 && !lastTurn) {
            ::close(fd);
            fd = -1;
            continue;
        }
        if (!known || !IsOwnPlainStat(st)) {
            SetError(error, QStringLiteral("%1 is not a file this program made").arg(path));
            ::close(fd);
            return -1;
        }
    }
    if (truncate && ::ftruncate(fd, 0) != 0) {
        SetError(error, ErrnoText());
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::FILE* OpenMadeFileStream(const QString& path, bool truncate)
{
    const int fd = OpenMadeFile(path, truncate);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "w+b");
    if (!file)
        ::close(fd);
    return file;
}

bool OpenMadeFile(QFile& file, const QString& path, QIODevice::OpenMode mode, bool truncate, QString* error)
{
    const int fd = OpenMadeFile(path, truncate, error);
    if (fd < 0)
        return false;
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
        return true;
    SetError(error, file.errorString());
    ::close(fd);
    return false;
}

FolderBeside::FolderBeside(const QString& target)
{
    path_ = MakeSiblingTemp(target, QStringLiteral(".d"), [](const QString& name) {
        return ::mkdir(QFile::encodeName(name).constData(), 0700) == 0;
    });
    if (path_.isEmpty())
        return;
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::fchmod(fd, 0700) == 0)
        fd_ = fd;
    else if (fd >= 0)
        ::close(fd);
}

FolderBeside::~FolderBeside()
{
    if (fd_ >= 0) {
        // What the program left is removed through the descriptor, in this folder whatever its name now leads to.
        if (DIR* dir = ::fdopendir(::dup(fd_))) {
            while (const dirent* entry = ::readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    ::unlinkat(fd_, entry->d_name, 0);
            ::closedir(dir);
        }
        ::close(fd_);
    }
    if (!path_.isEmpty())
        ::rmdir(QFile::encodeName(path_).constData());
}

QString FolderBeside::FilePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }

QString FolderBeside::ChildPath(const QString& name) { return QStringLiteral("/proc/self/fd/3/") + name; }

bool FolderBeside::HoldsOwnFile(const QString& name) const
{
    struct stat here {}, held {};
    return fd_ >= 0 && ::lstat(QFile::encodeName(path_).constData(), &here) == 0 && ::fstat(fd_, &held) == 0 &&
           here.st_dev == held.st_dev && here.st_ino == held.st_ino && IsOwnPlainFile(FilePath(name));
}

bool WriteFileChecked(const QString& path, const QByteArray& bytes, QString* error)
{
    const int fd = OpenMadeFile(path, true, error);
    if (fd < 0)
        return false;
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            SetError(error, n < 0 ? ErrnoText() : QStringLiteral("nothing written"));
            ok = false;
            break;
        }
        data += n;
        left -= n;
    }
    if (ok && ::fsync(fd) != 0) {
        SetError(error, ErrnoText());
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        SetError(error, ErrnoText());
        ok = false;
    }
    return ok && SyncWrittenFile(path, bytes.size(), error);
}

bool SyncWrittenFile(const QString& path, qint64 expectedSize, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, ErrnoText());
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    if (!ok)
        SetError(error, ErrnoText());
    struct stat st {};
    if (ok && ::fstat(fd, &st) != 0) {
        SetError(error, ErrnoText());
        ok = false;
    }
    if (ok && expectedSize >= 0 && st.st_size != expectedSize) {
        SetError(error, QStringLiteral("%1 bytes written of %2").arg(qint64(st.st_size)).arg(expectedSize));
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        SetError(error, ErrnoText());
        ok = false;
    }
    return ok;
}

bool ReplaceFileWith(const QString& tempFile, const QString& target, QString* error)
{
    const QByteArray from = QFile::encodeName(tempFile);
    const QByteArray to = QFile::encodeName(target);
    if (!IsOwnPlainFile(tempFile)) {
        SetError(error, QStringLiteral("%1 is not a file this program made").arg(tempFile));
        return false;
    }
    struct stat st {};
    int replaced = -1;
    // A link at the target lends no permissions: the rename replaces the link, not the file it leads to.
    if (::lstat(to.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        ::chmod(from.constData(), st.st_mode & 07777 & ~(S_ISUID | S_ISGID)); // a copy never gains set-id rights
        replaced = HoldReplaced(to, st);
    } else {
        ::chmod(from.constData(), 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
    }
    if (::rename(from.constData(), to.constData()) != 0) {
        if (error)
            *error = ErrnoText();
        ::unlink(from.constData());
        if (replaced >= 0)
            ::close(replaced);
        return false;
    }
    SyncFolder(QFileInfo(target).absolutePath());
    ReleaseReplaced(replaced);
    return true;
}

bool ReplaceFilesTogether(const QList<QPair<QString, QString>>& tempsAndTargets, QString* error)
{
    const auto dropTemps = [&] {
        for (const auto& [temp, target] : tempsAndTargets)
            QFile::remove(temp);
    };
    if (tempsAndTargets.isEmpty())
        return true;
    const QString folder = QFileInfo(tempsAndTargets.first().second).absolutePath();
    QByteArray record;
    for (const auto& [temp, target] : tempsAndTargets) {
        if (QFileInfo(temp).absolutePath() != folder || QFileInfo(target).absolutePath() != folder) {
            SetError(error, QStringLiteral("the files of a pair lie in one folder"));
            dropTemps();
            return false;
        }
        // The record holds a pair a line, its names split by a tab.
        if (target.contains(u'\n') || target.contains(u'\r') || target.contains(u'\t')) {
            SetError(error, QStringLiteral("a file name with a line break or a tab cannot be recorded"));
            dropTemps();
            return false;
        }
        record += QFile::encodeName(QFileInfo(temp).absoluteFilePath()) + '\t'
                  + QFile::encodeName(QFileInfo(target).absoluteFilePath()) + '\n';
    }
    record += kPairEnd;
    const QString recordFile = CreatePairRecord(tempsAndTargets.first().second);
    if (recordFile.isEmpty() || !WriteFileChecked(recordFile, record, error)) {
        SetError(error, QStringLiteral("cannot record the renames in %1").arg(folder));
        if (!recordFile.isEmpty())
            QFile::remove(recordFile);
        dropTemps();
        return false;
    }
    SyncFolder(QFileInfo(recordFile).absolutePath());
    ReplaceStep(0);
    bool ok = true;
    int renamed = 0;
    for (const auto& [temp, target] : tempsAndTargets) {
        if (!ReplaceFileWith(temp, target, error)) {
            ok = false;
            break;
        }
        ReplaceStep(++renamed);
    }
    QFile::remove(recordFile);
    if (!ok)
        dropTemps(); // what is not renamed yet stays as it was
    return ok;
}

void SetReplaceStepHook(std::function<void(int)> hook) { ReplaceStepHook() = std::move(hook); }

QStringList CompleteInterruptedReplacements(const QString& folder)
{
    QStringList replaced;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral(".*.tmp.pair")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = TempNamePattern().match(name);
        if (!m.hasMatch() || OwnerRuns(m))
            continue;
        const QString recordFile = dir.filePath(name);
        if (const auto pairs = ReadPairRecord(recordFile)) {
            for (const auto& [temp, target] : *pairs)
                if (OwnedByUs(temp) && ReplaceFileWith(temp, target))
                    replaced << target;
        }
        QFile::remove(recordFile);
    }
    return replaced;
}

bool SaveThroughTempFile(const QString& target, const std::function<bool(const QString&)>& writer, QString* error,
                         const QString& tempSuffix)
{
    const QString temp = CreateSiblingTempFile(target, tempSuffix);
    if (temp.isEmpty()) {
        SetError(error, QStringLiteral("cannot create a file in %1").arg(QFileInfo(target).absolutePath()));
        return false;
    }
    bool ok = false;
    try {
        ok = writer(temp);
    } catch (...) {
        LogCaught("SaveThroughTempFile");
        QFile::remove(temp);
        throw;
    }
    if (ok && !SyncWrittenFile(temp, -1, error))
        ok = false;
    if (!ok) {
        QFile::remove(temp);
        SetError(error, QStringLiteral("writing %1 failed").arg(target));
        return false;
    }
    return ReplaceFileWith(temp, target, error);
}

bool SaveFileAtomically(const QString& target, const QByteArray& bytes, QString* error)
{
    return SaveThroughTempFile(
        target, [&](const QString& temp) { return WriteFileChecked(temp, bytes, error); }, error);
}

} // namespace os
