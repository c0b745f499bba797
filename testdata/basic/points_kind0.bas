'#include points_head.bas
filePos = element.fromFile(0)
Do While filePos >= 0
If (element.type = MBE_PointString) Then
If element.getPoints (points) = MBE_Success Then
For iPoint = LBound(points) To Ubound(points)
print #1, points(iPoint).x;" ";points(iPoint).y;" ";points(iPoint).z;" ";element.level;" ";Str$(element.filePos)
Next iPoint
End If
Else
If (element.type = 3) Then
If element.getPoints (points) = MBE_Success Then
iPoint = LBound(points)
print #1, points(iPoint).x;" ";points(iPoint).y;" ";points(iPoint).z;" ";element.level;" ";Str$(element.filePos)
End If
End If
End If
filePos = element.fromFile (filePos + element.fileSize)
Loop
Close #1
MbeWriteStatus ""
End Sub
