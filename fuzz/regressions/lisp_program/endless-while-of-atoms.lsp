(while 6666666666660.0)
(while 1 2 "x")
