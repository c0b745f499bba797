'#include points_head.bas
If elemSet.fromSelectionSet (1) <> MBE_Success Then
If elemSet.fromFence () <> MBE_Success Then
MbeWritePrompt "Nie zaznaczono ¿adnych elementów i nie zdefiniowano ogrodzenia"   
Else
MbeWriteStatus "Czytanie zawartoœci ogrodzenia..."
End If
Else
MbeWriteStatus "Czytanie zaznaczonych elementów..."
End If
status = elemSet.getFirst (setMember)
Do While status = MBE_Success
filePos = element.fromFile (setMember.filePos, setMember.fileNum)
If (element.type=MBE_Line)or(element.type=MBE_LineString)or(element.type=MBE_MultiLine) Then
If element.getPoints (points) = MBE_Success Then
For iPoint = LBound(points) To LBound(points)+1
print #1, iPoint;" ";points(iPoint).x;" ";points(iPoint).y;" ";points(iPoint).z;" ";element.level;" ";Str$(element.filePos)
Next iPoint
End If
End If
status = elemSet.getNext (setMember)
Loop
Close #1
MbeWriteStatus ""
End Sub
