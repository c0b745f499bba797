'#include points_head.bas
filePos = element.fromFile(0)
Do While filePos >= 0
If element.getPoints (points) <> MBE_Success Then
If element.getOrigin (point) = MBE_Success Then
Print #1, Str$(point.x);" ";Str$(point.y);" ";Str$(point.z);" ";element.level;" ";Str$(element.filePos)
End If
End If
filePos = element.fromFile (filePos + element.fileSize)
Loop
Close #1
MbeWriteStatus ""
End Sub
