Sub main
MbeStartDefaultCommand
End Sub
