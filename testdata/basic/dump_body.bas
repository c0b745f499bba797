Option Base 1
Dim vbcr as String
Function ElemTypeName$ (elemType as Integer) as String
Select Case elemType 
Case MBE_CellLibraryHdr 
ElemTypeName$ = "CellLibraryHdr"
Case MBE_CellHeader
ElemTypeName$ = "CellHeader"
Case MBE_Line
ElemTypeName$ = "Line"
Case MBE_LineString
ElemTypeName$ = "LineString"
Case MBE_Shape
ElemTypeName$ = "Shape"
Case MBE_TextNode
ElemTypeName$ = "TextNode"
Case MBE_Curve
ElemTypeName$ = "Curve"
Case MBE_ComplexString
ElemTypeName$ = "ComplexString"
Case MBE_Conic
ElemTypeName$ = "Conic"
Case MBE_ComplexShape
ElemTypeName$ = "ComplexShape"
Case MBE_Ellipse
ElemTypeName$ = "Ellipse"
Case MBE_Arc
ElemTypeName$ = "Arc"
Case MBE_Text
ElemTypeName$ = "Text"
Case MBE_Surface
ElemTypeName$ = "Surface"
Case MBE_Solid
ElemTypeName$ = "Solid"
Case MBE_BSplinePole
ElemTypeName$ = "BSplinePole"
Case MBE_PointString
ElemTypeName$ = "PointString"
Case MBE_Cone
ElemTypeName$ = "Cone"
Case MBE_BSplineSurface
ElemTypeName$ = "BSplineSurface"
Case MBE_BSplineBoundary
ElemTypeName$ = "BSplineBoundary"
Case MBE_BSplineKnot
ElemTypeName$ = "BSplineKnot"
Case MBE_BSplineCurve
ElemTypeName$ = "BSplineCurve"
Case MBE_BSplineWeight
ElemTypeName$ = "BSplineWeight"
Case MBE_Dimension
ElemTypeName$ = "Dimension"
Case MBE_SharedCellDefinition
ElemTypeName$ = "SharedCellDefinition"
Case MBE_SharedCell
ElemTypeName$ = "SharedCell"
Case MBE_MultiLine
ElemTypeName$ = "MultiLine"
Case MBE_Tag
ElemTypeName$ = "Tag"
Case MBE_RasterHeader
ElemTypeName$ = "RasterHeader"
Case MBE_RasterComponent
ElemTypeName$ = "RasterComponent"
Case MBE_TableEntry         
ElemTypeName$ = "TableEntry"
Case MBE_TableHeader                
ElemTypeName$ = "TableHeader"
Case MBE_ViewGroup          
ElemTypeName$ = "ViewGroup"
Case MBE_View               
ElemTypeName$ = "View"
Case MBE_LevelMask          
ElemTypeName$ = "LevelMask"
Case MBE_Reference          
ElemTypeName$ = "Reference"
Case MBE_MatrixHeader       
ElemTypeName$ = "MatrixHeader"
Case MBE_MatrixIntData      
ElemTypeName$ = "MatrixIntData"
Case MBE_MatrixDoubleData
ElemTypeName$ = "MatrixDoubleData"
Case MBE_MeshHeader         
ElemTypeName$ = "MeshHeader"
Case MBE_RefOverride                
ElemTypeName$ = "RefOverride"
End Select
End Function
Function isCell (elemType as Integer) as Integer
If (elemType = MBE_CellLibraryHdr) Or (elemType = MBE_CellHeader) _
Or (elemType = MBE_SharedCellDefinition) Or (elemType = MBE_SharedCell) Then
isCell = 1
Else
isCell = 0
End If
End Function
Function Atn2(x As Double, y As Double) As Double
If x = 0 Then
Atn2 = Sgn(y) * 1.5707963267949
ElseIf x > 0 Then
Atn2 = Atn(y / x)
Else
Atn2 = Atn(y / x) + 3.14159265358979 * Sgn(y)
End If
End Function
Sub ShowRotation (indent as Integer, inELem as MbeElement)
dim iRow as Integer
dim iCol as Integer
dim rotMatrix(3,3) as Double
If inElem.getRotation (rotMatrix) = MBE_Success Then
print #1,"RotationMatrix"; vbcr ;
For iRow = 1 To 3
For iCol = 1 To 3
If not((iRow=1) and (iCol=1)) Then
print #1,; vbcr ;
End If
print #1,rotMatrix(iRow,iCol);   
Next iCol
Next iRow
print #1,vbcr; "Rotation"; vbcr; atn2( rotMatrix(1,1),rotMatrix(1,2))
End If
End Sub
Sub ShowElemInfo (level as Integer, inElem as MbeElement)
dim range           as MbeRange
dim origin          as MbePoint
dim endPnt          as MbePoint
dim cellBox()       as MbePoint
dim points()        as MbePoint
dim iPoint          as Integer
dim iMask           as Integer
dim indent          as Integer
dim i               as Integer
dim ts              as String
dim s               as String
dim enterDataFlds() as MbeEDField
dim numEDFields     as Integer
dim iEDField        as Integer
dim area            as Double
dim perimeter       as Double
dim volume          as Double
dim centroid        as MbePoint
dim tag as new MbeTag
dim tagelement as new MbeElement
on error resume next
indent = level * 2 + 10
print #1,"Type"; vbcr ; inElem.type
print #1,"TypeName"; vbcr ; ElemTypeName(inElem.type)
print #1,"Props"; vbcr ; inElem.properties
print #1,"FilePos"; vbcr ; inElem.componentFilePos
print #1,"Size"; vbcr ; inElem.internalSize
print #1,"Class"; vbcr ; inElem.class
print #1,"GGroup"; vbcr ; inElem.group
print #1,"Level"; vbcr ; inElem.level
print #1,"LevelCode"
i = 0
i = inElem.levelCode
print #1,i
print #1,"LevelName"
s = ""
s = inElem.levelName
print #1,s
print #1,"Color"; vbcr ; inElem.color
print #1,"Wt"; vbcr ; inElem.weight
print #1,"Style"; vbcr ; inElem.style
print #1,"Cplx"; vbcr ; inElem.isComponent
If isCell (inElem.type) <> 0 Then
print #1,"CellName"; vbcr ; inElem.cellName
ShowRotation indent, inElem
If inElem.getCellBox(cellBox) = MBE_Success Then
For iPoint = LBound(cellBox) To UBound(cellBox)
print #1,"CellBox";Trim$(Str$(iPoint));""; vbcr ;cellBox(iPoint).x; vbcr ;cellBox(iPoint).y; vbcr ;cellBox(iPoint).z
Next iPoint
End If
End If
If inElem.getRange (range) = MBE_Success Then
print #1,"RangeLow"; vbcr ;range.xLow; vbcr ;range.yLow; vbcr ;range.zLow
print #1,"RangeHigh"; vbcr ;range.xHigh; vbcr ;range.yHigh; vbcr ;range.zHigh
End If
If inElem.getOrigin (origin) = MBE_Success Then
print #1,"Origin"; vbcr ;origin.x; vbcr ;origin.y; vbcr ;origin.z
End If
If inElem.getEndPoints (origin, endPnt) = MBE_Success Then
print #1,"StartPoint"; vbcr ;origin.x; vbcr ;origin.y; vbcr ;origin.z
print #1,"EndPoint"; vbcr ;endPnt.x; vbcr ;endPnt.y; vbcr ;endPnt.z
End If
If inElem.getPoints (points) = MBE_Success Then
print #1,"PtCount"; vbcr ; UBound(points) - LBound(points) + 1
For iPoint = LBound(points) To UBound(points)
print #1,"Vertex"; vbcr ;points(iPoint).x; vbcr ;points(iPoint).y; vbcr ;points(iPoint).z
Next iPoint
End If
If inElem.type = MBE_Text Then
print #1,"ChWidth"; vbcr ; inElem.charWidth
print #1,"ChHeight"; vbcr ;inElem.charHeight
print #1,"Font"; vbcr ;inElem.font
print #1,"FontName"; vbcr ;inElem.fontName
print #1,"Justification"; vbcr; inElem.justification
If inElem.getString (ts$, numEDFields, enterDataFlds) = MBE_Success Then
print #1,"String"; vbcr ; ts$
print #1,"EDFields"; vbcr ; numEDFields
If numEDFields > 0 Then
For iEDField = LBound (enterDataFlds) to UBound (enterDataFlds)
print #1,"EDF"; vbcr ;iEDField
print #1,"EDFStart"; vbcr ;enterDataFlds(iEDField).start
print #1,"EDFLength"; vbcr ;enterDataFlds(iEDField).length
print #1,"EDFJust"; vbcr ;enterDataFlds(iEDField).justification
Next iEDField
End If
ShowRotation indent, inElem
End If
End If
If inElem.type = MBE_Tag Then
If inElem.getMbeTag(tag)=MBE_Success then
print #1,"TagsetName"; vbcr ; tag.setName
print #1,"TagName"; vbcr ; tag.name
print #1,"TagValue"; vbcr ; tag.value
If tag.getTextElement(tagelement)=MBE_Success then
Call ProcessElement(level+1, tagelement)             
End If
End If
End If
If inElem.type = MBE_Arc Then
print #1,"PrimaryAxis"; vbcr ;inElem.primaryAxis
print #1,"SecondaryAxis"; vbcr ;inElem.secondaryAxis
print #1,"StartAngle"; vbcr ;inElem.startAngle
print #1,"SweepAngle"; vbcr ;inElem.sweepAngle
ShowRotation indent, inElem
End If
If inElem.type = MBE_Ellipse Then
print #1,"PrimaryAxis"; vbcr ;inElem.primaryAxis
print #1,"SecondaryAxis"; vbcr ;inElem.secondaryAxis
ShowRotation indent, inElem
End If
If inElem.type = MBE_Cone Then
print #1,"TopRadius"; vbcr ;inElem.topRadius;
If inElem.getTopOrigin (origin) = MBE_Success Then
print #1,"TopOrigin";vbcr ;origin.x;vbcr ;origin.y;vbcr ;origin.z
End If
print #1,"BottomRadius"; vbcr ;inElem.bottomRadius;
If inElem.getOrigin (origin) = MBE_Success Then
print #1,"BottomOrigin";vbcr ;origin.x;vbcr ;origin.y;vbcr ;origin.z
End If
ShowRotation indent, inElem
End If
If inElem.getCentroid (centroid) = MBE_Success Then
print #1,"Centroid"; vbcr ; centroid.x; vbcr ; centroid.y; vbcr ;centroid.z
End If
End Sub
Sub ProcessElement (nestLevel as Integer, inElem as MbeElement)
Dim gotNext as Integer
print #1,"StartElement"; vbcr ; nestlevel
Do
Call ShowElemInfo (nestLevel, inELem)
If inElem.isHeader <> 0 Then
If inElem.nextComponent = MBE_Success Then
Call ProcessElement (nestLevel+1, inElem)
End If
gotNext = inElem.nextElement
Else
gotNext = inElem.nextComponent
End If
If gotNext = MBE_Success Then
print #1,"EndElement"; vbcr ; nestlevel
print #1,"StartElement"; vbcr ; nestlevel
End If
Loop While gotNext = MBE_Success
print #1,"EndElement"; vbcr ; nestlevel
End Sub
Sub main
Dim element as New MbeElement
Dim filePos as Long
Dim saveMsgs as Integer
Dim elemSet as New MbeElementSet
Dim setMember as MbeSetMember
Dim point as MbePoint
Dim firstScreenPt as MbePoint
Dim view as Integer
Dim haveAcceptPoint as Integer
dim points() as MbePoint
Dim continueLocate as Integer
Dim cmdString as String
on error resume next
Open "{DIR}/dump.tmp" For Output As #1
vbcr = Basic.Eoln$
