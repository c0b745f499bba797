#include "cadexchange/elements/routes/Fetch.h"

#include "cadexchange/elements/LispEntityDump.h"
#include "cadexchange/elements/routes/PointsExport.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadLink.h"
#include "cadlink/CadLisp.h"
#include "cadlink/Hookplane.h"
#include "cadlink/drawing/ExtendedData.h"
#include "core/FileWait.h"
#include "core/MessageText.h"
#include "core/MyUtls.h"
#include "platform/os/DebugLog.h"

#include <QFile>
#include <algorithm>

namespace elements::routes {

namespace {

// Removes the file when the fetch ends, however it ends.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(QString path) : path_(std::move(path)) {}
    ~RemovedAtEnd() { QFile::remove(path_); }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

private:
    QString path_;
};

// Gives CommandPrefix back when the fetch ends.
class PrefixCleared {
public:
    PrefixCleared() : saved_(CadLink().CommandPrefix) { CadLink().CommandPrefix.clear(); }
    ~PrefixCleared() { CadLink().CommandPrefix = saved_; }
    PrefixCleared(const PrefixCleared&) = delete;
    PrefixCleared& operator=(const PrefixCleared&) = delete;

private:
    QString saved_;
};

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

template <size_t N>
QString Joined(const char* const (&parts)[N])
{
    QString text;
    for (const char* p : parts)
        text += QString::fromUtf8(p);
    return text;
}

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
    if (entities.Count() >= 2 && HandleOf(*entities.EntList.front(), first) && HandleOf(*entities.EntList.back(), last) &&
        first > last)
        std::reverse(entities.EntList.begin(), entities.EntList.end());
}

void ReadDictionaryXData(CmEntities& entities)
{
    for (const CmEntityPtr& e : entities.EntList) {
        if (!e->XDataString.startsWith(QLatin1String("TarnwellDictionary")))
            continue;
        QString text;
        hookplane::ReadElementXData(ElementFromId(e->Handle), CadLink().XDataAppName, text);
        e->XDataString = text;
    }
}

std::unique_ptr<CmEntities> LispFetch(int base, bool withXData, const QString& P, double& X, double& Y, double& Z,
                                      const QString& dump)
{
    QString handle;
    if (base == 3) {
        handle = PickCadElement(P, X, Y);
        Z = CadLink().LastPickZ;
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
    if (!hookplane::QuotablePath(dump))
        return nullptr;
    const QString program = EntityDumpLisp(base, withXData, handle, dump);
    std::optional<PrefixCleared> prefix;
    if (base == 1)
        prefix.emplace();
    if (hookplane::RunLisp(program) != 1)
        return nullptr;
    int result = 1;
    if (base == 1 || base == 3) {
        result = WaitForFile(dump, 2, TranslateMsg(QStringLiteral("msgNoElementsSelected"), QStringLiteral("Nie zaznaczono żadnych elementów")),
                             1, 3, {});
        // The dump is whole only once the CAD's command has ended.
        SendCadCommandEx(QString(), true);
    }
    if (result <= 0)
        return nullptr;
    std::unique_ptr<CmEntities> entities = ReadLispEntityDump(dump);
    if (!entities)
        return nullptr;
    OldestFirst(*entities);
    if (withXData && CadLink().useaxauto)
        ReadDictionaryXData(*entities);
    return entities;
}

} // namespace

QString EntityDumpLisp(int baseMode, bool withXData, const QString& handle, const QString& dumpPath)
{
    QString path = dumpPath;
    path.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    QString text = QStringLiteral("(defun _dxf (a b) (cdr (assoc a b)))");
    text += withXData ? Joined(kWriterWithXData) : Joined(kWriter);
    text += QStringLiteral("(if ");
    if (baseMode == 1)
        text += QStringLiteral("(setq selset (ssget \"_I\"))");
    else if (baseMode == 3 || baseMode == 4)
        text += QStringLiteral("(setq selset (ssadd (handent \"") + handle + QStringLiteral("\")))");
    else
        text += QStringLiteral("(setq selset (ssget \"_X\"))");
    text += QStringLiteral("(progn (setq len (sslength selset) l 0)");
    text += QStringLiteral("(if (setq ff (open \"") + path + QStringLiteral("\" \"w\"))");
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
    const int start = TrailingRunStart(entities.Count(), [&](int i) { return entities.EntList[size_t(i)]->fLayer; });
    entities.EntList.erase(entities.EntList.begin(), entities.EntList.begin() + start);
}

std::unique_ptr<CmEntities> FetchCadEntities(int mode, const QString& P, double& X, double& Y, double& Z, const QString&)
{
    const bool withXData = mode < 10;
    const int base = mode >= 10 ? mode - 10 : mode;
    const CadLinkScope link;
    const QString dump = UniqueTempFileName();
    const RemovedAtEnd removed(dump);
    std::unique_ptr<CmEntities> entities;
    switch (CadLink().CadType) {
    case cadAcadR14:
    case cadAcad:
    case cadIcad: entities = LispFetch(base, withXData, P, X, Y, Z, dump); break;
    case cadUstn7:
    case cadUstn8: LogNotBuilt("FetchCadEntities (MicroStation)"); break;
    default: break;
    }
    if (entities && base == 2)
        KeepLastLayerRun(*entities);
    return entities;
}

} // namespace elements::routes
