(defun imgdetach (imgname / dict defs ss i e)
 (setq imgname (strcase imgname))
 (setq dict (dictsearch (namedobjdict) "ACAD_IMAGE_DICT"))
 (if (not dict) (princ "\nNo images loaded.")
  (progn
   (foreach ent dict
    (if (and (= (car ent) 3) (wcmatch (strcase (cdr ent)) imgname))
     (progn
      (setq defs (cons (cdr (cadr (member ent dict))) defs))
      (dictremove (cdr (assoc -1 dict)) (cdr ent)))))
   (if defs
    (progn
     (setq ss (ssget "X" '((0 . "IMAGE"))) i 0)
     (while (and ss (< i (sslength ss)))
      (setq e (ssname ss i) i (1+ i))
      (if (member (cdr (assoc 340 (entget e))) defs) (entdel e)))))))
 (princ))
(defun imgloadstat (imgname status / dict d def)
 (setq dict (dictsearch (namedobjdict) "ACAD_IMAGE_DICT"))
 (if (not dict) (princ "\nNo images loaded.")
  (progn
   (setq d (cdr (assoc -1 dict)) def (dictnext d T))
   (foreach ent dict
    (if (= (car ent) 3)
     (progn
      (if (wcmatch (strcase (cdr ent)) (strcase imgname))
       (entmod (fixlist (subst (cons 280 status) (assoc 280 def) def))))
      (setq def (dictnext d)))))))
 (princ))
(defun fixlist (imgDef / p)
 (foreach code '(10 11)
  (if (setq p (assoc code imgDef))
   (setq imgDef (subst (list code (cadr p) (caddr p)) p imgDef))))
 imgDef)
