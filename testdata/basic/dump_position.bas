'#include dump_body.bas
filePos = element.fromFile({F})
Call ProcessElement (0, element)
Close #1
End Sub
