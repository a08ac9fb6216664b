# Fibonacci numbers below 100
fvalue a; fvalue b; fvalue t;
(set a 0 b 1)
(while (< a 100)
  (exec (dump a) (set t (+ a b) a b b t)))
