Sub main
MbeSendCommand "RASTER DETACH {DIR}/map.tif"
MbeSendCommand "MBE1 CLOSEMODAL OK"
End sub
