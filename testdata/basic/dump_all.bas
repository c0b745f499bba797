'#include dump_body.bas
filePos = element.fromFile (0)
Do While filePos >= 0
Call ProcessElement (0, element)
filePos = element.fromFile (filePos + element.fileSize)
Loop
Close #1
End Sub
