(defun VT_ERR:error (s)
(setq f (open vtfp "w"))
(print "nil" f)
(close f)
(setq *error* vtolderr))
(defun C:VT_GET_SHAPE (/ pt Lst gr f)
(print)
(setq vtolderr *error* *error*  VT_ERR:error)
(if (setq pt (getpoint vt_msg))
(progn
(setq Lst (list pt))
(while
(setq pt
(progn
(while (eq 5 (car (setq gr (grread 't 5 0))))
(redraw)
(mapcar
(function
(lambda (from to)
(grdraw from to 3 1)))
(cons (cadr gr) Lst)
(append Lst (cdr gr))))
(if (listp (cadr gr)) (cadr gr))))
(setq Lst (cons pt Lst)))
(redraw)
(setq Lst (reverse Lst)))
)
(setq gr (grread 't 5 0))
(setq f (open vtfp "w"))
(foreach & Lst (princ (rtos (car &) 2 6) f) (princ "\n" f) (princ (rtos (cadr &) 2 6) f) (princ "\n" f) (princ (rtos (caddr &) 2 6) f) (princ "\n" f))
(print "nil" f)
(close f)
(princ))
