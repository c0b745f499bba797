// GetSelectionExtent and GetDrawingExtents: the box of the selection (or of the last shape) and of the
// whole drawing, per route.
#include "cadlink/input/AnswerFiles.h"
#include "cadlink/CadConnect.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/input/InputPorts.h"
#include "cadlink/input/InputCommon.h"
#include "cadlink/input/InputTexts.h"

#include "cadlink/drawing/Elements.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/CadVba.h"
#include "core/FileBounds.h"
#include "core/MyUtls.h"
#include "core/MessageText.h"
#include "core/FileWait.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/LogCaught.h"
#include "platform/os/TempFolder.h"

#include <limits>

namespace hookplane::input {

using automation::Call;
using automation::Get;

namespace {

// Refers to the caller's four doubles and owns nothing, so it must not outlive them. X is the
// northing and Y the easting, which is why the routes below swap what the CAD returns.
struct Box {
    double& minX;
    double& minY;
    double& maxX;
    double& maxY;
    // Can be const because it writes through the references and leaves the members themselves
    // alone. It returns Done so that a route can store the box and finish in one statement.
    CadAnswer Set(double x0, double y0, double x1, double y1) const
    {
        minX = x0, minY = y0, maxX = x1, maxY = y1;
        return CadAnswer::Done;
    }
};

// A generated macro run and waited for; the box read from its answer file (the answer of `read`), which
// goes in every case.
template <typename Read>
CadAnswer ByMacro(QStringList (*macro)(const QString&), Read read)
{
    // The answer's name is built from a fresh unique name, and macro(answer) writes that same path
    // into the program, so both sides agree on the file.
    const QString temp = UniqueTempFileName();
    const QString answer = temp + QStringLiteral(".tmp");
    const FileRemover dropTemp(temp);
    const UstnMacroAnswer a = RunUstnMacroForAnswer(macro(answer), answer, bounds::kRowFile);
    // When no answer was read, the parser is not called and the caller's box stays untouched.
    return a.read ? read(a.bytes) : CadAnswer::NotDone;
}

// Automation variables and the model-space scan of the AutoCAD and IntelliCAD families.
CadAnswer AcadExtents(const Box& out)
{
    const CadLinkState& s = CadLink();
    // Declared before CadReached so that the check and the automation calls after it run within
    // one link scope, which lasts to the end of the function.
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    try {
        const Variant low = Call(s.connection.CadDocument, QStringLiteral("GetVariable"), {Variant(QStringLiteral("EXTMIN"))});
        const Variant high = Call(s.connection.CadDocument, QStringLiteral("GetVariable"), {Variant(QStringLiteral("EXTMAX"))});
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0, z = 0;
        ReadCadPoint(low, x0, y0, z);
        ReadCadPoint(high, x1, y1, z);
        // The CAD's x is the easting: EXTMIN (10, 20) and EXTMAX (110, 70) are stored as minX 20,
        // minY 10, maxX 70, maxY 110. An exception above skips this line and leads to the scan
        // below.
        return out.Set(y0, x0, y1, x1);
    } catch (...) {
        LogCaught("AcadExtents: GetVariable");
    }
    // The count is not guarded: a document out of reach ends the operation.
    const Variant space = Get(Get(s.connection.CadApplication, QStringLiteral("ActiveDocument")), QStringLiteral("ModelSpace"));
    const int32_t n = Get(space, QStringLiteral("Count")).toInt32();
    // Has to come before the loop, which takes its first index from facts.ModelSpaceIndexBase.
    // With 3 objects the loop visits 0 to 2 for base 0, or 1 to 3 for base 1.
    if (n > 0)
        DetectModelSpaceBase();
    // Starting from inverted infinities, the first object's box replaces all four values whatever
    // its sign.
    constexpr double inf = std::numeric_limits<double>::infinity();
    double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
    bool any = false;
    for (int32_t i = s.facts.ModelSpaceIndexBase; n > 0 && i < s.facts.ModelSpaceIndexBase + n; ++i) {
        try {
            // GetBoundingBox returns its corners through by-reference arguments. They are made
            // anew for each object, so that no corner is carried over from the one before.
            automation::Args a = {Variant::Ref(Variant()), Variant::Ref(Variant())};
            Call(Call(space, QStringLiteral("Item"), {Variant(i)}), QStringLiteral("GetBoundingBox"), a);
            double lx = 0, ly = 0, hx = 0, hy = 0, z = 0;
            ReadCadPoint(a[0].deref(), lx, ly, z);
            ReadCadPoint(a[1].deref(), hx, hy, z);
            x0 = std::min(x0, ly), y0 = std::min(y0, lx), x1 = std::max(x1, hy), y1 = std::max(y1, hx);
            any = true;
        } catch (...) {
            // An object that cannot give its box is logged and left out; the others still count.
            LogCaught("AcadExtents: Item");
        }
    }
    // If no object gave a box, the infinities are still in place and must not reach the caller.
    if (!any || x1 < x0 || y1 < y0)
        return CadAnswer::NotDone;
    return out.Set(x0, y0, x1, y1);
}

// The project's macro writes the drawing's box into Hookplane_out.tmp and signals Hookplane_end.tmp.
CadAnswer VbaExtents(const Box& out)
{
    const CadLinkState& s = CadLink();
    const QString answer = os::PrivateTempDir() + QStringLiteral("Hookplane_out.tmp"), end = os::PrivateTempDir() + QStringLiteral("Hookplane_end.tmp");
    // Both files are removed before the macro starts, or a leftover end file would finish the wait
    // at once and an old answer would pass for the new one.
    RemoveFile(answer);
    RemoveFile(end);
    const FileRemover dropAnswer(answer), dropEnd(end);
    hookplane::RunVbaMacro(QStringLiteral("ThisDrawing.GetDrawingBoundingBox"));
    // Waits for the end file and not the answer, which could be found half written. The result of
    // the wait is not used: the content of the answer decides, and an empty one is refused.
    WaitForFile(end, 1, FilledMessage(TranslateMsg(QStringLiteral("msg30a"), QStringLiteral("Komunikacja z %s...")), {s.platform.CadName}),
                1, 10, FilledMessage(TranslateMsg(QStringLiteral("msg30b"), QStringLiteral("Program %s nie odpowiedział.")),
                                     {s.platform.CadName}));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!ReadVbaExtentsFile(TakeFile(answer), x0, y0, x1, y1))
        return CadAnswer::NotDone;
    return out.Set(x0, y0, x1, y1);
}

// Reads the active model's range by automation. The four conversions are done before Set runs, so
// an exception in one of them leaves the caller's box unchanged.
CadAnswer UstnModelRange(const Box& out)
{
    const CadLinkState& s = CadLink();
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    try {
        // The early-bound interface is preferred, with CadApplication in its place when that is
        // empty.
        const CadObject app = s.connection.CadAppInterface.isEmpty() ? s.connection.CadApplication : s.connection.CadAppInterface;
        const Variant range = Call(Get(app, QStringLiteral("ActiveModelReference")), QStringLiteral("Range"), {Variant(true)});
        const Variant low = Get(range, QStringLiteral("Low")), high = Get(range, QStringLiteral("High"));
        return out.Set(Get(low, QStringLiteral("Y")).toDouble(), Get(low, QStringLiteral("X")).toDouble(),
                       Get(high, QStringLiteral("Y")).toDouble(), Get(high, QStringLiteral("X")).toDouble());
    } catch (...) {
        LogCaught("UstnModelRange");
        return CadAnswer::NotDone;
    }
}

// DesignCAD's box members take four numbers by reference, or six with the z values.
bool DesignBox(const Variant& object, const char* member, const Box& out)
{
    const bool flat = CadLink().facts.DesignCad2DPoints;
    automation::Args a;
    // The call fills these in place, so each must be a reference holding a double.
    for (int i = 0; i < (flat ? 4 : 6); ++i)
        a.push_back(Variant::Ref(Variant(0.0)));
    const Variant answer = Call(object, QLatin1String(member), a);
    // Index of the high corner's x: the flat form is x, y, x, y and the other x, y, z, x, y, z. So
    // the high y is a[3] or a[4], and the z values are passed over.
    const int high = flat ? 2 : 3;
    out.Set(a[1].deref().toDouble(), a[0].deref().toDouble(), a[size_t(high) + 1].deref().toDouble(), a[size_t(high)].deref().toDouble());
    // A member that returns nothing counts as success; otherwise its value decides. The box has
    // been written by then even if the answer is false.
    return answer.isEmpty() || answer.toBool();
}

} // namespace

} // namespace hookplane::input

namespace family {

using namespace hookplane::input;

CadAnswer ustn::Input::GetSelectionExtent(double& minX, double& minY, double& maxX, double& maxY)
{
    const Box out{minX, minY, maxX, maxY};
    // From this version on the macro route is not tried and the answer is NotDone at once.
    if (CadLink().platform.CadVersionNumber >= kUstnConnectVersion)
        return CadAnswer::NotDone;
    return ByMacro(UstnSelectionExtentMacro, [&](const QByteArray& bytes) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        return ReadUstnSelectionFile(bytes, x0, y0, x1, y1) ? out.Set(x0, y0, x1, y1) : CadAnswer::NotDone;
    });
}

CadAnswer other::Input::GetSelectionExtent(double& minX, double& minY, double& maxX, double& maxY)
{
    const Box out{minX, minY, maxX, maxY};
    const CadLinkState& s = CadLink();
    if (s.platform.CadType != cadDesign)
        return CadAnswer::NotDone;
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    try {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // DesignBox writes before its answer is known, so it gets local variables; the caller's
        // box is set after a true answer.
        const Box read{x0, y0, x1, y1};
        if (!DesignBox(Get(s.connection.CadDocument, QStringLiteral("Selection")), "GetBoundingBox", read))
            return CadAnswer::NotDone;
        return out.Set(x0, y0, x1, y1);
    } catch (...) {
        LogCaught("GetSelectionExtent: Selection");
        return CadAnswer::NotDone;
    }
}

CadAnswer ustn::Input::GetDrawingExtents(double& minX, double& minY, double& maxX, double& maxY)
{
    const Box out{minX, minY, maxX, maxY};
    // Automation is used where UstnByAutomation() allows it; otherwise a generated macro writes
    // four numbers to a file.
    if (UstnByAutomation())
        return UstnModelRange(out);
    return ByMacro(UstnDrawingExtentsMacro, [&](const QByteArray& bytes) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        return ReadExtentsNumbers(AnswerLines(bytes), x0, y0, x1, y1) ? out.Set(x0, y0, x1, y1) : CadAnswer::NotDone;
    });
}

CadAnswer acad::Input::GetDrawingExtents(double& minX, double& minY, double& maxX, double& maxY)
{
    const Box out{minX, minY, maxX, maxY};
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadAcadR14)
        return CadAnswer::NotDone;
    // Automation goes before the VBA macro when both settings are on. There is no second try: if
    // AcadExtents answers NotDone, the macro is not run.
    if (s.settings.useaxauto)
        return AcadExtents(out);
    return s.settings.hpUseVbaMacro ? VbaExtents(out) : CadAnswer::NotDone;
}

CadAnswer other::Input::GetDrawingExtents(double& minX, double& minY, double& maxX, double& maxY)
{
    const Box out{minX, minY, maxX, maxY};
    const CadLinkState& s = CadLink();
    if (s.platform.CadType != cadDesign)
        return CadAnswer::NotDone;
    const CadLinkScope link;
    if (!CadReached())
        return CadAnswer::NotDone;
    try {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // Local again, so that an exception halfway through DesignBox cannot leave the caller with
        // part of a box.
        const Box read{x0, y0, x1, y1};
        DesignBox(s.connection.CadDocument, "DrawingBoundingBox", read);
        return out.Set(x0, y0, x1, y1);
    } catch (...) {
        LogCaught("GetDrawingExtents");
        return CadAnswer::NotDone;
    }
}

} // namespace family
