(setq f (open "@A@" "a"))
(princ (getvar "@NAME@") f)
(print @NAME@ f)
(close f)
