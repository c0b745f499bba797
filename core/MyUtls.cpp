/*
 * Names, finds, reads, writes, copies, deletes and opens files, with a few rounding, list and
 * rectangle helpers. The functions keep no state between calls except the list of reserved
 * temporary names, which lives until the program ends. The helpers that split a path build on
 * NameStart and WithoutLastExtension; both folder searches build on SortedEntries and
 * MatchesFilePattern, so their order and matching agree. Files are replaced through the os:: save
 * routines and waits run on os::CurrentClock. RunProgram sorts its target into program, document
 * or address, starts the first itself and passes the other two to OpenWith.
 */
#include "core/MyUtls.h"

#include "core/FileBounds.h"
#include "core/ThreadProgress.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugLog.h"
#include "platform/os/ProcessRunner.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <cmath>
#include <limits>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsPathSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Index just after the last "/" or "\" (0 when there is none).
qsizetype NameStart(const QString& path)
{
    // Runs backwards and looks at path[i - 1], so the result is already the start of the name:
    // "a/b.txt" gives 2, and "a/" gives 2 as well, an empty name.
    for (qsizetype i = path.size(); i > 0; --i)
        if (IsPathSeparator(path[i - 1]))
            return i;
    return 0;
}

QString WithoutLastExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name whose one dot comes first, such as ".profile", becomes empty.
    return dot < 0 ? name : name.left(dot);
}

bool WildcardMatch(QStringView name, QStringView pattern)
{
    // Greedy match with backtracking to the last "*".
    qsizetype n = 0, p = 0, star = -1, mark = 0;
    // With "ab.tif" and "*.tif" the star is noted at 0; "a" and then "b" fail against ".", each
    // time giving the star one more character, until ".tif" matches from index 2.
    while (n < name.size()) {
        if (p < pattern.size()
            && (pattern[p] == QLatin1Char('?') || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            mark = n;
        } else if (star >= 0) {
            // A mismatch after a star: the star takes one more character of the name and the
            // pattern resumes just behind it. Going back to the last star is enough, since an
            // earlier one could gain nothing by taking more.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // The name is used up; stars left over match nothing, so "map*" accepts "map".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

// Windows wildcard rules: "*" and "?", no case; a final ".*" also matches names without a dot.
bool MatchesFilePattern(const QString& name, const QString& pattern)
{
    if (WildcardMatch(name, pattern))
        return true;
    // "*.*" is tried again as "*", so "readme" matches; "read*.*" is tried as "read*".
    return pattern.endsWith(QLatin1String(".*")) && !name.contains(QLatin1Char('.'))
        && WildcardMatch(name, QStringView(pattern).chopped(2));
}

// The folder's entries (without "." and ".."), hidden ones and broken links included, sorted by name
// without case (then with case, so that the order is always the same).
QFileInfoList SortedEntries(const QString& folder)
{
    // Left unsorted here because the sort below sets the order. A folder that is missing or cannot
    // be read gives an empty list, so the searches find nothing there and report no error.
    QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const int c = QString::compare(a.fileName(), b.fileName(), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.fileName() < b.fileName();
    });
    return entries;
}

bool EntryExists(const QString& path)
{
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone still exists here, and
    // DeleteFileWait can remove it.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Whether a file is a program to start rather than a document to open: executable, and an ELF
// binary or a script with "#!" (documents on shared drives often carry the executable bit).
bool IsProgramFile(const QFileInfo& info)
{
    if (!info.isFile() || !info.isExecutable())
        return false;
    QFile f(info.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(4);
    // The literal is split because "E" is a hex digit and would otherwise be read as part of the
    // \x7f escape. A file shorter than four bytes cannot equal the ELF mark but may still begin
    // with "#!".
    return head == QByteArrayLiteral("\x7f" "ELF") || head.startsWith("#!");
}

} // namespace

namespace {

// The empty files that reserve temporary names; callers write name + extension, so the reservations
// themselves are removed when the program ends (only while still empty).
class TempNameReservations {
public:
    void Add(const QString& name)
    {
        std::lock_guard lock(mutex_);
        names_.append(name);
    }
    ~TempNameReservations()
    {
        for (const QString& name : names_) {
            const QFileInfo info(name);
            // A reservation that has been written to, or replaced by a link or a folder, belongs
            // to its user by now and stays.
            if (info.isFile() && !info.isSymLink() && info.size() == 0)
                QFile::remove(name);
        }
    }

private:
    std::mutex mutex_;
    QStringList names_;
};

TempNameReservations& Reservations()
{
    // Built at the first call, which the language makes thread-safe, and destroyed at program end;
    // that destruction is what removes the files.
    static TempNameReservations reservations;
    return reservations;
}

} // namespace

QString UniqueTempFileName()
{
    const QDateTime now = os::CurrentClock().Now();
    const QLocale locale;
    QString stamp = locale.toString(now.date(), locale.dateFormat(QLocale::ShortFormat));
    // At exactly midnight the stamp is the date alone.
    if (now.time() != QTime(0, 0))
        stamp += QLatin1Char(' ') + now.time().toString(QStringLiteral("HH:mm:ss"));
    // "05.03.2024 14:07:09" becomes "05032024140709". A "/" left in from the date format would
    // point into a sub-folder, and a "." would look like the start of an extension.
    for (const QChar c : QStringLiteral(" -:/\\."))
        stamp.remove(c);

    const QString folder = os::PrivateTempDir();
    // Random numbers first; after many clashes every number in turn, so a free one is always found.
    constexpr int kNumbers = 9999;
    constexpr int kRandomTries = 100;
    const int start = QRandomGenerator::global()->bounded(kNumbers);
    // The first 100 attempts draw at random; the other 9999 count up from start and wrap, so each
    // number comes up once. With start 9998, attempt 100 tries 9998 and attempt 101 tries 0.
    for (int attempt = 0; attempt < kRandomTries + kNumbers; ++attempt) {
        const int number = attempt < kRandomTries ? QRandomGenerator::global()->bounded(kNumbers)
                                                  : (start + attempt - kRandomTries) % kNumbers;
        const QString name = folder + stamp + QString::number(number);
        if (os::CreateFileExclusive(name)) {
            Reservations().Add(name);
            return name;
        }
        // Another number helps only against a name already taken; any other error ends the search
        // at once. errno has to be read before another call can change it.
        if (errno != EEXIST)
            throw std::runtime_error("cannot create a temporary file in " + folder.toStdString() + ": "
                                     + std::strerror(errno));
    }
    throw std::runtime_error("no free temporary file name in " + folder.toStdString());
}

QString FileNameNoExt(const QString& path)
{
    return WithoutLastExtension(path.mid(NameStart(path)));
}

QString PathNoExt(const QString& path)
{
    // The extension is cut from the name alone, so dots in folders stay: "/data/v1.2/map" comes
    // back unchanged.
    return path.left(NameStart(path)) + FileNameNoExt(path);
}

QString CollapseBackslashes(const QString& path)
{
    if (path.size() < 2)
        return path;
    QString out;
    out.reserve(path.size());
    qsizetype i = 0;
    // A leading run of two or more backslashes, however long, becomes exactly two, which keeps the
    // start of a network path. A leading "//" gets no such treatment and becomes "/".
    if (path.startsWith(QLatin1String("\\\\"))) {
        out += QLatin1String("\\\\");
        i = 2;
        while (i < path.size() && path[i] == QLatin1Char('\\'))
            ++i;
    }
    for (; i < path.size(); ++i) {
        const QChar c = path[i];
        // A separator is dropped only after the same one, so a mixed "/\" stays as it is:
        // "a\\b//c" gives "a\b/c".
        if (IsPathSeparator(c) && !out.isEmpty() && out.back() == c)
            continue;
        out += c;
    }
    return out;
}

QString FilterExtension(const QString& filter, int n)
{
    if (n < 1)
        return {};
    QString rest = filter;
    // Descriptions and patterns alternate, so the n-th pattern stands behind 2n - 1 bars. For n =
    // 2 in "Text|*.txt|All|*.*" three bars are passed and "*.*" is left, giving "*".
    for (int i = 0; i < 2 * n - 1; ++i) {
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        if (bar < 0)
            return {};
        rest.remove(0, bar + 1);
    }
    const qsizetype bar = rest.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        rest.truncate(bar);
    // Cuts two characters whatever they are, so the pattern is expected to begin with "*.".
    return rest.mid(2);
}

void FindFiles(const QString& mask, QStringList& list, int mode)
{
    const QString clean = CollapseBackslashes(mask);
    const qsizetype nameStart = NameStart(clean);
    const QString folderPart = clean.left(nameStart);
    const QString pattern = clean.mid(nameStart);
    // The mode is split into independent switches here; mode 1 sets none of them and so falls
    // through to the plain name below.
    const bool skipHidden = mode == 3 || mode == 4;
    const bool withFolder = mode == 2 || mode == 4;
    const bool withoutExtension = mode < 1 || mode > 4;

    // A mask without a folder searches the current one, but folderPart stays empty, so modes 2 and
    // 4 then add bare names without "./". Matches are appended; what the list held before stays.
    for (const QFileInfo& entry : SortedEntries(folderPart.isEmpty() ? QStringLiteral(".") : folderPart)) {
        const QString name = entry.fileName();
        if (!(skipHidden && name.startsWith(QLatin1Char('.'))) && MatchesFilePattern(name, pattern)) {
            if (withFolder)
                list.append(folderPart + name);
            else if (withoutExtension)
                list.append(WithoutLastExtension(name));
            else
                list.append(name);
        }
        if (BreakRequested())
            break;
    }
}

void FindFilesRecursive(QStringList& list, const QString& folder, const QString& pattern)
{
    if (BreakRequested() || folder.isEmpty())
        return;
    // Looked at when a folder is entered, and the bar moves only if the count is then a multiple
    // of 10: 250 files show 25, and 1000 start again at 0.
    if (ThreadProgressShown() && list.size() % 10 == 0)
        SetThreadProgress(static_cast<int>((list.size() % 1000) / 10));
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');

    QStringList subFolders;
    for (const QFileInfo& entry : SortedEntries(dir)) {
        const QString name = entry.fileName();
        // isFile follows links, so a link to a file is listed, and so are files whose names begin
        // with a dot. Folders that are links are left out below, which keeps a link to a parent
        // folder from recursing without end.
        if (entry.isFile() && MatchesFilePattern(name, pattern))
            list.append(dir + name);
        else if (entry.isDir() && !entry.isSymLink() && !name.startsWith(QLatin1Char('.')))
            subFolders.append(dir + name);
    }
    for (const QString& sub : subFolders) {
        if (BreakRequested())
            break;
        FindFilesRecursive(list, sub, pattern);
    }
}

QString LoadTextFile(const QString& fileName)
{
    // Settles the missing file first, so that a failed read below means a file that is there but
    // cannot be read, and throws.
    if (!QFileInfo::exists(fileName))
        return {};
    QByteArray bytes;
    switch (os::ReadFileBounded(fileName, bounds::kRowFile, bytes)) {
    case os::FileRead::Read: break;
    case os::FileRead::TooLarge: throw std::runtime_error(FileTooLargeMessage(fileName, bounds::kRowFile).toStdString());
    case os::FileRead::Unreadable: throw std::runtime_error("cannot read " + fileName.toStdString());
    }
    QString text;
    // Each line gets its CR LF, the last one too: the lines "a" and "b" become "a\r\nb\r\n".
    for (const QString& line : os::SplitLines(os::DecodeText(bytes)))
        text += line + QLatin1String("\r\n");
    return text;
}

void SaveTextFile(const QString& fileName, const QString& text)
{
    QString error;
    // Splitting first and joining with CR LF evens out mixed line ends; WriteTextFile keeps them
    // as they are.
    if (!os::SaveFileAtomically(fileName, os::EncodeLines(os::SplitLines(text), os::LineEnd::CRLF), &error))
        throw std::runtime_error("cannot write " + fileName.toStdString() + ": " + error.toStdString());
}

bool WriteTextFile(const QString& text, const QString& fileName)
{
    return os::SaveFileAtomically(fileName, text.toUtf8());
}

bool CopyFileTo(const QString& source, const QString& destination)
{
    // The source is opened before anything is made at the destination, so a missing source leaves
    // no trace there.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const bool copied = os::SaveThroughTempFile(destination, [&](const QString& temp) {
        QFile out;
        if (!os::OpenMadeFile(out, temp, QIODevice::WriteOnly))
            return false;
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 got = in.read(buffer.data(), buffer.size());
            // A negative count is a read error and zero is the end of the file; mixing them up
            // would pass off a cut-off copy as complete.
            if (got < 0)
                return false;
            if (got == 0)
                break;
            // A short write, as on a full disk, counts as failure.
            if (out.write(buffer.constData(), got) != got)
                return false;
        }
        // Empties QFile's own buffer into the system first, since fsync covers only what the
        // system already has.
        if (!out.flush())
            return false;
        ::fsync(out.handle());
        // Closed before error() is read, so that a failing close counts too.
        out.close();
        return out.error() == QFileDevice::NoError;
    });
    return copied && QFileInfo::exists(destination);
}

int64_t FileSizeByName(const QString& fileName)
{
    // Follows links: a link gives the size of its target, and one whose target is gone gives -1.
    const QFileInfo info(fileName);
    if (!info.exists())
        return -1;
    return info.isDir() ? 0 : info.size();
}

bool DeleteFileWait(const QString& fileName, int seconds)
{
    if (!EntryExists(fileName))
        return true;
    os::Clock& clock = os::CurrentClock();
    // Widened before multiplying, so that a large number of seconds cannot overflow int.
    const int64_t deadline = clock.TickMs() + static_cast<int64_t>(seconds) * 1000;
    const QByteArray native = QFile::encodeName(fileName);
    bool deleted = false;
    // Tries at least once, even with 0 seconds. unlink does not remove folders, so a folder's name
    // is retried until the deadline and then answers false.
    do {
        deleted = ::unlink(native.constData()) == 0;
        if (!deleted)
            clock.SleepMs(200);
    } while (clock.TickMs() <= deadline && EntryExists(fileName));
    // A file that something else removed meanwhile counts as deleted.
    return deleted || !EntryExists(fileName);
}

namespace {

// xdg-open answers by its exit status once it has handed the document over; one that still runs after
// this long waits for the viewer it started (a browser started in the foreground), which has the document.
constexpr int64_t kOpenerBoundMs = 5000;

int OpenWith(const QString& opener, const QStringList& arguments, const QString& workingFolder)
{
    os::RunOptions options;
    options.workDir = workingFolder;
    options.timeoutMs = kOpenerBoundMs;
    options.leaveRunningAtTimeOut = true;
    const os::RunResult run = os::RunProcess(opener, arguments, options);
    switch (run.outcome) {
    // Running out of time is success here: the opener is left running with its document.
    case os::RunResult::Outcome::TimedOut: return rpStarted;
    case os::RunResult::Outcome::Finished: break;
    default:
        DebugLog(QStringLiteral("%1 not started: %2").arg(opener, run.error));
        return rpAccessDenied;
    }
    if (run.exitCode == 0)
        return rpStarted;
    // xdg-open's codes: 2 a file named does not exist; 1 (its arguments), 3 (no tool) and 4 (the tool
    // failed) leave nothing to open it with.
    DebugLog(QStringLiteral("%1 %2: exit status %3").arg(opener, arguments.join(u' ')).arg(run.exitCode));
    return run.exitCode == 2 ? rpFileNotFound : rpNoAssociation;
}

} // namespace

int RunProgram(const QString& file, const QString& parameters, const QString& workingFolder, int /*showMode*/)
{
    if (file.isEmpty())
        return rpFileNotFound;
    if (!workingFolder.isEmpty() && !QFileInfo(workingFolder).isDir())
        return rpPathNotFound;

    const bool address = file.contains(QLatin1String("://")) || file.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
    QString program;
    QStringList arguments;
    if (!address) {
        // A relative name is looked up from the current folder, not from workingFolder. The
        // absolute path is what gets passed on, so it still holds once the child starts in
        // workingFolder.
        QFileInfo info(file);
        // Only a bare name is searched on PATH, and a file of that name in the current folder
        // comes first.
        if (!info.exists() && !file.contains(QLatin1Char('/'))) {
            const QString found = QStandardPaths::findExecutable(file);
            if (found.isEmpty())
                return rpFileNotFound;
            info = QFileInfo(found);
        }
        if (!info.exists())
            return rpFileNotFound;
        if (IsProgramFile(info)) {
            program = info.absoluteFilePath();
            // The runner's rules, the parameters read as the arguments after a program name.
            arguments = os::SplitCommandLine(QStringLiteral("program ") + parameters, false).args.mid(1);
        } else {
            // An absolute path, so that a name beginning with "-" cannot read as an option.
            arguments << info.absoluteFilePath();
        }
    } else {
        arguments << file;
    }
    // program is set only for a file that IsProgramFile accepted; documents, folders and addresses
    // go on to the opener.
    if (!program.isEmpty())
        return os::StartDetached(program, arguments, workingFolder) ? rpStarted : rpAccessDenied;
    const QString opener = os::FindTool(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return rpNoAssociation;
    return OpenWith(opener, arguments, workingFolder);
}

namespace {

template <typename T>
std::optional<T> RoundChecked(double v)
{
    const double r = std::nearbyint(v); // the default rounding mode: halves to even
    // Both limits are exact doubles: the lowest a power of two, the one above the highest as well.
    constexpr double low = double(std::numeric_limits<T>::min());
    // The type's own maximum would not do: for long long it is no exact double and rounds up to
    // 2^63, which does not fit. For int the bound is 2147483648, so 2147483647.4 passes and
    // 2147483647.5, rounded up, gives nothing.
    constexpr double aboveHigh = -low;
    // Written as a negated test because comparisons with NaN are false, which sends NaN to nullopt
    // as well.
    if (!(r >= low && r < aboveHigh))
        return std::nullopt;
    return static_cast<T>(r);
}

} // namespace

std::optional<int> RoundToInt(double v)
{
    return RoundChecked<int>(v);
}

std::optional<long long> RoundToInt64(double v)
{
    return RoundChecked<long long>(v);
}

void SleepMs(int64_t ms)
{
    os::CurrentClock().SleepMs(ms);
}

void SwapFloats(double& a, double& b)
{
    std::swap(a, b);
}

void ReverseFloats(std::span<double> values, int n)
{
    // Zero or a negative n reverses nothing, and the check comes before the cast, which would turn
    // a negative n into a huge count. With n = 3 the values 1, 2, 3, 4 become 3, 2, 1, 4.
    const size_t count = n <= 0 ? 0 : std::min(values.size(), static_cast<size_t>(n));
    std::reverse(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count));
}

bool RectInRect(const QRect& outer, const QRect& inner)
{
    auto inside = [&](int x, int y) {
        // With an outer rectangle from 0 to 10, an inner right edge of 9 is inside and one of 10
        // is not, so a rectangle does not lie in itself.
        return x >= outer.left() && x < outer.right() && y >= outer.top() && y < outer.bottom();
    };
    return inside(inner.left(), inner.top()) && inside(inner.right(), inner.bottom());
}

QRect NormalizeRect(const QRect& rect)
{
    // Built from two corner points, which keeps the edges exact: (10, 20) to (4, 5) becomes (4, 5)
    // to (10, 20).
    return QRect(QPoint(std::min(rect.left(), rect.right()), std::min(rect.top(), rect.bottom())),
                 QPoint(std::max(rect.left(), rect.right()), std::max(rect.top(), rect.bottom())));
}
