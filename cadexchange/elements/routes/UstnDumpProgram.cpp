/*
 * Builds the text of a MicroStation BASIC program that dumps elements as lines of keys and values.
 * A fixed table supplies the helper functions and subs, and Main adds the entry sub, which opens
 * the dump, selects elements by the base mode and calls ProcessElement on them. ProcessElement
 * brackets an element with StartElement and EndElement, has ShowElemInfo write its data and calls
 * itself for components. The parts share the global vbcr, the line break between key and value,
 * which Main must set before anything is printed.
 */
#include "cadexchange/elements/routes/UstnDumpProgram.h"

#include "cadlink/texts/CadTexts.h"

namespace elements::routes {

namespace {

// One line of the fixed BASIC text. The order of the table is the order of the program, so an
// entry inside a sub belongs to the block opened above it. The table starts with Option Base 1,
// which makes rotMatrix(3,3) run from 1 to 3, as the loops in ShowRotation expect. A type without
// a case in ElemTypeName$ leaves the name empty.
struct Line {
    // Set for the two statements that read levelCode and levelName. The lines before them preset i
    // to 0 and s to an empty string, and the prints after them stay in both forms, so the dump has
    // the LevelCode and LevelName keys whether or not the two reads are there. A new line that
    // needs a V8 property should follow the same pattern of preset, marked read and common print.
    bool v8Only;
    // UTF-8 text of one BASIC source line, with its inner quotes escaped for C++. A trailing
    // semicolon in a print statement matters, since it keeps the BASIC print from ending the line;
    // ShowRotation uses this to put vbcr itself between the nine matrix values.
    const char* text;
};

// The declarations, the helper functions and the subs that write one element and its components.
const Line kSubs[] = {
    {false, "Option Base 1"},
    {false, "Dim vbcr as String"},
    {false, "Function ElemTypeName$ (elemType as Integer) as String"},
    {false, "Select Case elemType "},
    {false, "Case MBE_CellLibraryHdr "},
    {false, "ElemTypeName$ = \"CellLibraryHdr\""},
    {false, "Case MBE_CellHeader"},
    {false, "ElemTypeName$ = \"CellHeader\""},
    {false, "Case MBE_Line"},
    {false, "ElemTypeName$ = \"Line\""},
    {false, "Case MBE_LineString"},
    {false, "ElemTypeName$ = \"LineString\""},
    {false, "Case MBE_Shape"},
    {false, "ElemTypeName$ = \"Shape\""},
    {false, "Case MBE_TextNode"},
    {false, "ElemTypeName$ = \"TextNode\""},
    {false, "Case MBE_Curve"},
    {false, "ElemTypeName$ = \"Curve\""},
    {false, "Case MBE_ComplexString"},
    {false, "ElemTypeName$ = \"ComplexString\""},
    {false, "Case MBE_Conic"},
    {false, "ElemTypeName$ = \"Conic\""},
    {false, "Case MBE_ComplexShape"},
    {false, "ElemTypeName$ = \"ComplexShape\""},
    {false, "Case MBE_Ellipse"},
    {false, "ElemTypeName$ = \"Ellipse\""},
    {false, "Case MBE_Arc"},
    {false, "ElemTypeName$ = \"Arc\""},
    {false, "Case MBE_Text"},
    {false, "ElemTypeName$ = \"Text\""},
    {false, "Case MBE_Surface"},
    {false, "ElemTypeName$ = \"Surface\""},
    {false, "Case MBE_Solid"},
    {false, "ElemTypeName$ = \"Solid\""},
    {false, "Case MBE_BSplinePole"},
    {false, "ElemTypeName$ = \"BSplinePole\""},
    {false, "Case MBE_PointString"},
    {false, "ElemTypeName$ = \"PointString\""},
    {false, "Case MBE_Cone"},
    {false, "ElemTypeName$ = \"Cone\""},
    {false, "Case MBE_BSplineSurface"},
    {false, "ElemTypeName$ = \"BSplineSurface\""},
    {false, "Case MBE_BSplineBoundary"},
    {false, "ElemTypeName$ = \"BSplineBoundary\""},
    {false, "Case MBE_BSplineKnot"},
    {false, "ElemTypeName$ = \"BSplineKnot\""},
    {false, "Case MBE_BSplineCurve"},
    {false, "ElemTypeName$ = \"BSplineCurve\""},
    {false, "Case MBE_BSplineWeight"},
    {false, "ElemTypeName$ = \"BSplineWeight\""},
    {false, "Case MBE_Dimension"},
    {false, "ElemTypeName$ = \"Dimension\""},
    {false, "Case MBE_SharedCellDefinition"},
    {false, "ElemTypeName$ = \"SharedCellDefinition\""},
    {false, "Case MBE_SharedCell"},
    {false, "ElemTypeName$ = \"SharedCell\""},
    {false, "Case MBE_MultiLine"},
    {false, "ElemTypeName$ = \"MultiLine\""},
    {false, "Case MBE_Tag"},
    {false, "ElemTypeName$ = \"Tag\""},
    {false, "Case MBE_RasterHeader"},
    {false, "ElemTypeName$ = \"RasterHeader\""},
    {false, "Case MBE_RasterComponent"},
    {false, "ElemTypeName$ = \"RasterComponent\""},
    {false, "Case MBE_TableEntry         "},
    {false, "ElemTypeName$ = \"TableEntry\""},
    {false, "Case MBE_TableHeader                "},
    {false, "ElemTypeName$ = \"TableHeader\""},
    {false, "Case MBE_ViewGroup          "},
    {false, "ElemTypeName$ = \"ViewGroup\""},
    {false, "Case MBE_View               "},
    {false, "ElemTypeName$ = \"View\""},
    {false, "Case MBE_LevelMask          "},
    {false, "ElemTypeName$ = \"LevelMask\""},
    {false, "Case MBE_Reference          "},
    {false, "ElemTypeName$ = \"Reference\""},
    {false, "Case MBE_MatrixHeader       "},
    {false, "ElemTypeName$ = \"MatrixHeader\""},
    {false, "Case MBE_MatrixIntData      "},
    {false, "ElemTypeName$ = \"MatrixIntData\""},
    {false, "Case MBE_MatrixDoubleData"},
    {false, "ElemTypeName$ = \"MatrixDoubleData\""},
    {false, "Case MBE_MeshHeader         "},
    {false, "ElemTypeName$ = \"MeshHeader\""},
    {false, "Case MBE_RefOverride                "},
    {false, "ElemTypeName$ = \"RefOverride\""},
    {false, "End Select"},
    {false, "End Function"},
    {false, "Function isCell (elemType as Integer) as Integer"},
    {false, "If (elemType = MBE_CellLibraryHdr) Or (elemType = MBE_CellHeader) _"},
    {false, "Or (elemType = MBE_SharedCellDefinition) Or (elemType = MBE_SharedCell) Then"},
    {false, "isCell = 1"},
    {false, "Else"},
    {false, "isCell = 0"},
    {false, "End If"},
    {false, "End Function"},
    {false, "Function Atn2(x As Double, y As Double) As Double"},
    {false, "If x = 0 Then"},
    {false, "Atn2 = Sgn(y) * 1.5707963267949"},
    {false, "ElseIf x > 0 Then"},
    {false, "Atn2 = Atn(y / x)"},
    {false, "Else"},
    // Sgn(0) is 0: a negative x on the axis is half a turn.
    {false, "If y = 0 Then"},
    {false, "Atn2 = 3.14159265358979"},
    {false, "Else"},
    {false, "Atn2 = Atn(y / x) + 3.14159265358979 * Sgn(y)"},
    {false, "End If"},
    {false, "End If"},
    {false, "End Function"},
    {false, "Sub ShowRotation (indent as Integer, inELem as MbeElement)"},
    {false, "dim iRow as Integer"},
    {false, "dim iCol as Integer"},
    {false, "dim rotMatrix(3,3) as Double"},
    {false, "If inElem.getRotation (rotMatrix) = MBE_Success Then"},
    {false, "print #1,\"RotationMatrix\"; vbcr ;"},
    {false, "For iRow = 1 To 3"},
    {false, "For iCol = 1 To 3"},
    {false, "If not((iRow=1) and (iCol=1)) Then"},
    {false, "print #1,; vbcr ;"},
    {false, "End If"},
    {false, "print #1,rotMatrix(iRow,iCol);   "},
    {false, "Next iCol"},
    {false, "Next iRow"},
    {false, "print #1,vbcr; \"Rotation\"; vbcr; atn2( rotMatrix(1,1),rotMatrix(1,2))"},
    {false, "End If"},
    {false, "End Sub"},
    {false, "Sub ShowElemInfo (level as Integer, inElem as MbeElement)"},
    {false, "dim range           as MbeRange"},
    {false, "dim origin          as MbePoint"},
    {false, "dim endPnt          as MbePoint"},
    {false, "dim cellBox()       as MbePoint"},
    {false, "dim points()        as MbePoint"},
    {false, "dim iPoint          as Integer"},
    {false, "dim iMask           as Integer"},
    {false, "dim indent          as Integer"},
    {false, "dim i               as Integer"},
    {false, "dim ts              as String"},
    {false, "dim s               as String"},
    {false, "dim enterDataFlds() as MbeEDField"},
    {false, "dim numEDFields     as Integer"},
    {false, "dim iEDField        as Integer"},
    {false, "dim area            as Double"},
    {false, "dim perimeter       as Double"},
    {false, "dim volume          as Double"},
    {false, "dim centroid        as MbePoint"},
    {false, "dim tag as new MbeTag"},
    {false, "dim tagelement as new MbeElement"},
    {false, "on error resume next"},
    {false, "indent = level * 2 + 10"},
    {false, "print #1,\"Type\"; vbcr ; inElem.type"},
    {false, "print #1,\"TypeName\"; vbcr ; ElemTypeName(inElem.type)"},
    {false, "print #1,\"Props\"; vbcr ; inElem.properties"},
    {false, "print #1,\"FilePos\"; vbcr ; inElem.componentFilePos"},
    {false, "print #1,\"Size\"; vbcr ; inElem.internalSize"},
    {false, "print #1,\"Class\"; vbcr ; inElem.class"},
    {false, "print #1,\"GGroup\"; vbcr ; inElem.group"},
    {false, "print #1,\"Level\"; vbcr ; inElem.level"},
    {false, "print #1,\"LevelCode\""},
    {false, "i = 0"},
    {true, "i = inElem.levelCode"},
    {false, "print #1,i"},
    {false, "print #1,\"LevelName\""},
    {false, "s = \"\""},
    {true, "s = inElem.levelName"},
    {false, "print #1,s"},
    {false, "print #1,\"Color\"; vbcr ; inElem.color"},
    {false, "print #1,\"Wt\"; vbcr ; inElem.weight"},
    {false, "print #1,\"Style\"; vbcr ; inElem.style"},
    {false, "print #1,\"Cplx\"; vbcr ; inElem.isComponent"},
    {false, "If isCell (inElem.type) <> 0 Then"},
    {false, "print #1,\"CellName\"; vbcr ; inElem.cellName"},
    {false, "ShowRotation indent, inElem"},
    {false, "If inElem.getCellBox(cellBox) = MBE_Success Then"},
    {false, "For iPoint = LBound(cellBox) To UBound(cellBox)"},
    {false, "print #1,\"CellBox\";Trim$(Str$(iPoint));\"\"; vbcr ;cellBox(iPoint).x; vbcr ;cellBox(iPoint).y; vbcr ;cellBox(iPoint).z"},
    {false, "Next iPoint"},
    {false, "End If"},
    {false, "End If"},
    {false, "If inElem.getRange (range) = MBE_Success Then"},
    {false, "print #1,\"RangeLow\"; vbcr ;range.xLow; vbcr ;range.yLow; vbcr ;range.zLow"},
    {false, "print #1,\"RangeHigh\"; vbcr ;range.xHigh; vbcr ;range.yHigh; vbcr ;range.zHigh"},
    {false, "End If"},
    {false, "If inElem.getOrigin (origin) = MBE_Success Then"},
    {false, "print #1,\"Origin\"; vbcr ;origin.x; vbcr ;origin.y; vbcr ;origin.z"},
    {false, "End If"},
    {false, "If inElem.getEndPoints (origin, endPnt) = MBE_Success Then"},
    {false, "print #1,\"StartPoint\"; vbcr ;origin.x; vbcr ;origin.y; vbcr ;origin.z"},
    {false, "print #1,\"EndPoint\"; vbcr ;endPnt.x; vbcr ;endPnt.y; vbcr ;endPnt.z"},
    {false, "End If"},
    {false, "If inElem.getPoints (points) = MBE_Success Then"},
    {false, "print #1,\"PtCount\"; vbcr ; UBound(points) - LBound(points) + 1"},
    {false, "For iPoint = LBound(points) To UBound(points)"},
    {false, "print #1,\"Vertex\"; vbcr ;points(iPoint).x; vbcr ;points(iPoint).y; vbcr ;points(iPoint).z"},
    {false, "Next iPoint"},
    {false, "End If"},
    {false, "If inElem.type = MBE_Text Then"},
    {false, "print #1,\"ChWidth\"; vbcr ; inElem.charWidth"},
    {false, "print #1,\"ChHeight\"; vbcr ;inElem.charHeight"},
    {false, "print #1,\"Font\"; vbcr ;inElem.font"},
    {false, "print #1,\"FontName\"; vbcr ;inElem.fontName"},
    {false, "print #1,\"Justification\"; vbcr; inElem.justification"},
    {false, "If inElem.getString (ts$, numEDFields, enterDataFlds) = MBE_Success Then"},
    {false, "print #1,\"String\"; vbcr ; ts$"},
    {false, "print #1,\"EDFields\"; vbcr ; numEDFields"},
    {false, "If numEDFields > 0 Then"},
    {false, "For iEDField = LBound (enterDataFlds) to UBound (enterDataFlds)"},
    {false, "print #1,\"EDF\"; vbcr ;iEDField"},
    {false, "print #1,\"EDFStart\"; vbcr ;enterDataFlds(iEDField).start"},
    {false, "print #1,\"EDFLength\"; vbcr ;enterDataFlds(iEDField).length"},
    {false, "print #1,\"EDFJust\"; vbcr ;enterDataFlds(iEDField).justification"},
    {false, "Next iEDField"},
    {false, "End If"},
    {false, "ShowRotation indent, inElem"},
    {false, "End If"},
    {false, "End If"},
    {false, "If inElem.type = MBE_Tag Then"},
    {false, "If inElem.getMbeTag(tag)=MBE_Success then"},
    {false, "print #1,\"TagsetName\"; vbcr ; tag.setName"},
    {false, "print #1,\"TagName\"; vbcr ; tag.name"},
    {false, "print #1,\"TagValue\"; vbcr ; tag.value"},
    {false, "If tag.getTextElement(tagelement)=MBE_Success then"},
    {false, "Call ProcessElement(level+1, tagelement)             "},
    {false, "End If"},
    {false, "End If"},
    {false, "End If"},
    {false, "If inElem.type = MBE_Arc Then"},
    {false, "print #1,\"PrimaryAxis\"; vbcr ;inElem.primaryAxis"},
    {false, "print #1,\"SecondaryAxis\"; vbcr ;inElem.secondaryAxis"},
    {false, "print #1,\"StartAngle\"; vbcr ;inElem.startAngle"},
    {false, "print #1,\"SweepAngle\"; vbcr ;inElem.sweepAngle"},
    {false, "ShowRotation indent, inElem"},
    {false, "End If"},
    {false, "If inElem.type = MBE_Ellipse Then"},
    {false, "print #1,\"PrimaryAxis\"; vbcr ;inElem.primaryAxis"},
    {false, "print #1,\"SecondaryAxis\"; vbcr ;inElem.secondaryAxis"},
    {false, "ShowRotation indent, inElem"},
    {false, "End If"},
    {false, "If inElem.type = MBE_Cone Then"},
    {false, "print #1,\"TopRadius\"; vbcr ;inElem.topRadius;"},
    {false, "If inElem.getTopOrigin (origin) = MBE_Success Then"},
    {false, "print #1,\"TopOrigin\";vbcr ;origin.x;vbcr ;origin.y;vbcr ;origin.z"},
    {false, "End If"},
    {false, "print #1,\"BottomRadius\"; vbcr ;inElem.bottomRadius;"},
    {false, "If inElem.getOrigin (origin) = MBE_Success Then"},
    {false, "print #1,\"BottomOrigin\";vbcr ;origin.x;vbcr ;origin.y;vbcr ;origin.z"},
    {false, "End If"},
    {false, "ShowRotation indent, inElem"},
    {false, "End If"},
    {false, "If inElem.getCentroid (centroid) = MBE_Success Then"},
    {false, "print #1,\"Centroid\"; vbcr ; centroid.x; vbcr ; centroid.y; vbcr ;centroid.z"},
    {false, "End If"},
    {false, "End Sub"},
    {false, "Sub ProcessElement (nestLevel as Integer, inElem as MbeElement)"},
    {false, "Dim gotNext as Integer"},
    {false, "print #1,\"StartElement\"; vbcr ; nestlevel"},
    {false, "Do"},
    {false, "Call ShowElemInfo (nestLevel, inELem)"},
    {false, "If inElem.isHeader <> 0 Then"},
    {false, "If inElem.nextComponent = MBE_Success Then"},
    {false, "Call ProcessElement (nestLevel+1, inElem)"},
    {false, "End If"},
    {false, "gotNext = inElem.nextElement"},
    {false, "Else"},
    {false, "gotNext = inElem.nextComponent"},
    {false, "End If"},
    {false, "If gotNext = MBE_Success Then"},
    {false, "print #1,\"EndElement\"; vbcr ; nestlevel"},
    {false, "print #1,\"StartElement\"; vbcr ; nestlevel"},
    {false, "End If"},
    {false, "Loop While gotNext = MBE_Success"},
    {false, "print #1,\"EndElement\"; vbcr ; nestlevel"},
    {false, "End Sub"},
};

// Both file names enter the program through here, so the header's limit on paths applies to the
// dump and to the point file alike.
QString Literal(const QString& text)
{
    return cadtext::BasicString(text);
}

// Writes Sub main in three stretches: a common opening, a part that obtains the element by base
// mode, and a part that moves on or cleans up, with the one ProcessElement call between the last
// two. Blocks opened in the first switch are closed in the second: the Do While of modes 0, 1 and
// 2 gets its Loop there, and the If of mode 3 its End If. A change to a case in one switch
// therefore needs its counterpart in the other.
QStringList Main(int base, const UstnDumpFiles& f)
{
    // The opening is the same for the modes, so some variables stay idle in a given one; point and
    // cmdString, for example, serve mode 3. With on error resume next a statement that raises is
    // passed over and the program goes on. Setting vbcr comes last but still ahead of the first
    // print: while it is empty, a key and its value would run together on one line.
    QStringList l{QStringLiteral("Sub main"),
                  QStringLiteral("Dim element as New MbeElement"),
                  QStringLiteral("Dim filePos as Long"),
                  QStringLiteral("Dim saveMsgs as Integer"),
                  QStringLiteral("Dim elemSet as New MbeElementSet"),
                  QStringLiteral("Dim setMember as MbeSetMember"),
                  QStringLiteral("Dim point as MbePoint"),
                  QStringLiteral("Dim firstScreenPt as MbePoint"),
                  QStringLiteral("Dim view as Integer"),
                  QStringLiteral("Dim haveAcceptPoint as Integer"),
                  QStringLiteral("dim points() as MbePoint"),
                  QStringLiteral("Dim continueLocate as Integer"),
                  QStringLiteral("Dim cmdString as String"),
                  QStringLiteral("on error resume next"),
                  QStringLiteral("Open ") + Literal(f.dump) + QStringLiteral(" For Output As #1"),
                  QStringLiteral("vbcr = Basic.Eoln$")};
    switch (base) {
    case 1:
        // The selection set is tried first and the fence second, so a fence is ignored while
        // elements are selected. With neither, the user sees a prompt, but the program does not
        // stop there: whether anything is dumped depends on the status of getFirst alone. A set
        // member holds a file position and a file number, and element.fromFile needs both, because
        // a member may lie in a reference file.
        l << QStringLiteral("If elemSet.fromSelectionSet (1) <> MBE_Success Then")
          << QStringLiteral("If elemSet.fromFence () <> MBE_Success Then")
          << QStringLiteral("MbeWritePrompt \"Nie zaznaczono żadnych elementów i nie zdefiniowano ogrodzenia\"")
          << QStringLiteral("Else") << QStringLiteral("MbeWriteStatus \"Czytanie zawartości ogrodzenia...\"")
          << QStringLiteral("End If") << QStringLiteral("Else")
          << QStringLiteral("MbeWriteStatus \"Czytanie zaznaczonych elementów...\"") << QStringLiteral("End If")
          << QStringLiteral("status = elemSet.getFirst (setMember)") << QStringLiteral("Do While status = MBE_Success")
          << QStringLiteral("filePos = element.fromFile (setMember.filePos, setMember.fileNum)");
        break;
    case 3: {
        // Any selection is cleared and messages are switched off before the locate; the old
        // message setting is kept in saveMsgs for the clean-up at Lab1. A data point is first
        // written to its own file as x, y and z on three lines, then sent on with MbeSendLastInput
        // so that the locate can use it. A reset or a typed command jumps to Lab1, so neither the
        // point file nor an element is written. When the located component's position differs from
        // its header's, the header is loaded instead, so a line picked inside a cell yields the
        // whole cell.
        l << QStringLiteral("SaveMsgs=MbeState.messages") << QStringLiteral("MbeSendCommand \"NULL\"")
          << QStringLiteral("If elemSet.fromSelectionSet (1) = MBE_Success Then") << QStringLiteral("elemSet.clear")
          << QStringLiteral("End If") << QStringLiteral("MbeState.messages=0")
          << QStringLiteral("MbeWritePrompt  ") + cadtext::BasicPrompt(f.prompt) << QStringLiteral("MbeStartLocate 0,0,0,FALSE")
          << QStringLiteral("MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput")
          << QStringLiteral("If MbeState.inputType = MBE_DataPointInput Then")
          << QStringLiteral("stat = MbeState.getInputDataPoint (point, view, firstScreenPt)")
          << QStringLiteral("Open ") + Literal(f.point) + QStringLiteral(" For Output As #2") << QStringLiteral("print #2,point.x")
          << QStringLiteral("print #2,point.y") << QStringLiteral("print #2,point.z") << QStringLiteral("Close #2")
          << QStringLiteral("MbeSendLastInput") << QStringLiteral("Else") << QStringLiteral("GoTo Lab1") << QStringLiteral("End If")
          << QStringLiteral("filePos = element.fromLocate ()") << QStringLiteral("If filepos>=0 Then")
          << QStringLiteral("if MbeState.locateHeaderFilePos<>MbeState.locateComponentFilePos Then")
          << QStringLiteral("filePos = element.fromFile (MbeState.locateHeaderFilePos, MbeState.locateFileNum)")
          << QStringLiteral("End If");
        break;
    }
    // Reads one element at the given position without opening a loop, which is why the second
    // switch has nothing to close for this mode.
    case 4: l << QStringLiteral("filePos = element.fromFile(") + QString::number(f.filePos) + QLatin1Char(')'); break;
    default:
        // Modes 0 and 2 both come here and walk the design file from position 0 until fromFile
        // returns a negative position. The reference number goes into the source as bare text, not
        // as a string, so it has to be a numeral: "2" gives element.fromFile (0,2), while an empty
        // one reads the active file.
        l << (f.reference.isEmpty() ? QStringLiteral("filePos = element.fromFile (0)")
                                    : QStringLiteral("filePos = element.fromFile (0,") + f.reference + QLatin1Char(')'))
          << QStringLiteral("Do While filePos >= 0");
        break;
    }
    // Nesting starts at 0 for the element itself. A header with two plain components and nothing
    // after it gives StartElement 0, its data, StartElement 1, data, EndElement 1, StartElement 1,
    // data, EndElement 1 and EndElement 0. The sub moves the passed element object on to its
    // components, so code after this call must not count on element still standing at the header.
    l << QStringLiteral("Call ProcessElement (0, element)");
    switch (base) {
    // Fetches the next member before looping, since the Do While above tests the status this call
    // returns.
    case 1: l << QStringLiteral("status = elemSet.getNext (setMember)") << QStringLiteral("Loop"); break;
    case 3:
        // The leading End If closes the test of filePos, so the redraw happens just for a located
        // element, while the clean-up from Lab1 on runs after a cancelled pick as well. The saved
        // message setting is restored and the status, prompt and command fields are written
        // without text. If the user typed a command instead of pointing, it is sent on to
        // MicroStation and so not lost; otherwise the default command is started.
        l << QStringLiteral("  element.display MBE_NormalDraw") << QStringLiteral(" End If") << QStringLiteral("Lab1:")
          << QStringLiteral("MbeState.messages   = saveMsgs") << QStringLiteral("MbeWriteStatus") << QStringLiteral("MbeWritePrompt")
          << QStringLiteral("MbeWriteCommand") << QStringLiteral(" If MbeState.inputType = MBE_CommandInput Then")
          << QStringLiteral("  If MbeState.getInputCommand (cmdString) = MBE_Success Then") << QStringLiteral("   MbeSendCommand cmdString")
          << QStringLiteral("  End If") << QStringLiteral(" Else") << QStringLiteral("  MbeStartDefaultCommand") << QStringLiteral(" End If");
        break;
    case 4: break;
    default:
        // The step is the current position plus the element's size: from position 1000 with size
        // 80 the next read starts at 1080. The reference number has to be repeated here, as in the
        // first read, or the walk would go on in the active file.
        l << (f.reference.isEmpty() ? QStringLiteral("filePos = element.fromFile (filePos + element.fileSize)")
                                    : QStringLiteral("filePos = element.fromFile (filePos + element.fileSize,") + f.reference +
                                          QLatin1Char(')'))
          << QStringLiteral("Loop");
        break;
    }
    // Lab1 lies above this line, so the dump is closed after a cancelled pick too and then exists
    // without elements.
    l << QStringLiteral("Close #1") << QStringLiteral("End Sub");
    return l;
}

} // namespace

// Puts the subs ahead of Sub main, which calls them. The point file and prompt matter in mode 3,
// filePos in mode 4, and reference in modes 0 and 2; the other fields are ignored in a given mode,
// except dump, which is needed in each.
QStringList UstnDumpProgram(int baseMode, bool v8, const UstnDumpFiles& files)
{
    QStringList lines;
    // Without V8 the marked lines are left out and the presets before them reach the dump: level
    // code 0 and an empty level name.
    for (const Line& l : kSubs)
        if (v8 || !l.v8Only)
            lines << QString::fromUtf8(l.text);
    return lines + Main(baseMode, files);
}

} // namespace elements::routes
