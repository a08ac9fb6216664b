# declared parameters keep the program's number beside their value
ivalue count;
range span;
(assign count 42.7 span 0.3)
(dump count (getn count) span (getn span))
(set count 5)
(dump (getn count) (+ count 0.5))
