# squares into a growing array, then their sum
fvalue sq[1];
(for (set i 0) (< i 5) (++ i) (setel sq i (* i i)))
(set s 0)
(for (set i 0) (< i 5) (++ i) (set s (+ s (getel sq i))))
(dump s (getel sq 4) (getel sq 2))
