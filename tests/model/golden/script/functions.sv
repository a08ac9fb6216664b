# functions defined with defun and called by name
(defun square (* x x))
(defun cube (* x (square)))
(set x 3)
(dump (square) (cube) (call square))
(set x -2)
(dump (cube) (% (cube) 5))
