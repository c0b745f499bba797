Sub main
Open "{DIR}/wait.bas.tmp" For Output As #1
Print #1,123
Close #1
End Sub
