/*
 * Places blocks and cells in the connected CAD's drawing and lists the block names. Each family's
 * InsertCadBlock opens the link scope, swaps x and y and hands over to its own route, which works
 * by automation where it can; the MicroStation and AutoCAD routes can also type a command. For the
 * AutoCAD family the name is first resolved to a block file or a block name, and a typed insert is
 * checked afterwards, because a command that was sent has not necessarily placed anything. The
 * routes read the shared link state, while the functions that build the command texts work from
 * their arguments alone.
 */
#include "cadlink/drawing/Blocks.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLisp.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/drawing/DrawingPorts.h"
#include "cadlink/drawing/Elements.h"
#include "cadlink/drawing/Lines.h"
#include "cadlink/drawing/Parameters.h"
#include "cadlink/drawing/UstnPoint.h"
#include "cadlink/texts/CadTexts.h"
#include "core/MyUtls.h"
#include "core/VtGeometry.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/LogCaught.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <optional>

namespace hookplane {

using automation::Call;
using automation::Get;
using automation::InvokeThrough;
using automation::PathStep;
using automation::Put;

namespace {

// Both separators count, since a path may mix them: in "C:\bl/door.dwg" the later one is at 5 and
// "door.dwg" remains. Without a separator the position is -1, so the cut starts at 0 and the whole
// name comes back.
QString FileNamePart(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// The existing file of that path, also when only the case of its name differs (files made on Windows).
// Empty when there is none.
QString ExistingFile(const QString& path)
{
    // Qt splits folder and name at "/" alone outside Windows, so the lookup works on a copy with
    // slashes. An exact hit returns the path as passed, a hit by case the spelling on the disk.
    QString native = path;
    native.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(native);
    if (info.isFile())
        return path;
    const QDir folder = info.dir();
    if (!folder.exists())
        return {};
    for (const QString& entry : folder.entryList(QDir::Files))
        if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return folder.filePath(entry);
    return {};
}

// X and Y are the CAD's own here, already swapped by the caller. Automation needs a cell name and
// the drawing mode; every other case is typed as a keyin. A failure in automation answers NotDone
// and is not followed by the keyin.
CadAnswer UstnCell(double X, double Y, double Z, double scale, const QString& name)
{
    const CadLinkState& s = CadLink();
    if (UstnByAutomation() && !name.isEmpty() && s.drawing.DrawingMode) {
        try {
            const Variant origin = UstnPoint(X, Y, Z);
            const Variant cell = Call(s.connection.CadApplication, QStringLiteral("CreateCellElement2"), {Variant(name), origin, Variant(true)});
            // Scaling and rotation both turn about the insertion point, so that the cell's origin
            // stays where it was asked for.
            Call(cell, QStringLiteral("ScaleAll"), {origin, Variant(scale)});
            Put(cell, QStringLiteral("Level"),
                InvokeThrough(s.connection.CadApplication, QStringLiteral("ActiveSettings"), PathStep::Get(QStringLiteral("Level"))));
            Call(cell, QStringLiteral("RotateAboutZ"), {origin, Variant(AutomationAngle(CadLink().drawing.ActiveAngle))});
            // The cell joins the model only here, so a failure in an earlier step leaves the
            // drawing as it was.
            InvokeThrough(s.connection.CadApplication, QStringLiteral("ActiveModelReference"), PathStep::Call(QStringLiteral("AddElement"), {cell}));
            return CadAnswer::Done;
        } catch (...) {
            LogCaught("UstnCell");
            return CadAnswer::NotDone;
        }
    }
    const CadAnswer result = AnswerOf(hookplane::SendCadCommandEx(UstnCellKeyin(X, Y, Z, scale, name), false));
    // A single placement ends with the default command, whether or not the keyin succeeded; within
    // the drawing mode the caller's series goes on without it.
    if (!s.drawing.DrawingMode)
        hookplane::StartDefaultCommand(true);
    return result;
}

// The caller picks the number that stands for an unreadable count, so that it suits the
// comparison: 0 before the insert and 1 after it. When both reads fail, 1 > 0 lets the successful
// send stand.
int32_t ModelSpaceCount(int32_t failed)
{
    try {
        return Get(CadLink().connection.CadModelSpace, QStringLiteral("Count")).toInt32();
    } catch (...) {
        LogCaught("ModelSpaceCount: Count");
        return failed;
    }
}

// Without automation: whether the last entity is a block reference newer than the one noted in
// vtInsLast before the command; nullopt when the CAD gave no answer.
std::optional<bool> InsertedByLastCommand()
{
    const std::optional<QStringList> answer = hookplane::RunAnsweringLisp(
        [](const QString& file, const QString& marker) {
            QString path = file;
            path.replace(QLatin1Char('\\'), QLatin1Char('/'));
            // Writes "1" when there is a last entity, it is not the noted one and its type (group
            // 0) is INSERT, else "0". In a drawing that was empty vtInsLast is nil, so whatever
            // entity comes last counts as new.
            const QStringList lines{QStringLiteral("(setq f1 (open ") + cadtext::LispString(path) + QStringLiteral(" \"w\"))"),
                                    QStringLiteral("(princ (if (and (entlast) (not (eq (entlast) vtInsLast))"
                                                   " (= (cdr (assoc 0 (entget (entlast)))) \"INSERT\")) \"1\" \"0\") f1)"),
                                    QStringLiteral("(close f1)")};
            // The return after each line enters it at the command line. The marker's lines come
            // last, after the answer file has been closed.
            return (lines + hookplane::MarkerLispLines(marker)).join(QLatin1Char('\r')) + QLatin1Char('\r');
        },
        WithCadName("HookplaneconMsg", "Komunikacja z %s ..."));
    if (!answer || answer->isEmpty()) {
        DebugLog(QStringLiteral("InsertCadBlock: no answer whether the insert command added a block reference"));
        return std::nullopt;
    }
    return answer->first().trimmed() == QLatin1String("1");
}

// Tries up to three ways in turn: automation with the block name, automation with the block file,
// and the typed command. Automation is left out without useaxauto and for cadAcadR14.
CadAnswer AcadBlock(double X, double Y, double Z, double scale, const QString& name)
{
    const CadLinkState& s = CadLink();
    const BlockSource source = ResolveBlock(name, s.drawing.BlockFolder);
    if (s.settings.useaxauto && s.platform.CadType != cadAcadR14) {
        const Variant space =
            InvokeThrough(s.connection.CadApplication, QStringLiteral("ActiveDocument"), PathStep::Get(QStringLiteral("ModelSpace")));
        auto insert = [&](const QString& what) {
            const Variant block = Call(space, QStringLiteral("InsertBlock"),
                                       {MakeCadPoint(X, Y, Z), Variant(what), Variant(scale), Variant(scale), Variant(scale),
                                        Variant(AutomationAngle(CadLink().drawing.ActiveAngle))});
            Call(block, QStringLiteral("Update"));
        };
        try {
            // The name goes first, so that a definition already in the drawing serves before a
            // file is read.
            insert(source.blockName);
            return CadAnswer::Done;
        } catch (...) {
            LogCaught("AcadBlock");
        }
        if (!source.file.isEmpty()) {
            try {
                insert(source.file);
                return CadAnswer::Done;
            } catch (...) {
                LogCaught("AcadBlock");
            }
        } else if (hookplane::CadBlockExists(source.blockName)) {
            // The drawing knows the block and still didn't take it, so typing the same insert is
            // not tried. A name it doesn't know goes on to the command.
            return CadAnswer::Refused;
        }
    }
    // Of the cadIcad platforms, GStarCAD and cvZwCad2017 are the exceptions that take the plain
    // command, as AutoCAD does.
    const bool lispInsert = s.platform.CadType == cadIcad && s.platform.CadName != QLatin1String("GStarCAD") && s.platform.CadVersion != cvZwCad2017;
    const QString inserted = !source.file.isEmpty() ? source.file : source.blockName;
    const QString command = AcadInsertCommand(s.facts.CommandPrefix, lispInsert, inserted, X, Y, Z, scale, s.drawing.ActiveAngle);
    // Whether the command added a block reference: the model space's count by automation; without it an
    // AutoLISP answer about the last entity, outside the drawing mode (within it, a program loaded for
    // each block would ask the user each time), where no answer leaves the send result.
    // The note and the command wait for the CAD, so that the answer's program comes after both.
    const bool counted = s.settings.useaxauto;
    const bool asked = !counted && !s.drawing.DrawingMode;
    const int32_t before = counted ? ModelSpaceCount(0) : 0;
    // Without this note the later comparison would run against an old or unset vtInsLast, so the
    // insert is not even sent when the note fails.
    if (asked &&
        hookplane::SendCadCommandEx(LispInlineCommand(s.facts.CommandPrefix, s.platform.CadVersion, QStringLiteral("(setq vtInsLast (entlast))")),
                                    true) != crDone)
        return CadAnswer::NotDone;
    if (const int sent = hookplane::SendCadCommandEx(command, asked); sent != crDone)
        return AnswerOf(sent);
    // With 12 entities before, a count of 13 means added and 12 means not added. The LISP answer
    // is fetched only after the command has been sent with waiting.
    const std::optional<bool> added = counted ? std::optional<bool>(ModelSpaceCount(1) > before)
                                      : asked ? InsertedByLastCommand()
                                              : std::nullopt;
    // No answer counts as done, because the command itself was sent successfully.
    if (added.value_or(true))
        return CadAnswer::Done;
    DebugLog(QStringLiteral("InsertCadBlock: the insert command added no block reference for ") + inserted);
    hookplane::StartDefaultCommand(false);
    return CadAnswer::NotDone;
}

// Looks the block up by walking the document's table, comparing names with their case; the first
// match decides the answer. A name missing from the table gives NotDone, and no file is tried.
CadAnswer TurboBlock(double X, double Y, double Z, double scale, const QString& name)
{
    const CadLinkState& s = CadLink();
    const Variant blocks = Get(s.connection.CadDocument, QStringLiteral("Blocks"));
    const int32_t count = Get(blocks, QStringLiteral("Count")).toInt32();
    for (int32_t i = 0; i < count; ++i) {
        const Variant block = Call(blocks, QStringLiteral("Item"), {Variant(i)});
        if (Get(block, QStringLiteral("name")).toString() != name)
            continue;
        try {
            InvokeThrough(s.connection.CadDocument, QStringLiteral("Graphics"),
                          PathStep::Call(QStringLiteral("AddBlockInsertion"),
                                         {block, Variant(X), Variant(Y), Variant(Z), Variant(scale), Variant(scale), Variant(scale),
                                          Variant(AutomationAngle(CadLink().drawing.ActiveAngle))}));
            return CadAnswer::Done;
        } catch (...) {
            LogCaught("TurboBlock: Graphics");
            return CadAnswer::NotDone;
        }
    }
    return CadAnswer::NotDone;
}

} // namespace

// With name "door" and folder "C:\bl\", and no file "door" at hand, the path is "C:\bl\door", the
// block name "door" and the file "C:\bl\door.DWG" if that exists. Folder and name are joined as
// they stand, so one of them has to bring the separator. Without a file the other two fields are
// still filled, and the caller inserts by block name.
BlockSource ResolveBlock(const QString& name, const QString& blockFolder)
{
    BlockSource source;
    const QString direct = ExistingFile(name);
    source.path = !direct.isEmpty() ? name : CollapseBackslashes(blockFolder + name);
    source.blockName = FileNamePart(source.path);
    // The empty extension comes first, so that a name that already ends in ".dwg" is found before
    // a second ending is tried.
    for (const char* extension : {"", ".DWG", ".DXF", ".dwg", ".dxf"}) {
        // The CAD finds the file as spelled, whatever the case of its name on the disk.
        if (!ExistingFile(source.path + QLatin1String(extension)).isEmpty()) {
            source.file = source.path + QLatin1String(extension);
            break;
        }
    }
    return source;
}

// Scale 2 gives "as=2.000000;ar=", the cell, ";xy=" and the point. The scale has to stand ahead of
// the point, which places the cell. Without a name the cell is the one already active in the CAD.
QString UstnCellKeyin(double X, double Y, double Z, double scale, const QString& cell)
{
    const QString point = CommandPoint(X, Y, Z, 6);
    const QString as = QStringLiteral("as=") + os::FormatFixed(scale, 6, os::RoundedZero::KeepsSign);
    if (cell.isEmpty())
        return as + QStringLiteral(";place cell relative;xy=") + point;
    return as + QStringLiteral(";ar=") + cadtext::UstnNameKeyin(cell) + QStringLiteral(";xy=") + point;
}

// Each return answers one prompt: the name, then the X and Y factors and the rotation as options,
// and last the point. The options must precede the point, because they are offered at the point's
// own prompt. The hyphen in "_-INSERT" keeps the command on the command line instead of opening a
// dialog.
QString AcadInsertCommand(const QString& prefix, bool lispInsert, const QString& name, double X, double Y, double Z,
                          double scale, double activeAngle)
{
    const QString typed = cadtext::AcadFileAnswer(name);
    const QString insert = lispInsert ? QStringLiteral("(command \"_INSERT\")") : QStringLiteral("_-INSERT");
    const QString rotate = lispInsert ? QStringLiteral("_R") : QStringLiteral("_ROTATE");
    const QString factor = os::FormatFixed(scale, 6);
    // The active angle is typed with its sign turned, and the "d" marks it as degrees. The closing
    // escape cancels a prompt that may still be open.
    return prefix + insert + QLatin1Char('\r') + typed + QStringLiteral("\r_X\r") + factor + QStringLiteral("\r_Y\r") + factor +
           QLatin1Char('\r') + rotate + QLatin1Char('\r') + os::FormatFixed(NormalizeAngle(-activeAngle, 360, true), 6) +
           QStringLiteral("d\r") + CommandPoint(X, Y, Z, 6) + QLatin1Char('\r') + QChar(27);
}

// An unknown name makes the lookup throw, so false means either that there is no such block or
// that the CAD didn't answer.
bool CadBlockExists(const QString& name)
{
    try {
        return !Get(Call(Get(CadLink().connection.CadDocument, QStringLiteral("Blocks")), QStringLiteral("Item"), {Variant(name)}),
                    QStringLiteral("name"))
                    .toString()
                    .isEmpty();
    } catch (...) {
        LogCaught("CadBlockExists: Blocks");
        return false;
    }
}

} // namespace hookplane

namespace family {

using namespace hookplane;

// --- The families' blocks ---

CadAnswer ustn::Drawing::InsertCadBlock(double x, double y, double z, double scale, const QString& name)
{
    const CadLinkScope link;
    // The caller's x is the CAD's Y: x = 100, y = 20 lands at X = 20, Y = 100. The other families
    // swap the same way.
    return UstnCell(y, x, z, scale, name);
}

CadAnswer acad::Drawing::InsertCadBlock(double x, double y, double z, double scale, const QString& name)
{
    const CadLinkScope link;
    return AcadBlock(y, x, z, scale, name);
}

CadAnswer other::Drawing::InsertCadBlock(double x, double y, double z, double scale, const QString& name)
{
    // Decided before the link scope opens, so a platform without blocks isn't reached at all.
    if (CadLink().platform.CadType != cadTurbo)
        return CadAnswer::NoOperation;
    const CadLinkScope link;
    return TurboBlock(y, x, z, scale, name);
}

// A family without a block table to read still opens the link for the call, as every family does.
QString FamilyDrawing::GetCadBlockNames()
{
    const CadLinkScope link;
    return {};
}

QString acad::Drawing::GetCadBlockNames()
{
    const CadLinkScope link;
    const CadLinkState& s = CadLink();
    if ((s.platform.CadType != cadAcad && s.platform.CadType != cadIcad) || !s.settings.useaxauto)
        return {};
    QStringList names;
    try {
        const Variant blocks = Get(s.connection.CadDocument, QStringLiteral("Blocks"));
        const int32_t count = Get(blocks, QStringLiteral("Count")).toInt32();
        // The range covers tables counted from 0 as well as from 1: for 3 blocks the indexes 0 to
        // 3 are tried, and one that the CAD refuses is logged and skipped by the inner catch.
        for (int32_t i = 0; i <= count; ++i) {
            try {
                const QString n = Get(Call(blocks, QStringLiteral("Item"), {Variant(i)}), QStringLiteral("Name")).toString();
                // A leading "*" marks the CAD's own blocks, such as "*Model_Space" and anonymous
                // ones.
                if (!n.startsWith(QLatin1Char('*')))
                    names << n;
            } catch (...) {
                LogCaught("GetCadBlockNames: Item");
            }
        }
    } catch (...) {
        LogCaught("GetCadBlockNames");
    }
    return names.join(QStringLiteral("\r\n"));
}

} // namespace family
