Sub main
Dim point As MbePoint
point.z = 0.0
MbeSendCommand "PLACE CELL ICON "
point.x = 100.000
point.y = 200.000
MbeSendDataPoint point, 1%
point.x = 150.000
point.y = 200.000
MbeSendDataPoint point, 1%
MbeSendKeyIn "null"
MbeSendKeyIn "CHOOSE ELEMENT"
End Sub
