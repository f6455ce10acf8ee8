# The second pack's music: a sweet skipping tune in F for candy land.
A="F5:1 A5:1 C6:2 A5:1 C6:1 D6:2 C6:1 A5:1 F5:1 G5:1 A5:4"
B="G5:1 Bb5:1 D6:2 C6:1 A5:1 F5:2 G5:1 A5:1 G5:1 E5:1 F5:4"
BA="F3:2 C3:2 F3:2 Bb2:2 F3:2 C3:2 F3:4"
BB="G2:2 Bb2:2 F3:2 D3:2 C3:2 C3:2 F3:4"
song s.wav 0.18 sine "$A $B" pluck "$BA $BB" 3
finish s.wav gain -2
