Sub main
MbeWritePrompt "Wska¿ naro¿nik"

Open "{DIR}/marker" For Output As #9
Print #9,123
Close #9
End Sub
