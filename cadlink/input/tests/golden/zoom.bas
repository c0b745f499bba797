Sub main
Dim Point As MbePoint
MbeWritePrompt  "{PROMPT}"
MbeSendCommand "PAN VIEW {VIEW}"
Point.x = {TY}#
Point.y = {TX}#
Point.z = 0.0#
MbeSendDataPoint Point, 1%
End Sub
