// MicroStation's rasters through generated BASIC macros: the interactive attach by two data points
// and the detach keyin, run from the macro buffer.
#include "cadexchange/rasters/UstnRoutes.h"

#include "cadlink/CadLinkScope.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/texts/CadTexts.h"
#include "core/FileBounds.h"
#include "core/MyUtls.h"
#include "core/vtDebug.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/TextCodec.h"

#include <QFile>

namespace family::ustn::basic {

namespace {

// Six fixed decimals, so 12.5 becomes 12.500000; the macro adds # to mark the number as a double.
QString F6(double v)
{
    return os::FormatFixed(v, 6);
}

// Counts the raster attachment elements of the design file into the variable.
QStringList CountRasterElements(const char* counter)
{
    const QString c = QLatin1String(counter);
    // Steps from element to element by adding each one's size to its position, until a negative
    // position tells the end. The macro has to declare `element` and `filePos` first.
    return {QStringLiteral("filePos = element.fromFile(0)"), QStringLiteral("Do While filePos >= 0"),
            QStringLiteral("If (element.type=90) Then"), c + QStringLiteral(" = ") + c + QStringLiteral(" + 1"),
            QStringLiteral("End If"), QStringLiteral("filePos = element.fromFile (filePos + element.fileSize)"),
            QStringLiteral("Loop")};
}

} // namespace

// The path MicroStation knows the raster by, which may differ from FilePath once the record got
// another file.
QString HeldPath(const TRas& ras)
{
    return ras.SavedFilePath.isEmpty() ? ras.FilePath : ras.SavedFilePath;
}

// The macro counts the raster elements before and after the attach and writes the difference into
// the answer file: 3 before and 4 after give 1. That number is the only word the caller gets on
// whether a raster was added.
QStringList AttachMacro(const QString& file, double x, double y, double x2, double y2, const QString& answer)
{
    QStringList lines{QStringLiteral("    Sub main"),   QStringLiteral("    Dim point As MbePoint"),
                      QStringLiteral("Dim element as New MbeElement"), QStringLiteral("Dim filePos as Long"),
                      QStringLiteral("Dim rc1 as Long"), QStringLiteral("Dim rc2 as Long"),
                      QStringLiteral("rc1 = 0")};
    lines << CountRasterElements("rc1");
    // The two data points answer the interactive attach, so they must follow its keyin directly
    // after the dialogs are closed. The x values go into Point.y and the y values into Point.x, as
    // the record's axes are swapped against the drawing's.
    lines << QStringLiteral("    MbeSendCommand ") + cadtext::BasicString(QStringLiteral("RASTER ATTACH INTERACTIVE ") + cadtext::Keyin(file))
          << QStringLiteral("    MbeSendCommand \"MBE1 CLOSEMODAL OK\"") << QStringLiteral("    MbeSendCommand \"MBE1 CLOSEMODAL CANCEL\"")
          << QStringLiteral("    Point.y = ") + F6(x) + QLatin1Char('#') << QStringLiteral("    Point.x = ") + F6(y) + QLatin1Char('#')
          << QStringLiteral("    Point.z = 0.000000#") << QStringLiteral("    MbeSendDataPoint Point, 1%")
          << QStringLiteral("    Point.y = ") + F6(x2) + QLatin1Char('#') << QStringLiteral("    Point.x = ") + F6(y2) + QLatin1Char('#')
          << QStringLiteral("    MbeSendDataPoint Point, 1%") << QStringLiteral("rc2 = 0");
    lines << CountRasterElements("rc2");
    lines << QStringLiteral("Open ") + cadtext::BasicString(answer) + QStringLiteral(" For Output As #1") << QStringLiteral("print #1, rc2-rc1")
          << QStringLiteral("Close #1") << QStringLiteral("End Sub");
    return lines;
}

// Writes no answer file, so Detach has only the result of the macro run to go by.
QStringList DetachMacro(const QString& savedFilePath)
{
    return {QStringLiteral("Sub main"),
            QStringLiteral("MbeSendCommand ") + cadtext::BasicString(QStringLiteral("RASTER DETACH ") + cadtext::Keyin(savedFilePath)),
            QStringLiteral("MbeSendCommand \"MBE1 CLOSEMODAL OK\""), QStringLiteral("End sub")};
}

// Runs the macro, waits for it and reads its answer file. Zero added gives NoRasterAdded, a
// positive number Attached, and no readable number NotAttached.
CadAttach Attach(TRas& ras)
{
    // Two data points give only the two corners of an upright raster.
    if (ras.Rotation != 0) {
        DebugLog(QStringLiteral("Raster %1 nie wstawiony: makro MicroStation nie obraca rastra (obrót %2)")
                     .arg(ras.FilePath)
                     .arg(ras.Rotation, 0, 'g', 17));
        return CadAttach::NotAttached;
    }
    // This platform has no short (8.3) names: the long path stands.
    const QString file = ras.FilePath;
    const CadLinkScope link;
    const QString base = UniqueTempFileName();
    const QString answer = base + QStringLiteral(".tmp");
    QFile::remove(base);
    // The answer's path is written into the macro, so it is checked like the raster's own.
    if (!SendablePath(answer))
        return CadAttach::NotAttached;
    // The second corner is the first plus the size: x = 100 with dimx = 50 gives 150.
    const int ran = hookplane::RunUstnMacroWait(AttachMacro(file, ras.x, ras.y, ras.x + ras.dimx, ras.y + ras.dimy, answer));
    QString text;
    const bool answered = QFile::exists(answer) && ReadBoundedText(answer, bounds::kSideFile, text);
    QFile::remove(answer);
    // Noted before the answer is judged, so HeldPath gives this path for a later detach whatever
    // the outcome.
    ras.SavedFilePath = file;
    // BASIC prints a positive number with a space in front, hence the removal before the
    // conversion.
    const QString count = answered ? os::SplitLines(text).value(0).remove(QLatin1Char(' ')) : QString();
    bool number = false;
    // An empty text fails the conversion, which keeps a missing answer apart from a real 0.
    const int added = count.toInt(&number);
    if (number && added == 0)
        return CadAttach::NoRasterAdded;
    if (number && added > 0)
        return CadAttach::Attached;
    DebugLog(QStringLiteral("MicroStation nie odpowiedział na wstawienie rastra %1 (makro: %2, odpowiedź: \"%3\")")
                 .arg(ras.FilePath)
                 .arg(ran)
                 .arg(count));
    return CadAttach::NotAttached;
}

// True tells that the macro ran, not that the raster was seen to leave the drawing.
bool Detach(const TRas& ras)
{
    const CadLinkScope link;
    return hookplane::RunUstnMacroWait(DetachMacro(HeldPath(ras))) >= 1;
}

} // namespace family::ustn::basic
