/*
 * Reads elements of the open drawing by having the CAD write a temporary dump, which a reader then
 * turns into entities. FetchCadEntities splits the mode, opens the link and picks the route by
 * CadType: LispFetch for the AutoCAD and IntelliCAD types, UstnFetch for MicroStation, null for
 * other types. Both routes read the dump only when its writer is known to have finished, because a
 * dump cut short would pass for a smaller drawing. Mode 2 is fetched as the whole drawing and cut
 * down afterwards, which needs the entities oldest first.
 */
#include "cadexchange/elements/routes/Fetch.h"
#include "cadlink/CadSetup.h"

#include "cadexchange/CommandLineMarker.h"
#include "cadexchange/RasterExchangeFiles.h"
#include "cadexchange/elements/LispEntityDump.h"
#include "cadexchange/elements/UstnElementDump.h"
#include "cadexchange/elements/routes/UstnDumpProgram.h"
#include "cadexchange/elements/routes/UstnElementsCom.h"
#include "cadexchange/elements/routes/PointsExport.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/texts/CadTexts.h"
#include "cadlink/CadBackend.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/CadLisp.h"
#include "cadlink/CadServerInCad.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/drawing/Elements.h"
#include "cadlink/drawing/ExtendedData.h"
#include "cadlink/drawing/Parameters.h"
#include "cadlink/input/PickInput.h"
#include "core/FileWait.h"
#include "core/MessageText.h"
#include "core/MyUtls.h"
#include "platform/os/DebugLog.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace elements::routes {

namespace {

// Removes the file when the fetch ends, however it ends.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(QString path) : path_(std::move(path)) {}
    // Removing a file that was never made only returns false, so the guard can be set up before
    // the file exists.
    ~RemovedAtEnd() { QFile::remove(path_); }
    // A copy would remove the file at its own end, while the fetch may still need it.
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

private:
    QString path_;
};

// Each group goes out as two lines, the code and then the value, with points to 6 decimals and
// other reals to 8. Of the extended data (-3) only the first application is written: caadr takes
// its name, cdadr its items, and points in 1010 and 1011 become one text. The -3 test must stay
// ahead of listp: that value is a list too, and rtos would fail on its members.
const char* const kWriterWithXData[] = {
    "(defun _zapisz  (ename / & && lista lta)",
    "(foreach &  (entget ename '(\"*\"))",
    "(princ (car &) ff)",
    "(princ \"\\n\" ff)",
    "(cond ((= -3 (car &))",
    "(setq lista (list (caadr &)))",
    "(foreach &&  (cdadr &)",
    "(cond ((or (= (car &&) 1011) (= (car &&) 1010))",
    "(setq lta (strcat (rtos (nth 0 (cdr &&)) 2 6) \" \" (rtos (nth 1 (cdr &&)) 2 6) \" \" (rtos (nth 2 (cdr &&)) 2 6)))",
    "(setq lista (append lista (list (list (car &&) lta)))))",
    "(T (setq lista (append lista (list (cons (car &&) (cdr &&))))))))",
    "(princ (list lista) ff))",
    "((listp (cdr &))",
    "(princ (strcat \"(\" ",
    "(rtos (cadr &) 2 6) \" \" (rtos (caddr &) 2 6)",
    "(if (cadddr &)",
    "(strcat \" \" (rtos (cadddr &) 2 6)) \"\") \")\") ff))",
    "((= 'REAL (type (cdr &))) (princ (rtos (cdr &) 2 8) ff))",
    "(T (princ (cdr &) ff)))",
    "(princ \"\\n\" ff)))",
};

// Same layout as the writer above, but the -3 group is printed as it stands. Its test comes before
// listp for the same reason.
const char* const kWriter[] = {
    "(defun _zapisz  (ename / &)",
    "(foreach &  (entget ename'(\"*\"))",
    "(princ (car &) ff)",
    "(princ \"\\n\" ff)",
    "(cond",
    "((= -3 (car &))",
    "(princ (cdr &) ff))",
    "((listp (cdr &))",
    "(princ (strcat \"(\" (rtos (cadr &) 2 6) \" \" (rtos (caddr &) 2 6) (if (cadddr &) (strcat \" \" (rtos (cadddr &) 2 6)) \"\" ) \")\" ) ff))",
    "((= 'REAL (type (cdr &))) (princ (rtos (cdr &) 2 8) ff))",
    "(T (princ (cdr &) ff)))",
    "(princ \"\\n\" ff)))",
};

// The parts are joined with nothing between them, so two neighbours need a parenthesis or a space
// where they meet, or their symbols would run together.
template <size_t N>
QString Joined(const char* const (&parts)[N])
{
    QString text;
    for (const char* p : parts)
        text += QString::fromUtf8(p);
    return text;
}

// False when the handle is empty, not hexadecimal or too long for 64 bits; the caller then leaves
// the order alone.
bool HandleOf(const CmEntity& e, qulonglong& value)
{
    bool ok = false;
    value = e.Handle.toULongLong(&ok, 16);
    return ok;
}

// The whole drawing comes newest first: oldest first again when the ends' handles say so.
void OldestFirst(CmEntities& entities)
{
    qulonglong first = 0, last = 0;
    // Only the two ends are compared, as numbers: 2F in front and 1A at the back is 47 > 26, so
    // the list is turned round. KeepLastLayerRun relies on this, as it takes the last entity for
    // the newest.
    if (entities.Count() >= 2 && HandleOf(*entities.EntList.front(), first) && HandleOf(*entities.EntList.back(), last) &&
        first > last)
        std::reverse(entities.EntList.begin(), entities.EntList.end());
}

void ReadDictionaryXData(CmEntities& entities)
{
    for (const CmEntityPtr& e : entities.EntList) {
        // Only entities whose dumped text starts with this marker cost a further call to the CAD;
        // the others keep what the dump gave.
        if (!e->XDataString.startsWith(QLatin1String("TarnwellDictionary")))
            continue;
        QString text;
        hookplane::ReadElementXData(hookplane::ElementFromId(e->Handle), CadLink().facts.XDataAppName, text);
        e->XDataString = text;
    }
}

// Mode 3 first lets the user pick and then goes on like mode 4, with the picked handle in place of
// P.
std::unique_ptr<CmEntities> LispFetch(int base, bool withXData, const QString& P, double& X, double& Y, double& Z,
                                      const QString& dump)
{
    QString handle;
    if (base == 3) {
        handle = family::acad::PickCadElement(P, X, Y);
        // The pick hands back only X and Y; the height is left in the link's state and is taken
        // from there straight after.
        Z = CadLink().pick.LastPickZ;
        if (handle.isEmpty())
            return nullptr;
    } else if (base == 4) {
        handle = P;
    }
    // A handle is hexadecimal: anything else would change what the program does.
    if ((base == 3 || base == 4) && (handle.isEmpty() || !std::all_of(handle.begin(), handle.end(), [](QChar c) {
                                         return c.isDigit() || (c.toUpper() >= u'A' && c.toUpper() <= u'F');
                                     }))) {
        DebugLog(QStringLiteral("Pobieranie elementu: \"%1\" nie jest uchwytem").arg(handle));
        return nullptr;
    }
    // The path is spliced into the program as a string literal, so one that can't be quoted is
    // refused before anything is sent.
    if (!hookplane::QuotablePath(dump))
        return nullptr;
    const QString program = EntityDumpLisp(base, withXData, handle, dump);
    std::optional<KeptLinkValue<QString>> prefix; // CommandPrefix back when the fetch ends
    if (base == 1) {
        // The current prefix must be kept before it is cleared, or the empty one would be put back
        // at the end.
        prefix.emplace(CadLink().facts.CommandPrefix, SetCommandPrefix);
        SetCommandPrefix(QString());
    }
    if (hookplane::RunLisp(program) != 1)
        return nullptr;
    // Modes 0, 2 and 4 keep this 1 and go straight to the command-end test. Modes 1 and 3 wait for
    // the file first, because the program opens no dump when its selection is empty.
    int result = 1;
    if (base == 1 || base == 3)
        result = WaitForFile(dump, 2, TranslateMsg(QStringLiteral("msgNoElementsSelected"), QStringLiteral("Nie zaznaczono żadnych elementów")),
                             1, 3, {});
    // The dump is whole only once the CAD's command has ended: automation reads that from the CAD;
    // without it, the command has ended once the command line has run a marker program sent behind it.
    if (result > 0 && !(CadLink().settings.useaxauto ? hookplane::WaitCadCommandEnd()
                                            : exchange::CommandLineRan("FetchCadEntities", "the entity dump")))
        result = 0;
    if (result <= 0)
        return nullptr;
    LineweightConversion weights;
    if (CadLink().settings.ConvertLineweights)
        weights = [](int lineweight) { return double(hookplane::LineweightToUstnWeight(lineweight)); };
    std::unique_ptr<CmEntities> entities = ReadLispEntityDump(dump, weights);
    if (!entities)
        return nullptr;
    OldestFirst(*entities);
    if (withXData && CadLink().settings.useaxauto)
        ReadDictionaryXData(*entities);
    return entities;
}

// An empty text passes, since all_of holds for no characters; that lets a call that names no
// reference attachment through.
bool Digits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The routine library's "hpDumpProc" in the CAD: 1 it wrote the dump, 0 it did nothing, another value
// it failed. A missing or malformed answer counts as 0.
int DumpByRoutine(int base, const QString& P, double& X, double& Y, double& Z, const QString& A, const QString& dump)
{
    const QString params = UniqueTempFileName();
    const RemovedAtEnd removed(params);
    const QString answer = params + QStringLiteral("_out");
    const RemovedAtEnd removedAnswer(answer);
    // The routine reads five lines: an empty one, the dump, the reference, P and the mode. Mode 2
    // goes out as 0 because FetchCadEntities cuts out the last layer's run itself.
    exchange::WriteLines(params, {QString(), dump, A, P, QString::number(base == 2 ? 0 : base)});
    if (!hookplane::RunServerDllFunc({}, QStringLiteral("hpDumpProc"), QFileInfo(params).fileName()))
        return 0;
    const std::optional<QStringList> lines = exchange::ReadLines(answer);
    if (!lines || lines->size() < 4)
        return 0;
    const std::optional<double> x = os::ParseFileDouble(lines->at(0).trimmed()), y = os::ParseFileDouble(lines->at(1).trimmed()),
                                z = os::ParseFileDouble(lines->at(2).trimmed());
    const std::optional<int64_t> result = os::ParseFileInt(lines->at(3).trimmed());
    // The caller's point changes only when all four values can be read, so a broken answer leaves
    // it as it was.
    if (!x || !y || !z || !result)
        return 0;
    X = *x, Y = *y, Z = *z;
    // Clamped before the cast to int: 7 becomes 2, still a failure, while 4294967297 would wrap
    // round to 1 and pass for success.
    return static_cast<int>(std::clamp<int64_t>(*result, -1, 2));
}

// Q holds the data point in the CAD's axes, one number a line.
void ReadDataPoint(const QString& file, double& X, double& Y, double& Z)
{
    const std::optional<QStringList> lines = exchange::ReadLines(file);
    if (!lines || lines->size() < 3)
        return;
    const std::optional<double> x = os::ParseFileDouble(lines->at(0).trimmed()), y = os::ParseFileDouble(lines->at(1).trimmed()),
                                z = os::ParseFileDouble(lines->at(2).trimmed());
    if (x && y && z)
        Y = *x, X = *y, Z = *z;
}

std::unique_ptr<CmEntities> UstnFetch(int base, bool withXData, const QString& P, double& X, double& Y, double& Z, const QString& A,
                                      const QString& dump)
{
    // A reference attachment is named by its number only.
    if (!Digits(A)) {
        DebugLog(QStringLiteral("Pobieranie elementów: \"%1\" nie jest numerem odnośnika").arg(A));
        return nullptr;
    }
    const CadLinkState& s = CadLink();
    // Zero lets the next writer try, 1 means the dump can be read, and another value ends the
    // fetch. It stays 0 where the routine isn't asked, as in mode 4 or without the server.
    int result = 0;
    // Older V8 enters here for modes 0 to 2 only and may go on to the macro below. From
    // kUstnConnectVersion on, every mode enters and returns from inside the block.
    if (s.platform.CadType == cadUstn8 && (base < 3 || s.platform.CadVersionNumber >= kUstnConnectVersion)) {
        if (base != 4 && hookplane::TestServerInCad())
            result = DumpByRoutine(base, P, X, Y, Z, A, dump);
        if (result == 1)
            return ReadUstnElementDump(dump);
        if (result != 0)
            return nullptr;
        // Version 10 runs no BASIC macros: its writer is the element dumper over automation.
        if (s.platform.CadVersionNumber >= kUstnConnectVersion) {
            // Puts the mode back together as FetchCadEntities received it: 3 without extended data
            // is 13 again.
            DumpUstnElementsCom(dump, A, P, X, Y, Z, withXData ? base : base + 10);
            return ReadUstnElementDump(dump);
        }
    }
    UstnDumpFiles files;
    files.dump = dump;
    files.reference = A;
    files.prompt = P;
    const QString point = UniqueTempFileName();
    const RemovedAtEnd removedPoint(point);
    files.point = point;
    if (base == 4) {
        // The macro is given the element's file position instead of its id, so P has to be
        // converted first.
        files.filePos = hookplane::FilePosFromElementId(P);
        if (files.filePos <= 0) {
            DebugLog(QStringLiteral("Pobieranie elementu: \"%1\" nie jest identyfikatorem elementu").arg(P));
            return nullptr;
        }
    }
    for (const QString& path : {dump, point})
        if (!hookplane::QuotablePath(path))
            return nullptr;
    if (hookplane::RunUstnMacroWait(UstnDumpProgram(base, s.platform.CadType == cadUstn8, files)) <= 0)
        return nullptr;
    // Once MicroStation has let go of the macro no run of it writes the dump any more: before that the
    // dump may be one that a later run of the same macro is rewriting, cut short.
    if (!hookplane::UstnMacroLetGo()) {
        DebugLog(QStringLiteral("Pobieranie elementów: MicroStation nie zwolnił makra, zrzut może być niepełny"));
        return nullptr;
    }
    std::unique_ptr<CmEntities> entities = ReadUstnElementDump(dump);
    if (base == 3)
        ReadDataPoint(point, X, Y, Z);
    // Without extended data the handles stay as the macro wrote them.
    if (entities && s.platform.CadType == cadUstn8 && withXData)
        ResolveEntityHandles(*entities, true);
    return entities;
}

} // namespace

// Opens its own link scope, so it can also be called outside a fetch.
void ResolveEntityHandles(CmEntities& entities, bool withXData)
{
    const CadLinkScope link;
    for (const CmEntityPtr& e : entities.EntList) {
        // The try stands inside the loop so that one failing member doesn't end the rest. A handle
        // already replaced by then keeps its new value.
        try {
            const std::optional<int64_t> pos = os::ParseFileInt(e->Handle);
            // ElementIdFromFilePos takes 32 bits, so a handle that is no number, is negative or
            // exceeds 2147483647 is left as it is.
            if (!pos || *pos < 0 || *pos > INT32_MAX)
                continue;
            e->Handle = hookplane::ElementIdFromFilePos(static_cast<int32_t>(*pos), 0);
            if (withXData) {
                QString text;
                // With another answer than 1 the text from the dump stays.
                if (hookplane::ReadXDataText(hookplane::ElementFromId(e->Handle), CadLink().facts.XDataAppName, text) == 1)
                    e->XDataString = text;
            }
        } catch (const std::exception& error) {
            DebugLog(QStringLiteral("Element %1: %2").arg(e->Handle, QString::fromUtf8(error.what())));
        }
    }
}

QString EntityDumpLisp(int baseMode, bool withXData, const QString& handle, const QString& dumpPath)
{
    QString text = QStringLiteral("(defun _dxf (a b) (cdr (assoc a b)))");
    text += withXData ? Joined(kWriterWithXData) : Joined(kWriter);
    // The selection is the condition of this if: when it is nil the dump is never opened.
    text += QStringLiteral("(if ");
    if (baseMode == 1)
        text += QStringLiteral("(setq selset (ssget \"_I\"))");
    else if (baseMode == 3 || baseMode == 4)
        text += QStringLiteral("(setq selset (ssadd (handent ") + cadtext::LispString(handle) + QStringLiteral(")))");
    else
        text += QStringLiteral("(setq selset (ssget \"_X\"))");
    text += QStringLiteral("(progn (setq len (sslength selset) l 0)");
    text += QStringLiteral("(if (setq ff (open ") + cadtext::LispString(dumpPath) + QStringLiteral(" \"w\"))");
    // Vertices and attributes aren't in the selection set, so they are reached with entnext from
    // their owner: a POLYLINE with 3 vertices is written as 4 entities. The walk moves obj, which
    // doesn't disturb the outer loop, as that goes by the index l. The INSERT test asks for group
    // 66 = 1, so inserts without attributes aren't walked.
    text += QStringLiteral("(progn (while (< l len)"
                           "(setq obj (ssname selset l) l  (1+ l))"
                           "(_zapisz obj)"
                           "(if (= (_dxf 0 (entget obj)) \"POLYLINE\")"
                           "(while (= (_dxf 0 (entget (setq obj (entnext obj)))) \"VERTEX\") (_zapisz obj)))"
                           "(if (and (= (_dxf 0 (entget obj)) \"INSERT\")"
                           "(= (_dxf 66 (entget obj)) 1))"
                           "(while (= (_dxf 0 (entget (setq obj (entnext obj)))) \"ATTRIB\") (_zapisz obj))))"
                           "(close ff)))))");
    return text;
}

void KeepLastLayerRun(CmEntities& entities)
{
    // With layers A, B, A, B, B the run starts at 3 and the last two entities stay; the earlier B
    // is dropped.
    const int start = TrailingRunStart(entities.Count(), [&](int i) { return entities.EntList[size_t(i)]->fLayer; });
    entities.EntList.erase(entities.EntList.begin(), entities.EntList.begin() + start);
}

std::unique_ptr<CmEntities> FetchCadEntities(int mode, const QString& P, double& X, double& Y, double& Z, const QString& A)
{
    // Mode 12 is base mode 2 without extended data.
    const bool withXData = mode < 10;
    const int base = mode >= 10 ? mode - 10 : mode;
    return GuardedCadCall("FetchCadEntities", std::unique_ptr<CmEntities>(), [&] {
        const CadLinkScope link;
        const QString dump = UniqueTempFileName();
        const RemovedAtEnd removed(dump);
        std::unique_ptr<CmEntities> entities;
        switch (CadLink().platform.CadType) {
        case cadAcadR14:
        case cadAcad:
        case cadIcad: entities = LispFetch(base, withXData, P, X, Y, Z, dump); break;
        case cadUstn7:
        case cadUstn8: entities = UstnFetch(base, withXData, P, X, Y, Z, A, dump); break;
        default: break;
        }
        if (entities && base == 2)
            KeepLastLayerRun(*entities);
        return entities;
    });
}

} // namespace elements::routes
