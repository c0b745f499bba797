Option Base 1
Sub main
Dim element as New MbeElement
Dim elemSet   as New MbeElementSet
Dim setMember as MbeSetMember
Dim elemText as String
Dim filePos as Long
dim point	as MbePoint
dim points() 	as MbePoint
dim iPoint 		as Integer
dim VtxAlert        as Integer 
dim level		as Integer
Open "{DIR}/points.tmp" For Output As #1
filePos = element.fromFile(0)
Do While filePos >= 0
If element.getPoints (points) <> MBE_Success Then
If element.getOrigin (point) = MBE_Success Then
Print #1, Str$(point.x);" ";Str$(point.y);" ";Str$(point.z);" ";element.level;" ";Str$(element.filePos)
End If
End If
filePos = element.fromFile (filePos + element.fileSize)
Loop
Close #1
MbeWriteStatus ""
End Sub
