; sine, rung by channel 0, a lower partner
l11025 v210 o4 p.5 *0
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1
a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1
r1
