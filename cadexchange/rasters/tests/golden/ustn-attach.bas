    Sub main
    Dim point As MbePoint
Dim element as New MbeElement
Dim filePos as Long
Dim rc1 as Long
Dim rc2 as Long
rc1 = 0
filePos = element.fromFile(0)
Do While filePos >= 0
If (element.type=90) Then
rc1 = rc1 + 1
End If
filePos = element.fromFile (filePos + element.fileSize)
Loop
    MbeSendCommand "RASTER ATTACH INTERACTIVE {FILE}"
    MbeSendCommand "MBE1 CLOSEMODAL OK"
    MbeSendCommand "MBE1 CLOSEMODAL CANCEL"
    Point.y = 5000.250000#
    Point.x = -1200.500000#
    Point.z = 0.000000#
    MbeSendDataPoint Point, 1%
    Point.y = 5100.250000#
    Point.x = -1000.500000#
    MbeSendDataPoint Point, 1%
rc2 = 0
filePos = element.fromFile(0)
Do While filePos >= 0
If (element.type=90) Then
rc2 = rc2 + 1
End If
filePos = element.fromFile (filePos + element.fileSize)
Loop
Open "{ANSWER}" For Output As #1
print #1, rc2-rc1
Close #1
End Sub
