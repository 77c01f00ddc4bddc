; sine, rung by channel 2, a higher partner
l11025 v200 o3 p.6 *2
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1
a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1
r1
