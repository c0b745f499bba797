/*
 * Turns command lines into calls on a TBatchHost and answers an error text for each, empty when
 * done. A batch file is read into lines, the run loop hands the kept ones to ExecuteBatchCommand,
 * and that splits the line and picks a handler by its first word. The handlers keep nothing
 * between lines: whatever must last, such as paths and the send and close flags, lives in the host
 * and its Flags(). FirstLoadedRaster uses the same reading, skipping and placement check without a
 * host, so it agrees with what a run would load first.
 */
#include "mainwindow/batch/language/SheetsmithBatch.h"

#include "core/FileBounds.h"
#include "core/_Funkcje.h"
#include "core/vtDebug.h"
#include "platform/os/TextCodec.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <new>

namespace {

// The longest form, a placed "wczytajraster", has six tokens with its keyword, so this must not
// fall below that.
constexpr int kMaxTokens = 10;

struct TokenLine {
    QStringList tokens;
    int count = 0;
    // Counts from 1, so At(1) is the keyword. A position outside the line gives an empty string,
    // which lets handlers read an optional token before checking the count.
    QString At(int n) const { return n >= 1 && n <= count ? tokens[n - 1] : QString(); }
    // Lower case for comparing keywords; paths are read with At, which keeps their case.
    QString Word(int n) const { return At(n).toLower(); }
};

TokenLine Split(const QString& line)
{
    TokenLine t;
    Tokenize(line, 0, kMaxTokens - 1, t.tokens, t.count);
    return t;
}

// A folder does not count as a file here.
bool FileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The defaults are what the host receives for the short form, a path without numbers: 0, 0, 1000,
// 0.
struct RasterPlacement {
    double x = 0, y = 0, dimx = 1000, dimy = 0;
};

// Where "wczytajraster" places its raster, or the error it answers before loading anything.
TBatchError LoadPlacement(const TokenLine& t, RasterPlacement& p)
{
    // Checked before the token count, so "wczytajraster missing.png 1 2" answers that the raster
    // was not found, not that the count is wrong.
    if (!FileExists(t.At(2)))
        return beRasterNotFound;
    // Keyword, path and four numbers. With "10 20,5 300 0" the result is x 10, y 20.5, dimx 300,
    // dimy 0. On an error p may be partly filled, so callers use it only after beNone.
    if (t.count == 6) {
        if (!TextToFiniteFloat(t.At(3), p.x) || !TextToFiniteFloat(t.At(4), p.y) || !TextToFiniteFloat(t.At(5), p.dimx) ||
            !TextToFiniteFloat(t.At(6), p.dimy))
            return beBadNumberFormat;
        // As the placement dialog: no negative extent (a mirrored world file), and a size from at least
        // one of them (0 leaves that one to the image's proportions).
        if (p.dimx < 0 || p.dimy < 0 || (p.dimx == 0 && p.dimy == 0))
            return beBadNumberFormat;
    } else if (t.count != 2) {
        return beWrongParameterCount;
    }
    return beNone;
}

QString LoadRaster(TBatchHost& host, const TokenLine& t)
{
    RasterPlacement p;
    if (const TBatchError error = LoadPlacement(t, p); error != beNone)
        return BatchError(error);
    // Two tokens mean that no placement was given, which asks the host for one drawing unit per
    // pixel.
    if (!host.LoadSourceRaster(t.At(2), p.x, p.y, p.dimx, p.dimy, t.count == 2))
        return BatchError(beRasterLoadFailed);
    return {};
}

QString AddControlPoint(TBatchHost& host, const TokenLine& t)
{
    // A record alone is not enough here: its bitmap must be loaded too. This is tested before the
    // parameters, so without a raster even a malformed line answers beNoSourceRaster.
    if (!host.HasSourceRaster() || !host.SourceBitmapLoaded())
        return BatchError(beNoSourceRaster);
    if (t.count != 5)
        return BatchError(beWrongParameterCount);
    // All four numbers are read before the table is touched, so a bad one leaves no partial row.
    // Tokens 2 to 5 land in v[0] to v[3].
    double v[4] = {};
    for (int i = 0; i < 4; ++i)
        if (!TextToFiniteFloat(t.At(i + 2), v[i]))
            return BatchError(beBadNumberFormat);
    if (!host.PutCpRow(v[0], v[1], v[2], v[3]))
        return BatchError(beBadNumberFormat);
    return {};
}

QString ShowTable(TBatchHost& host, const TokenLine& t)
{
    // Both flags are cleared first, so a plain "pokaztabelke" cancels what an earlier one asked
    // for. "pokaztabelke wyslijdocad zamknij" sets both; words that are not recognised change
    // nothing.
    TBatchFlags& f = host.Flags();
    f.SendToCad = false;
    f.CloseAfter = false;
    if (t.count >= 2) {
        if (t.Word(2) == u"wyslijdocad")
            f.SendToCad = true;
        else if (t.Word(2) == u"zamknij")
            f.CloseAfter = true;
    }
    if (t.count == 3 && t.Word(3) == u"zamknij")
        f.CloseAfter = true;
    host.ShowCalibrationTable();
    return {};
}

QString LoadControlPoints(TBatchHost& host, const TokenLine& t)
{
    // Unlike "dodajpunktdost", this needs only the source record, not a loaded bitmap.
    if (!host.HasSourceRaster())
        return BatchError(beNoSourceRasterRecord);
    if (!FileExists(t.At(2)))
        return BatchError(beFileNotFound) + t.At(2);
    if (!host.LoadCpFromFile(t.At(2)))
        return BatchError(beCpLoadFailed);
    return {};
}

QString Calibrate(TBatchHost& host)
{
    // A batch run never attaches the calibrated raster by itself; "wyslijdocad" does that.
    TBatchFlags& f = host.Flags();
    // The flag is put aside for the call and restored whether or not the host answers an error, so
    // a later command still finds the caller's choice.
    const bool sendToCad = f.SendToCad;
    f.SendToCad = false;
    const QString error = host.Calibrate(cmodeCalibrate);
    host.Flags().SendToCad = sendToCad;
    return error;
}

// Which raster "wyslijdocad" and "zapiszgeoreferencje" act on: 1 destination, 2 source, 0 none.
int ChosenRaster(const TBatchHost& host, const TokenLine& t)
{
    // Without a word a destination record is enough; the named forms below also need the bitmap
    // loaded.
    if (t.count == 1)
        return host.HasDestinationRaster() ? 1 : 0;
    if (t.count == 2) {
        if (t.Word(2) == u"skalibrowany" && host.DestinationBitmapLoaded())
            return 1;
        if (t.Word(2) == u"zrodlowy" && host.SourceBitmapLoaded())
            return 2;
    }
    // An unknown word, a bitmap that is not loaded, or more than two tokens. Both callers then do
    // nothing and answer as done.
    return 0;
}

QString SendToCad(TBatchHost& host, const TokenLine& t)
{
    if (host.CadType() == 0)
        return BatchError(beNoCadPlatform);
    // With 0 the host is not called, so only a real attempt to attach can fail.
    if (const int which = ChosenRaster(host, t); which && !host.AttachRaster(which == 1))
        return BatchError(beAttachFailed);
    return {};
}

QString SaveGeoreference(TBatchHost& host, const TokenLine& t)
{
    if (const int which = ChosenRaster(host, t); which && !host.SaveWorldFile(which == 1))
        return BatchError(beWorldFileFailed);
    return {};
}

QString SetTransformation(TBatchHost& host, const TokenLine& t)
{
    if (t.count < 2)
        return BatchError(beWrongParameterCount);
    struct Method {
        const char16_t* word;
        TCalMethod code;
    };
    // The words are lower case because they are compared with Word(2).
    static constexpr std::array<Method, 4> kMethods{{
        {u"helmert", cmHelmert},
        {u"powinowactwo", cmOrthogonalAffine},
        {u"afiniczna", cmGeneralAffine},
        {u"afiniczna2stopnia", cmBisquared},
    }};
    QString answer;
    const QString word = t.Word(2);
    // An unknown method does not end the command: its error is kept and the Hausbrandt setting
    // below is still applied.
    const auto it = std::find_if(kMethods.begin(), kMethods.end(), [&](const Method& m) { return word == m.word; });
    if (it != kMethods.end())
        host.SelectCalMethod(it->code);
    else
        answer = BatchError(beUnknownMethod);
    bool hausbrandt = false;
    // Read only when there are exactly three tokens: "helmert hausbrandt" switches it on, while
    // "helmert" alone or "helmert hausbrandt x" switches it off. A wrong third word returns before
    // SetHausbrandt, so a method selected above stays and the earlier Hausbrandt setting is kept.
    if (t.count == 3) {
        if (t.Word(3) != u"hausbrandt")
            return BatchError(beBadParameter);
        hausbrandt = true;
    }
    host.SetHausbrandt(hausbrandt);
    return answer;
}

// Looks at the first character only. A line of blanks or an indented comment is therefore run as a
// command and fails as unknown.
bool IsSkipped(const QString& line)
{
    return line.isEmpty() || line.startsWith(u'\'');
}

// The lines of a batch file; false when it cannot be read or is past the bound of a file of rows.
bool ReadBatchFile(const QString& path, QStringList& lines, QString* refusal)
{
    // When the path is no regular file, refusal stays untouched, and the caller shows its general
    // text instead. The lines are set only on success.
    QString text;
    // A folder or a FIFO is no batch file (reading a FIFO would wait for a writer).
    if (!QFileInfo(path).isFile() || !ReadBoundedText(path, bounds::kRowFile, text, refusal))
        return false;
    lines = os::SplitLines(text);
    return true;
}

} // namespace

QString BatchError(TBatchError error)
{
    switch (error) {
    case beNone: return {};
    case beRasterNotFound: return QStringLiteral("nie znaleziono rastra");
    case beWrongParameterCount: return QStringLiteral("Nieprawidłowa liczba parametrów");
    case beRasterLoadFailed: return QStringLiteral("Wczytanie rastra nie powiodło się");
    case beNoSourceRaster: return QStringLiteral("nie wczytano rastra źródłowego");
    case beBadNumberFormat: return QStringLiteral("Nieprawidłowy format liczb");
    case beNoSourceRasterRecord: return QStringLiteral("Nie wczytano rastra źródłowego");
    // Ends in a blank because LoadControlPoints appends the path.
    case beFileNotFound: return QStringLiteral("Nie znaleziono pliku ");
    case beNoCadPlatform: return QStringLiteral("Nie określono platformy CAD");
    case beUnknownMethod: return QStringLiteral("Nieznana metoda transformacji");
    case beBadParameter: return QStringLiteral("Nieprawidłowy parametr");
    case beUnknownCommand: return QStringLiteral("Nieznane polecenie");
    case beCpLoadFailed: return QStringLiteral("Wczytanie punktów dostosowania nie powiodło się");
    case beAttachFailed: return QStringLiteral("Wstawienie rastra do rysunku nie powiodło się");
    case beWorldFileFailed: return QStringLiteral("Zapisanie georeferencji nie powiodło się");
    case beBatchFileUnreadable: return QStringLiteral("Nie mogę odczytać pliku poleceń");
    case beOutOfMemory: return QStringLiteral("Za mało pamięci do wykonania polecenia");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

namespace {

QString RunCommand(TBatchHost& host, const QString& line)
{
    const TokenLine t = Split(line);
    const QString keyword = t.Word(1);
    if (keyword == u"wczytajraster")
        return LoadRaster(host, t);
    if (keyword == u"dodajpunktdost")
        return AddControlPoint(host, t);
    if (keyword == u"kasujpunktydost") {
        host.ClearCpTable();
        return {};
    }
    if (keyword == u"pokaztabelke")
        return ShowTable(host, t);
    if (keyword == u"ustawsciezkerastraskalibrowanego") {
        // The path is stored without a check; a missing token stores an empty path.
        host.Flags().OutputPath = t.At(2);
        return {};
    }
    if (keyword == u"ustawsciezkeraportu") {
        // Batch mode writes no report, and a batch run clears the path at its end: this acts only
        // over DDE.
        host.Flags().ReportPath = t.At(2);
        return {};
    }
    if (keyword == u"wczytajpunktydost")
        return LoadControlPoints(host, t);
    if (keyword == u"kalibruj")
        return Calibrate(host);
    // Goes straight to the host, so SendToCad keeps its value during this run, unlike with
    // "kalibruj".
    if (keyword == u"oblicz")
        return host.Calibrate(cmodeParameters);
    if (keyword == u"wyslijdocad")
        return SendToCad(host, t);
    if (keyword == u"zapiszgeoreferencje")
        return SaveGeoreference(host, t);
    if (keyword == u"ustawtransformacje")
        return SetTransformation(host, t);
    if (keyword == u"zamknij") {
        host.CloseMainWindow();
        return {};
    }
    return BatchError(beUnknownCommand);
}

} // namespace

QString ExecuteBatchCommand(TBatchHost& host, const QString& line)
{
    // Caught around a single line, so the run loop can report this line and go on with the next.
    try {
        return RunCommand(host, line);
    } catch (const std::bad_alloc&) {
        // The echo is cut to a bounded length, so a huge line is not copied whole just after
        // memory ran out.
        DebugLog(QStringLiteral("Batch command out of memory: %1").arg(EchoedLine(line)));
        return BatchError(beOutOfMemory);
    }
}

int RunBatchLines(TBatchHost& host, const QStringList& lines)
{
    int failed = 0;
    for (const QString& line : lines) {
        // Asked before each line, because a command such as "zamknij" can close the window; the
        // remaining lines are then dropped without counting as failures.
        if (!host.MainWindowVisible())
            break;
        if (IsSkipped(line))
            continue;
        const QString error = ExecuteBatchCommand(host, line);
        if (!error.isEmpty()) {
            ++failed;
            host.ShowBatchError(line, error);
        }
    }
    return failed;
}

QString EchoedLine(const QString& line, qsizetype maxChars)
{
    QString echo;
    const qsizetype shown = std::min(line.size(), maxChars);
    // Room for a short line; escapes and the closing count may make the string grow further.
    echo.reserve(shown + 16);
    for (qsizetype i = 0; i < shown; ++i) {
        const QChar c = line[i];
        // Letters beyond ASCII pass unchanged. A tab gives "9", padded to "\x09"; code 0x1B gives
        // "\x1B". Only the digits are put in upper case, not the "x".
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            echo += QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
        else
            echo += c;
    }
    if (shown < line.size())
        echo += QStringLiteral("... (%1 more characters)").arg(line.size() - shown);
    return echo;
}

int RunBatchCommandFile(TBatchHost& host, const QString& path)
{
    host.Flags().BatchPath = path;
    // Stands for the cases where no count comes back: a refused file or memory running out outside
    // a single command.
    int failed = 1;
    QString refusal;
    try {
        QStringList lines;
        if (ReadBatchFile(path, lines, &refusal)) {
            failed = RunBatchLines(host, lines);
        } else {
            host.ShowBatchError(path, refusal.isEmpty() ? BatchError(beBatchFileUnreadable) : refusal);
        }
    } catch (const std::bad_alloc&) {
        DebugLog(QStringLiteral("Batch file out of memory: %1").arg(path));
        host.ShowBatchError(path, BatchError(beOutOfMemory));
    }
    // Placed after the try block so that a refused file and exhausted memory clear the paths too.
    // OutputPath and the send and close flags outlive the run.
    host.Flags().BatchPath.clear();
    host.Flags().ReportPath.clear();
    return failed;
}

QString FirstLoadedRaster(const QString& path)
{
    try {
        QStringList lines;
        if (!ReadBatchFile(path, lines, nullptr))
            return {};
        for (const QString& line : lines) {
            if (IsSkipped(line))
                continue;
            const TokenLine t = Split(line);
            RasterPlacement p;
            // Returns at the first line that is not skipped, whatever it holds. Only the verdict
            // of LoadPlacement matters; the numbers in p are dropped.
            return t.Word(1) == u"wczytajraster" && LoadPlacement(t, p) == beNone ? t.At(2) : QString();
        }
    } catch (const std::bad_alloc&) {
        // nothing named: nothing is read ahead
    }
    return {};
}
