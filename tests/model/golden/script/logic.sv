# conditions stop at the first argument that decides them
fvalue hits;
(defun hit (++ hits))
(dump (and 0 (hit)) (or 1 (hit)) (= 1 2 (hit)) hits)
(dump (and 1 (hit)) hits (< 1 (hit) 5) hits)
