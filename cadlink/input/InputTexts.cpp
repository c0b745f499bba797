/*
 * Builds the text of the small programs that ask the user inside the CAD; nothing here runs them
 * or touches a file. The MicroStation ones are complete BASIC macros, returned as lines, and the
 * AutoLISP ones are command definitions that LispInputProgram joins with the two variables they
 * read. Each interactive program reports through files whose paths the caller passes in or sets
 * beforehand. The order of the coordinates differs from program to program, so a changed print
 * line needs the same change where that answer is read.
 */
#include "cadlink/input/InputTexts.h"

#include "cadlink/texts/CadTexts.h"

namespace hookplane::input {

namespace {

// Output mode creates the file or empties an existing one. A macro that holds two files open at
// once needs a different channel for each, and the Print and Close lines must name the same
// number.
QString Open(const QString& file, const char* indent = "", int channel = 1)
{
    return QLatin1String(indent) + QStringLiteral("Open ") + cadtext::BasicString(file) + QStringLiteral(" For Output As #%1").arg(channel);
}

// The fence tool started and fed two throw-away points, so that the next clicks draw a new fence.
QStringList FenceStart(const char* placeMode)
{
    // The shape macro passes "1" and the rectangle macro "0"; with the suffix added below, the
    // macro gets the BASIC Long literal 1& or 0&.
    const QString mode = QString::fromLatin1(placeMode);
    // The same setting is written under two names, with and without the tcb-> prefix.
    const QStringList modeLines = {
        QStringLiteral("MbeSetAppVariable \"\", \"tcb->msToolSettings.fence.placeMode\", ") + mode + QStringLiteral("& "),
        QStringLiteral("MbeSetAppVariable \"\", \"msToolSettings.fence.placeMode\", ") + mode + QStringLiteral("& ")};
    QStringList lines = {QStringLiteral("MbeSendCommand \"PLACE FENCE ICON \"")};
    lines << modeLines;
    // The two points, (0,0) and (1,1), are sent by the macro itself and the reset ends that fence;
    // the tool is then started afresh.
    lines << QStringLiteral(" point.x=0") << QStringLiteral(" point.y=0") << QStringLiteral("     MbeSendDataPoint point, 1%")
          << QStringLiteral(" point.x=1") << QStringLiteral(" point.y=1") << QStringLiteral("     MbeSendDataPoint point, 1%")
          << QStringLiteral(" MbeSendReset") << QStringLiteral("MbeSendCommand \"PLACE FENCE ICON \"");
    // The mode is set again because the fence tool has just been restarted.
    lines << modeLines;
    return lines;
}

// AutoLISP calls *error* when the user cancels or an expression fails. The handler then writes
// "nil" to the answer file, so the waiting side gets an answer after a cancel too, and puts the
// former handler back. It relies on vtfp and on vtolderr, which the command must have set before
// it asks for input. The arguments text may add locals after a slash, as in "s / f"; the mode is
// that of the LISP open function, "a" to append or "w" to overwrite.
QStringList LispErrorHandler(const char* arguments, const char* mode)
{
    // The parenthesis opened by defun is closed at the end of the last line, so lines added to the
    // handler belong before that one.
    return {QStringLiteral("(defun VT_ERR:error (%1)").arg(QLatin1String(arguments)),
            QStringLiteral("(setq f (open vtfp \"%1\"))").arg(QLatin1String(mode)), QStringLiteral("(print \"nil\" f)"),
            QStringLiteral("(close f)"), QStringLiteral("(setq *error* vtolderr))")};
}

} // namespace

// Sets the two global variables that the definitions read when their command runs. That is why the
// definitions need sending only once: a later pick sends just a new prompt and path.
QString LispInputVariables(const QString& prompt, const QString& answerFile)
{
    QString path = answerFile;
    // A backslash is the escape character in a LISP string, while AutoLISP accepts forward slashes
    // in paths: C:\Temp\a.txt becomes C:/Temp/a.txt.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The leading line break puts the prompt on a fresh line, and the carriage return ends each
    // expression as Enter would.
    return QStringLiteral("(setq vt_msg ") + cadtext::LispString(QStringLiteral("\n") + prompt) + QStringLiteral(")\r")
         + QStringLiteral("(setq vtfp ") + cadtext::LispString(path) + QStringLiteral(")\r");
}

// With an empty list the program is just the two variables. A definition may be spread over
// several lines, because the LISP reader goes on until the parentheses balance; a missing one
// would swallow whatever is sent next.
QString LispInputProgram(const QString& prompt, const QString& answerFile, const QStringList& definitions)
{
    QString program = LispInputVariables(prompt, answerFile);
    for (const QString& line : definitions)
        program += line + QLatin1Char('\r');
    return program;
}

// Asks for one point and reports through two files. The state file gets "ok" or "break", and the
// point file is written only for a data point. A reset and a command typed by the user both count
// as "break".
QStringList UstnPointMacro(const QString& prompt, const QString& stateFile, const QString& pointFile)
{
    return {QStringLiteral("Sub main"),
            QStringLiteral("Dim Point as MbePoint"),
            QStringLiteral("Dim stat as Integer"),
            QStringLiteral("MbeWritePrompt ") + cadtext::BasicPrompt(prompt),
            QStringLiteral("MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput"),
            QStringLiteral("MbeWriteStatus \"\""),
            QStringLiteral("if MbeState.InputType = MBE_ResetInput Then"),
            Open(stateFile),
            QStringLiteral("print #1, \"break\""),
            QStringLiteral("Close #1"),
            QStringLiteral("MbeStartDefaultCommand"),
            QStringLiteral("goto lab1"),
            QStringLiteral("Else"),
            QStringLiteral("If MbeState.InputType = MBE_DataPointInput Then"),
            QStringLiteral("stat = MbeState.getInputDataPoint(Point)"),
            Open(pointFile),
            QStringLiteral("        print #1, point.y"),
            QStringLiteral("        print #1, point.x"),
            QStringLiteral("        print #1, point.z"),
            QStringLiteral("Close #1"),
            Open(stateFile),
            QStringLiteral("        print #1, \"ok\""),
            QStringLiteral("Close #1"),
            QStringLiteral("Else"),
            Open(stateFile),
            QStringLiteral("        print #1, \"break\""),
            QStringLiteral("Close #1"),
            QStringLiteral("End If"),
            QStringLiteral("End If"),
            QStringLiteral("MbeStartDefaultCommand"),
            QStringLiteral("lab1:"),
            QStringLiteral("End Sub")};
}

// Collects the vertices of a polygon while the fence tool draws it. The done file is written after
// the point file is closed, so its presence means that the list is finished. Here x is printed
// before y, unlike in the point macro.
QStringList UstnShapeMacro(const QString& pointFile, const QString& doneFile)
{
    // stop1 is the loop's failure flag, raised when a data point arrived but could not be read.
    QStringList lines = {QStringLiteral("Sub main"),         QStringLiteral("Dim Point as MbePoint"),
                         QStringLiteral("Dim p2 as MbePoint"), QStringLiteral("Dim view%"),
                         QStringLiteral("Dim x0,y0 as Double"), QStringLiteral("Dim stop1 as Integer"),
                         QStringLiteral("stop1 = 0")};
    // Must come before the loop, which forwards each click to the running fence tool to make the
    // outline visible.
    lines << FenceStart("1");
    // The loop ends on a reset, a command, an unreadable point or a click exactly on the first
    // vertex. The test i>1 keeps the first click, which equals p2 by definition, from ending it.
    // Clicks at (0,0), (10,0), (10,10) and (0,0) stop at i=4 and leave eight lines, so the closing
    // point is in the file as well. A reset at the start leaves an empty point file, since the
    // file is opened before the loop.
    lines << QStringLiteral("i=0") << Open(pointFile) << QStringLiteral("do")
          << QStringLiteral(" MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput")
          << QStringLiteral(" If MbeState.inputType = MBE_DataPointInput Then")
          << QStringLiteral("   If MbeState.getInputDataPoint(Point, view) = MBE_Success Then")
          << QStringLiteral("     MbeSendDataPoint point, 1%") << QStringLiteral("     print #1, point.x")
          << QStringLiteral("     print #1, point.y") << QStringLiteral("     If i=0 Then") << QStringLiteral("       p2.x=point.x")
          << QStringLiteral("       p2.y=point.y") << QStringLiteral("     End If") << QStringLiteral("     i=i+1")
          << QStringLiteral("   Else") << QStringLiteral("     stop1=1") << QStringLiteral("   End If") << QStringLiteral(" End If")
          << QStringLiteral("Loop until (stop1=1) or (MbeState.inputType <> MBE_DataPointInput)or((p2.y=point.y)and(p2.x=point.x)and(i>1))")
          << QStringLiteral(" Close #1") << QStringLiteral(" MbeSendCommand \"CLOSE\"")
          << QStringLiteral(" MbeSendCommand \"PLACE FENCE ICON \"") << QStringLiteral(" MbeSendReset")
          << QStringLiteral(" MbeStartDefaultCommand") << Open(doneFile, " ") << QStringLiteral(" print #1, \"123\"")
          << QStringLiteral(" Close #1") << QStringLiteral("End Sub");
    return lines;
}

// Asks for two opposite corners and prints x, then y, of each. The marker file is written whether
// or not both were given, so the number of lines in the result file tells the outcome: four for a
// rectangle, two when the user stopped after the first corner, none when no point was given.
QStringList UstnRectMacro(const QString& prompt, const QString& resultFile, const QString& markerFile)
{
    QStringList lines = {QStringLiteral("Sub main"), QStringLiteral("Dim Point as MbePoint"), QStringLiteral("Dim view%"),
                         QStringLiteral("Dim x0,y0 as Double")};
    // Both corners are forwarded to this tool, so that the user sees the rectangle being drawn.
    lines << FenceStart("0");
    lines << Open(resultFile) << QStringLiteral("MbeWritePrompt  ") + cadtext::BasicPrompt(prompt)
          << QStringLiteral(" MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput")
          << QStringLiteral(" If MbeState.inputType = MBE_DataPointInput Then")
          << QStringLiteral("  If MbeState.getInputDataPoint(Point, view) = MBE_Success Then")
          << QStringLiteral("   MbeSendDataPoint point, 1%") << QStringLiteral("   print #1, point.x")
          << QStringLiteral("   print #1, point.y")
          << QStringLiteral("   MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput")
          << QStringLiteral("   If MbeState.inputType = MBE_DataPointInput Then")
          << QStringLiteral("    If MbeState.getInputDataPoint(Point, view) = MBE_Success Then")
          << QStringLiteral("     MbeSendDataPoint point, 1%") << QStringLiteral("     print #1, point.x")
          << QStringLiteral("     print #1, point.y") << QStringLiteral("    End If") << QStringLiteral("   End If")
          << QStringLiteral("  End If") << QStringLiteral(" End If") << QStringLiteral(" Close #1")
          << QStringLiteral(" MbeSendCommand \"PLACE FENCE ICON \"") << QStringLiteral(" MbeSendReset")
          << QStringLiteral(" MbeStartDefaultCommand") << Open(markerFile, " ", 2) << QStringLiteral(" print #2, \"123\"")
          << QStringLiteral(" Close #2") << QStringLiteral("End Sub");
    return lines;
}

// Lets the user pick an element and prints its file position, the clicked x, y and z, and a file
// number, which is 0 for the active model. The result file is written only when an element was
// located, while the marker file is written on the other paths too; a marker without a result
// means that nothing was picked.
QStringList UstnPickMacro(const QString& prompt, const QString& resultFile, const QString& markerFile)
{
    // MbeSendLastInput hands the click on to the locate started before it, and fromLocate then
    // reads what was found. When the hit is a component of a complex element, the position is
    // replaced by that of its header. All paths pass Lab1, where the message setting saved at the
    // top is restored. If a command interrupted the pick, that command is sent on in place of the
    // default one, so the user's input is not lost.
    return {QStringLiteral("Sub Main"),
            QStringLiteral("Dim saveMsgs as Integer"),
            QStringLiteral("Dim elemSet as New MbeElementSet"),
            QStringLiteral("Dim elem as New MbeElement"),
            QStringLiteral("Dim filePos as Long"),
            QStringLiteral("Dim point as MbePoint"),
            QStringLiteral("Dim firstScreenPt as MbePoint"),
            QStringLiteral("Dim view as Integer"),
            QStringLiteral("Dim haveAcceptPoint as Integer"),
            QStringLiteral("Dim continueLocate as Integer"),
            QStringLiteral("Dim cmdString as String"),
            QStringLiteral("On Error resume next"),
            QStringLiteral("SaveMsgs=MbeState.messages"),
            QStringLiteral("MbeSendCommand \"NULL\""),
            QStringLiteral("If elemSet.fromSelectionSet (1) = MBE_Success Then"),
            QStringLiteral("elemSet.clear"),
            QStringLiteral("End If"),
            QStringLiteral("MbeState.messages=0"),
            QStringLiteral("MbeWritePrompt  ") + cadtext::BasicPrompt(prompt),
            QStringLiteral("MbeStartLocate 0,0,0,FALSE"),
            QStringLiteral("MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput"),
            QStringLiteral("If MbeState.inputType = MBE_DataPointInput Then"),
            QStringLiteral("stat = MbeState.getInputDataPoint (point, view, firstScreenPt)"),
            QStringLiteral("MbeSendLastInput"),
            QStringLiteral("Else"),
            QStringLiteral("GoTo Lab1"),
            QStringLiteral("End If"),
            QStringLiteral("filePos = elem.fromLocate ()"),
            QStringLiteral("If filepos>=0 Then"),
            QStringLiteral("if MbeState.locateHeaderFilePos<>MbeState.locateComponentFilePos Then"),
            QStringLiteral("filePos = elem.fromFile (MbeState.locateHeaderFilePos, MbeState.locateFileNum)"),
            QStringLiteral("End If"),
            Open(resultFile),
            QStringLiteral("print #1,Str$(filePos)"),
            QStringLiteral("print #1,Str$(point.x)"),
            QStringLiteral("print #1,Str$(point.y)"),
            QStringLiteral("print #1,Str$(point.z)"),
            QStringLiteral("If elem.isFromActiveModel Then"),
            QStringLiteral("print #1,0"),
            QStringLiteral("Else"),
            QStringLiteral("print #1,Str$(elem.fileNum)"),
            QStringLiteral("End If"),
            QStringLiteral("Close #1"),
            QStringLiteral("elem.display MBE_NormalDraw"),
            QStringLiteral("End If"),
            QStringLiteral("Lab1:"),
            QStringLiteral("MbeState.messages   = saveMsgs"),
            QStringLiteral("MbeWriteStatus"),
            QStringLiteral("MbeWritePrompt"),
            QStringLiteral("MbeWriteCommand"),
            QStringLiteral("If MbeState.inputType = MBE_CommandInput Then"),
            QStringLiteral("If MbeState.getInputCommand (cmdString) = MBE_Success Then"),
            QStringLiteral("MbeSendCommand cmdString"),
            QStringLiteral("End If"),
            QStringLiteral("Else"),
            QStringLiteral("MbeStartDefaultCommand"),
            QStringLiteral("End If"),
            Open(markerFile),
            QStringLiteral("print #1, \"123\""),
            QStringLiteral("Close #1"),
            QStringLiteral("End Sub")};
}

// The data point answers the PAN VIEW key-in and becomes the new centre. Here x and y are the
// CAD's own axes, so a caller that holds the northing first has to swap them. The macro writes no
// file, so there is no answer to wait for.
QStringList UstnZoomCenterMacro(const QString& prompt, const QString& view, const QString& x, const QString& y)
{
    // The # makes a BASIC Double literal: "100.5" becomes 100.5#. The texts must therefore be
    // plain numbers with a decimal point, not a comma.
    return {QStringLiteral("Sub main"),
            QStringLiteral("Dim Point As MbePoint"),
            QStringLiteral("MbeWritePrompt  ") + cadtext::BasicPrompt(prompt),
            QStringLiteral("MbeSendCommand ") + cadtext::BasicString(QStringLiteral("PAN VIEW ") + cadtext::Keyin(view)),
            QStringLiteral("Point.x = ") + x + QLatin1Char('#'),
            QStringLiteral("Point.y = ") + y + QLatin1Char('#'),
            QStringLiteral("Point.z = 0.0#"),
            QStringLiteral("MbeSendDataPoint Point, 1%"),
            QStringLiteral("End Sub")};
}

// Works in two stages that share the flag elmok. The first prints all points of the first element
// in the selection set; only if that gave none does the second scan the design file for shapes.
// The answer holds points as pairs of y and x, not a sorted minimum and maximum. With no selection
// and no suitable shape, no file is written.
QStringList UstnSelectionExtentMacro(const QString& answerFile)
{
    // The scan does not stop at a match, so the last shape with at least three points wins. Its
    // first and third points serve as opposite corners: for (0,0), (50,0), (50,20), (0,20) they
    // are (0,0) and (50,20), printed as 0, 0, 20, 50. The next element is found by adding the size
    // of the current one to its position, and a negative position ends the loop.
    return {QStringLiteral("Sub main"),
            QStringLiteral("Dim elmok as Integer"),
            QStringLiteral("Dim p1 as MbePoint"),
            QStringLiteral("Dim p2 as MbePoint"),
            QStringLiteral("Dim elemSet as New MbeElementSet"),
            QStringLiteral("Dim inElem as New MbeElement"),
            QStringLiteral("Dim element as New MbeElement"),
            QStringLiteral("Dim setMember as MbeSetMember"),
            QStringLiteral("dim points() as MbePoint"),
            QStringLiteral("dim iPoint as Integer"),
            QStringLiteral("Dim filePos as Long"),
            QStringLiteral("elmok=0"),
            QStringLiteral("If elemSet.fromSelectionSet(1)=MBE_Success Then"),
            Open(answerFile),
            QStringLiteral("    status = elemSet.getFirst(setMember)"),
            QStringLiteral("    filepos = inElem.fromFile(setMember.filePos,setMember.fileNum)"),
            QStringLiteral("    If inElem.getPoints(points)=MBE_Success Then"),
            QStringLiteral("        For iPoint=LBound(points) To UBound(points)"),
            QStringLiteral("        print #1, points(iPoint).y"),
            QStringLiteral("        print #1, points(iPoint).x"),
            QStringLiteral("        Next iPoint"),
            QStringLiteral("        elmok = elmok+1"),
            QStringLiteral("    End If"),
            QStringLiteral("Close #1"),
            QStringLiteral("End If"),
            QStringLiteral("If elmok=0 Then"),
            QStringLiteral("   filePos = element.fromFile(0)"),
            QStringLiteral("   Do While filePos >= 0"),
            QStringLiteral("   If (element.type=MBE_Shape) Then"),
            QStringLiteral("      If element.getPoints (points) = MBE_Success And UBound(points)-LBound(points)>1 Then"),
            QStringLiteral("         p1 = points(LBound(points))"),
            QStringLiteral("         p2 = points(LBound(points)+2)"),
            QStringLiteral("         elmok=1"),
            QStringLiteral("      End If"),
            QStringLiteral("   End If"),
            QStringLiteral("   filePos = element.fromFile (filePos + element.fileSize)"),
            QStringLiteral("   Loop"),
            QStringLiteral("   If elmok=1 Then"),
            Open(answerFile, "      "),
            QStringLiteral("      print #1, p1.y"),
            QStringLiteral("      print #1, p1.x"),
            QStringLiteral("      print #1, p2.y"),
            QStringLiteral("      print #1, p2.x"),
            QStringLiteral("      Close #1"),
            QStringLiteral("   End If"),
            QStringLiteral("End If"),
            QStringLiteral("end sub")};
}

// Runs through the elements of the design file and keeps the bounds of their points. The macro's x
// is the CAD's y and the reverse, so the bounds come out in the system's axes. A drawing that
// yields no points leaves no answer file.
QStringList UstnDrawingExtentsMacro(const QString& answerFile)
{
    // The first point found sets all four bounds, so no artificial start value can end up in the
    // result.
    QStringList lines = {QStringLiteral("Sub main"),
                         QStringLiteral("Dim elmok as Integer"),
                         QStringLiteral("Dim xmin as double"),
                         QStringLiteral("Dim xmax as double"),
                         QStringLiteral("Dim ymin as double"),
                         QStringLiteral("Dim ymax as double"),
                         QStringLiteral("Dim x as double"),
                         QStringLiteral("Dim y as double"),
                         QStringLiteral("Dim element as New MbeElement"),
                         QStringLiteral("dim points() as MbePoint"),
                         QStringLiteral("dim iPoint as Integer"),
                         QStringLiteral("Dim filePos as Long"),
                         QStringLiteral("elmok=0"),
                         QStringLiteral("   filePos = element.fromFile(0)"),
                         QStringLiteral("   Do While filePos >= 0"),
                         QStringLiteral("   If element.getPoints (points) = MBE_Success Then"),
                         QStringLiteral("        For iPoint=LBound(points) To UBound(points)"),
                         QStringLiteral("        x = points(iPoint).y"),
                         QStringLiteral("        y = points(iPoint).x"),
                         QStringLiteral("        if elmok = 0 Then"),
                         QStringLiteral("           xmin = x"),
                         QStringLiteral("           xmax = x"),
                         QStringLiteral("           ymin = y"),
                         QStringLiteral("           ymax = y"),
                         QStringLiteral("           elmok=1"),
                         QStringLiteral("        End If")};
    // "if x<xmin then" / "xmin = x" / "End If", and so on for the other three bounds.
    for (const char* bound : {"x<xmin", "x>xmax", "y<ymin", "y>ymax"}) {
        // The slicing relies on a variable and an operator of one character each: from "x<xmin",
        // mid(2) is "xmin" and left(1) is "x". A test such as "x<=xmin" would break it.
        const QString test = QLatin1String(bound);
        lines << QStringLiteral("        if ") + test + QStringLiteral(" then")
              << QStringLiteral("           ") + test.mid(2) + QStringLiteral(" = ") + test.left(1)
              << QStringLiteral("        End If");
    }
    // The order is xmin, ymin, xmax, ymax. CAD points (10,5) and (40,25) give 5, 10, 25, 40.
    lines << QStringLiteral("        Next iPoint") << QStringLiteral("   End If")
          << QStringLiteral("   filePos = element.fromFile (filePos + element.fileSize)") << QStringLiteral("   Loop")
          << QStringLiteral("   If elmok=1 Then") << Open(answerFile, "      ") << QStringLiteral("      print #1, xmin")
          << QStringLiteral("      print #1, ymin") << QStringLiteral("      print #1, xmax") << QStringLiteral("      print #1, ymax")
          << QStringLiteral("      Close #1") << QStringLiteral("   End If") << QStringLiteral("end sub");
    return lines;
}

// Defines the command that asks for one point. The file is opened only after getpoint returns, so
// it does not appear while the user is still choosing. Pressing Enter without a point gives nil
// and the answer "nil".
QStringList LispPointDefinitions()
{
    QStringList lines = LispErrorHandler("s", "a");
    // The three numbers go into one string in the CAD's order x, y, z, with at most six decimals:
    // 1.1234567 is written as 1.123457. The LISP print function puts a line break before the
    // string and keeps its quotes, which the reader of the file has to expect.
    lines << QStringLiteral("(defun C:VT_GET_POINT2 ()") << QStringLiteral("(print)")
          << QStringLiteral("(setq vtolderr *error* *error*  VT_ERR:error)") << QStringLiteral("(setq p nil)")
          << QStringLiteral("(setq p (getpoint vt_msg))") << QStringLiteral("(setq f (open vtfp \"a\"))") << QStringLiteral("(if p")
          << QStringLiteral("(print (strcat (rtos (car p) 2 6) \" \" (rtos (cadr p) 2 6) \" \" (rtos (caddr p) 2 6)) f)")
          << QStringLiteral("(print \"nil\" f))") << QStringLiteral("(close f))");
    return lines;
}

// Defines the command that collects a polygon and draws it while the mouse moves. The names after
// the slash are local, so Lst starts as nil at each call, and a pick without a first point writes
// nothing but "nil".
QStringList LispShapeDefinitions()
{
    QStringList lines = LispErrorHandler("s", "w");
    // The inner loop runs while grread reports mouse movement, code 5. With clicks A and B and the
    // cursor at C, Lst is (B A); pairing (C B A) with (B A C) draws C-B, B-A and A-C, a closed
    // outline. A click returns a point list and is added; a key returns a number, which becomes
    // nil and ends the outer loop. Each coordinate is then written on its own line without quotes,
    // three per vertex, and "nil" marks the end.
    lines << QStringLiteral("(defun C:VT_GET_SHAPE (/ pt Lst gr f)") << QStringLiteral("(print)")
          << QStringLiteral("(setq vtolderr *error* *error*  VT_ERR:error)") << QStringLiteral("(if (setq pt (getpoint vt_msg))")
          << QStringLiteral("(progn") << QStringLiteral("(setq Lst (list pt))") << QStringLiteral("(while") << QStringLiteral("(setq pt")
          << QStringLiteral("(progn") << QStringLiteral("(while (eq 5 (car (setq gr (grread 't 5 0))))") << QStringLiteral("(redraw)")
          << QStringLiteral("(mapcar") << QStringLiteral("(function") << QStringLiteral("(lambda (from to)")
          << QStringLiteral("(grdraw from to 3 1)))") << QStringLiteral("(cons (cadr gr) Lst)")
          << QStringLiteral("(append Lst (cdr gr))))") << QStringLiteral("(if (listp (cadr gr)) (cadr gr))))")
          << QStringLiteral("(setq Lst (cons pt Lst)))") << QStringLiteral("(redraw)")
          // The list was built last click first.
          << QStringLiteral("(setq Lst (reverse Lst)))") << QStringLiteral(")") << QStringLiteral("(setq gr (grread 't 5 0))")
          << QStringLiteral("(setq f (open vtfp \"w\"))")
          << QStringLiteral("(foreach & Lst (princ (rtos (car &) 2 6) f) (princ \"\\n\" f) (princ (rtos (cadr &) 2 6) f) "
                            "(princ \"\\n\" f) (princ (rtos (caddr &) 2 6) f) (princ \"\\n\" f))")
          << QStringLiteral("(print \"nil\" f)") << QStringLiteral("(close f)") << QStringLiteral("(princ))");
    return lines;
}

// Defines the command that asks for two corners, the second with a rubber band from the first. The
// answer is one string with x and y of the first corner, then of the second, in the order picked.
QStringList LispRectDefinitions()
{
    QStringList lines = LispErrorHandler("s", "a");
    // q is a global and must be cleared first: if the user gives no first corner, getcorner is
    // never reached and the q of an earlier call would be reported as a new rectangle.
    lines << QStringLiteral("(defun C:VT_GET_RECT ()") << QStringLiteral("(setq vtolderr *error* *error*  VT_ERR:error)")
          << QStringLiteral("(print)") << QStringLiteral("(setq q nil)")
          << QStringLiteral("(if (setq p (getpoint vt_msg)) (setq q (getcorner p \"\")))")
          << QStringLiteral("(setq f (open vtfp \"a\"))") << QStringLiteral("(if q")
          << QStringLiteral("(print (strcat (rtos (car p) 2 6) \" \" (rtos (cadr p) 2 6) \" \" (rtos (car q) 2 6) \" \" (rtos (cadr q) 2 6) ) f)")
          << QStringLiteral("(print \"nil\" f))") << QStringLiteral("(close f))");
    return lines;
}

// Defines the command that picks an entity. A hit is answered with four printed strings, the
// entity's handle and then x, y and z of the pick point; a miss or an empty pick gives the single
// answer "nil".
QStringList LispPickDefinitions()
{
    QStringList lines = LispErrorHandler("s / f", "a");
    // entsel returns the entity name and the pick point, so (car e) leads to the handle, group
    // code 5 of the entity's data, and (cadr e) to the coordinates. The former error handler is
    // put back at the normal end as well, and the bare princ keeps the command from echoing a
    // value.
    lines << QStringLiteral("(defun C:VT_GET_ELEM (/ f e)") << QStringLiteral("(setq vtolderr *error* *error*  VT_ERR:error)")
          << QStringLiteral("(setq e (entsel vt_msg))") << QStringLiteral("(setq f (open vtfp \"a\"))") << QStringLiteral("(if e")
          << QStringLiteral("(progn") << QStringLiteral("(print (cdr (assoc 5 (entget (car e)))) f)")
          << QStringLiteral("(print (rtos (car (cadr e)) 2 6) f)") << QStringLiteral("(print (rtos (cadr (cadr e)) 2 6) f)")
          << QStringLiteral("(print (rtos (caddr (cadr e)) 2 6) f)") << QStringLiteral(")(print \"nil\" f))")
          << QStringLiteral("(close f)") << QStringLiteral("(princ)") << QStringLiteral("(setq *error* vtolderr))");
    return lines;
}

} // namespace hookplane::input
