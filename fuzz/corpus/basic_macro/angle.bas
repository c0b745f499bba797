Sub main
Dim a1 as String
Dim a2 as String
On Error Resume Next
a1=MbeCExpressionstring("tcb->tentsubmode")
a2=MbeCExpressionstring("tcb->anglefmt")
Open "{DIR}/angle.tmp" For Output As #1
Write #1,a1
Write #1,a2
Close #1
End Sub
