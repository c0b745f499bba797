'#include dump_body.bas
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
Call ProcessElement (0, element)
status = elemSet.getNext (setMember)
Loop
Close #1
End Sub
