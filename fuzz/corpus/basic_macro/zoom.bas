Sub main
Dim Point As MbePoint
MbeWritePrompt  "Poka¿ punkt"
MbeSendCommand "PAN VIEW 1"
Point.x = 7500123.250000#
Point.y = 5600456.500000#
Point.z = 0.0#
MbeSendDataPoint Point, 1%
End Sub
