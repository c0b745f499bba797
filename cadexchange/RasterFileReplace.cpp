/*
 * Puts new content in place of a raster's file and keeps the raster's record in step with it.
 * ReplaceRasterFile first settles a target that MayReplace accepts, asking the user where needed,
 * then saves the bitmap or moves the finished file there. Only after that does it delete the
 * former file and change the record, so a refusal or a failed write leaves the record's path as it
 * was. The two functions at the end translate between result numbers and the port's enumeration.
 */
#include "cadexchange/RasterFileReplace.h"

#include "cadlink/CadLinkUi.h"
#include "core/MessageText.h"
#include "core/LibTiff.h"
#include "core/MyUtls.h"
#include "core/VtWindowsTools.h"
#include "core/vtDebug.h"
#include "platform/os/SafeSave.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

bool IsReadOnlyFile(const QString& path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // A path that cannot be examined, a missing file among them, does not count as read-only.
    if (::stat(native.constData(), &st) != 0)
        return false;
    // The access check also catches what the mode bits do not show, such as a file system mounted
    // read-only.
    return (st.st_mode & S_IWUSR) == 0 || ::access(native.constData(), W_OK) != 0;
}

namespace {

QString Suffix(const QString& path)
{
    const QString s = QFileInfo(path).suffix();
    // No extension gives an empty text rather than a lone dot, so the result can be appended to a
    // name as it is.
    return s.isEmpty() ? QString() : u'.' + s;
}

// Whether the file at the target may be replaced: missing, or the raster's own file and writable.
bool MayReplace(const QString& target, const QString& ownFile)
{
    const QFileInfo file(target);
    // The folder's mode counts as for a file: a rename ignores it for root.
    if (!QFileInfo(file.absolutePath()).isWritable() || IsReadOnlyFile(file.absolutePath()))
        return false;
    // A missing target is accepted only after the folder has passed, since the new file must be
    // created there.
    if (!file.exists())
        return true;
    // QFileInfo compares locations, not path texts, so another spelling of the raster's own path
    // still matches.
    return QFileInfo(target) == QFileInfo(ownFile) && !IsReadOnlyFile(target) && !IsFileLocked(target);
}

bool IsPlainName(const QString& name)
{
    // The name is later joined to the raster's folder; a separator in it would lead to a different
    // one.
    return !name.trimmed().isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u"." && name != u"..";
}

// Moves a finished file of ours to the target (never a link or another user's file), copying through
// a temporary file beside the target when the two lie on different file systems.
bool MoveFileInto(const QString& from, const QString& target)
{
    if (!os::IsOwnPlainFile(from))
        return false;
    struct stat source {}, folder {};
    // A rename works only within one file system, so the device numbers are compared first. If
    // either cannot be read, the copy below is used.
    if (::stat(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), &folder) == 0 &&
        ::lstat(QFile::encodeName(from).constData(), &source) == 0 && source.st_dev == folder.st_dev) {
        QString error;
        if (os::ReplaceFileWith(from, target, &error))
            return true;
        DebugLog(QStringLiteral("ReplaceRasterFile: %1").arg(error));
        return false;
    }
    if (!CopyFileTo(from, target))
        return false;
    // The source goes only once the copy has succeeded.
    QFile::remove(from);
    return true;
}

void FollowNewFile(TRas& ras)
{
    // Reads the file through ras.FilePath, so the record must already hold the new path. Files
    // other than TIFF get -1.
    const QString ext = Suffix(ras.FilePath).toUpper();
    if (ext == u".TIF" || ext == u".TIFF")
        ras.fileinfo.Compression = CompressionFromTiffTag(ReadTiffCompressionTag(ras.FilePath));
    else
        ras.fileinfo.Compression = -1;
}

} // namespace

int ReplaceRasterFile(TRas& ras, const QString& newFile, bool saveAsNew, bool allowAbort)
{
    // Refusals and failures leave through this helper, which deletes the finished file and passes
    // the result on.
    const auto unused = [&](int result) {
        if (!newFile.isEmpty() && os::IsOwnPlainFile(newFile))
            QFile::remove(newFile);
        return result;
    };
    if (newFile.isEmpty() && (!ras.Image0 || ras.Image0->IsNull()))
        return unused(reload::WriteFailed);
    const QString own = ras.FilePath;
    QString target = own;
    // The comparison ignores case: ".TIF" over ".tif" keeps the name, while "b.png" for "a.tif"
    // makes the target "a.png".
    if (!newFile.isEmpty() && Suffix(newFile).toUpper() != Suffix(own).toUpper())
        target = PathNoExt(own) + Suffix(newFile);

    bool askName = saveAsNew;
    // The loop ends only with a target that MayReplace accepts or with a return. With saveAsNew
    // the first pass skips the check and asks for a name at once.
    for (;;) {
        if (!askName) {
            if (MayReplace(target, own))
                break;
            const QString text = FilledMessage(TranslateMsg(QStringLiteral("msg41"),
                                              QStringLiteral("Nie mogę zastąpić rastra %s .#13Czy chcesz zapisać zmieniony "
                                                             "raster do innego pliku?")), {target});
            const int answer = linkui::MessageDlg(text, linkui::MsgDlgType::Warning,
                                                  linkui::mbYes | linkui::mbNo | (allowAbort ? linkui::mbAbort : 0u));
            if (answer == linkui::mrAbort)
                return unused(reload::Aborted);
            if (answer != linkui::mrYes)
                return unused(reload::NotWritten);
        }
        // For "plan.tif" the suggestion is "plan_", so accepting it unchanged does not hit the
        // same file.
        QString name = FileNameNoExt(target) + u'_';
        do {
            if (!linkui::InputQuery(TranslateMsg(QStringLiteral("msg93"), QStringLiteral("Zapisuję raster")),
                                    TranslateMsg(QStringLiteral("msg94"), QStringLiteral("Wpisz nową nazwę:")), name))
                return unused(reload::NotWritten);
        } while (!IsPlainName(name));
        // Only the name is the user's; folder and extension stay those of the previous target.
        target = QFileInfo(target).absolutePath() + u'/' + name + Suffix(target);
        // A name that is taken goes through the same check as the first target.
        askName = false;
    }

    if (newFile.isEmpty()) {
        if (SaveImageFile(*ras.Image0, target, ras.fileinfo) != 0) {
            DebugLog(QStringLiteral("ReplaceRasterFile: %1 not written").arg(target));
            return reload::WriteFailed;
        }
    } else if (!MoveFileInto(newFile, target)) {
        DebugLog(QStringLiteral("ReplaceRasterFile: %1 not moved to %2").arg(newFile, target));
        return unused(reload::WriteFailed);
    }
    // A former file that something still holds open (the CAD, another raster of it) stays.
    if (!saveAsNew && QFileInfo(target) != QFileInfo(own) && !IsFileLocked(own))
        QFile::remove(own);
    // Set before FollowNewFile, which reads the compression from the file at this path.
    ras.FilePath = target;
    if (!newFile.isEmpty())
        FollowNewFile(ras);
    return reload::Written;
}

CadReload ReloadOf(int result)
{
    switch (result) {
    case reload::Written: return CadReload::Written;
    case reload::Aborted: return CadReload::Aborted;
    case reload::WriteFailed: return CadReload::WriteFailed;
    // Numbers outside the four known results count as not written.
    default: return CadReload::NotWritten;
    }
}

int ReloadResultOf(CadReload reload)
{
    switch (reload) {
    case CadReload::Written: return reload::Written;
    case CadReload::NotWritten: return reload::NotWritten;
    case CadReload::Aborted: return reload::Aborted;
    case CadReload::WriteFailed: return reload::WriteFailed;
    case CadReload::NoOperation: return crNoOperation;
    }
    // Reached only by a value outside the enumerators, as the switch covers each of them.
    return reload::NotWritten;
}
