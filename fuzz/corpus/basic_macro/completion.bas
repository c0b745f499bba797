Sub main
Dim vv as String
vv = MbeGetConfigVar("MS_RFDIR")
Open "{DIR}/config.tmp" For Output As #1
Print #1,vv
Close #1

Open "{DIR}/marker" For Output As #9
Print #9,123
Close #9
End Sub
