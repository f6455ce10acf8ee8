# The third pack's music: a tinkling snowy tune in G.
A="G5:1 B5:1 D6:1 B5:1 C6:1 A5:1 G5:2 E5:1 G5:1 A5:1 B5:1 A5:4"
B="B5:1 D6:1 G6:2 F#6:1 D6:1 B5:2 C6:1 B5:1 A5:1 F#5:1 G5:4"
BA="G3:2 D3:2 C3:2 G3:2 E3:2 C3:2 D3:4"
BB="G3:2 B2:2 E3:2 G3:2 C3:2 D3:2 G3:4"
song s.wav 0.21 sine "$A $B" triangle "$BA $BB" 3
finish s.wav tremolo 5 10 reverb 20 gain -2
