Sub main
Dim point As MbePoint
point.z = 0.0
Dim i as double
Dim j as double
MbeSendCommand "PLACE SMARTLINE "
for i=100.000 to 200.000 step 50.000
If FileExists("{DIR}/vtustnc.bab") Then
Exit For
End If
for j=300.000 to 300.000 step 50.000
point.x = i
point.y = j
MbeSendDataPoint point, 1%
point.x = i
point.y = j-2.500
MbeSendDataPoint point, 1%
MbeSendReset
point.x = i
point.y = j
MbeSendDataPoint point, 1%
point.x = i
point.y = j+2.500
MbeSendDataPoint point, 1%
MbeSendReset
point.x = i
point.y = j
MbeSendDataPoint point, 1%
point.x = i-2.500
point.y = j
MbeSendDataPoint point, 1%
MbeSendReset
point.x = i
point.y = j
MbeSendDataPoint point, 1%
point.x = i+2.500
point.y = j
MbeSendDataPoint point, 1%
MbeSendReset
next j
next i
MbeSendKeyIn "null"
MbeSendKeyIn "CHOOSE ELEMENT"
End Sub
