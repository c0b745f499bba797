/*
 * Locates, writes and parses the small text files kept beside a raster, and checks that a record
 * can be described in them. The number reader keeps one position in its text, shared by its line
 * and number calls, so their order decides what is read next.
 */
#include "calibration/SideFiles.h"

#include "calibration/RasterRecord.h"

#include "platform/os/FileNumbers.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"

#include <QFileInfo>

#include <cmath>

QString FindSideFile(const QString& path)
{
    if (QFileInfo(path).isFile())
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return {};
    // Only the suffix after the last dot changes case: "Map.tfw" is tried as "Map.TFW".
    const QString upper = path.left(path.size() - suffix.size()) + suffix.toUpper();
    return QFileInfo(upper).isFile() ? upper : QString();
}

bool WriteSideFile(const QString& path, const QStringList& lines)
{
    return os::SaveFileAtomically(path, os::EncodeLines(lines, os::LineEnd::CRLF));
}

bool HasRasterGeometry(const TRas& Ras)
{
    // Extents serve as divisors, so zero is refused; a negative extent passes.
    return Ras.Width > 0 && Ras.Height > 0 && std::isfinite(Ras.dimx) && std::isfinite(Ras.dimy) && Ras.dimx != 0 &&
           Ras.dimy != 0 && std::isfinite(Ras.x) && std::isfinite(Ras.y) && std::isfinite(Ras.Rotation);
}

QString UpperExtension(const QString& path) { return QFileInfo(path).suffix().toUpper(); }

void StrictNumberReader::SkipLines(int n)
{
    for (int i = 0; i < n && !AtEnd(); ++i)
        RestOfLine();
}

QString StrictNumberReader::RestOfLine()
{
    const qsizetype start = pos_;
    while (pos_ < text_.size() && text_[pos_] != u'\r' && text_[pos_] != u'\n')
        ++pos_;
    const QString rest = text_.mid(start, pos_ - start);
    // CR LF, a lone CR and a lone LF each count as one line end.
    if (pos_ < text_.size() && text_[pos_] == u'\r')
        ++pos_;
    if (pos_ < text_.size() && text_[pos_] == u'\n')
        ++pos_;
    return rest;
}

StrictNumberReader::Read StrictNumberReader::Next(double& value)
{
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (pos_ < text_.size() && isSpace(text_[pos_]))
        ++pos_;
    const qsizetype start = pos_;
    while (pos_ < text_.size() && !isSpace(text_[pos_]))
        ++pos_;
    if (pos_ == start)
        return Read::End;
    const std::optional<double> v = os::ParseFileDouble(QStringView(text_).mid(start, pos_ - start));
    // The position is already past the bad text, so the next call goes on behind it.
    if (!v)
        return Read::Invalid;
    value = *v;
    return Read::Number;
}
