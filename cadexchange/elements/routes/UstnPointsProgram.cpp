/*
 * Builds a BASIC program as a list of lines: it opens the points file, walks the elements and
 * prints lines for those that match the kind. The pieces are valid only together and in order. The
 * head opens Sub main, the loop head opens Do While, the kind's block balances its own If and For,
 * and the tail steps on, then closes the loop, the file and the Sub. Loop head and tail must get
 * the same scope, because one loop is steered by status and the other by filePos.
 */
#include "cadexchange/elements/routes/UstnPointsProgram.h"

#include "cadlink/texts/CadTexts.h"

namespace elements::routes {

namespace {

// Sub main stays open here until LoopTail ends it. points() has no size because getPoints fills
// it; the vertex blocks take its limits from LBound and UBound.
QStringList Head()
{
    return {QStringLiteral("Option Base 1"),
            QStringLiteral("Sub main"),
            QStringLiteral("Dim element as New MbeElement"),
            QStringLiteral("Dim elemSet   as New MbeElementSet"),
            QStringLiteral("Dim setMember as MbeSetMember"),
            QStringLiteral("Dim elemText as String"),
            QStringLiteral("Dim filePos as Long"),
            QStringLiteral("dim point\tas MbePoint"),
            QStringLiteral("dim points() \tas MbePoint"),
            QStringLiteral("dim iPoint \t\tas Integer"),
            QStringLiteral("dim VtxAlert        as Integer "),
            QStringLiteral("dim level\t\tas Integer")};
}

QStringList LoopHead(int scope)
{
    // A scope other than 1 reads the file from position 0 until fromFile returns a negative
    // position.
    if (scope != 1)
        return {QStringLiteral("filePos = element.fromFile(0)"), QStringLiteral("Do While filePos >= 0")};
    // The fence is tried only when no set can be made from the selection. The second Else belongs
    // to the outer If, so it reports the selected elements.
    return {QStringLiteral("If elemSet.fromSelectionSet (1) <> MBE_Success Then"),
            QStringLiteral("If elemSet.fromFence () <> MBE_Success Then"),
            QStringLiteral("MbeWritePrompt \"Nie zaznaczono żadnych elementów i nie zdefiniowano ogrodzenia\"   "),
            QStringLiteral("Else"),
            QStringLiteral("MbeWriteStatus \"Czytanie zawartości ogrodzenia...\""),
            QStringLiteral("End If"),
            QStringLiteral("Else"),
            QStringLiteral("MbeWriteStatus \"Czytanie zaznaczonych elementów...\""),
            QStringLiteral("End If"),
            QStringLiteral("status = elemSet.getFirst (setMember)"),
            QStringLiteral("Do While status = MBE_Success"),
            QStringLiteral("filePos = element.fromFile (setMember.filePos, setMember.fileNum)")};
}

QStringList LoopTail(int scope)
{
    // The whole-file step adds the size of the element just read: one at 1000 with size 200 is
    // followed by a read at 1200. A kind's block must therefore leave filePos and element
    // unchanged.
    return {scope == 1 ? QStringLiteral("status = elemSet.getNext (setMember)")
                       : QStringLiteral("filePos = element.fromFile (filePos + element.fileSize)"),
            QStringLiteral("Loop"), QStringLiteral("Close #1"), QStringLiteral("MbeWriteStatus \"\""),
            QStringLiteral("End Sub")};
}

const QString kPositionPrint = QStringLiteral(
    "Print #1, Str$(point.x);\" \";Str$(point.y);\" \";Str$(point.z);\" \";element.level;\" \";Str$(element.filePos)");
const QString kPointPrint = QStringLiteral(
    "print #1, points(iPoint).x;\" \";points(iPoint).y;\" \";points(iPoint).z;\" \";element.level;\" \";Str$(element.filePos)");

QStringList VertexBlock(bool firstTwo)
{
    // The vertex index comes first on these lines, unlike in kPointPrint. A line string of five
    // vertices gives two lines with firstTwo and five without.
    return {QStringLiteral("If element.getPoints (points) = MBE_Success Then"),
            firstTwo ? QStringLiteral("For iPoint = LBound(points) To LBound(points)+1")
                     : QStringLiteral("For iPoint = LBound(points) To Ubound(points)"),
            QStringLiteral("print #1, iPoint;\" \";points(iPoint).x;\" \";points(iPoint).y;\" \";points(iPoint).z;\" \";"
                           "element.level;\" \";Str$(element.filePos)"),
            QStringLiteral("Next iPoint"), QStringLiteral("End If")};
}

// A position line and the element's name line.
QStringList NamedOrigin(const QString& test, const QString& name)
{
    // The test must open a block If, since the last End If closes it. The name statement has to
    // fill elemText before it is printed, or the previous element's name would be written.
    return {test, QStringLiteral("If element.getOrigin (point) = MBE_Success Then"), name, kPositionPrint,
            QStringLiteral("Print #1, elemText"), QStringLiteral("End If"), QStringLiteral("End If")};
}

QStringList KindBlock(int kind)
{
    switch (kind) {
    case 1:
    case 4:
        return QStringList{QStringLiteral("If (element.type=MBE_Line)or(element.type=MBE_LineString)or(element.type=MBE_MultiLine) Then")}
               + VertexBlock(kind == 1) + QStringList{QStringLiteral("End If")};
    // No type test: whatever element yields points is written, with all its vertices.
    case 6: return VertexBlock(false);
    case 2:
        return NamedOrigin(QStringLiteral("If element.type = MBE_Text Then"), QStringLiteral("status=element.getString(elemText)"));
    case 3:
        return NamedOrigin(QStringLiteral("If (element.type = MBE_CellHeader)or(element.type = MBE_SharedCell) Then"),
                           QStringLiteral("elemText=element.cellName"));
    // The counterpart of kind 6: elements that yield no points but do have an origin.
    case 5:
        return {QStringLiteral("If element.getPoints (points) <> MBE_Success Then"),
                QStringLiteral("If element.getOrigin (point) = MBE_Success Then"), kPositionPrint, QStringLiteral("End If"),
                QStringLiteral("End If")};
    // A point string gives all its points, an element of type 3 just its first, both without the
    // index.
    case 0:
        return {QStringLiteral("If (element.type = MBE_PointString) Then"),
                QStringLiteral("If element.getPoints (points) = MBE_Success Then"),
                QStringLiteral("For iPoint = LBound(points) To Ubound(points)"),
                kPointPrint,
                QStringLiteral("Next iPoint"),
                QStringLiteral("End If"),
                QStringLiteral("Else"),
                QStringLiteral("If (element.type = 3) Then"),
                QStringLiteral("If element.getPoints (points) = MBE_Success Then"),
                QStringLiteral("iPoint = LBound(points)"),
                kPointPrint,
                QStringLiteral("End If"),
                QStringLiteral("End If"),
                QStringLiteral("End If")};
    // An unlisted kind leaves the loop body without a block, so the program runs through and
    // prints nothing.
    default: return {};
    }
}

} // namespace

QStringList UstnPointsProgram(const QString& file, int kind, int scope)
{
    QStringList lines = Head();
    lines << QStringLiteral("Open ") + cadtext::BasicString(file) + QStringLiteral(" For Output As #1");
    lines << LoopHead(scope) << KindBlock(kind) << LoopTail(scope);
    return lines;
}

} // namespace elements::routes
