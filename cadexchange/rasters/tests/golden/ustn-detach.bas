Sub main
MbeSendCommand "RASTER DETACH {FILE}"
MbeSendCommand "MBE1 CLOSEMODAL OK"
End sub
