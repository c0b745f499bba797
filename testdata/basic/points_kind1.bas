'#include points_head.bas
filePos = element.fromFile(0)
Do While filePos >= 0
If (element.type=MBE_Line)or(element.type=MBE_LineString)or(element.type=MBE_MultiLine) Then
If element.getPoints (points) = MBE_Success Then
For iPoint = LBound(points) To LBound(points)+1
print #1, iPoint;" ";points(iPoint).x;" ";points(iPoint).y;" ";points(iPoint).z;" ";element.level;" ";Str$(element.filePos)
Next iPoint
End If
End If
filePos = element.fromFile (filePos + element.fileSize)
Loop
Close #1
MbeWriteStatus ""
End Sub
