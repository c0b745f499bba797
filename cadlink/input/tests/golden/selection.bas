Sub main
Dim elmok as Integer
Dim p1 as MbePoint
Dim p2 as MbePoint
Dim elemSet as New MbeElementSet
Dim inElem as New MbeElement
Dim element as New MbeElement
Dim setMember as MbeSetMember
dim points() as MbePoint
dim iPoint as Integer
Dim filePos as Long
elmok=0
If elemSet.fromSelectionSet(1)=MBE_Success Then
Open "{FILE}" For Output As #1
    status = elemSet.getFirst(setMember)
    filepos = inElem.fromFile(setMember.filePos,setMember.fileNum)
    If inElem.getPoints(points)=MBE_Success Then
        For iPoint=LBound(points) To UBound(points)
        print #1, points(iPoint).y
        print #1, points(iPoint).x
        Next iPoint
        elmok = elmok+1
    End If
Close #1
End If
If elmok=0 Then
   filePos = element.fromFile(0)
   Do While filePos >= 0
   If (element.type=MBE_Shape) Then
      If element.getPoints (points) = MBE_Success And UBound(points)-LBound(points)>1 Then
         p1 = points(LBound(points))
         p2 = points(LBound(points)+2)
         elmok=1
      End If
   End If
   filePos = element.fromFile (filePos + element.fileSize)
   Loop
   If elmok=1 Then
      Open "{FILE}" For Output As #1
      print #1, p1.y
      print #1, p1.x
      print #1, p2.y
      print #1, p2.x
      Close #1
   End If
End If
end sub
