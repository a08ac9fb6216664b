# iterate counts Number down while iter counts up
fvalue total;
(set total 0)
(iterate (set total (+ total (* iter 10))) (dump iter Number))
(dump total Number)
