; Sample of channel notation: every token class the editors highlight.
; Settings: unit length, octave and volume, in either case.
l11025 o4 v100 L11025 O4 V100
; Envelope and tremolo, sweep and vibrato: sign, separators and numbers.
n-2/300 N10~50 s3/2205 S-2~3150 n0/1 s0/1
; Inflection and panning take a fraction with its leading point.
i.25 p.75 I. P.99999999 i.5 p.5
; Ring modulation with channel 1.
*1
; Notes with accidentals and lengths, apart or glued together.
c4 d#2 e-2 F#-#1 g4a4b4 o5 C8
; A note by its period in frames, and rests.
w(100)2 W(2697)1 r4 R
; Mistakes that stop wavelark, marked invalid:
c 4 x1 p .5 i0.5 n5 /3 w100
c4	d4 ; a tab between the notes
v64 n5
