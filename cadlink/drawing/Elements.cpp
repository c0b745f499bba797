/*
 * Finds, identifies, measures and changes elements through automation, and reads configuration
 * values from the CAD. An element is held either as an automation object or as an id text:
 * ElementId makes the text and ElementFromIdInModel finds the object again. For MicroStation V7,
 * and without automation, the file position written as a number serves as the id. The routines
 * choose their calls by the platform in the shared link state. UstnModel and MakeCadPoint pass an
 * exception on to their caller, while the lookups log it and answer with an empty value or zero.
 */
#include "cadlink/drawing/Elements.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadConnect.h"
#include "cadlink/CadLisp.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/texts/CadTexts.h"
#include "core/FileBounds.h"
#include "core/MyUtls.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Try.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"
#include "platform/os/TextCodec.h"

#include <QFile>

namespace hookplane {

using automation::Call;
using automation::Get;
using automation::InvokeThrough;
using automation::PathStep;

namespace {

// Some platforms of the cadIcad type take points as objects of their own library, not as arrays;
// the connection's facts say which.
bool IcadPoints()
{
    const CadLinkState& s = CadLink();
    return s.platform.CadType == cadIcad && s.facts.IcadPointObjects;
}

Variant UstnApp()
{
    const CadLinkState& s = CadLink();
    return s.connection.CadAppInterface.isEmpty() ? s.connection.CadApplication : s.connection.CadAppInterface;
}

// Text that is no number, the empty text included, gives 0, which UstnModel takes as the active
// model.
int64_t ModelRefNumber(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// The lines of an answer file, the file deleted.
QStringList TakeAnswerLines(const QString& path)
{
    // The file goes whether or not it could be read, and a failed read looks to the caller like an
    // answer without lines.
    QString text;
    const bool read = ReadBoundedText(path, bounds::kRowFile, text);
    QFile::remove(path);
    return read ? os::SplitLines(text) : QStringList();
}

} // namespace

// A modelRef of 0 stands for the active model; other values are turned into a model by the CAD
// itself.
Variant UstnModel(int64_t modelRef)
{
    const CadLinkState& s = CadLink();
    if (modelRef != 0)
        return Call(s.connection.CadApplication, QStringLiteral("MdlGetModelReferenceFromModelRefP"), {Variant(modelRef)});
    return Get(s.connection.CadAppInterface.isEmpty() ? s.connection.CadApplication : s.connection.CadAppInterface, QStringLiteral("ActiveModelReference"));
}

CadObject MakeCadPoint(double x, double y, double z)
{
    if (IcadPoints())
        return InvokeThrough(CadLink().connection.CadApplication, QStringLiteral("Library"),
                             PathStep::Call(QStringLiteral("CreatePoint"), {Variant(x), Variant(y), Variant(z)}));
    return Variant(VariantArray::FromList({Variant(x), Variant(y), Variant(z)}));
}

// Reads both forms that MakeCadPoint makes, the object with x, y and z and the array.
void ReadCadPoint(const Variant& point, double& x, double& y, double& z)
{
    x = y = z = 0;
    try {
        const Variant& p = point.deref();
        if (p.isObject()) {
            x = Get(p, QStringLiteral("x")).toDouble();
            y = Get(p, QStringLiteral("y")).toDouble();
            z = Get(p, QStringLiteral("z")).toDouble();
            return;
        }
        const VariantArray& a = p.toArray();
        // Arrays from automation need not start at 0: with a lower bound of 1 the coordinates are
        // at 1, 2 and 3. An array of two gives z = 0.
        const int32_t lower = a.bounds().at(0).lower;
        x = a.at(lower).toDouble();
        y = a.at(lower + 1).toDouble();
        z = a.bounds()[0].count > 2 ? a.at(lower + 2).toDouble() : 0;
    } catch (...) {
        LogCaught("ReadCadPoint");
        // Clears what was read before the failure, so that the caller doesn't get the x of one
        // point with a zero y.
        x = y = z = 0;
    }
}

// MicroStation V8 ids are 64-bit values, which the CAD itself turns into text; the AutoCAD family
// already has its handle as text. Empty without automation, on other platforms and on failure.
QString ElementId(const CadObject& element)
{
    const CadLinkState& s = CadLink();
    if (!s.settings.useaxauto)
        return {};
    try {
        if (s.platform.CadType == cadUstn8)
            return Call(UstnApp(), QStringLiteral("DLongToString"), {Get(element, QStringLiteral("ID"))}).toString();
        if (s.platform.CadType == cadAcad || s.platform.CadType == cadIcad)
            return Get(element, QStringLiteral("Handle")).toString();
    } catch (...) {
        LogCaught("ElementId");
    }
    return {};
}

// The model matters for MicroStation V8 alone; in the AutoCAD family a handle is looked up in the
// whole document.
CadObject ElementFromIdInModel(const QString& id, const QString& modelRef)
{
    const CadLinkState& s = CadLink();
    if (!s.settings.useaxauto || id.isEmpty())
        return {};
    try {
        if (s.platform.CadType == cadUstn8) {
            const Variant elementId = Call(UstnApp(), QStringLiteral("DLongFromString"), {Variant(id)});
            return Call(UstnModel(ModelRefNumber(modelRef)), QStringLiteral("GetElementByID"), {elementId});
        }
        if (s.platform.CadType == cadAcad || s.platform.CadType == cadIcad)
            return Call(s.connection.CadDocument, QStringLiteral("HandleToObject"), {Variant(id)});
    } catch (...) {
        LogCaught("ElementFromIdInModel");
    }
    return {};
}

CadObject ElementFromId(const QString& id)
{
    return ElementFromIdInModel(id, {});
}

CadObject GetLastElement()
{
    const CadLinkScope link;
    const CadLinkState& s = CadLink();
    if (!s.settings.useaxauto)
        return {};
    try {
        if (s.platform.CadType == cadUstn8)
            return Call(Get(UstnModel(0), QStringLiteral("GraphicalElementCache")), QStringLiteral("GetLastValidElement"));
        if (s.platform.CadType == cadAcad || s.platform.CadType == cadIcad) {
            // Has to run before ModelSpaceIndexBase is read below, since it settles whether the
            // items count from 0 or from 1.
            DetectModelSpaceBase();
            const Variant space = Get(s.connection.CadDocument, QStringLiteral("ModelSpace"));
            const int32_t n = Get(space, QStringLiteral("Count")).toInt32();
            // For 5 entities the last index is 4 with base 0 and 5 with base 1. An empty model
            // space has no last item to ask for and falls through to the empty result.
            if (n != 0)
                return Call(space, QStringLiteral("Item"), {Variant(n + s.facts.ModelSpaceIndexBase - 1)});
        }
    } catch (...) {
        LogCaught("GetLastElement");
    }
    return {};
}

QString LastElementId()
{
    const CadObject last = hookplane::GetLastElement();
    return last.isEmpty() ? QString() : ElementId(last);
}

// In V8 the way leads from the position to the cache index, from there to the element and then to
// its id. A failure gives an empty text.
QString ElementIdFromFilePos(int32_t filePos, int64_t modelRef)
{
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadUstn7 || !s.settings.useaxauto)
        return QString::number(filePos);
    try {
        const Variant cache = Get(UstnModel(modelRef), QStringLiteral("ElementCache"));
        const Variant index = Call(cache, QStringLiteral("IndexFromFilePosition"), {Variant(filePos)});
        return ElementId(Call(cache, QStringLiteral("GetElement"), {index}));
    } catch (...) {
        LogCaught("ElementIdFromFilePos");
    }
    return {};
}

// The way back from ElementIdFromFilePos, but in V8 it searches the active model only. It gives 0
// when the id is no number or the element isn't found.
int32_t FilePosFromElementId(const QString& id)
{
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadUstn7 || !s.settings.useaxauto) {
        bool ok = false;
        const int32_t n = id.trimmed().toInt(&ok);
        return ok ? n : 0;
    }
    try {
        const Variant elementId = Call(UstnApp(), QStringLiteral("DLongFromString"), {Variant(id)});
        return Get(Call(UstnModel(0), QStringLiteral("GetElementByID"), {elementId}), QStringLiteral("FilePosition")).toInt32();
    } catch (...) {
        LogCaught("FilePosFromElementId");
    }
    return 0;
}

// Keeps the given type when the name is empty or no rule fits.
int ElementKindOfName(const QString& name, int type, int32_t cadType, int32_t cadVersion)
{
    if (name.isEmpty())
        return type;
    const QString n = name.toUpper();
    struct Rule {
        const char* part;
        int kind;
    };
    // The first part contained in the name wins, so longer parts must stand before those they
    // contain: "AcDb3dPolyline" meets "3DPOLY" and gives 2, not the 25 of "POLYLINE", and
    // "AcDbMline" gives 40 ahead of the 21 of "LINE".
    static const Rule rules[] = {{"LIGHTWEIGHTPOLYLINE", 22}, {"ACDB2DPOLYLINE", 22}, {"3DPOLY", 2}, {"POLYLINE", 25},
                                 {"MLINE", 40}, {"LINE", 21}, {"MTEXT", 33}, {"TEXT", 33}, {"BLOCK", 6},
                                 {"IMAGE", 18}, {"RASTER", 18}, {"POINT", 24}, {"CIRCLE", 7}};
    int kind = type;
    for (const Rule& r : rules)
        if (n.contains(QLatin1String(r.part))) {
            kind = r.kind;
            break;
        }
    // These versions report the two polyline kinds the other way round.
    if (cadType == cadIcad && cadVersion == cvZwCad2010) {
        // Compares the whole name, so "ACDB2DPOLYLINE" keeps its 22 from the rules.
        if (n == QLatin1String("POLYLINE"))
            kind = 22;
        else if (n == QLatin1String("LIGHTWEIGHTPOLYLINE"))
            kind = 25;
    }
    return kind;
}

// The answer has to be checked before the numbers are used: crNoOperation leaves all six as the
// caller passed them.
int GetElementBounds(const CadObject& element, double& minX, double& minY, double& minZ, double& maxX, double& maxY,
                     double& maxZ)
{
    const CadLinkState& s = CadLink();
    try {
        if (s.platform.CadType == cadUstn8) {
            const Variant range = Get(element, QStringLiteral("Range"));
            ReadCadPoint(Get(range, QStringLiteral("Low")), minX, minY, minZ);
            ReadCadPoint(Get(range, QStringLiteral("High")), maxX, maxY, maxZ);
            return crDone;
        }
        if (s.platform.CadType == cadAcad || s.platform.CadType == cadIcad) {
            // GetBoundingBox hands the corners back through its arguments, so both must be
            // references; ReadCadPoint then looks behind them.
            Variant low = Variant::Ref(), high = Variant::Ref();
            Call(element, QStringLiteral("GetBoundingBox"), {low, high});
            ReadCadPoint(low, minX, minY, minZ);
            ReadCadPoint(high, maxX, maxY, maxZ);
            return crDone;
        }
    } catch (...) {
        LogCaught("GetElementBounds");
        return crNotDone;
    }
    return crNoOperation;
}

void SetElementColor(const CadObject& element, int32_t color)
{
    // -1 becomes 256 and -2 becomes 0, AutoCAD's color indexes for ByLayer and ByBlock; a color
    // such as 5 stays 5.
    const int32_t value = color == -1 ? 256 : color == -2 ? 0 : color;
    try {
        automation::Put(element, QStringLiteral("Color"), Variant(value));
    } catch (...) {
        LogCaught("SetElementColor: Color");
        try {
            // Where Color takes no plain number it is an object: its index is changed and the
            // object is assigned back, because changing the fetched object alone need not reach
            // the element.
            const Variant object = Get(element, QStringLiteral("Color"));
            automation::Put(object, QStringLiteral("ColorIndex"), Variant(value));
            automation::Put(element, QStringLiteral("Color"), object);
        } catch (...) {
            LogCaught("SetElementColor");
        }
    }
}

void ExplodeLastEntity()
{
    const CadLinkState& s = CadLink();
    // "_L" picks the last entity, the return after it enters the choice, and the empty return
    // closes the selection.
    const QString explode = QStringLiteral("_EXPLODE\r_L\r\r");
    if (!s.settings.useaxauto) {
        hookplane::SendCadCommandEx(s.facts.CommandPrefix + explode + QChar(27), false);
        return;
    }
    try {
        DetectModelSpaceBase();
        const Variant space = Get(s.connection.CadDocument, QStringLiteral("ModelSpace"));
        const Variant item =
            Call(space, QStringLiteral("Item"), {Variant(Get(space, QStringLiteral("Count")).toInt32() - 1 + s.facts.ModelSpaceIndexBase)});
        if (s.platform.CadVersion == cvZwCad2022) {
            // The command replaces the block reference itself; a refused command keeps it.
            hookplane::SendCadCommandEx(explode, true);
            return;
        }
        // By automation Explode adds the parts and keeps the block reference, which is therefore
        // deleted next. If Explode throws, the delete is skipped and the typed command still finds
        // the reference.
        Call(item, QStringLiteral("Explode"));
        automation::TryCall(item, QStringLiteral("Delete"));
    } catch (...) {
        LogCaught("ExplodeLastEntity");
        hookplane::SendCadCommandEx(explode, true);
    }
}

// Writes two answers to the file: first the system variable of that name, then, on a new line, the
// value of the LISP symbol of that name. For a name that is no system variable the first one reads
// "nil".
QString ConfigVarLisp(const QString& lispPath, const QString& name)
{
    return QStringLiteral("(setq f (open ") + cadtext::LispString(lispPath) + QStringLiteral(" \"a\"))\r") +
           QStringLiteral("(princ (getvar ") + cadtext::LispString(name) + QStringLiteral(") f)\r") + QStringLiteral("(print ") + name +
           QStringLiteral(" f)\r") +
           QStringLiteral("(close f)\r");
}

// The macro leaves the value as the first line of the answer file, where GetCadConfigVar picks it
// up.
QStringList ConfigVarMacro(const QString& answerFile, const QString& name)
{
    return {QStringLiteral("Sub main"),
            QStringLiteral("Dim vv as String"),
            QStringLiteral("vv = MbeGetConfigVar(") + cadtext::BasicString(name) + QStringLiteral(")"),
            QStringLiteral("Open ") + cadtext::BasicString(answerFile) + QStringLiteral(" For Output As #1"),
            QStringLiteral("Print #1,vv"),
            QStringLiteral("Close #1"),
            QStringLiteral("End Sub")};
}

// Asks by automation first where the platform has it and falls back on a LISP program or a macro
// that writes to a temporary file. An empty optional means that no route gave a value, which
// differs from a variable whose value is an empty text.
std::optional<Variant> GetCadConfigVar(const QString& name)
{
    const CadLinkScope link;
    const CadLinkState& s = CadLink();
    std::optional<Variant> result;
    if (s.platform.CadType == cadAcad || s.platform.CadType == cadIcad) {
        if (!s.facts.IcadUseSendCommand) {
            IgnoringFailure("GetCadConfigVar: GetVariable", [&] { result = Call(s.connection.CadDocument, QStringLiteral("GetVariable"), {Variant(name)}); });
        }
        if (!result || result->isNull()) {
            // A null from GetVariable is no value; without the reset it would be returned as one
            // if the LISP route failed too.
            result.reset();
            const QString temp = UniqueTempFileName();
            QString lispPath = temp;
            // AutoLISP reads a backslash in a string as an escape, so the program gets the path
            // with slashes, while the file is read and removed under its original name.
            lispPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (hookplane::RunLisp(ConfigVarLisp(lispPath, name)) == 1 && QFile::exists(temp)) {
                const QStringList lines = TakeAnswerLines(temp);
                // An empty first line is stepped over. The lines "nil" and "abc" give "abc", a
                // first line "1" gives "1", and "nil" with nothing after it gives an empty text.
                qsizetype at = !lines.isEmpty() && lines[0].trimmed().isEmpty() ? 1 : 0;
                QString value = at < lines.size() ? lines[at].trimmed() : QString();
                if (value == QLatin1String("nil"))
                    value = at + 1 < lines.size() ? lines[at + 1].trimmed() : QString();
                if (at < lines.size())
                    result = Variant(value);
            }
            // Clears up after a failed run that still left a file; after a successful one the file
            // is already gone and this does nothing.
            QFile::remove(temp);
        }
    } else if (UstnByAutomation()) {
        IgnoringFailure("GetCadConfigVar: ActiveWorkspace", [&] {
            result = Call(Get(s.connection.CadApplication, QStringLiteral("ActiveWorkspace")), QStringLiteral("ConfigurationVariableValue"),
                          {Variant(name), Variant(true)});
        });
    } else if (s.platform.CadType == cadUstn7 || s.platform.CadType == cadUstn8) {
        const QString temp = UniqueTempFileName();
        const UstnMacroAnswer a = RunUstnMacroForAnswer(ConfigVarMacro(temp, name), temp, bounds::kRowFile);
        // Lines count only if the macro ran and its file was read; otherwise the result stays
        // unset.
        const QStringList lines = a.ran > 0 && a.read ? os::SplitLines(os::DecodeText(a.bytes)) : QStringList();
        if (!lines.isEmpty())
            result = Variant(lines[0]);
    }
    if (!result)
        DebugLog(QStringLiteral("GetCadConfigVar: no value of ") + name);
    return result;
}

} // namespace hookplane
