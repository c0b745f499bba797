Sub main
Dim point As MbePoint
point.z = 0.0
MBESendKeyIn "Active TXJ=lb"
MBESendKeyIn "Place Text vi"
point.x = 100.000
point.y = 200.000
MBESendKeyIn "P1"
MbeSendDataPoint point, 1%
MbeSendReset
point.x = 150.000
point.y = 200.000
MBESendKeyIn "P3"
MbeSendDataPoint point, 1%
MbeSendReset
MbeSendKeyIn "null"
MbeSendKeyIn "CHOOSE ELEMENT"
End Sub
