; a bell: the triangle rung by channel 1, a higher partner
l11025 v230 o4 p.4 *1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1 d1
c1 e1 g1 b1 a1 g1 e1 d1 c1 d1 e1 g1 a1 g1 e1
r1
