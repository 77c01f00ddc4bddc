; stepped triangle, rung by channel 1, a lower partner
l11025 v220 o5 p.5 *1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1 d1
c1 d1 e1 g1 a1 g1 e1 d1 c1 e1 g1 b1 a1 g1 e1
r1
