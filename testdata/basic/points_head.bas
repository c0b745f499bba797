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
