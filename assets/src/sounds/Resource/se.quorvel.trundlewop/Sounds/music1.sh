# The first pack's music: a bouncy tune in C for the meadow.
A="C5:1 E5:1 G5:1 E5:1 F5:1 A5:1 G5:2 E5:1 G5:1 C6:1 G5:1 A5:1 G5:1 E5:2"
B="D5:1 F5:1 A5:1 F5:1 E5:1 G5:1 C6:2 B4:1 G5:1 D5:1 F5:1 E5:2 C5:2"
BA="C3:2 G3:2 F3:2 C3:2 C3:2 G3:2 A2:2 C3:2"
BB="D3:2 A3:2 C3:2 G3:2 G2:2 B2:2 C3:2 C3:2"
song s.wav 0.2 pluck "$A $B" triangle "$BA $BB" 3
finish s.wav gain -2
