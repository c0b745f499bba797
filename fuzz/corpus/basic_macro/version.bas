Sub main
Dim version as String
version = MbeSession.msVersion
Open "{DIR}/version.tmp" For Output As #1
Print #1,version
Close #1
End Sub
