Sub main
Dim Point as MbePoint
Dim stat as Integer
MbeWritePrompt "{PROMPT}"
MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput
MbeWriteStatus ""
if MbeState.InputType = MBE_ResetInput Then
Open "{STATE}" For Output As #1
print #1, "break"
Close #1
MbeStartDefaultCommand
goto lab1
Else
If MbeState.InputType = MBE_DataPointInput Then
stat = MbeState.getInputDataPoint(Point)
Open "{POINT}" For Output As #1
        print #1, point.y
        print #1, point.x
        print #1, point.z
Close #1
Open "{STATE}" For Output As #1
        print #1, "ok"
Close #1
Else
Open "{STATE}" For Output As #1
        print #1, "break"
Close #1
End If
End If
MbeStartDefaultCommand
lab1:
End Sub
