#include "cadlink/drawing/Texts.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLisp.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/drawing/DrawingPorts.h"
#include "cadlink/drawing/Elements.h"
#include "cadlink/drawing/Lines.h"
#include "cadlink/drawing/Parameters.h"
#include "cadlink/drawing/Symbology.h"
#include "cadlink/drawing/UstnPoint.h"
#include "cadlink/texts/CadTexts.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/LogCaught.h"

#include <cmath>
#include <iterator>

namespace hookplane {

using automation::Call;
using automation::Get;
using automation::InvokePath;
using automation::InvokeThrough;
using automation::PathStep;
using automation::Put;

namespace {

// A text handed over by automation: no control character but the CR of a multi-line text.
QString AutomationText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if ((c.unicode() >= 32 && c.unicode() != 127) || c == QLatin1Char('\r'))
            out += c;
    return out;
}

// Whether the exception being handled is a member path's failure before the step.
bool FailedBefore(size_t step)
{
    try {
        throw;
    } catch (const automation::PathError& e) {
        return e.step() < step;
    } catch (...) {
        return false;
    }
}

int UstnObjectText(double X, double Y, double Z, const QString& text, bool multiLine)
{
    const CadLinkState& s = CadLink();
    const Variant app = s.connection.CadApplication;
    // The active angle, its rotation and the new element in one request: the rotation takes the angle
    // (step 1), the element's last argument the rotation (step 2); `then` goes on in the same request.
    auto created = [&](PathStep create, std::vector<PathStep> then = {}) {
        const auto rotation = quint32(create.args.size() - 1);
        std::vector<PathStep> path{PathStep::Get(QStringLiteral("ActiveSettings")), PathStep::Get(QStringLiteral("Angle")),
                                   PathStep::Call(QStringLiteral("Matrix3dFromAxisAndRotationAngle"), {Variant(int32_t(2)), Variant()})
                                       .On(app)
                                       .WithResultOf(1, 1),
                                   std::move(create).On(app).WithResultOf(2, rotation)};
        std::move(then.begin(), then.end(), std::back_inserter(path));
        return InvokePath(app, std::move(path));
    };
    const bool connect = s.platform.CadVersionNumber >= kUstnConnectVersion;
    if (!multiLine && !connect && s.drawing.DrawingMode) {
        // Nothing is asked of the element once it is made: it goes to the model in the same request.
        created(PathStep::Call(QStringLiteral("CreateTextElement1"), {Variant(), Variant(text), UstnPoint(X, Y, Z), Variant()}),
                {PathStep::Get(QStringLiteral("ActiveModelReference")).On(app), PathStep::Call(QStringLiteral("AddElement"), {Variant()}).WithResultOf(3, 0)});
        return crDone;
    }
    Variant element;
    if (!multiLine) {
        element = created(PathStep::Call(QStringLiteral("CreateTextElement1"), {Variant(), Variant(text), UstnPoint(X, Y, Z), Variant()}));
        if (connect) {
            double ox = 0, oy = 0, oz = 0;
            ReadCadPoint(Get(element, QStringLiteral("Origin")), ox, oy, oz);
            Call(element, QStringLiteral("Move"), {UstnPoint(X - ox, Y - oy, Z - oz)});
        }
    } else {
        element = created(PathStep::Call(QStringLiteral("CreateTextNodeElement1"), {Variant(), UstnPoint(X, Y, Z), Variant()}));
        QString lines = text;
        lines.replace(QLatin1String("\r\n"), QLatin1String("\r"));
        lines.replace(QLatin1Char('\n'), QLatin1Char('\r'));
        IgnoringFailure("UstnObjectText: AddTextLine", [&] {
            for (const QString& line : lines.split(QLatin1Char('\r')))
                Call(element, QStringLiteral("AddTextLine"), {Variant(line)});
        });
    }
    // Added, and shown outside the drawing mode, in one request.
    std::vector<PathStep> add{PathStep::Get(QStringLiteral("ActiveModelReference")), PathStep::Call(QStringLiteral("AddElement"), {element})};
    if (!s.drawing.DrawingMode)
        add.push_back(PathStep::Call(QStringLiteral("Redraw"), {Variant(int32_t(0))}).On(element));
    InvokePath(app, std::move(add));
    return crDone;
}

// The entity by automation: 1 placed, 2 placed at the origin (to be moved), 0 not placed.
int AcadEntity(double X, double Y, double Z, QString text, bool multiLine, Variant& entity, bool& mtext)
{
    mtext = false;
    const CadLinkState& s = CadLink();
    if (multiLine) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    if (s.drawing.TextHeight <= 0 || !s.drawing.DrawingMode) {
        const double size = Call(s.connection.CadDocument, QStringLiteral("GetVariable"), {Variant(QStringLiteral("TEXTSIZE"))}).toDouble();
        if (s.drawing.TextHeight <= 0 || s.drawing.TextHeight != size)
            RecordTextSize(size, 0);
    }
    const bool atOrigin = s.platform.CadType == cadIcad && (s.facts.IcadPointObjects || s.platform.CadName == QLatin1String("GstarCAD"));
    const Variant point = atOrigin ? MakeCadPoint(0, 0, 0) : MakeCadPoint(X, Y, Z);
    const int placed = atOrigin ? 2 : 1;
    const std::vector<PathStep> toSpace{PathStep::Get(QStringLiteral("ActiveDocument")), PathStep::Get(QStringLiteral("ModelSpace"))};
    // A multi-line text holds the model space for the single-line text that follows a refused MText; a
    // single-line text is added in the same request that reaches the model space.
    Variant space;
    if (multiLine) {
        space = InvokePath(s.connection.CadApplication, toSpace);
        try {
            entity = Call(space, QStringLiteral("AddMText"), {point, Variant(s.drawing.TextHeight), Variant(text)});
            FixNewEntityProps(entity);
            if (s.platform.CadType == cadIcad)
                IgnoringFailure("AcadEntity: Height", [&] { Put(entity, QStringLiteral("Height"), Variant(s.drawing.TextHeight)); });
            mtext = true;
            return placed;
        } catch (...) {
            LogCaught("AcadEntity");
            entity = Variant();
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
    }
    try {
        const automation::Args add{Variant(text), point, Variant(s.drawing.TextHeight)};
        if (multiLine) {
            entity = Call(space, QStringLiteral("AddText"), add);
        } else {
            std::vector<PathStep> path = toSpace;
            path.push_back(PathStep::Call(QStringLiteral("AddText"), add));
            entity = InvokePath(s.connection.CadApplication, std::move(path));
        }
        FixNewEntityProps(entity);
        IgnoringFailure("AcadEntity: ObliqueAngle", [&] {
            Put(entity, QStringLiteral("ObliqueAngle"),
                InvokeThrough(s.connection.CadDocument, QStringLiteral("ActiveTextStyle"), PathStep::Get(QStringLiteral("ObliqueAngle"))));
        });
        return placed;
    } catch (...) {
        // Without the model space the text fails, with no other way tried.
        if (FailedBefore(toSpace.size()))
            throw;
        LogCaught("AcadEntity");
        entity = Variant();
        return crNotDone;
    }
}

void FinishAcadEntity(double X, double Y, double Z, const Variant& entity, int& result, bool multiLine)
{
    const CadLinkState& s = CadLink();
    if (s.drawing.TextHeight > 0 && s.drawing.TextWidth > 0)
        IgnoringFailure("FinishAcadEntity: ScaleFactor", [&] { Put(entity, QStringLiteral("ScaleFactor"), Variant(s.drawing.TextWidth / s.drawing.TextHeight)); });
    IgnoringFailure("FinishAcadEntity: Rotation", [&] { Put(entity, QStringLiteral("Rotation"), Variant(AutomationAngle(CadLink().drawing.ActiveAngle))); });
    if (s.drawing.TextJustification != 25) {
        const Justification& j = JustificationOf(s.drawing.TextJustification);
        if (multiLine) {
            IgnoringFailure("FinishAcadEntity: Width", [&] { Put(entity, QStringLiteral("Width"), Variant(0.0)); });
            IgnoringFailure("FinishAcadEntity: AttachmentPoint", [&] {
                Put(entity, QStringLiteral("AttachmentPoint"), Variant(int32_t(j.attachment.value_or(1))));
                if (result != 2)
                    Put(entity, QStringLiteral("InsertionPoint"), MakeCadPoint(X, Y, Z));
            });
        } else {
            try {
                Put(entity, QStringLiteral("Alignment"), Variant(int32_t(j.alignment.value_or(0))));
            } catch (...) {
                LogCaught("FinishAcadEntity: Alignment");
                IgnoringFailure("FinishAcadEntity: VerticalAlignment", [&] {
                    Put(entity, QStringLiteral("VerticalAlignment"), Variant(int32_t(j.vertical)));
                    Put(entity, QStringLiteral("HorizontalAlignment"), Variant(int32_t(j.horizontal)));
                });
            }
            if (result == 2)
                IgnoringFailure("FinishAcadEntity: Update", [&] { Call(entity, QStringLiteral("Update")); });
            else
                IgnoringFailure("FinishAcadEntity: TextAlignmentPoint", [&] { Put(entity, QStringLiteral("TextAlignmentPoint"), MakeCadPoint(X, Y, Z)); });
        }
    }
    if (result == 2) {
        Call(entity, QStringLiteral("Move"), {MakeCadPoint(0, 0, 0), MakeCadPoint(X, Y, Z)});
        result = crDone;
    }
    Call(entity, QStringLiteral("Update"));
}

// The text style's fixed height made 0, so that the text command asks for the height it is given.
void PrepareStyleHeight()
{
    const CadLinkState& s = CadLink();
    const bool due = s.drawing.TextStyleHeight < 0 || !s.drawing.DrawingMode;
    bool read = false, reset = false;
    if (due && s.settings.useaxauto)
        IgnoringFailure("PrepareStyleHeight: Height", [&] {
            RecordTextStyleHeight(
                InvokeThrough(s.connection.CadDocument, QStringLiteral("ActiveTextStyle"), PathStep::Get(QStringLiteral("Height"))).toDouble());
            read = true;
        });
    if (s.settings.useaxauto && s.drawing.TextStyleHeight > 0 && s.drawing.TextHeight > 0 && s.drawing.TextStyleHeight != s.drawing.TextHeight)
        IgnoringFailure("PrepareStyleHeight: resetting the Height", [&] {
            InvokeThrough(s.connection.CadDocument, QStringLiteral("ActiveTextStyle"), PathStep::Put(QStringLiteral("Height"), Variant(0.0)));
            RecordTextStyleHeight(0);
            reset = true;
        });
    if (due && !read && !reset) {
        hookplane::RunLisp(StyleHeightResetLisp());
        RecordTextStyleHeight(0);
    }
}

} // namespace

QString UstnTextKeyin(double X, double Y, double Z, const QString& text)
{
    return QStringLiteral("P,PTEXT;T,") + cadtext::Keyin(text) + QStringLiteral(";xy=") + CommandPoint(X, Y, Z, 6) +
           QStringLiteral(";null");
}

QString AcadTextTyped(const QString& text, bool multiLine)
{
    // A single-line text's line breaks become blanks: typed, they would answer the command's prompts. Each
    // line of a multi-line text answers the text prompt once.
    QString lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
    if (!multiLine)
        lines.replace(QLatin1Char('\r'), QLatin1Char(' '));
    QStringList typed;
    for (const QString& line : lines.split(QLatin1Char('\r')))
        typed << cadtext::AcadTextAnswer(line);
    return typed.join(QLatin1Char('\r'));
}

QString AcadTextCommand(double X, double Y, double Z, const QString& typed, int justification, double activeAngle,
                        bool multiLine, bool heightPrompt)
{
    const QString option = QLatin1String(JustificationOf(justification).option);
    QString command = QStringLiteral("_") + (multiLine ? QString() : QStringLiteral("-")) + QStringLiteral("TEXT");
    if (option != QLatin1String("L"))
        command += QStringLiteral(" _J\r_") + option;
    command += QLatin1Char('\r') + CommandPoint(X, Y, Z, 6) + QLatin1Char('\r');
    if (heightPrompt)
        command += QLatin1Char('\r');
    command += os::FormatFixed(-activeAngle, 8, os::RoundedZero::KeepsSign) + QLatin1Char('\r') + typed + QLatin1Char('\r');
    if (multiLine)
        command += QLatin1Char('\r');
    return command;
}

QString StyleHeightResetLisp()
{
    return QStringLiteral("(command \".style\" \"\" \"\" \"0\" \"\" \"\" \"\" \"\" \"\")");
}

} // namespace hookplane

namespace family {

using namespace hookplane;

// --- The families' texts ---

CadAnswer ustn::Drawing::DrawCadText(double x, double y, double z, const QString& text)
{
    const double X = y, Y = x, Z = z;
    if (UstnByAutomation()) {
        const CadLinkScope link;
        return AnswerOf(UstnObjectText(X, Y, Z, AutomationText(text), text.contains(QLatin1Char('\r'))));
    }
    return AnswerOf(hookplane::SendCadCommandEx(UstnTextKeyin(X, Y, Z, text), true));
}

CadAnswer acad::Drawing::DrawCadText(double x, double y, double z, const QString& text)
{
    const double X = y, Y = x, Z = z;
    const CadLinkState& s = CadLink();
    if (s.platform.CadType != cadAcad && s.platform.CadType != cadIcad)
        return CadAnswer::NoOperation;
    const bool multiLine = text.contains(QLatin1Char('\r'));
    const CadLinkScope link;
    int result = crNotDone;
    if (s.settings.useaxauto) {
        Variant entity;
        bool mtext = false;
        result = AcadEntity(X, Y, Z, AutomationText(text), multiLine, entity, mtext);
        if (result != crNotDone) {
            FinishAcadEntity(X, Y, Z, entity, result, mtext);
            return AnswerOf(result);
        }
    }
    const bool commandMultiLine = multiLine && !s.settings.useaxauto;
    const QString typed = AcadTextTyped(text, commandMultiLine);
    PrepareStyleHeight();
    const QString command = AcadTextCommand(X, Y, Z, typed, s.drawing.TextJustification, s.drawing.ActiveAngle, commandMultiLine,
                                            s.drawing.TextStyleHeight == 0);
    return AnswerOf(hookplane::SendCadCommandEx(command, false));
}

CadAnswer other::Drawing::DrawCadText(double x, double y, double z, const QString& text)
{
    const double X = y, Y = x, Z = z;
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadTurbo) {
        const CadLinkScope link;
        double height = s.drawing.TextHeight;
        if (height == 0)
            height = InvokePath(s.connection.CadDocument, {PathStep::Get(QStringLiteral("Properties")),
                                                           PathStep::Call(QStringLiteral("Item"), {Variant(int32_t(283))}),
                                                           PathStep::Get(QStringLiteral("Value"))})
                         .toDouble();
        InvokeThrough(s.connection.CadDocument, QStringLiteral("Graphics"),
                      PathStep::Call(QStringLiteral("AddText"),
                                     {Variant(AutomationText(text)), Variant(X), Variant(Y), Variant(Z), Variant(height),
                                      Variant(s.drawing.ActiveAngle), Variant::Null(), Variant::Null(), Variant(int32_t(0))}));
        return CadAnswer::Done;
    }
    if (s.platform.CadType == cadDesign) {
        const CadLinkScope link;
        const DesignCadSilence silent;
        const Variant object = Get(s.connection.CadDocument, QStringLiteral("Text"));
        DesignCadCommandPoint(Get(s.connection.CadDocument, QStringLiteral("CmdPoints")), X, Y, Z);
        Put(object, QStringLiteral("Text"), Variant(AutomationText(text)));
        Call(object, QStringLiteral("Draw"));
        return CadAnswer::Done;
    }
    if (s.platform.CadType == cadCorel) {
        const CadLinkScope link;
        try {
            InvokeThrough(s.connection.CadDocument, QStringLiteral("ActiveLayer"),
                          PathStep::Call(QStringLiteral("CreateArtisticText"), {Variant(X), Variant(Y), Variant(AutomationText(text))}));
            InvokeThrough(s.connection.CadDocument, QStringLiteral("ActiveShape"), PathStep::Put(QStringLiteral("Selected"), Variant(false)));
            return CadAnswer::Done;
        } catch (...) {
            LogCaught("DrawCadText");
            return CadAnswer::NotDone;
        }
    }
    return CadAnswer::NoOperation;
}

} // namespace family
