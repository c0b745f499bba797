/*
 * Builds as text the AutoLISP programs and typed commands that list, place, attach and detach
 * raster images, and parses the files that the listing and placement programs write. Writer and
 * reader are tied only by line order: PointLines decides the sequence of printed values, and
 * ReadVectors, ReadImageList and ReadImageVectors pick them up by fixed offsets, so a change on
 * one side needs the same change on the other. AutoLISP's print starts a new line before each
 * value, which is why the first line is empty and reading begins at index 1. The programs close
 * their output before the marker lines run, so a finished marker means a complete file.
 */
#include "cadexchange/rasters/AcadPrograms.h"

#include "cadlink/CadLisp.h"
#include "cadexchange/RasterExchangeFiles.h"
#include "cadlink/texts/CadTexts.h"
#include "core/_Funkcje.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace family::acad {

namespace {

QString Quoted(const QString& text)
{
    return cadtext::LispString(text);
}

QString Slashed(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The x and y of the given groups of the entity list in `list`, printed into f1 through rtos with 15
// decimals (a real printed as it is keeps six significant digits).
QStringList PointLines(const QString& list, std::initializer_list<const char*> codes)
{
    // An assoc result has the form (11 x y z), so (car(cdr ...)) is x and (car(cddr ...)) is y; z
    // is not printed. Each code therefore gives exactly two lines, and since rtos returns a
    // string, print puts the number in double quotes.
    QStringList lines;
    for (const char* code : codes) {
        lines << QStringLiteral("(print (rtos (car(cdr(assoc %1 %2))) 2 15) f1)").arg(QLatin1String(code), list);
        lines << QStringLiteral("(print (rtos (car(cddr(assoc %1 %2))) 2 15) f1)").arg(QLatin1String(code), list);
    }
    return lines;
}

QStringList VectorLines(const QString& list)
{
    // The order 11, 12, 13 gives u, v and then the pixel size, matching the offsets 0 to 5 in
    // ReadVectors.
    return PointLines(list, {"11", "12", "13"});
}

// A number as print wrote it: a real, or rtos's text in double quotes; false unless it is a finite number.
bool Number(const QString& line, double& value)
{
    return exchange::ReadNumber(line, value);
}

// A text as AutoLISP's print writes it: in double quotes, with \\, \", \n, \r, \t, \e and \NNN (octal)
// for what stands in it; "nil" is no text. False when the line is neither.
bool PrintedText(QString line, QString& text)
{
    line = line.trimmed();
    text.clear();
    if (line == QLatin1String("nil"))
        return true;
    if (line.size() < 2 || !line.startsWith(QLatin1Char('"')) || !line.endsWith(QLatin1Char('"')))
        return false;
    // Here end is the index of the closing quote, and the loop stays inside the two quotes. On a
    // false return, text may already hold the part decoded so far.
    const qsizetype end = line.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        QChar c = line[i];
        if (c == QLatin1Char('"'))
            return false;
        if (c == QLatin1Char('\\')) {
            // A backslash right before the last quote escapes that quote, so the text was never
            // closed.
            if (++i == end)
                return false;
            c = line[i];
            if (c >= QLatin1Char('0') && c <= QLatin1Char('7')) {
                int code = 0;
                // Takes up to three octal digits: \101 gives 1*64 + 0*8 + 1 = 65, the letter A.
                // The loop leaves i one past the last digit, so it is stepped back for the outer
                // loop's own increment; without that the next character would be lost.
                for (int digits = 0; digits < 3 && i < end && line[i] >= QLatin1Char('0') && line[i] <= QLatin1Char('7'); ++digits, ++i)
                    code = code * 8 + (line[i].unicode() - '0');
                --i;
                c = QChar(code);
            } else {
                // A character not in this table stands for itself, which covers the escaped
                // backslash and the escaped quote.
                static constexpr std::pair<char16_t, char16_t> kEscapes[] = {{u'n', u'\n'}, {u'r', u'\r'}, {u't', u'\t'}, {u'e', 27}};
                for (const auto& [written, meant] : kEscapes)
                    if (c == QChar(written))
                        c = QChar(meant);
            }
        }
        text += c;
    }
    return true;
}

// The six numbers from lines[first] on: the pixel vectors U and V, the width and height in pixels.
bool ReadVectors(const QStringList& lines, qsizetype first, ImageVectors& v)
{
    // No bounds are checked here: the caller must ensure that lines reaches index first + 5. After
    // a failure v keeps the numbers read before the bad one.
    const std::pair<double*, int> numbers[] = {{&v.ux, 0}, {&v.uy, 1}, {&v.vx, 2}, {&v.vy, 3}, {&v.w, 4}, {&v.h, 5}};
    for (const auto& [value, at] : numbers)
        if (!Number(lines[first + at], *value))
            return false;
    return true;
}

// The loop over the drawing's entities that prints `entry` for each IMAGE entity (its list in e2) into
// listFile, then the completion marker.
QString ImageLoopLisp(const QString& listFile, const QString& doneFile, const QStringList& entry)
{
    // The entry lines may use e2, the current entity's list, and must print to f1. The file is
    // opened for appending, so text already in it would stay ahead of the new listing. (entnext)
    // without an argument gives the first entity, and nil after the last one ends the loop.
    QStringList lines{QStringLiteral("(setq f1 (open ") + Quoted(Slashed(listFile)) + QStringLiteral(" \"a\"))"),
                      QStringLiteral("(setq e1 (entnext))"),
                      QStringLiteral("(while e1"),
                      QStringLiteral("(setq e2 (entget e1))"),
                      QStringLiteral("(if (= (cdr(assoc 0 e2)) \"IMAGE\")"),
                      QStringLiteral("(progn "),
                      QStringLiteral("(print (cdr(assoc 5 e2)) f1)")};
    lines << entry;
    lines << QStringLiteral("))") << QStringLiteral("(setq e1 (entnext e1))") << QStringLiteral(")")
          << QStringLiteral("(close f1)") << hookplane::MarkerLispLines(doneFile);
    return lines.join(QLatin1Char('\r')) + QLatin1Char('\r');
}

} // namespace

QString ListingLisp(const QString& listFile, const QString& doneFile)
{
    return ImageLoopLisp(listFile, doneFile, VectorLines(QStringLiteral("e2")));
}

QString PlacedListingLisp(const QString& listFile, const QString& doneFile)
{
    // Group 10 comes last among the points so that the six vector numbers keep the offsets of the
    // plain listing. An entry is then 10 lines: the handle, eight numbers and the file. An image
    // without group 340 still prints nil as its file, which keeps the entry's length.
    return ImageLoopLisp(listFile, doneFile,
                         PointLines(QStringLiteral("e2"), {"11", "12", "13", "10"})
                             << QStringLiteral("(setq d2 (cdr(assoc 340 e2)))")
                             << QStringLiteral("(print (if d2 (cdr(assoc 1 (entget d2)))) f1)"));
}

QString PlacementLisp(const QString& answerFile, const QString& doneFile, const QString& handle)
{
    // Unlike the listings, no handle is printed, so the six numbers directly follow the empty
    // first line.
    QStringList lines{QStringLiteral("(setq f1(open ") + Quoted(Slashed(answerFile)) + QStringLiteral(" \"a\"))"),
                      QStringLiteral("(setq e (entget(handent ") + Quoted(handle) + QStringLiteral(")))")};
    lines << VectorLines(QStringLiteral("e"));
    lines << QStringLiteral("(close f1)") << hookplane::MarkerLispLines(doneFile);
    return lines.join(QLatin1Char('\r')) + QLatin1Char('\r');
}

QString AttachLisp(const QString& path, double easting, double northing, double scale, double rotation, double rowHeight,
                   const QString& answerFile, const QString& doneFile)
{
    const bool answered = !answerFile.isEmpty();
    QString text = QStringLiteral("(setq CurrentInsUnits (getvar \"INSUNITS\")) (setvar \"INSUNITS\" 0) ");
    // The last entity is remembered before the command runs, because both the height correction
    // and the answer recognise a new image by entlast having changed. In an empty drawing it is
    // nil, and the comparison still works.
    if (rowHeight > 0 || answered)
        text += QStringLiteral("(setq hpLastEnt (entlast)) ");
    text += QStringLiteral("(command \"_-image\" \"_a\" ") + Quoted(path) + QStringLiteral(" \"") + FloatToTextFixed(easting, 6) +
            QLatin1Char(',') + FloatToTextFixed(northing, 6) + QStringLiteral(",0\" \"") + FloatToTextFixed(scale, 6) +
            QStringLiteral("\" \"") + FloatToTextFixed(rotation * 180 / std::numbers::pi, 8) +
            QStringLiteral("\") (setvar \"INSUNITS\" CurrentInsUnits)");
    if (rowHeight > 0) {
        // The v-vector is the up axis (0, rowHeight) turned by the rotation: at 90 degrees with
        // rowHeight 0.5 it is (-0.5, 0). Adding 0.0 turns a negative zero, which -sin(0) yields,
        // into plain zero, so no "-0.000000000000" gets into the text.
        const QString vx = FloatToTextFixed(-std::sin(rotation) * rowHeight + 0.0, 12);
        const QString vy = FloatToTextFixed(std::cos(rotation) * rowHeight + 0.0, 12);
        text += QStringLiteral(" (if (and (setq hpImageEnt (entlast)) (not (eq hpImageEnt hpLastEnt))"
                               " (= (cdr (assoc 0 (setq hpImageData (entget hpImageEnt)))) \"IMAGE\"))"
                               " (entmod (subst (list 12 %1 %2 0.0) (assoc 12 hpImageData) hpImageData)))")
                    .arg(vx, vy);
    }
    if (answered) {
        // princ writes the bare digit without quotes or a line break, and mode "w" replaces the
        // old content, so the answer file holds a single character.
        const QStringList lines{QStringLiteral("(setq f1(open ") + Quoted(Slashed(answerFile)) + QStringLiteral(" \"w\"))"),
                                QStringLiteral("(princ (if (eq (entlast) hpLastEnt) \"0\" \"1\") f1)"),
                                QStringLiteral("(close f1)")};
        text += QLatin1Char('\r') + (lines + hookplane::MarkerLispLines(doneFile)).join(QLatin1Char('\r'));
    }
    return text + QLatin1Char('\r');
}

QString DetachLisp(const QString& name)
{
    return QStringLiteral("(command \"_-image\" \"_d\" ") + Quoted(name) + QStringLiteral(")\r");
}

QString DetachCommand(const QString& name)
{
    return QStringLiteral("_-image _d ") + cadtext::CommandLineString(name) + QLatin1Char('\r');
}

QString DictRemoveLisp(const QString& name)
{
    // The first pair dictsearch returns is (-1 . entity name), so cdar yields the dictionary
    // entity that dictremove needs.
    return QStringLiteral("(dictremove (cdar (dictsearch (namedobjdict) \"acad_image_dict\")) ") + Quoted(name) +
           QLatin1Char(')');
}

QString ImageLibraryLisp()
{
    // In a dictionary's list each (3 . name) pair is followed by the pair holding its definition;
    // imgdetach reads that next pair through member. It collects the definitions while removing
    // them, then erases the images whose group 340 points at one. imgloadstat walks the names and
    // dictnext side by side, so def must advance for every name, matching or not, or the flag
    // would land on another definition. Names and pattern are upper-cased because wcmatch is
    // case-sensitive.
    const QStringList lines{
        QStringLiteral("(defun imgdetach (imgname / dict defs ss i e)"),
        QStringLiteral(" (setq imgname (strcase imgname))"),
        QStringLiteral(" (setq dict (dictsearch (namedobjdict) \"ACAD_IMAGE_DICT\"))"),
        QStringLiteral(" (if (not dict) (princ \"\\nNo images loaded.\")"),
        QStringLiteral("  (progn"),
        QStringLiteral("   (foreach ent dict"),
        QStringLiteral("    (if (and (= (car ent) 3) (wcmatch (strcase (cdr ent)) imgname))"),
        QStringLiteral("     (progn"),
        QStringLiteral("      (setq defs (cons (cdr (cadr (member ent dict))) defs))"),
        QStringLiteral("      (dictremove (cdr (assoc -1 dict)) (cdr ent)))))"),
        QStringLiteral("   (if defs"),
        QStringLiteral("    (progn"),
        QStringLiteral("     (setq ss (ssget \"X\" '((0 . \"IMAGE\"))) i 0)"),
        QStringLiteral("     (while (and ss (< i (sslength ss)))"),
        QStringLiteral("      (setq e (ssname ss i) i (1+ i))"),
        QStringLiteral("      (if (member (cdr (assoc 340 (entget e))) defs) (entdel e)))))))"),
        QStringLiteral(" (princ))"),
        QStringLiteral("(defun imgloadstat (imgname status / dict d def)"),
        QStringLiteral(" (setq dict (dictsearch (namedobjdict) \"ACAD_IMAGE_DICT\"))"),
        QStringLiteral(" (if (not dict) (princ \"\\nNo images loaded.\")"),
        QStringLiteral("  (progn"),
        QStringLiteral("   (setq d (cdr (assoc -1 dict)) def (dictnext d T))"),
        QStringLiteral("   (foreach ent dict"),
        QStringLiteral("    (if (= (car ent) 3)"),
        QStringLiteral("     (progn"),
        QStringLiteral("      (if (wcmatch (strcase (cdr ent)) (strcase imgname))"),
        QStringLiteral("       (entmod (fixlist (subst (cons 280 status) (assoc 280 def) def))))"),
        QStringLiteral("      (setq def (dictnext d)))))))"),
        QStringLiteral(" (princ))"),
        QStringLiteral("(defun fixlist (imgDef / p)"),
        QStringLiteral(" (foreach code '(10 11)"),
        QStringLiteral("  (if (setq p (assoc code imgDef))"),
        QStringLiteral("   (setq imgDef (subst (list code (cadr p) (caddr p)) p imgDef))))"),
        QStringLiteral(" imgDef)"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

QList<ImageVectors> ReadImageList(const QStringList& lines, QString* dropped, bool placed)
{
    // Handle plus six numbers is 7 lines; the corner's two numbers and the file make 10.
    const qsizetype entry = placed ? 10 : 7;
    QList<ImageVectors> out;
    QStringList left;
    qsizetype at = 1;
    // With 15 lines and entries of 7, at takes 1 and 8 and stops at 15 with nothing over. A bad
    // entry is skipped whole, so the following ones stay aligned.
    for (; at + entry <= lines.size(); at += entry) {
        ImageVectors v;
        v.handle = lines[at];
        v.handle.remove(QLatin1Char('"')).remove(QLatin1Char(' '));
        v.placed = placed;
        if (ReadVectors(lines, at + 1, v) &&
            (!placed || (Number(lines[at + 7], v.x0) && Number(lines[at + 8], v.y0) && PrintedText(lines[at + 9], v.file))))
            out << v;
        else
            left << lines.mid(at, entry).join(QLatin1Char('|'));
    }
    // Blank lines after the last entry are ignored; a single non-blank one reports the whole tail
    // once.
    for (qsizetype k = at; k < lines.size(); ++k)
        if (!lines[k].trimmed().isEmpty()) {
            left << lines.mid(at).join(QLatin1Char('|'));
            break;
        }
    if (dropped)
        *dropped = left.join(QLatin1Char('\n'));
    return out;
}

std::optional<ImageVectors> ReadImageVectors(const QStringList& lines)
{
    // ReadVectors from index 1 touches index 6, hence at least 7 lines. The handle stays empty, as
    // the caller already has it.
    if (lines.size() < 7)
        return std::nullopt;
    ImageVectors v;
    if (!ReadVectors(lines, 1, v))
        return std::nullopt;
    return v;
}

} // namespace family::acad
