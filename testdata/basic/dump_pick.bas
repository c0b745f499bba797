'#include dump_body.bas
SaveMsgs=MbeState.messages
MbeSendCommand "NULL"
If elemSet.fromSelectionSet (1) = MBE_Success Then
elemSet.clear
End If
MbeState.messages=0
MbeWritePrompt  "Wska¿ element"
MbeStartLocate 0,0,0,FALSE
MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput
If MbeState.inputType = MBE_DataPointInput Then
stat = MbeState.getInputDataPoint (point, view, firstScreenPt)
Open "{DIR}/point.tmp" For Output As #2
print #2,point.x
print #2,point.y
print #2,point.z
Close #2
MbeSendLastInput
Else
GoTo Lab1
End If
filePos = element.fromLocate ()
If filepos>=0 Then
if MbeState.locateHeaderFilePos<>MbeState.locateComponentFilePos Then
filePos = element.fromFile (MbeState.locateHeaderFilePos, MbeState.locateFileNum)
End If
Call ProcessElement (0, element)
  element.display MBE_NormalDraw
 End If
Lab1:
MbeState.messages   = saveMsgs
MbeWriteStatus
MbeWritePrompt
MbeWriteCommand
 If MbeState.inputType = MBE_CommandInput Then
  If MbeState.getInputCommand (cmdString) = MBE_Success Then
   MbeSendCommand cmdString
  End If
 Else
  MbeStartDefaultCommand
 End If
Close #1
End Sub
