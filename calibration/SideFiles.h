// Helpers shared by the georeference side files: finding a side file whatever the case of its
// extension, and writing lines with CR LF through a temporary file.
#pragma once

#include <QString>
#include <QStringList>

// The side file as named, else with its extension in upper case; empty when neither exists.
QString FindSideFile(const QString& path);

// The lines, each ending in CR LF, written through a temporary file beside the target; the old file
// stays as it was when writing fails.
bool WriteSideFile(const QString& path, const QStringList& lines);

struct TRas;
// The record has pixel counts and extents, so its side files hold finite numbers.
bool HasRasterGeometry(const TRas& Ras);

// The raster's extension in upper case ("TIF" for "map.tif").
QString UpperExtension(const QString& path);

// Reads numbers from text in the strict file form: blanks and line ends before a number are skipped,
// and the number runs to the next blank, tab or line end.
class StrictNumberReader {
public:
    enum class Read { Number, End, Invalid };
    explicit StrictNumberReader(QString text) : text_(std::move(text)) {}
    // Skips n lines from the current position.
    void SkipLines(int n);
    // The next number (value untouched unless Number).
    Read Next(double& value);
    // The rest of the current line, the line end consumed.
    QString RestOfLine();
    bool AtEnd() const { return pos_ >= text_.size(); }

private:
    QString text_;
    qsizetype pos_ = 0;
};
