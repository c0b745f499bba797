Sub main
MbeSendCommand "VBA LOAD {DIR}/Hookplane_1_2.mvba"
MbeSendCommand "VBA RUN ThisDrawing.GetDrawingBoundingBox"
MbeSendCommand "VBA UNLOAD {DIR}/Hookplane_1_2.mvba"
End Sub
